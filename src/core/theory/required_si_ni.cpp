#include "core/theory/required_si_ni.h"

#include "core/theory/coincidence.h"
#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/leaky_sum_distribution.h"
#include "core/theory/linear_correlator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace terna::exact {

namespace {

// Far finer than any digit shown (the tables show 0.01 dB): the P(D) found is within 1e-9 of the
// goal even where the curve is steepest, and Brent's last steps are superlinear, so the margin
// costs an evaluation or two.
constexpr double kSiNiTolerance = 1e-10;

// Brent's method on a bracket with f(a) < 0 <= f(b), f continuous: the inverse quadratic or the
// secant step where it falls well inside the bracket, the bisection where it does not.
template <typename F>
double brentRoot(F f, double a, double b, double fa, double fb, double tolerance)
{
    double c = b, fc = fb, d = b - a, e = d;
    for (int i = 0; i < 200; ++i) {
        if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::abs(fc) < std::abs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol = 2 * DBL_EPSILON * std::abs(b) + tolerance / 2;
        const double half = (c - b) / 2;
        if (std::abs(half) <= tol || fb == 0)
            return b;
        if (std::abs(e) >= tol && std::abs(fa) > std::abs(fb)) {
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2 * half * s;
                q = 1 - s;
            } else {
                const double qa = fa / fc, r = fb / fc;
                p = s * (2 * half * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            p = std::abs(p);
            if (2 * p < std::min(3 * half * q - std::abs(tol * q), std::abs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = e = half;
            }
        } else {
            d = e = half;
        }
        a = b;
        fa = fb;
        b += std::abs(d) > tol ? d : (half > 0 ? tol : -tol);
        fb = f(b);
    }
    return b;
}

// The root of an increasing f from a guess: steps of 0.5 dB, doubling, up or down until the sign
// changes, then Brent's method between the last two Si/Ni.
template <typename F>
std::optional<double> increasingRoot(F f, double guess)
{
    double a = std::clamp(guess, kLowestRequiredDb, kHighestRequiredDb);
    double fa = f(a);
    double b = a, fb = fa;
    double step = 0.5;
    if (fa < 0) {
        for (;;) {
            if (a == kHighestRequiredDb)
                return std::nullopt;
            b = std::min(a + step, kHighestRequiredDb);
            fb = f(b);
            if (fb >= 0)
                break;
            a = b;
            fa = fb;
            step *= 2;
        }
    } else {
        for (;;) {
            if (b == kLowestRequiredDb)
                return std::nullopt;
            a = std::max(b - step, kLowestRequiredDb);
            fa = f(a);
            if (fa < 0)
                break;
            b = a;
            fb = fa;
            step *= 2;
        }
    }
    if (fb == 0)
        return b;
    return brentRoot(f, a, b, fa, fb, kSiNiTolerance);
}

} // namespace

double goalDetection(const DetectionGoal &goal, double dB, Correlator correlator, InputLaw law)
{
    if (correlator == Correlator::linear)
        return theory::linearDetection(theory::linearThreshold(goal.falseAlarm, goal.length), dB, goal.length, law);
    return predictedDetection(thresholdForFalseAlarm(goal.falseAlarm, goal.length, law), dB, goal.length, law);
}

std::optional<double> requiredSiNi(const DetectionGoal &goal, Correlator correlator, InputLaw law)
{
    if (!(goal.detection > goal.falseAlarm && goal.detection < 1 && goal.falseAlarm > 0 && goal.length >= 2))
        return std::nullopt;
    // The first guess: the linear correlator's small-signal deflection S sqrt(2L - 1) at the
    // distance of the two deviates, the one-bit's its loss above it.
    const double deflection = theory::normalQuantile(goal.detection) - theory::normalQuantile(goal.falseAlarm);
    double guess = 10 * std::log10(deflection / std::sqrt(2.0 * goal.length - 1));
    if (correlator == Correlator::linear) {
        const double threshold = theory::linearThreshold(goal.falseAlarm, goal.length);
        return increasingRoot(
            [&](double dB) { return theory::linearDetection(threshold, dB, goal.length, law) - goal.detection; }, guess);
    }
    guess += theory::oneBitLossReference(law);
    const double threshold = thresholdForFalseAlarm(goal.falseAlarm, goal.length, law);
    // Each Si/Ni the search tries is a distribution of its own, used once: built here rather
    // than remembered, so that the search leaves the cache of the window's distributions alone.
    return increasingRoot(
        [&](double dB) {
            const OutputDistribution signal({signalCoincidence(dB, law), goal.length, kSettled, 0});
            return signal.tail(threshold) - goal.detection;
        },
        guess);
}

std::optional<double> oneBitLoss(const DetectionGoal &goal, InputLaw law)
{
    const std::optional<double> oneBit = requiredSiNi(goal, Correlator::oneBit, law);
    const std::optional<double> linear = requiredSiNi(goal, Correlator::linear, law);
    if (!oneBit || !linear)
        return std::nullopt;
    return *oneBit - *linear;
}

} // namespace terna::exact

namespace terna::theory {

double oneBitLossReference(InputLaw law)
{
    return law == InputLaw::gaussian ? 10 * std::log10(std::numbers::pi / 2) : 10 * std::log10(3.0);
}

std::optional<double> integrationGain(std::span<const RequiredAtLength> required)
{
    if (required.empty())
        return std::nullopt;
    double meanX = 0, meanY = 0;
    for (const RequiredAtLength &r : required) {
        meanX += std::log2(double(r.length));
        meanY += r.dB;
    }
    meanX /= double(required.size());
    meanY /= double(required.size());
    double sxy = 0, sxx = 0;
    for (const RequiredAtLength &r : required) {
        const double x = std::log2(double(r.length)) - meanX;
        sxy += x * (r.dB - meanY);
        sxx += x * x;
    }
    if (!(sxx > 0))
        return std::nullopt;
    return -sxy / sxx;
}

} // namespace terna::theory
