#pragma once

#include "core/rules/run_counts.h"

#include <cstdint>

// What theory predicts for the step's counts, for uniform signal and noise, and how far the
// counts of a run can be trusted.
namespace terna::theory {

// The standard normal tail Q(x) = P(Z > x).
double normalTail(double x);

// The mean of twice the beam-18 output at amplitude ratio r: r^2 / 3 up to r = 1, then 1 - 2 / (3r).
double meanDoubledOutput(double r);

// Its steady standard deviation for an average of length L: sqrt((1 - mu^2) / (2L - 1)).
double doubledOutputDeviation(double mean, int length);

// The same mean at a Si/Ni in dB, whose amplitude ratio is 10^(dB / 20).
double meanDoubledOutputAtDb(double dB);

// Gaussian predictions of the rates at a threshold, Si/Ni in dB and length L.
double predictedFalseAlarm(double threshold, int length);
double predictedDetection(double threshold, double dB, int length);

// The percentage rule, reached from here too (core/rules/run_counts.h).
using terna::roundedPercent;

struct Interval {
    double low;
    double high;
    bool contains(double p) const { return p >= low && p <= high; }
};

// The 95 % Wilson interval of a rate estimated as k / n, 0 <= k <= n: its ends are exactly 0 at
// k = 0 and 1 at k = n, and it always holds k / n itself. With no steps, the whole of [0, 1].
Interval wilsonInterval(std::int64_t k, std::int64_t n);

// The 95 % range of k / n over n steps when the true rate is p.
Interval expectedInterval(double p, int n);

} // namespace terna::theory
