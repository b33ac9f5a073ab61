/*
 * Bins output values and turns them into rates above a threshold, both measured and predicted. A
 * histogram laid from the threshold splits the values where the strict comparison does, so its
 * bins from 0 up agree with a direct count. The measured ROC counts sorted values at each bar
 * threshold, while the normal model takes its means, deviations and tails from the theory
 * functions.
 */
#include "core/theory/distributions.h"

#include "core/theory/detection_theory.h"
#include "core/rules/run_counts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace terna {

namespace {

// The bin k with origin + k * width < v <= origin + (k + 1) * width. The sign of v - origin is
// exact, so a value equal to the origin falls below it and any greater value beyond it.
int binOf(double v, double origin, double width)
{
    // Ceil minus one closes each bin at its upper edge: quotients 0, 0.5, 1 and 1.2 give bins -1,
    // 0, 0 and 1.
    return int(std::ceil((v - origin) / width)) - 1;
}

std::vector<double> sorted(std::span<const double> values)
{
    std::vector<double> copy(values.begin(), values.end());
    std::sort(copy.begin(), copy.end());
    return copy;
}

int countAboveSorted(const std::vector<double> &values, double threshold)
{
    // The binary search needs ascending values, so that those not exceeding the threshold all come
    // first.
    const auto firstAbove = std::partition_point(values.begin(), values.end(),
                                                 [threshold](double v) { return !exceedsThreshold(v, threshold); });
    return int(values.end() - firstAbove);
}

} // namespace

int Histogram::countBeyondOrigin() const
{
    int count = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        count += beyondOrigin(int(i)) ? counts[i] : 0;
    return count;
}

Histogram makeHistogram(std::span<const double> values, double origin, double width)
{
    Histogram h;
    h.origin = origin;
    h.width = width;
    h.total = int(values.size());
    if (values.empty())
        return h;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    h.firstBin = binOf(*low, origin, width);
    // Both end bins are included, hence the + 1; a single distinct value gives one bin.
    h.counts.assign(std::size_t(binOf(*high, origin, width) - h.firstBin + 1), 0);
    for (const double v : values)
        ++h.counts[std::size_t(binOf(v, origin, width) - h.firstBin)];
    return h;
}

double histogramBinWidth(int length)
{
    // Rounded to the bar's step so that edges laid from a threshold stay on the bar's grid.
    const double deviation = theory::doubledOutputDeviation(0, length);
    // At length 100 the deviation is about 0.0709, a third is 23.6 bar steps, and the width
    // becomes 0.024. The floor of one step keeps long averages from rounding to a zero width, by
    // which binOf would divide.
    return std::max(1.0, std::round(deviation / 3 * kBarSteps)) / kBarSteps;
}

int countAbove(std::span<const double> values, double threshold)
{
    int count = 0;
    for (const double v : values)
        count += exceedsThreshold(v, threshold);
    return count;
}

std::vector<RocPoint> empiricalRoc(std::span<const double> doubled348, std::span<const double> doubled18)
{
    std::vector<RocPoint> roc;
    // An empty beam would make its rate 0 / 0.
    if (doubled348.empty() || doubled18.empty())
        return roc;
    const std::vector<double> noise = sorted(doubled348);
    const std::vector<double> signal = sorted(doubled18);
    roc.reserve(kBarSteps + 1);
    // Thresholds rise here, so the points run towards (0, 0), opposite to predictedRoc.
    for (int v = 0; v <= kBarSteps; ++v) {
        const double threshold = barThreshold(v);
        roc.push_back({double(countAboveSorted(noise, threshold)) / double(noise.size()),
                       double(countAboveSorted(signal, threshold)) / double(signal.size())});
    }
    return roc;
}

double Gaussian::density(double x) const
{
    const double z = (x - mean) / deviation;
    return std::exp(-0.5 * z * z) / (deviation * std::sqrt(2 * std::numbers::pi));
}

Gaussian predictedNoiseOutput(int length)
{
    return {0, theory::doubledOutputDeviation(0, length)};
}

Gaussian predictedSignalOutput(double dB, int length)
{
    const double mean = theory::meanDoubledOutputAtDb(dB);
    return {mean, theory::doubledOutputDeviation(mean, length)};
}

std::vector<RocPoint> predictedRoc(double dB, int length)
{
    std::vector<RocPoint> roc;
    // One point for each of the 2 * kBarSteps + 1 thresholds, plus the two corners.
    roc.reserve(2 * kBarSteps + 3);
    roc.push_back({0, 0});
    for (int v = kBarSteps; v >= -kBarSteps; --v) {
        const double threshold = barThreshold(v);
        roc.push_back({theory::predictedFalseAlarm(threshold, length),
                       theory::predictedDetection(threshold, dB, length)});
    }
    roc.push_back({1, 1});
    return roc;
}

} // namespace terna
