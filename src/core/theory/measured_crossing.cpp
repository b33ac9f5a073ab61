/*
 * Looks through neighbouring pairs of points for one that rises through the level, then
 * interpolates inside it. The values and the upper bounds are scanned from the front, for the
 * crossing and the interval's low end; the lower bounds are scanned from the back, for its high
 * end.
 */
#include "core/theory/measured_crossing.h"

#include "core/theory/detection_theory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace terna::theory {

namespace {

// The Si/Ni between points a and b, a's rate below level and b's at or above it, where the
// interpolated rate reaches level.
double crossingBetween(double dbA, double a, double dbB, double b, double level)
{
    // The normal deviate is not finite at 0 or 1, so one such end puts the level and both ends on
    // the plain rate: from 0 to 0.8 with level 0.5, the crossing lies 0.625 of the way.
    const bool deviates = a > 0 && a < 1 && b > 0 && b < 1;
    const double from = deviates ? normalQuantile(a) : a;
    const double to = deviates ? normalQuantile(b) : b;
    const double at = deviates ? normalQuantile(level) : level;
    return dbA + (at - from) / (to - from) * (dbB - dbA);
}

template <typename Rate>
std::optional<double> firstRise(std::span<const MeasuredPoint> points, double level, Rate rate)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double a = rate(points[i]), b = rate(points[i + 1]);
        if (a < level && b >= level)
            return crossingBetween(points[i].dB, a, points[i + 1].dB, b, level);
    }
    return std::nullopt;
}

template <typename Rate>
std::optional<double> lastRise(std::span<const MeasuredPoint> points, double level, Rate rate)
{
    // The subtraction would wrap on an empty span; measuredCrossing has already returned for fewer
    // than two points.
    for (std::size_t i = points.size() - 1; i > 0; --i) {
        const double a = rate(points[i - 1]), b = rate(points[i]);
        if (a < level && b >= level)
            return crossingBetween(points[i - 1].dB, a, points[i].dB, b, level);
    }
    return std::nullopt;
}

} // namespace

std::optional<MeasuredCrossing> measuredCrossing(std::span<const MeasuredPoint> points, double level)
{
    // Written as a negation so that a NaN first value also gives no crossing.
    if (points.size() < 2 || !(points.front().value < level))
        return std::nullopt;
    const std::optional<double> at = firstRise(points, level, [](const MeasuredPoint &p) { return p.value; });
    if (!at)
        return std::nullopt;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    MeasuredCrossing c{*at, -kInfinity, kInfinity};
    if (points.front().high < level)
        c.low = firstRise(points, level, [](const MeasuredPoint &p) { return p.high; }).value_or(-kInfinity);
    if (points.back().low >= level)
        c.high = lastRise(points, level, [](const MeasuredPoint &p) { return p.low; }).value_or(kInfinity);
    // Pairs may be interpolated on different scales, so a bound's crossing can pass the value's:
    // at level 0.5, values 0.4 to 0.999 cross 0.08 of the way, upper bounds 0.41 to 1 only at
    // 0.15.
    c.low = std::min(c.low, c.dB);
    c.high = std::max(c.high, c.dB);
    return c;
}

} // namespace terna::theory
