/*
 * Estimates by importance sampling the probability that noise alone takes the correlator's output
 * above a threshold. The tilt raises each sample's coincidence probability so that crossings
 * become common, and tabulates the log ratios that undo this in a trial's weight. The plan sets
 * how many trials to run, in groups that share one warm-up prefix. Worker threads then run the
 * groups, each from seeds of its own, and the mean and spread of the groups' means give the
 * estimate and its interval.
 */
#include "core/campaign/rare_false_alarm.h"

#include "core/campaign/chain.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/theory/coincidence.h"
#include "core/theory/leaky_sum_distribution.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace terna::campaign {

namespace {

// The saddle point K'(theta) = s of the sum's cumulant generating function, for s between its
// mean and the end of its support: K' rises from the one to the other, K'' > 0, so Newton's steps
// kept inside a bracket that bisection narrows when they leave it.
double saddlePoint(const exact::TailBound &bound, double s)
{
    const exact::TailBound::Value at0 = bound.cumulantGenerating(0);
    double lo = 0;
    // The first guess is Newton's step from 0, and its floor keeps `hi` positive, since doubling 0
    // would never widen the bracket.
    double hi = std::max(1e-6, (s - at0.slope) / at0.curvature);
    // This ends only because s lies below the end of the support, which the slope approaches as
    // theta grows; the caller must ensure it.
    while (bound.cumulantGenerating(hi).slope < s) {
        lo = hi;
        hi *= 2;
    }
    double theta = hi;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const exact::TailBound::Value v = bound.cumulantGenerating(theta);
        const double f = v.slope - s;
        // The bracket is narrowed with the current point before the next step is chosen, so a
        // bisection always works on the updated ends.
        if (f == 0 || std::abs(f) <= 1e-13 * s)
            break;
        (f > 0 ? hi : lo) = theta;
        const double newton = theta - f / v.curvature;
        const double next = newton > lo && newton < hi ? newton : 0.5 * (lo + hi);
        if (next == theta || hi - lo <= 1e-15 * hi)
            break;
        theta = next;
    }
    return theta;
}

} // namespace

ImportanceTilt ImportanceTilt::firstCountedStep(int length, double threshold, InputLaw law)
{
    // The prefix covers the whole warm-up and the block one step, so a trial ends where a chain
    // with this warm-up counts for the first time.
    return ImportanceTilt(length, threshold, std::int64_t(warmUpSteps(length)) * kSamplesPerBlock, kSamplesPerBlock,
                          exact::noiseCoincidence(law));
}

// A negative p selects the default noise coincidence probability.
ImportanceTilt::ImportanceTilt(int length, double threshold, std::int64_t prefixSamples, std::int64_t blockSamples, double p)
    : m_length(length), m_threshold(threshold), m_p(p < 0 ? exact::noiseCoincidence() : p), m_prefix(prefixSamples)
{
    // The negated range test also turns away a NaN probability, which would pass plain
    // comparisons.
    if (length < 2 || prefixSamples < 0 || blockSamples < 1 || !(m_p > 0 && m_p < 1) || !std::isfinite(threshold))
        throw std::invalid_argument("a tilted trial needs a length of 2 or more, samples and a finite threshold");
    const std::int64_t samples = prefixSamples + blockSamples;
    const exact::TailBound bound(exact::LeakySum{m_p, length, samples, 0.0});
    // The output 2 S / L - 1 lies above T where S lies above L (T + 1) / 2.
    const double s = length * (threshold + 1) / 2;
    m_unreachable = threshold >= bound.supportHigh();
    // saddlePoint needs s strictly between the mean and the end of the support, and these two
    // conditions guarantee it.
    if (!m_unreachable && threshold > bound.mean())
        m_tilt = saddlePoint(bound, s);
    // The log of Chernoff's bound, K(theta) - theta s. Without a tilt it is 0, the trivial bound
    // of probability 1.
    m_logBound = m_tilt > 0 ? bound.cumulantGenerating(m_tilt).k - m_tilt * s : 0;
    // The block's own spread, with the prefix left out: planTrials models the sum's fluctuation
    // with this deviation.
    const exact::TailBound block(exact::LeakySum{m_p, length, blockSamples, 0.0});
    m_blockDeviation = std::sqrt(block.cumulantGenerating(m_tilt).curvature);

    // Sample i weighs w^(n-1-i), computed as the exact law computes w^j.
    const double lnw = std::log1p(-1.0 / length);
    const double logP = std::log(m_p), logQ = std::log(1 - m_p);
    m_bits.resize(std::size_t(samples));
    m_alpha.resize(std::size_t(samples));
    m_beta = 0;
    for (std::int64_t i = 0; i < samples; ++i) {
        // The last sample has exponent 0 and takes the full tilt; earlier ones have partly leaked
        // away by the end and are tilted less.
        const double z = m_tilt * std::exp(double(samples - 1 - i) * lnw);
        // P e^z / (1 - P + P e^z), written so that it cannot overflow.
        const double tilted = m_p / (m_p + (1 - m_p) * std::exp(-z));
        const double scaled = std::round(tilted * 0x1.0p32);
        // Keeping the integer from 1 to 2^32 - 1 holds q strictly between 0 and 1, so both
        // logarithms below stay finite.
        const auto bits = std::uint32_t(std::clamp(scaled, 1.0, 0x1.0p32 - 1));
        // The drawn probability q and 1 - q are exact in double: the ratio is that of the draw.
        const double q = double(bits) * 0x1.0p-32;
        // Every sample is first charged as a zero, summed in m_beta, and a one adds its alpha as
        // the correction. With P = 1/4 and q = 1/2, a zero contributes ln 1.5 and a one ln 0.5, so
        // alpha is ln(1/3).
        const double whenZero = logQ - std::log(1 - q);
        m_bits[std::size_t(i)] = bits;
        m_alpha[std::size_t(i)] = (logP - std::log(q)) - whenZero;
        m_beta += whenZero;
    }
}

// Carries the lanes' sums and log ratios over samples `from` to `to` - 1, all lanes sharing each
// sample's tilt. The ratio gathers only the ones' corrections; m_beta is added when the trial is
// scored.
template <int Lanes, typename Draw>
void ImportanceTilt::extend(Draw draw, std::size_t from, std::size_t to, double *sum, double *logRatio) const
{
    const double length = m_length;
    std::array<double, Lanes> s, r;
    std::copy_n(sum, Lanes, s.begin());
    std::copy_n(logRatio, Lanes, r.begin());
    for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t bits = m_bits[i];
        const double alpha = m_alpha[i];
        for (int k = 0; k < Lanes; ++k) {
            const double c = draw(k, i, bits);
            s[std::size_t(k)] = updatedSum(c, s[std::size_t(k)], length);
            r[std::size_t(k)] += c * alpha;
        }
    }
    std::copy_n(s.begin(), Lanes, sum);
    std::copy_n(r.begin(), Lanes, logRatio);
}

ImportanceTilt::Trial ImportanceTilt::scored(double sum, double logRatio) const
{
    // Compared as a chain's counted step is.
    const std::array<double, 1> thresholds{m_threshold};
    ChainRule rule;
    rule.length = std::int16_t(m_length);
    rule.thresholds = thresholds;
    ChainCounts counts;
    // Using the chain's own counting keeps the comparison with the threshold identical to that of
    // a plain campaign.
    countStep(counts, sum, 0, rule);
    Trial trial;
    trial.above = counts.above[0] > 0;
    trial.weight = trial.above ? std::exp(m_beta + logRatio) : 0;
    return trial;
}

template <typename Draw>
ImportanceTilt::Prefix ImportanceTilt::prefixOf(Draw draw) const
{
    Prefix prefix;
    extend<1>(draw, 0, std::size_t(m_prefix), &prefix.sum, &prefix.logRatio);
    return prefix;
}

template <int Lanes, typename Draw>
void ImportanceTilt::blockOf(const Prefix &prefix, Draw draw, Trial *out) const
{
    std::array<double, Lanes> sum, logRatio;
    // Every lane starts from the same sum and ratio, so the trials of one prefix are correlated
    // and cannot count as independent.
    sum.fill(prefix.sum);
    logRatio.fill(prefix.logRatio);
    extend<Lanes>(draw, std::size_t(m_prefix), m_bits.size(), sum.data(), logRatio.data());
    for (std::size_t k = 0; k < std::size_t(Lanes); ++k)
        out[k] = scored(sum[k], logRatio[k]);
}

ImportanceTilt::Prefix ImportanceTilt::runPrefix(UniformSource &source) const
{
    // The comparison holds for exactly `bits` of the 2^32 possible draws: bits = 2^31 makes a
    // coincidence with probability 1/2.
    return prefixOf([&](int, std::size_t, std::uint32_t bits) { return double(source.nextBits() < bits); });
}

void ImportanceTilt::runBlock(const Prefix &prefix, std::span<UniformSource> sources, std::span<Trial> out) const
{
    // At most kTrialLanes trials run in one call, and elements of `out` past n are left untouched.
    const std::size_t n = std::min({sources.size(), out.size(), std::size_t(kTrialLanes)});
    std::array<UniformSource, kTrialLanes> local;
    std::copy_n(sources.begin(), n, local.begin());
    const auto draw = [&](int k, std::size_t, std::uint32_t bits) { return double(local[std::size_t(k)].nextBits() < bits); };
    if (n == std::size_t(kTrialLanes)) {
        blockOf<kTrialLanes>(prefix, draw, out.data());
    } else {
        // Fewer sources than lanes run one at a time, each drawing from its own copy, so a trial
        // depends only on its source and the prefix.
        for (std::size_t k = 0; k < n; ++k)
            blockOf<1>(prefix, [&](int, std::size_t i, std::uint32_t bits) { return draw(int(k), i, bits); }, &out[k]);
    }
    // Copying back leaves the caller's generators advanced past the block.
    std::copy_n(local.begin(), n, sources.begin());
}

ImportanceTilt::Trial ImportanceTilt::run(UniformSource &source) const
{
    const Prefix prefix = runPrefix(source);
    Trial trial;
    // The same source continues from the prefix into the block, so the whole trial is one stream
    // of draws.
    runBlock(prefix, std::span(&source, 1), std::span(&trial, 1));
    return trial;
}

ImportanceTilt::Trial ImportanceTilt::score(std::span<const std::uint8_t> coincidences) const
{
    if (coincidences.size() != m_bits.size())
        throw std::invalid_argument("a trial scores one coincidence a sample");
    // The index counts from the start of the prefix, so the same function serves both the prefix
    // and the block.
    const auto given = [&](int, std::size_t i, std::uint32_t) { return double(coincidences[i] != 0); };
    Trial trial;
    blockOf<1>(prefixOf(given), given, &trial);
    return trial;
}

namespace {

// log Q(x), Q the standard normal's upper tail, for x >= 0: past where erfc underflows, the
// asymptotic series of Mills' ratio.
double logNormalTail(double x)
{
    if (x < 25)
        return std::log(0.5 * std::erfc(x / std::sqrt(2.0)));
    // The series is 1 - r + 3 r^2 - 15 r^3 with r = 1 / x^2. At x = 25 r is 0.0016, so the terms
    // shrink quickly.
    const double r = 1 / (x * x);
    return -0.5 * x * x - std::log(x * std::sqrt(2 * std::numbers::pi)) + std::log1p(r * (-1 + r * (3 - 15 * r)));
}

} // namespace

TrialPlan planTrials(const ImportanceTilt &tilt, double relativeError, std::int64_t trials)
{
    TrialPlan plan;
    // A weight above is B e^(-theta (S - s)): with S - s ~ N(0, sigma^2) under the tilt,
    // E[W 1] = B e^(u^2 / 2) Q(u) and E[W^2 1] = B^2 e^(2 u^2) Q(2u).
    const double u = tilt.tilt() * tilt.tiltedBlockDeviation();
    // E[W^2] / E[W]^2 - 1, in which B cancels, taken in logs because the tails can underflow. At u
    // = 0 it gives 0.5 / 0.25 - 1 = 1.
    plan.relativeVariance = std::expm1(u * u + logNormalTail(2 * u) - 2 * logNormalTail(u));
    // A positive number of trials overrides the relative error, and kMaximumTrials caps either
    // choice.
    const double wanted = std::min(double(kMaximumTrials), trials > 0 ? double(trials)
                                                                       : std::ceil(kPlanMargin * plan.relativeVariance /
                                                                                   (relativeError * relativeError)));
    constexpr int lanes = ImportanceTilt::kTrialLanes;
    // Groups of one to eight passes of the lanes, as many passes as keep kMinimumGroups groups.
    const double passes = std::clamp(std::floor(wanted / double(kMinimumGroups * lanes)), 1.0, 8.0);
    plan.trialsPerGroup = int(passes) * lanes;
    // Rounding up, and the minimum number of groups, can make the plan run more trials than
    // wanted, even past the cap.
    plan.groups = std::max(kMinimumGroups, std::int64_t(std::ceil(wanted / plan.trialsPerGroup)));
    return plan;
}

std::uint64_t trialSeed(const RareFalseAlarmSettings &settings, std::int64_t group, int member)
{
    // -0.0 equals 0.0 but has other bits, and both must lead to the same seed.
    const double threshold = settings.threshold == 0 ? 0.0 : settings.threshold;
    std::uint64_t h = UniformSource::splitMix(settings.seed);
    // Mixing after each field makes the order of the fields matter, so swapping group and member
    // does not simply cancel out.
    h = UniformSource::splitMix(h ^ std::uint64_t(settings.length));
    h = UniformSource::splitMix(h ^ std::bit_cast<std::uint64_t>(threshold));
    h = UniformSource::splitMix(h ^ std::uint64_t(group));
    return UniformSource::splitMix(h ^ std::uint64_t(member));
}

// The independent steps N for which sqrt((1 - p) / (p N)) equals the relative error: p = 1e-4 at
// an error of 0.1 needs 999,900.
double plainCountSteps(double p, double relativeError) { return (1 - p) / (p * relativeError * relativeError); }

namespace {

// The groups of a plan on a pool of threads, one group a work item.
class Groups {
public:
    // The tilt and the settings are held by reference and must outlive this object; the plan is
    // copied.
    Groups(const ImportanceTilt &tilt, const RareFalseAlarmSettings &settings, const TrialPlan &plan)
        : m_tilt(tilt), m_settings(settings), m_plan(plan), m_mean(std::size_t(plan.groups)),
          m_above(std::size_t(plan.groups)), m_done(std::size_t(plan.groups), 0)
    {
    }

    void run(int threads, const std::function<void(std::int64_t groupsDone)> &report, const std::stop_token &stop)
    {
        threads = int(std::clamp<std::int64_t>(threads, 1, m_plan.groups));
        // The jthreads join when the pool goes out of scope, so on return every worker has
        // finished and the results can be read without locks.
        std::vector<std::jthread> pool;
        pool.reserve(std::size_t(threads));
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] { work(report, stop); });
    }

    // The mean weights and counts above of the groups done, in their order.
    struct Done {
        // Group order, not finishing order, fixes the order of the later floating-point additions,
        // so a complete run gives the same digits with any number of threads.
        std::vector<double> means;
        std::int64_t above = 0;
    };
    Done done() const
    {
        Done d;
        for (std::size_t g = 0; g < m_done.size(); ++g) {
            if (m_done[g]) {
                d.means.push_back(m_mean[g]);
                d.above += m_above[g];
            }
        }
        return d;
    }

private:
    void work(const std::function<void(std::int64_t)> &report, const std::stop_token &stop)
    {
        constexpr int lanes = ImportanceTilt::kTrialLanes;
        for (;;) {
            // Stopping is checked only before a group is claimed, and a claimed group is finished.
            // The groups done after a stop are therefore the first n, each of them complete.
            if (stop.stop_requested())
                return;
            // Relaxed order is enough, since the counter only makes the numbers unique; joining
            // the threads is what publishes the results.
            const std::int64_t g = m_next.fetch_add(1, std::memory_order_relaxed);
            if (g >= m_plan.groups)
                return;
            // Member 0 seeds the shared prefix and the trials take members from 1 up, so no two
            // streams of a group use the same member number.
            UniformSource prefixSource(trialSeed(m_settings, g, 0));
            const ImportanceTilt::Prefix prefix = m_tilt.runPrefix(prefixSource);
            double total = 0;
            std::int64_t above = 0;
            // trialsPerGroup must be a multiple of the lanes, as planTrials makes it: the mean
            // below divides by it, while every pass adds a full set of lanes.
            for (int first = 0; first < m_plan.trialsPerGroup; first += lanes) {
                std::array<UniformSource, lanes> sources;
                std::array<ImportanceTilt::Trial, lanes> trials;
                for (int k = 0; k < lanes; ++k)
                    sources[std::size_t(k)] = UniformSource(trialSeed(m_settings, g, 1 + first + k));
                m_tilt.runBlock(prefix, sources, trials);
                for (const ImportanceTilt::Trial &t : trials) {
                    total += t.weight;
                    above += t.above;
                }
            }
            m_mean[std::size_t(g)] = total / m_plan.trialsPerGroup;
            m_above[std::size_t(g)] = above;
            m_done[std::size_t(g)] = 1;
            report(m_groupsDone.fetch_add(1) + 1);
        }
    }

    const ImportanceTilt &m_tilt;
    const RareFalseAlarmSettings &m_settings;
    const TrialPlan m_plan;
    // Each group's entries written by the one worker that ran it, read once the pool has ended.
    std::vector<double> m_mean;
    std::vector<std::int64_t> m_above;
    // One char a group rather than vector<bool>, whose packed bits would make workers on
    // neighbouring groups write to the same word.
    std::vector<char> m_done;
    std::atomic<std::int64_t> m_next{0}, m_groupsDone{0};
};

} // namespace

RareFalseAlarmResult measureRareFalseAlarm(const RareFalseAlarmSettings &settings, const RareFalseAlarmOptions &options,
                                           std::stop_token stop)
{
    // Written as a negation so that a NaN relative error is refused too.
    if (!(settings.relativeError > 0) || settings.trials < 0)
        throw std::invalid_argument("a rare false alarm needs a relative error above 0");
    const ImportanceTilt tilt = ImportanceTilt::firstCountedStep(settings.length, settings.threshold, settings.law);
    RareFalseAlarmResult result;
    result.tilt = tilt.tilt();
    // No sum can exceed the threshold here, so the interval is exactly zero and no trial is run or
    // reported.
    if (tilt.unreachable()) {
        result.interval = {0, 0};
        return result;
    }
    result.plan = planTrials(tilt, settings.relativeError, settings.trials);
    const TrialPlan &plan = result.plan;
    // The cost of a group in steps: the prefix once, then one step a trial. A warm-up of 100 steps
    // with 64 trials costs 164.
    const std::int64_t groupSteps = warmUpSteps(settings.length) + plan.trialsPerGroup;
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of one thread.
    const int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));

    // Progress from the workers: at most every 33 ms, one call at a time.
    std::atomic<std::int64_t> lastReport{0};
    std::atomic_flag reporting;
    const auto report = [&](std::int64_t groupsDone) {
        if (!options.progress)
            return;
        using namespace std::chrono;
        const std::int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        std::int64_t previous = lastReport.load();
        // The exchange lets one worker win each interval, and the flag drops a report, rather than
        // waiting, while an earlier call is still running.
        if (now - previous >= 33 && lastReport.compare_exchange_strong(previous, now) && !reporting.test_and_set()) {
            options.progress({groupsDone, plan.groups, groupsDone * groupSteps, plan.groups * groupSteps});
            reporting.clear();
        }
    };
    Groups groups(tilt, settings, plan);
    groups.run(threads, report, stop);
    const Groups::Done done = groups.done();

    const auto n = std::int64_t(done.means.size());
    result.groups = n;
    result.trials = n * plan.trialsPerGroup;
    result.above = done.above;
    result.steps = n * groupSteps;
    result.partial = n < plan.groups;
    // The workers have ended, so this last call overlaps no other and gives the final totals that
    // a skipped report may have missed.
    if (options.progress)
        options.progress({n, plan.groups, result.steps, plan.groups * groupSteps});
    if (n == 0)
        return result;
    // The groups are independent, their trials not (they share a prefix): the spread of the
    // groups' means gives the standard error.
    double total = 0;
    for (const double m : done.means)
        total += m;
    const double mean = total / double(n);
    double squares = 0;
    for (const double m : done.means)
        squares += (m - mean) * (m - mean);
    result.estimate = mean;
    // A single group shows no spread, so its error is infinite rather than 0.
    result.standardError = n > 1 ? std::sqrt(squares / double(n - 1) / double(n)) : std::numeric_limits<double>::infinity();
    if (done.above == 0) {
        // No weight to spread. Every weight above lies below Chernoff's bound B, and the tilted
        // probability of lying above is below 3 / n at 95 % with none in n trials: P(FA) < 3 B / n.
        result.relativeError = std::numeric_limits<double>::infinity();
        // With a bound of 1e-6 and no crossing in 3,000 trials, the upper end is 1e-9.
        result.interval = {0, std::min(1.0, 3 * std::exp(tilt.logChernoffBound()) / double(result.trials))};
        return result;
    }
    result.relativeError = result.standardError / mean;
    // The normal law's 95 % interval, cut to the range a probability can take.
    result.interval = {std::max(0.0, mean - 1.96 * result.standardError), std::min(1.0, mean + 1.96 * result.standardError)};
    return result;
}

} // namespace terna::campaign
