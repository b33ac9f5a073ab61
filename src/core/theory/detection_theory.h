#pragma once

#include "core/rules/run_counts.h"
#include "core/theory/input_law.h"

#include <cstdint>

// What theory predicts for the step's counts, for uniform signal and noise (and, where a law is
// given, Gaussian), and how far the counts of a run can be trusted.
namespace terna::theory {

// The standard normal tail Q(x) = P(Z > x).
double normalTail(double x);

// The standard normal quantile: the x with P(Z <= x) = p, so -normalQuantile(p) is the x with
// Q(x) = p, to a few units in the last place (each tail from its own side); -infinity at 0,
// +infinity at 1, and a p below the smallest normal double taken as it. The normal deviate of a
// probability scale.
double normalQuantile(double p);

// The correlation coefficient of beam 18's two inputs at amplitude ratio r, under either law:
// r^2 / (1 + r^2), the signal's power over each input's.
double inputCorrelation(double r);

// The mean of twice the beam-18 output at amplitude ratio r, the correlation coefficient the
// one-bit correlator measures, 2P - 1 for the coincidence probability P. Uniform inputs:
// r^2 / 3 up to r = 1, then 1 - 2 / (3r). Gaussian inputs: the arcsine formula
// (2 / pi) arcsin(rho), rho = inputCorrelation(r).
double meanDoubledOutput(double r, InputLaw law = InputLaw::uniform);

// Its steady standard deviation for an average of length L: sqrt((1 - mu^2) / (2L - 1)).
double doubledOutputDeviation(double mean, int length);

// The same mean at a Si/Ni in dB, whose amplitude ratio is 10^(dB / 20).
double meanDoubledOutputAtDb(double dB, InputLaw law = InputLaw::uniform);

// Gaussian predictions of the rates at a threshold, Si/Ni in dB and length L. The false alarm's
// is the same under both laws: with noise alone each coincidence is a fair coin.
double predictedFalseAlarm(double threshold, int length);
double predictedDetection(double threshold, double dB, int length, InputLaw law = InputLaw::uniform);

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
