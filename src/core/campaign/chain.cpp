/*
 * Advances up to kLanes chains side by side and tallies their outputs against the thresholds. Each
 * chain's source and sums are copied into lanes; every step re-seeds the sources, hands their
 * state words to the kernel's block, takes them back and counts the step once the warm-up is over.
 * The state returns to the chains only at the end, so a later call goes on from where this one
 * stopped.
 */
#include "core/campaign/chain.h"

#include "core/theory/exact_prediction.h"

#include <algorithm>
#include <utility>

namespace terna::campaign {

int warmUpSteps(int length) { return exact::firstSettledStep(length, 0.0); }

void countStep(ChainCounts &counts, double somma, double linear, const ChainRule &rule)
{
    const double length = rule.length;
    // As the live step compares them: twice (media - 0.5), strictly above the threshold.
    const double uscita = somma / length - 0.5;
    const double uscitaLin = linear / length;
    ++counts.steps;
    // There may be at most kMaxTargets thresholds, and with the linear correlator as many linear
    // ones, since one index serves both lists.
    for (std::size_t t = 0; t < rule.thresholds.size(); ++t) {
        // With length 100 and somma 75 the doubled output is 0.5: it counts above a threshold of
        // 0.4, not above one of 0.5.
        counts.above[t] += 2 * uscita > rule.thresholds[t];
        if (rule.linear)
            counts.aboveLin[t] += uscitaLin > rule.linearThresholds[t];
    }
    counts.outputs.add(2 * uscita);
    if (rule.linear)
        counts.linearOutputs.add(uscitaLin);
    if (rule.histogramBits > 0) {
        if (counts.histogram.empty())
            counts.histogram = OutputHistogram(rule.histogramBits);
        counts.histogram.add(2 * uscita);
    }
}

int runChains(std::span<ChainState> chains, std::span<const double> ampiezze, std::span<ChainCounts> counts,
              const ChainRule &rule, int steps, std::stop_token stop)
{
    return runChains(dispatchedChainKernel(), chains, ampiezze, counts, rule, steps, std::move(stop));
}

int runChains(const ChainKernel &kernel, std::span<ChainState> chains, std::span<const double> ampiezze,
              std::span<ChainCounts> counts, const ChainRule &rule, int steps, std::stop_token stop)
{
    // Chains past kLanes are left untouched; ampiezze and counts need an entry for each chain run.
    const int n = int(std::min<std::size_t>(chains.size(), kLanes));
    const bool gaussian = rule.law == InputLaw::gaussian;
    const ChainBlock block = gaussian ? (rule.linear ? kernel.gaussianLinear : kernel.gaussianOneBit)
                                      : (rule.linear ? kernel.linear : kernel.oneBit);
    // The lanes past the chains run on sources of their own, so that a kernel may compute them.
    std::array<UniformSource, kLanes> sources;
    ChainLanes lanes{};
    for (int j = 0; j < kLanes; ++j) {
        const auto k = std::size_t(j);
        sources[k] = j < n ? chains[k].source : UniformSource(std::uint64_t(j));
        lanes.ampiezza[k] = j < n ? ampiezze[k] : 0.0;
        lanes.somma[k] = j < n ? chains[k].somma : 0.0;
        lanes.linear[k] = j < n ? chains[k].linear : 0.0;
    }

    int done = 0;
    for (; done < steps && !stop.stop_requested(); ++done) {
        for (int j = 0; j < kLanes; ++j) {
            const auto k = std::size_t(j);
            UniformSource &u = sources[k];
            // Re-seeded as a seeded live run is, from the chain's own clock of steps.
            if (j < n)
                u.reseed(float((chains[k].stepsDone + done) % kClockPeriod));
            const auto state = u.state();
            lanes.s0[k] = state.s[0];
            lanes.s1[k] = state.s[1];
            lanes.s2[k] = state.s[2];
            lanes.s3[k] = state.s[3];
        }
        block(lanes, rule.length, n);
        for (int j = 0; j < kLanes; ++j) {
            const auto k = std::size_t(j);
            UniformSource &u = sources[k];
            // The lanes carry only the four state words, so the count of reseeds is kept from the
            // old source.
            u = UniformSource::fromState({{lanes.s0[k], lanes.s1[k], lanes.s2[k], lanes.s3[k]}, u.state().reseeds});
            // With warmUp 12, a chain resumed at stepsDone 5 first counts at done = 7.
            if (j < n && chains[k].stepsDone + done >= rule.warmUp)
                countStep(counts[k], lanes.somma[k], lanes.linear[k], rule);
        }
    }
    for (int j = 0; j < n; ++j) {
        const auto k = std::size_t(j);
        ChainState &chain = chains[k];
        chain.source = sources[k];
        chain.somma = lanes.somma[k];
        chain.linear = lanes.linear[k];
        // The clock moves only here, because the loop above already adds done to stepsDone.
        chain.stepsDone += done;
    }
    return done;
}

} // namespace terna::campaign
