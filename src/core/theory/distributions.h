#pragma once

#include "core/rules/bar_readings.h"

#include <cmath>
#include <span>
#include <vector>

namespace terna {

// A histogram whose bin edges lie at origin + k * width, bin k holding the values v with
// origin + k * width < v <= origin + (k + 1) * width. With the threshold as the origin, the bins
// from 0 up hold exactly the values that exceed it.
struct Histogram {
    double origin = 0;
    double width = 1;
    int firstBin = 0;        // the index k of counts[0]
    std::vector<int> counts; // from the lowest value's bin to the highest's
    int total = 0;

    double lowEdge(int i) const { return origin + (firstBin + i) * width; }
    double centre(int i) const { return origin + (firstBin + i + 0.5) * width; }
    // The count as a density, so that the histogram's area is 1 and a density can lie over it.
    double density(int i) const { return counts[std::size_t(i)] / (double(total) * width); }
    bool beyondOrigin(int i) const { return firstBin + i >= 0; }
    int countBeyondOrigin() const;
};

Histogram makeHistogram(std::span<const double> values, double origin, double width);

// A bin width that shows the noise-only distribution of an average of this length in about a
// dozen bins across its central four standard deviations.
double histogramBinWidth(int length);

struct RocPoint {
    double falseAlarm = 0;
    double detection = 0;
};

// For every threshold of the bar (barThreshold), the fraction of the values of each beam strictly greater
// than it, as the step counts a false alarm and a detection; empty when there are no values.
std::vector<RocPoint> empiricalRoc(std::span<const double> doubled348, std::span<const double> doubled18);

// How many values exceed a threshold, the step's comparison.
int countAbove(std::span<const double> values, double threshold);

// The normal model of twice each output at Si/Ni dB and length L, the one the captions'
// hints predict the rates with.
struct Gaussian {
    double mean = 0;
    double deviation = 1;
    double density(double x) const;
};
Gaussian predictedNoiseOutput(int length);
Gaussian predictedSignalOutput(double dB, int length);

// The predicted ROC: the rates at thresholds from 1 down to -1 in steps of 0.001, from (0, 0)
// to (1, 1).
std::vector<RocPoint> predictedRoc(double dB, int length);

} // namespace terna
