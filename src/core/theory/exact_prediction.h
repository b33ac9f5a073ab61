#pragma once

#include "core/theory/detection_theory.h"
#include "core/theory/distributions.h"
#include "core/theory/input_law.h"
#include "core/theory/leaky_sum_distribution.h"
#include "core/rules/run_counts.h"
#include "core/sim/run_record.h"
#include "core/sim/sample_loop.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

// What the program predicts for a run, from the exact distribution of the outputs. Every rate is
// the expected fraction of a run's 1000 steps whose twice-output exceeds the threshold, the mean
// of the steps' own probabilities: a step's output depends on the sum it started from, which the
// first steps of a run still remember at Beta 6400 ((1 - 1/6400)^20001 = 0.044).
//
// Where the start is not given (std::nullopt), the sums are taken as settled at the run's own
// settings: the stationary law, what every step after the first few follows.
namespace terna::exact {

inline constexpr int kSamplesPerStep = kSamplesPerBlock;
inline constexpr int kStepsPerRun = terna::kStepsPerRun; // as an int, for the steps' arithmetic

// The distribution of a leaky sum, built once and remembered for the next asks.
std::shared_ptr<const OutputDistribution> distribution(const LeakySum &sum, double gridWidth = 0);

// Every distribution and every run's rates remembered so far forgotten, so that the next asks
// start cold (what a benchmark of their cost needs).
void forgetDistributions();

// The sum of a beam at the step-th step (1, 2, ...) of a run starting from startSum, or settled.
LeakySum stepSum(double p, int length, int step, std::optional<double> startSum);
// The first step after which a run from startSum follows the settled law to 1e-15 in twice the
// output; 1 when settled.
int firstSettledStep(int length, std::optional<double> startSum);

struct RatePrediction {
    double falseAlarm = 0;
    double detection = 0;
};

// The expected rates of a run with these settings from these sums (or settled). For the run
// going on, RunRecord::startSums(); for the next run, the sums SimulationState holds now.
RatePrediction predictedRates(const RunSettings &settings, const std::optional<StartSums> &start = std::nullopt);

// Over the first `steps` steps of a run (1 ... 1000), the rates a run going on has counted so
// far are expected at: the steps' own rates averaged.
RatePrediction predictedRates(const RunSettings &settings, const std::optional<StartSums> &start, int steps);

// The densities of twice each output over the first `steps` steps of a run at Si/Ni dB and
// length L from these sums (or settled), at each x: the mean of the steps' own densities,
// what the run's histograms estimate.
struct PredictedDensities {
    std::vector<double> noise;
    std::vector<double> signal;
};
PredictedDensities predictedDensities(int dB, int length, const std::optional<StartSums> &start, int steps,
                                      std::span<const double> xs);

// Settled, for one threshold, under the main window's uniform inputs or Gaussian ones: the same
// law of the leaky sum fed with each input law's coincidence probability.
double predictedFalseAlarm(double threshold, int length, InputLaw law = InputLaw::uniform);
double predictedDetection(double threshold, double dB, int length, InputLaw law = InputLaw::uniform);

// The threshold whose settled predicted false-alarm rate is falseAlarm: the inverse of
// predictedFalseAlarm, to 1e-12 in the threshold. 1 for a rate of 0 or less, -1 for 1 or more.
double thresholdForFalseAlarm(double falseAlarm, int length, InputLaw law = InputLaw::uniform);

// The predicted ROC: the two rates at `points` thresholds spaced evenly over the range where
// either output lies (8 deviations either side of each mean), from the highest threshold down,
// between the corners (0, 0) and (1, 1).
std::vector<RocPoint> predictedRoc(int dB, int length, const std::optional<StartSums> &start = std::nullopt,
                                   int points = 200);

// The deflection d' = (mean of beam 18 - mean of beam 348) / deviation of beam 348, and the
// area under the ROC, P(X18 > X348) + P(X18 = X348) / 2 for independent outputs: settled.
struct Separation {
    double dPrime = 0;
    double auc = 0;
};
Separation predictedSeparation(int dB, int length);

// A completed run against the settings and sums it ran with. A run whose settings changed while
// it went on is judged for none: judged is false and nothing else is set.
struct RunJudgement {
    bool judged = false;
    RatePrediction predicted;
    theory::Interval expectedFalseAlarm{0, 0};
    theory::Interval expectedDetection{0, 0};
    bool falseAlarmInside = false;
    bool detectionInside = false;
};
RunJudgement judgeRun(const CompletedRun &run);

// The mean of a sweep point, max(0, uscita) of a beam-18 average filled from 0 over one block at
// Si/Ni dB (half decibels too). The coincidence probability is the model's: the grid of the
// draws moves it by less than 1e-7, far below the table's digits.
double predictedSweepOutput(double dB, int length);

} // namespace terna::exact
