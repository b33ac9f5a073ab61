#pragma once

#include "core/campaign/chain_kernels.h"
#include "core/campaign/output_histogram.h"
#include "core/theory/input_law.h"
#include "core/sim/uniform_source.h"

#include <array>
#include <cstdint>
#include <span>
#include <stop_token>

namespace terna::campaign {

// The steps of one chain, as the live run counts them: a chain is one run.
inline constexpr int kStepsPerChain = 1000;
// The clock of steps that re-seeds a seeded live run stays within a day's seconds.
inline constexpr int kClockPeriod = 86400;
// The most targets a campaign compares its outputs with.
inline constexpr int kMaxTargets = 16;

// Where one chain is: its source and its sums, all that carries from one step to the next.
// A chain is beam 18 of the live step at its own amplitude; at amplitude 0 its inputs are the
// two noises exactly, so it is beam 348.
struct ChainState {
    UniformSource source;
    double somma = 0;      // the one-bit correlator's leaky sum
    double linear = 0;    // the linear correlator's, on the same inputs
    int stepsDone = 0;     // the chain's clock of steps

    bool operator==(const ChainState &) const = default;
};

// The steps of one chain whose output lay strictly above each threshold, the sums of the
// outputs, and the distribution of twice the one-bit output where the rule asks for it.
struct ChainCounts {
    std::array<std::int64_t, kMaxTargets> above{};     // twice the one-bit output
    std::array<std::int64_t, kMaxTargets> aboveLin{};  // the linear output
    std::int64_t steps = 0;
    OutputSums outputs;       // twice the one-bit output
    OutputSums linearOutputs; // the linear output, with the linear correlator
    OutputHistogram histogram;

    bool operator==(const ChainCounts &) const = default;
    ChainCounts &operator+=(const ChainCounts &other)
    {
        for (std::size_t t = 0; t < above.size(); ++t) {
            above[t] += other.above[t];
            aboveLin[t] += other.aboveLin[t];
        }
        steps += other.steps;
        outputs += other.outputs;
        linearOutputs += other.linearOutputs;
        histogram += other.histogram;
        return *this;
    }
};

// What the chains of one loop share: their length and thresholds, and the steps of a chain's own
// clock that run as every other step but count for nothing (those from zero sums to settled ones).
struct ChainRule {
    std::int16_t length = 100;
    std::span<const double> thresholds;     // compared with twice the one-bit output
    std::span<const double> linearThresholds;  // compared with the linear output
    bool linear = false;
    int warmUp = 0;                     // a step k (0, 1, ...) of the chain's clock counts from k = warmUp
    InputLaw law = InputLaw::uniform;   // of the signal and the noises
    int histogramBits = 0;              // the histogram's grid 2^-bits (OutputHistogram), 0 for none
};

// Runs up to kLanes chains for the same number of steps, interleaved in one loop, each at its
// own amplitude, adding each chain's counts to counts[j] (only of the steps past the warm-up).
// Stops between steps when asked and returns the steps done, warm-up steps included. Each chain
// computes exactly what runLoneChain computes for it, whichever kernel runs the samples: the
// dispatched one, or one named for a test or a benchmark, which this processor must run.
int runChains(std::span<ChainState> chains, std::span<const double> ampiezze, std::span<ChainCounts> counts,
              const ChainRule &rule, int steps, std::stop_token stop = {});
int runChains(const ChainKernel &kernel, std::span<ChainState> chains, std::span<const double> ampiezze,
              std::span<ChainCounts> counts, const ChainRule &rule, int steps, std::stop_token stop = {});

// One chain alone, one sample after another through the live step's campione, coincidenza and
// updatedSum (with Gaussian inputs, its normals drawn a pair at a time by gaussian_draw.h from the
// chain's UniformSource, then the same coincidenza and updatedSum): the scalar reference every
// kernel must equal (chain_reference.cpp).
int runLoneChain(ChainState &chain, double ampiezza, ChainCounts &counts, const ChainRule &rule, int steps);

// Adds one step's outputs to the counts, as the live step compares them: the interleaved loop
// and the reference count alike.
void countStep(ChainCounts &counts, double somma, double linear, const ChainRule &rule);

// The steps a chain runs from zero sums before it counts: after them its sum is settled, its
// output following the settled law to 1e-15 (exact::firstSettledStep), so that what a chain
// measures is what the predictions give. 1 at Beta 100, 12 at Beta 6400.
int warmUpSteps(int length);

} // namespace terna::campaign
