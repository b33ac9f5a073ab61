#include "core/theory/linear_correlator.h"

#include "core/theory/detection_theory.h"
#include "core/rules/amplitude.h"

#include <cmath>

namespace terna::theory {

namespace {

// With noise alone the product has mean 0 and variance (1/12)^2; the average of memory L
// divides the variance by 2L - 1.
double noiseDeviation(int length) { return 1 / (12 * std::sqrt(2.0 * length - 1)); }

} // namespace

ProductMoments inputProduct(double dB, InputLaw law)
{
    // The signal's power by its own power of ten, as the campaign's linear model takes it.
    const double a2 = powerAtDb(dB);
    const double fourth = law == InputLaw::gaussian ? a2 * a2 / 72 : a2 * a2 / 180;
    return {a2 / 12, fourth + a2 / 72 + 1.0 / 144};
}

double linearThreshold(double falseAlarm, int length) { return -normalQuantile(falseAlarm) * noiseDeviation(length); }

double linearFalseAlarm(double threshold, int length) { return normalTail(threshold / noiseDeviation(length)); }

double linearDetection(double threshold, double dB, int length, InputLaw law)
{
    const ProductMoments product = inputProduct(dB, law);
    const double variance = product.variance / (2.0 * length - 1);
    return normalTail((threshold - product.mean) / std::sqrt(variance));
}

} // namespace terna::theory
