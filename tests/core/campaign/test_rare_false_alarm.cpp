#include "core/campaign/rare_false_alarm.h"

#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/theory/coincidence.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/leaky_sum_distribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stop_token>
#include <string>
#include <vector>

using namespace terna;
using namespace terna::campaign;

namespace {

// A law small enough to enumerate: every sequence of coincidences of a trial of a few samples.
struct SmallLaw {
    int length;
    std::int64_t prefix, block;
    double p;
};

// P(X > T) of a trial's twice-output over all its sequences, under each coincidence's own
// probability (the noise law, or the tilted one with each weight), as the step computes the
// output: updatedSum from zero, 2 (sum / L - 0.5) strictly above T.
struct Enumerated {
    double plain = 0;    // sum of P_noise(sequence) over the sequences above
    double weighted = 0; // sum of P_tilted(sequence) * weight(sequence) over all
    double tiltedAbove = 0;
};

Enumerated enumerate(const ImportanceTilt &tilt)
{
    const auto n = std::size_t(tilt.samples());
    const double p = tilt.noiseProbability();
    Enumerated e;
    std::vector<std::uint8_t> c(n);
    for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
        double noise = 1, tilted = 1, sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            c[i] = (bits >> i) & 1;
            const double q = tilt.drawnProbability(std::int64_t(i));
            noise *= c[i] ? p : 1 - p;
            tilted *= c[i] ? q : 1 - q;
            sum = updatedSum(c[i], sum, tilt.length());
        }
        const bool above = 2 * (sum / tilt.length() - 0.5) > tilt.threshold();
        const ImportanceTilt::Trial trial = tilt.score(c);
        EXPECT_EQ(trial.above, above) << "sequence " << bits;
        if (!above) {
            EXPECT_EQ(trial.weight, 0) << "sequence " << bits;
        }
        e.plain += above ? noise : 0;
        e.weighted += tilted * trial.weight;
        e.tiltedAbove += above ? tilted : 0;
    }
    return e;
}

// The twice-outputs of a small law's sequences, sorted: thresholds between them cut its tail.
std::vector<double> outputs(const SmallLaw &law)
{
    const auto n = std::size_t(law.prefix + law.block);
    std::vector<double> x;
    for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum = updatedSum((bits >> i) & 1, sum, law.length);
        x.push_back(2 * (sum / law.length - 0.5));
    }
    std::sort(x.begin(), x.end());
    return x;
}

TEST(ImportanceTilt, WeightedTiltedLawGivesTheNoiseLawsTailExactly)
{
    // Unbiased means: over every sequence, the tilted probability times the weight sums to the
    // noise probability of lying above. Prefixes and blocks of several sizes, the program's
    // noise probability and a skewed one, thresholds from the middle out to the last sequences.
    const SmallLaw laws[] = {{3, 4, 8, -1}, {5, 0, 12, -1}, {2, 6, 6, -1}, {4, 3, 9, 0.3}, {100, 2, 11, -1}};
    for (const SmallLaw &law : laws) {
        const std::vector<double> x = outputs(law);
        for (const double fraction : {0.5, 0.9, 0.99, 0.999}) {
            // Midway between two distinct outputs near that quantile, so that no sequence lies on it.
            auto at = x.begin() + std::ptrdiff_t(fraction * double(x.size() - 1));
            const auto next = std::upper_bound(at, x.end(), *at);
            if (next == x.end())
                continue;
            const double threshold = 0.5 * (*at + *next);
            const ImportanceTilt tilt(law.length, threshold, law.prefix, law.block, law.p);
            SCOPED_TRACE(testing::Message() << "L " << law.length << " prefix " << law.prefix << " block " << law.block
                                            << " p " << tilt.noiseProbability() << " T " << threshold);
            const Enumerated e = enumerate(tilt);
            ASSERT_GT(e.plain, 0);
            EXPECT_NEAR(e.weighted / e.plain, 1, 1e-12);
            // The tilt puts about half the tilted law above a threshold in the tail.
            if (fraction >= 0.99) {
                EXPECT_GT(tilt.tilt(), 0);
                EXPECT_GT(e.tiltedAbove, 10 * e.plain);
            }
        }
    }
}

double tailThreshold(double pfa, int length) { return exact::thresholdForFalseAlarm(pfa, length); }

TEST(ImportanceTilt, TiltedMeanLiesOnTheThresholdAndTheRatioIsTheExactCumulantFunction)
{
    for (const int length : {100, 1600, 6400}) {
        for (const double pfa : {1e-3, 1e-8}) {
            SCOPED_TRACE(testing::Message() << "L " << length << " pfa " << pfa);
            const double threshold = tailThreshold(pfa, length);
            const ImportanceTilt tilt = ImportanceTilt::firstCountedStep(length, threshold);
            ASSERT_EQ(tilt.samples(), std::int64_t(warmUpSteps(length) + 1) * kSamplesPerBlock);
            ASSERT_EQ(tilt.prefixSamples(), std::int64_t(warmUpSteps(length)) * kSamplesPerBlock);
            const double theta = tilt.tilt();
            ASSERT_GT(theta, 0);
            const double p = exact::noiseCoincidence();
            // Each drawn probability is the exponential tilt held to 2^-32; the tilted mean of the
            // sum and the ratio's base, log prod (1 - P) / (1 - q_i), are then the exact law's
            // K'(theta) = L (T + 1) / 2 and K(theta) within what the rounding of the q_i moves them.
            const std::int64_t n = tilt.samples();
            const double w = 1 - 1.0 / length;
            double mean = 0, meanSlack = 0, baseSlack = 0;
            for (std::int64_t i = 0; i < n; ++i) {
                const double a = std::pow(w, double(n - 1 - i));
                const double q = tilt.drawnProbability(i);
                const double exactTilt = p * std::exp(theta * a) / (1 - p + p * std::exp(theta * a));
                ASSERT_LE(std::abs(q - exactTilt), 0x1.0p-33 * (1 + 1e-9)) << "sample " << i;
                mean += a * q;
                meanSlack += a * 0x1.0p-33;
                baseSlack += 0x1.0p-33 / (1 - std::max(q, exactTilt));
                const double slope = std::log(p / q) - std::log((1 - p) / (1 - q));
                ASSERT_NEAR(tilt.logRatioSlope(i), slope, 1e-12 * std::max(1.0, std::abs(slope))) << "sample " << i;
                ASSERT_NEAR(tilt.logRatioSlope(i), -theta * a, 0x1.0p-33 / (q * (1 - q)) + 1e-12) << "sample " << i;
            }
            const exact::TailBound bound(exact::LeakySum{p, length, n, 0.0});
            const exact::TailBound::Value k = bound.cumulantGenerating(theta);
            const double s = length * (threshold + 1) / 2;
            EXPECT_NEAR(k.slope, s, 1e-9 * s);
            EXPECT_NEAR(mean, s, meanSlack + 1e-9 * s);
            EXPECT_NEAR(tilt.logRatioBase(), k.k, baseSlack + 1e-9 * k.k);
            EXPECT_NEAR(tilt.logChernoffBound(), k.k - theta * s, 1e-9 * k.k);
            // Chernoff's bound holds the exact tail, within the factor that Bahadur and Rao give it.
            const double tail = exact::predictedFalseAlarm(threshold, length);
            EXPECT_GT(std::exp(tilt.logChernoffBound()), tail);
            EXPECT_LT(std::exp(tilt.logChernoffBound()), 3 * theta * std::sqrt(k.curvature) * std::sqrt(2 * std::numbers::pi) * tail);
        }
    }
}

TEST(ImportanceTilt, ThresholdsAtTheMeanAndPastTheSupportNeedNoTilt)
{
    const int length = 100;
    const ImportanceTilt below = ImportanceTilt::firstCountedStep(length, -0.1);
    EXPECT_EQ(below.tilt(), 0);
    EXPECT_FALSE(below.unreachable());
    // Untilted, every weight is the ratio of the noise law to its draw held to 2^-32: 1 within
    // 2^-46 a sample.
    UniformSource source(5);
    int above = 0;
    for (int t = 0; t < 50; ++t) {
        const ImportanceTilt::Trial trial = below.run(source);
        above += trial.above;
        if (trial.above) {
            EXPECT_NEAR(trial.weight, 1, 1e-8);
        }
    }
    EXPECT_GT(above, 25); // P(X > -0.1) = 0.9997 at Beta 100
    // Every coincidence 1 from zero takes twice the output to 1 - 2 w^n: beyond it nothing lies.
    EXPECT_TRUE(ImportanceTilt::firstCountedStep(length, 1.0).unreachable());
    RareFalseAlarmSettings settings;
    settings.length = length;
    settings.threshold = 1.0;
    const RareFalseAlarmResult r = measureRareFalseAlarm(settings);
    EXPECT_EQ(r.estimate, 0);
    EXPECT_EQ(r.trials, 0);
    EXPECT_EQ(r.interval.high, 0);
    EXPECT_THROW(ImportanceTilt(1, 0.5, 0, 10), std::invalid_argument);
    EXPECT_THROW(ImportanceTilt(100, NAN, 0, 10), std::invalid_argument);
    settings.threshold = 0.5;
    settings.relativeError = 0;
    EXPECT_THROW(measureRareFalseAlarm(settings), std::invalid_argument);
}

TEST(ImportanceTilt, EachLaneIsTheLoneTrialBitForBit)
{
    for (const int length : {100, 6400}) {
        SCOPED_TRACE(testing::Message() << "L " << length);
        const ImportanceTilt tilt = ImportanceTilt::firstCountedStep(length, tailThreshold(1e-6, length));
        UniformSource prefixSource(11);
        const ImportanceTilt::Prefix prefix = tilt.runPrefix(prefixSource);
        // The prefix is the lone trial's first samples: the same source drawn on gives the trial.
        UniformSource whole(11);
        const ImportanceTilt::Trial lone = tilt.run(whole);
        ImportanceTilt::Trial continued;
        tilt.runBlock(prefix, std::span(&prefixSource, 1), std::span(&continued, 1));
        EXPECT_EQ(continued, lone);
        EXPECT_EQ(prefixSource, whole);

        std::array<UniformSource, ImportanceTilt::kTrialLanes> sources;
        for (std::size_t k = 0; k < sources.size(); ++k)
            sources[k] = UniformSource(100 + k);
        std::array<UniformSource, ImportanceTilt::kTrialLanes> alone = sources;
        std::array<ImportanceTilt::Trial, ImportanceTilt::kTrialLanes> lanes;
        tilt.runBlock(prefix, sources, lanes);
        int above = 0;
        for (std::size_t k = 0; k < sources.size(); ++k) {
            ImportanceTilt::Trial one;
            tilt.runBlock(prefix, std::span(&alone[k], 1), std::span(&one, 1));
            EXPECT_EQ(lanes[k], one) << "lane " << k;
            EXPECT_EQ(sources[k], alone[k]) << "lane " << k;
            above += one.above;
        }
        // Lanes that took one another's draws would still look alike if all of them fell on the
        // same side: the tilt puts about half above.
        EXPECT_GT(above, 0);
        EXPECT_LT(above, ImportanceTilt::kTrialLanes);
    }
}

TEST(ImportanceTilt, PlanExpectsThePlainCountsVarianceUntiltedAndKeepsEnoughGroups)
{
    const ImportanceTilt untilted = ImportanceTilt::firstCountedStep(100, -0.5);
    EXPECT_NEAR(planTrials(untilted, 0.1).relativeVariance, 1, 1e-12);
    for (const double pfa : {1e-2, 1e-6, 1e-8}) {
        SCOPED_TRACE(testing::Message() << "pfa " << pfa);
        const ImportanceTilt tilt = ImportanceTilt::firstCountedStep(1600, tailThreshold(pfa, 1600));
        for (const double aim : {0.3, 0.1, 0.03}) {
            const TrialPlan plan = planTrials(tilt, aim);
            EXPECT_GE(plan.groups, kMinimumGroups);
            EXPECT_EQ(plan.trialsPerGroup % ImportanceTilt::kTrialLanes, 0);
            EXPECT_GE(double(plan.groups * plan.trialsPerGroup), kPlanMargin * plan.relativeVariance / (aim * aim));
        }
        const double u = tilt.tilt() * tilt.tiltedBlockDeviation();
        // Far out the weights spread as u sqrt(2 pi) / 2 - 1, u = theta sigma (Mills' ratio), and
        // Mills' next term raises it by about 1.75 / u^2 relatively.
        if (pfa < 1e-5) {
            const double far = u * std::sqrt(2 * std::numbers::pi) / 2;
            const double planned = planTrials(tilt, 0.1).relativeVariance + 1;
            EXPECT_GT(planned, far);
            EXPECT_LT(planned, far * (1 + 2 / (u * u)));
        }
        const TrialPlan finest = planTrials(tilt, 1e-6);
        EXPECT_LE(finest.groups * finest.trialsPerGroup, kMaximumTrials + finest.trialsPerGroup);
        EXPECT_GT(finest.groups * finest.trialsPerGroup, kMaximumTrials - finest.trialsPerGroup);
        const TrialPlan asked = planTrials(tilt, 0.1, 5000);
        EXPECT_GE(asked.groups * asked.trialsPerGroup, 5000);
        EXPECT_LT(asked.groups * asked.trialsPerGroup, 5000 + asked.trialsPerGroup);
    }
}

RareFalseAlarmResult measured(int length, double pfa, std::uint64_t seed, double aim = 0.1, int threads = 4)
{
    RareFalseAlarmSettings settings;
    settings.length = std::int16_t(length);
    settings.threshold = tailThreshold(pfa, length);
    settings.seed = seed;
    settings.relativeError = aim;
    return measureRareFalseAlarm(settings, {threads, {}});
}

std::string lengthName(const testing::TestParamInfo<int> &info) { return "Beta" + std::to_string(info.param); }

class RareFalseAlarmOverSeeds : public testing::TestWithParam<int> {};

TEST_P(RareFalseAlarmOverSeeds, AgreesWithTheExactLawAtOneInAMillion)
{
    const int length = GetParam();
    constexpr double pfa = 1e-6;
    constexpr int seeds = 30;
    const double exactRate = exact::predictedFalseAlarm(tailThreshold(pfa, length), length);
    std::vector<double> z;
    double ratios = 0, ratioVariance = 0, relativeErrors = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        const RareFalseAlarmResult r = measured(length, pfa, std::uint64_t(seed));
        ASSERT_FALSE(r.partial);
        ASSERT_GT(r.above, 0);
        z.push_back((r.estimate - exactRate) / r.standardError);
        EXPECT_LT(std::abs(z.back()), 4) << "seed " << seed << ": " << r.estimate << " against " << exactRate;
        ratios += r.estimate / exactRate;
        ratioVariance += std::pow(r.standardError / exactRate, 2);
        relativeErrors += r.relativeError;
    }
    double mean = 0, variance = 0;
    for (const double v : z)
        mean += v / seeds;
    for (const double v : z)
        variance += (v - mean) * (v - mean) / (seeds - 1);
    std::printf("Beta %d: z mean %.3f variance %.3f, estimate / exact %.4f, mean relative error %.3f\n", length, mean,
                variance, ratios / seeds, relativeErrors / seeds);
    // Each z is a t statistic of some 40 groups, of variance about 1.1 (its 31 degrees of freedom
    // and the weights' skew): the mean of 30 within 4 of its deviations, the sample variance
    // within chi-square's bounds at 10^-5 on either side for 29 degrees of freedom.
    EXPECT_LT(std::abs(mean), 4 * std::sqrt(1.1 / seeds));
    EXPECT_GT(variance, 0.24);
    EXPECT_LT(variance, 2.8);
    // The pooled estimate, unbiased, within 4 of its standard errors of the exact law.
    EXPECT_NEAR(ratios / seeds, 1, 4 * std::sqrt(ratioVariance) / seeds);
    // The plan aims at 0.1 with kPlanMargin times the trials it expects to need.
    EXPECT_LT(relativeErrors / seeds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RareFalseAlarmOverSeeds, testing::Values(100, 1600, 6400), lengthName);

TEST(RareFalseAlarm, RarestTargetsToATenthInATenThousandthOfThePlainCountsSteps)
{
    for (const int length : {100, 6400}) {
        for (const double pfa : {1e-7, 1e-8}) {
            SCOPED_TRACE(testing::Message() << "L " << length << " pfa " << pfa);
            const auto started = std::chrono::steady_clock::now();
            const RareFalseAlarmResult r = measured(length, pfa, 77);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const double exactRate = exact::predictedFalseAlarm(tailThreshold(pfa, length), length);
            std::printf("Beta %d, P(FA) %g: %.4g +- %.2g (relative %.3f), %lld steps, %.2g of the plain count's, %.2f s\n",
                        length, pfa, r.estimate, r.standardError, r.relativeError, (long long)r.steps,
                        double(r.steps) / plainCountSteps(pfa, 0.1), seconds);
            EXPECT_LT(std::abs(r.estimate - exactRate), 4 * r.standardError);
            // The aim of 0.1, with the spread of a standard error measured over some 40 groups.
            EXPECT_LT(r.relativeError, 0.15);
            EXPECT_LT(double(r.steps), 1e-4 * plainCountSteps(pfa, 0.1));
            EXPECT_TRUE(r.interval.contains(r.estimate));
            EXPECT_NEAR(r.interval.high - r.interval.low, 2 * 1.96 * r.standardError, 1e-9 * r.estimate);
        }
    }
}

TEST(RareFalseAlarm, AgreesWithThePlainCountWhereBothMeasure)
{
    // The campaign's noise chains count P(FA) = 10^-2 and 10^-3 over 10^5 steps at the exact
    // law's thresholds; the estimate, at a tenth of their error, at the same thresholds.
    CampaignSettings settings;
    settings.lengths = {100, 1600};
    settings.falseAlarms = {1e-2, 1e-3};
    settings.dbFrom = settings.dbTo = 0;
    settings.steps = kMinimumSteps;
    settings.seed = 31;
    Campaign campaign(settings, exactModel());
    const CampaignResult counted = campaign.run({4, {}});
    ASSERT_FALSE(counted.partial);
    for (const LengthResult &l : counted.lengths) {
        for (const TargetResult &t : l.targets) {
            SCOPED_TRACE(testing::Message() << "L " << l.length << " pfa " << t.falseAlarm);
            RareFalseAlarmSettings rare;
            rare.length = l.length;
            rare.threshold = t.threshold;
            rare.seed = 32;
            rare.relativeError = 0.01;
            const RareFalseAlarmResult r = measureRareFalseAlarm(rare, {4, {}});
            const double p = r.estimate;
            const double countError = std::sqrt(p * (1 - p) / double(t.measured.steps));
            const double z = (t.measured.value - p) / std::hypot(countError, r.standardError);
            std::printf("Beta %d, P(FA) %g: counted %lld in %lld, estimated %.5g +- %.2g, z %.2f\n", int(l.length),
                        t.falseAlarm, (long long)t.measured.count, (long long)t.measured.steps, p, r.standardError, z);
            EXPECT_LT(std::abs(z), 4);
        }
    }
}

TEST(RareFalseAlarm, SameResultForAnyThreadCountAndAnotherForAnotherSeed)
{
    const auto fields = [](const RareFalseAlarmResult &r) {
        return std::vector<double>{r.estimate, r.standardError, r.relativeError, r.interval.low, r.interval.high,
                                   double(r.trials), double(r.groups), double(r.above), double(r.steps), r.tilt};
    };
    const std::vector<double> one = fields(measured(1600, 1e-6, 5, 0.2, 1));
    for (const int threads : {2, 7, 16})
        EXPECT_EQ(fields(measured(1600, 1e-6, 5, 0.2, threads)), one) << threads << " threads";
    const std::vector<double> other = fields(measured(1600, 1e-6, 6, 0.2, 7));
    EXPECT_NE(other[0], one[0]);
    // Every source its own: no two members of a group, no two groups, share a seed.
    RareFalseAlarmSettings s;
    std::vector<std::uint64_t> seeds;
    for (std::int64_t g = 0; g < 64; ++g)
        for (int m = 0; m < 65; ++m)
            seeds.push_back(trialSeed(s, g, m));
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
    RareFalseAlarmSettings t = s;
    t.threshold = std::nextafter(s.threshold, 1.0);
    EXPECT_NE(trialSeed(t, 0, 0), trialSeed(s, 0, 0));
    t = s;
    t.length = 200;
    EXPECT_NE(trialSeed(t, 0, 0), trialSeed(s, 0, 0));
}

TEST(RareFalseAlarm, ProgressCountsEveryGroupAndStepsOnceAtTheEnd)
{
    RareFalseAlarmSettings settings;
    settings.length = 1600;
    settings.threshold = tailThreshold(1e-6, 1600);
    std::vector<RareFalseAlarmProgress> seen;
    std::atomic<int> inside{0};
    bool overlapped = false;
    const RareFalseAlarmResult r = measureRareFalseAlarm(settings, {4, [&](const RareFalseAlarmProgress &p) {
        overlapped |= inside.fetch_add(1) != 0;
        seen.push_back(p);
        inside.fetch_sub(1);
    }});
    EXPECT_FALSE(overlapped);
    ASSERT_FALSE(seen.empty());
    const RareFalseAlarmProgress &last = seen.back();
    EXPECT_EQ(last.groupsDone, r.plan.groups);
    EXPECT_EQ(last.groupsTotal, r.plan.groups);
    EXPECT_EQ(last.stepsDone, last.stepsTotal);
    EXPECT_EQ(r.steps, r.plan.groups * (warmUpSteps(1600) + r.plan.trialsPerGroup));
    EXPECT_EQ(r.trials, r.plan.groups * r.plan.trialsPerGroup);
    EXPECT_FALSE(r.partial);
}

TEST(RareFalseAlarm, StopEndsTheMeasureWithinAGroupAndKeepsWhatWasDone)
{
    RareFalseAlarmSettings settings;
    settings.length = 6400;
    settings.threshold = tailThreshold(1e-8, 6400);
    settings.relativeError = 0.01; // some 4000 groups: a second of every core at least
    {
        std::stop_source stop;
        stop.request_stop();
        const RareFalseAlarmResult r = measureRareFalseAlarm(settings, {4, {}}, stop.get_token());
        EXPECT_TRUE(r.partial);
        EXPECT_EQ(r.groups, 0);
        EXPECT_EQ(r.steps, 0);
    }
    std::stop_source stop;
    std::int64_t total = 0, stoppedAt = 0;
    constexpr int threads = 4;
    const RareFalseAlarmResult r = measureRareFalseAlarm(settings, {threads, [&](const RareFalseAlarmProgress &p) {
        total = p.groupsTotal;
        if (p.groupsDone >= 20 && !stop.stop_requested()) {
            stoppedAt = p.groupsDone;
            stop.request_stop();
        }
    }}, stop.get_token());
    EXPECT_TRUE(r.partial);
    EXPECT_GE(r.groups, stoppedAt);
    // The groups in flight when the stop came end, and those begun while it was being asked for;
    // no other starts.
    EXPECT_LE(r.groups, stoppedAt + 2 * threads);
    EXPECT_LT(r.groups, total);
    EXPECT_EQ(r.steps, r.groups * (warmUpSteps(6400) + r.plan.trialsPerGroup));
    EXPECT_GT(r.estimate, 0);
}

} // namespace
