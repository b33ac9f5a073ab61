/*
 * Measures how far two samples lie apart, by the difference of their means in units of the
 * second's deviation and by the fraction of pairs the first wins. Each value is ranked by binary
 * search in a sorted copy of the other sample; the mean of these fractions gives the area and
 * their spread gives its interval.
 */
#include "core/theory/measured_separation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace terna {

namespace {

// The standard normal's 97.5 % point, which leaves 2.5 % on each side.
constexpr double kZ95 = 1.959963984540054;

// For each value, the fraction of `others` below it plus half of those equal to it.
std::vector<double> beaten(std::span<const double> values, const std::vector<double> &othersSorted)
{
    std::vector<double> fraction;
    fraction.reserve(values.size());
    const double n = double(othersSorted.size());
    for (const double v : values) {
        // The two searches bracket the ties: 3 against 1, 3, 3, 5 has one value below and two
        // equal, so (1 + 0.5 * 2) / 4 = 0.5.
        const auto below = std::lower_bound(othersSorted.begin(), othersSorted.end(), v);
        const auto notAbove = std::upper_bound(below, othersSorted.end(), v);
        fraction.push_back((double(below - othersSorted.begin()) + 0.5 * double(notAbove - below)) / n);
    }
    return fraction;
}

double mean(const std::vector<double> &v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

} // namespace

MeasuredSeparation measuredSeparation(std::span<const double> doubled18, std::span<const double> doubled348)
{
    MeasuredSeparation s;
    if (doubled18.empty() || doubled348.empty())
        return s;
    const std::size_t n = doubled18.size();
    const std::size_t m = doubled348.size();

    const double mean18 = std::accumulate(doubled18.begin(), doubled18.end(), 0.0) / double(n);
    const double mean348 = std::accumulate(doubled348.begin(), doubled348.end(), 0.0) / double(m);
    double squares = 0;
    for (const double v : doubled348)
        squares += (v - mean348) * (v - mean348);
    const double deviation348 = m > 1 ? std::sqrt(squares / double(m - 1)) : 0;
    s.dPrime = deviation348 > 0 ? (mean18 - mean348) / deviation348 : 0;

    // Only copies are sorted: the spans keep their order, so v10[i] and v01[i] still belong to the
    // same step when the covariance is summed.
    std::vector<double> sorted18(doubled18.begin(), doubled18.end());
    std::vector<double> sorted348(doubled348.begin(), doubled348.end());
    std::sort(sorted18.begin(), sorted18.end());
    std::sort(sorted348.begin(), sorted348.end());
    // V10: each beam-18 value against all of beam 348; V01: each beam-348 value, the fraction
    // of beam 18 above it (ties one half), which is 1 - its beaten fraction.
    const std::vector<double> v10 = beaten(doubled18, sorted348);
    std::vector<double> v01 = beaten(doubled348, sorted18);
    for (double &v : v01)
        v = 1 - v;
    // The mean of v01 is the same area, as both average over all pairs, so the sums below take
    // both deviations from s.auc.
    s.auc = mean(v10);

    double variance = 0;
    // A sample of one has no spread to estimate; the variance then stays 0 and the interval closes
    // on the area.
    if (n > 1 && m > 1) {
        double s10 = 0, s01 = 0, s11 = 0;
        for (const double v : v10)
            s10 += (v - s.auc) * (v - s.auc);
        for (const double v : v01)
            s01 += (v - s.auc) * (v - s.auc);
        s10 /= double(n - 1);
        s01 /= double(m - 1);
        variance = s10 / double(n) + s01 / double(m);
        if (n == m) {
            for (std::size_t i = 0; i < n; ++i)
                s11 += (v10[i] - s.auc) * (v01[i] - s.auc);
            s11 /= double(n - 1);
            variance += 2 * s11 / double(n);
        }
    }
    // With the covariance added, rounding can leave a variance that should be 0 slightly negative,
    // and its root would be NaN.
    const double half = kZ95 * std::sqrt(std::max(0.0, variance));
    s.aucInterval = {std::max(0.0, s.auc - half), std::min(1.0, s.auc + half)};
    return s;
}

} // namespace terna
