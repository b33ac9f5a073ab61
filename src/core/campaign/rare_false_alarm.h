#pragma once

#include "core/sim/uniform_source.h"
#include "core/theory/detection_theory.h"
#include "core/theory/input_law.h"

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

// P(FA) where it is rare, by importance sampling: each trial draws the coincidences of a noise
// chain's first counted step from a law tilted towards the threshold, and counts the step, when
// its twice-output lies strictly above the threshold, with the likelihood ratio of the noise law to
// the tilted one. The mean of these weights is an unbiased estimate of the very rate the
// campaign's noise chains count (docs/DESIGN.md, "Rare false alarms"), from a few thousand steps
// of samples where the count needs 10^10.
namespace terna::campaign {

// The tilt of one trial's coincidences and what it weighs them with. A trial is the first step a
// noise chain counts: warmUpSteps(L) blocks of samples from zero sums, the prefix, then the
// counted step's own block; the sum is carried by updatedSum and compared as countStep compares
// it. Sample i (0 the oldest) weighs a_i = w^(n-1-i), w = 1 - 1/L, in the sum S = sum a_i c_i;
// it is drawn 1 with probability q_i = P e^(theta a_i) / (1 - P + P e^(theta a_i)), held to a
// multiple of 2^-32 (a draw of 32 bits against an integer), and the trial's weight is the exact
// ratio of the two laws of its coincidences,
//   prod (P / q_i)^c_i ((1 - P) / (1 - q_i))^(1 - c_i) = exp(beta + sum c_i alpha_i).
// theta is the saddle point K'(theta) = L (T + 1) / 2 of the sum's cumulant generating function
// (the exact law's), where the tilted mean lies on the threshold; 0 at or below the mean.
// Several trials may share one prefix (a group): each is still a draw of the whole tilted law,
// and the prefix is drawn once.
class ImportanceTilt {
public:
    // A trial of the first counted step at length L, its noise coincidences those of the input law.
    static ImportanceTilt firstCountedStep(int length, double threshold, InputLaw law = InputLaw::uniform);
    // A trial of prefixSamples shared samples and blockSamples of its own, from zero sums, for laws
    // a test can enumerate; p is the probability of a coincidence under noise (by default the
    // exact law's).
    ImportanceTilt(int length, double threshold, std::int64_t prefixSamples, std::int64_t blockSamples, double p = -1);

    int length() const { return m_length; }
    double threshold() const { return m_threshold; }
    std::int64_t samples() const { return std::int64_t(m_bits.size()); }
    std::int64_t prefixSamples() const { return m_prefix; }
    double tilt() const { return m_tilt; }
    double noiseProbability() const { return m_p; }
    // The threshold lies at or beyond the end of the sum's support, where every coincidence 1
    // takes it: the rate is 0 and no trial is needed.
    bool unreachable() const { return m_unreachable; }

    // The probability sample i is drawn 1 with: exactly the draw's.
    double drawnProbability(std::int64_t i) const { return double(m_bits[std::size_t(i)]) * 0x1.0p-32; }
    // beta and alpha_i of the log-likelihood ratio.
    double logRatioBase() const { return m_beta; }
    double logRatioSlope(std::int64_t i) const { return m_alpha[std::size_t(i)]; }
    // K(theta) - theta L (T + 1) / 2: the logarithm of Chernoff's bound at the tilt, which every
    // weight of a trial above the threshold is below (but for the rounding of the q_i).
    double logChernoffBound() const { return m_logBound; }
    // The standard deviation of the block's sum under the tilt, sqrt(K''(theta)) over its samples
    // alone: how far the weights of one prefix's trials spread.
    double tiltedBlockDeviation() const { return m_blockDeviation; }

    struct Trial {
        bool above = false;
        double weight = 0; // the likelihood ratio when above, else 0
        bool operator==(const Trial &) const = default;
    };
    // What a prefix leaves for the trials that share it.
    struct Prefix {
        double sum = 0;
        double logRatio = 0;
        bool operator==(const Prefix &) const = default;
    };
    Prefix runPrefix(UniformSource &source) const;
    // Up to kTrialLanes trials from one prefix interleaved in one loop, each exactly what the lone
    // trial gives from that prefix and its source.
    static constexpr int kTrialLanes = 8;
    void runBlock(const Prefix &prefix, std::span<UniformSource> sources, std::span<Trial> trials) const;
    // One trial alone, prefix and block drawn from the one source: runPrefix, then runBlock.
    Trial run(UniformSource &source) const;
    // The trial of given coincidences (0 or 1, the oldest first), scored as the drawn ones are.
    Trial score(std::span<const std::uint8_t> coincidences) const;

private:
    // Every trial, drawn or given, goes through these: the samples from..to of Lanes sums and
    // log-ratios, the prefix's, and a block's from a prefix.
    template <int Lanes, typename Draw>
    void extend(Draw draw, std::size_t from, std::size_t to, double *sum, double *logRatio) const;
    template <typename Draw>
    Prefix prefixOf(Draw draw) const;
    template <int Lanes, typename Draw>
    void blockOf(const Prefix &prefix, Draw draw, Trial *out) const;
    Trial scored(double sum, double logRatio) const;

    int m_length = 100;
    double m_threshold = 0;
    double m_p = 0.5;
    double m_tilt = 0;
    bool m_unreachable = false;
    std::int64_t m_prefix = 0;
    std::vector<std::uint32_t> m_bits; // q_i * 2^32
    std::vector<double> m_alpha;
    double m_beta = 0;
    double m_logBound = 0;
    double m_blockDeviation = 0;
};

// How many trials, in groups sharing a prefix. A group's mean weight is the unit whose spread
// gives the standard error, so there are enough groups for it, and the prefix (warmUpSteps(L)
// blocks) is drawn once a group.
struct TrialPlan {
    std::int64_t groups = 0;
    int trialsPerGroup = 1;
    // A trial's relative variance Var(weight) / P^2 the plan expects: with u = theta sigma, sigma
    // the tilted block's deviation, and the block's sum taken as Gaussian about the threshold,
    // e^(u^2) Q(2u) / Q(u)^2 - 1 (1 at u = 0, the plain count's (1 - P) / P at P = 1/2, and
    // u sqrt(2 pi) / 2 - 1 far out).
    double relativeVariance = 0;
};
// The plan for a relative standard error aimed at (trials = 0), or for about that many trials;
// never more than kMaximumTrials (an aim of 10^-3 at 10^-8 takes some 10^7).
inline constexpr std::int64_t kMaximumTrials = 100'000'000;
TrialPlan planTrials(const ImportanceTilt &tilt, double relativeError, std::int64_t trials = 0);
// Fewest groups of a plan, so that their spread measures the standard error.
inline constexpr std::int64_t kMinimumGroups = 32;
// The trials a plan for an aim runs, against those its expected variance needs: enough that
// the standard error measured, itself spread by some 10 % over 30 to 40 groups, lies below the
// aim nearly always.
inline constexpr double kPlanMargin = 1.5;

// What to measure: P(FA) at one threshold on twice the one-bit output and one length.
struct RareFalseAlarmSettings {
    std::int16_t length = 100;
    double threshold = 0.5;
    std::uint64_t seed = 1;
    // The relative standard error aimed at (with kPlanMargin times the trials the plan expects
    // to need); or, when trials is positive, about that many trials.
    double relativeError = 0.1;
    std::int64_t trials = 0;
    InputLaw law = InputLaw::uniform; // of the noises, whose coincidences the trials draw
};

struct RareFalseAlarmResult {
    double estimate = 0;             // P(FA)
    double standardError = 0;        // from the sample variance of the groups' mean weights
    double relativeError = 0;        // standardError / estimate; infinite with no trial above
    theory::Interval interval{0, 1}; // 95 %: estimate +- 1.96 standard errors, within [0, 1]
    std::int64_t trials = 0;         // done
    std::int64_t groups = 0;         // done
    std::int64_t above = 0;          // trials above the threshold
    // Noise steps of samples drawn: a group's prefix (warmUpSteps(L)) and one step a trial.
    std::int64_t steps = 0;
    double tilt = 0;
    TrialPlan plan;
    bool partial = false; // stopped before every group of the plan was done
};

struct RareFalseAlarmProgress {
    std::int64_t groupsDone = 0, groupsTotal = 0;
    std::int64_t stepsDone = 0, stepsTotal = 0;
};

struct RareFalseAlarmOptions {
    int threads = 0; // 0: every core
    // Called from the workers, one call at a time, at most about 30 times a second, and once
    // more when the measure ends.
    std::function<void(const RareFalseAlarmProgress &)> progress;
};

// Measures on a pool of threads and blocks until done or stop is requested, which the workers
// check before every group (a few milliseconds of work at most); a stopped measure's estimate is
// that of its groups done, marked partial. Each group's sources are seeded from the settings'
// seed, length and threshold, the group's number and the trial's, and the weights are summed in
// the groups' order, so the result is the same for any thread count. Throws
// std::invalid_argument for a length below 2, a threshold not finite or an aim not above 0.
RareFalseAlarmResult measureRareFalseAlarm(const RareFalseAlarmSettings &settings,
                                           const RareFalseAlarmOptions &options = {}, std::stop_token stop = {});

// The seed of one source of a group: member 0 draws its prefix, member r its r-th trial's block.
std::uint64_t trialSeed(const RareFalseAlarmSettings &settings, std::int64_t group, int member);

// The counted noise steps the plain count needs for a rate p to a relative standard error e:
// (1 - p) / (p e^2).
double plainCountSteps(double p, double relativeError);

} // namespace terna::campaign
