#include "core/theory/detection_theory.h"

#include "core/rules/amplitude.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace terna::theory {

namespace {

constexpr double kZ95 = 1.959963984540054;

// The x >= 0 with Q(x) = q, for DBL_MIN <= q <= 1/2. Abramowitz and Stegun's 26.2.23 starts
// within 4.5e-4, and Halley's steps on Q itself, each tripling the digits, finish it: the last
// step moves x by less than the rounding of Q allows.
double upperDeviate(double q)
{
    if (q == 0.5)
        return 0;
    const double t = std::sqrt(-2 * std::log(q));
    double x = t - (2.515517 + t * (0.802853 + t * 0.010328)) / (1 + t * (1.432788 + t * (0.189269 + t * 0.001308)));
    for (int i = 0; i < 6; ++i) {
        // u = (Q(x) - q) / phi(x); below q = DBL_MIN, x < 37.6 and e^(x^2/2) stays finite.
        const double u = (normalTail(x) - q) * std::exp(x * x / 2) * std::sqrt(2 * std::numbers::pi);
        const double step = u / (1 - x * u / 2);
        x += step;
        if (std::abs(step) <= 4 * DBL_EPSILON * std::max(x, 1.0))
            break;
    }
    return x;
}

} // namespace

double normalQuantile(double p)
{
    if (!(p > 0))
        return -std::numeric_limits<double>::infinity();
    if (!(p < 1))
        return std::numeric_limits<double>::infinity();
    // Each tail from its own side: 1 - p is exact for p >= 1/2.
    if (p == 0.5)
        return 0;
    if (p < 0.5)
        return -upperDeviate(std::max(p, DBL_MIN));
    return upperDeviate(1 - p);
}

double inputCorrelation(double r)
{
    const double power = r * r;
    return power / (1 + power);
}

double normalTail(double x)
{
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

double meanDoubledOutput(double r, InputLaw law)
{
    if (law == InputLaw::gaussian) {
        // arcsin(rho) with rho = S / (1 + S), S = r^2, as atan2(S, sqrt(1 + 2S)): the same angle,
        // and no digits lost where rho nears 1.
        const double power = r * r;
        return 2 / std::numbers::pi * std::atan2(power, std::sqrt(1 + 2 * power));
    }
    return r <= 1 ? r * r / 3 : 1 - 2 / (3 * r);
}

double meanDoubledOutputAtDb(double dB, InputLaw law)
{
    return meanDoubledOutput(amplitudeAtDb(dB), law);
}

double doubledOutputDeviation(double mean, int length)
{
    return std::sqrt((1 - mean * mean) / (2.0 * length - 1));
}

double predictedFalseAlarm(double threshold, int length)
{
    return normalTail(threshold * std::sqrt(2.0 * length - 1));
}

double predictedDetection(double threshold, double dB, int length, InputLaw law)
{
    const double mean = meanDoubledOutputAtDb(dB, law);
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
