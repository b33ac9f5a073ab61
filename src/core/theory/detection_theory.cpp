#include "core/theory/detection_theory.h"

#include "core/rules/amplitude.h"

#include <algorithm>
#include <cmath>

namespace terna::theory {

namespace {

constexpr double kZ95 = 1.959963984540054;

} // namespace

double normalTail(double x)
{
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

double meanDoubledOutput(double r)
{
    return r <= 1 ? r * r / 3 : 1 - 2 / (3 * r);
}

double meanDoubledOutputAtDb(double dB)
{
    return meanDoubledOutput(amplitudeAtDb(dB));
}

double doubledOutputDeviation(double mean, int length)
{
    return std::sqrt((1 - mean * mean) / (2.0 * length - 1));
}

double predictedFalseAlarm(double threshold, int length)
{
    return normalTail(threshold * std::sqrt(2.0 * length - 1));
}

double predictedDetection(double threshold, double dB, int length)
{
    const double mean = meanDoubledOutputAtDb(dB);
    return normalTail((threshold - mean) / doubledOutputDeviation(mean, length));
}

Interval wilsonInterval(std::int64_t k, std::int64_t n)
{
    if (n <= 0)
        return {0, 1};
    const double steps = double(n);
    const double p = double(k) / steps;
    const double z2 = kZ95 * kZ95;
    const double scale = 1 + z2 / steps;
    const double centre = (p + z2 / (2 * steps)) / scale;
    const double half = kZ95 * std::sqrt(p * (1 - p) / steps + z2 / (4 * steps * steps)) / scale;
    // centre - half and centre + half are computed apart and round apart: at k = 0 and k = n the
    // end they share with the estimate comes out a rounding away from it (0.9999999999999999 for
    // a rate of 1), so each end is held to the estimate's side, and the ends at 0 and n are exact.
    const double low = k <= 0 ? 0.0 : std::min(p, std::max(0.0, centre - half));
    const double high = k >= n ? 1.0 : std::max(p, std::min(1.0, centre + half));
    return {low, high};
}

Interval expectedInterval(double p, int n)
{
    // The counts are binomial, so the range is the Wilson-style band around p, which keeps a
    // width at rates near 0 or 1 where the plain binomial band shrinks to nothing.
    const double z2 = kZ95 * kZ95;
    const double half = kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n));
    return {std::max(0.0, p - half), std::min(1.0, p + half)};
}

} // namespace terna::theory
