#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/analysis/exact_prediction.h"
#include "core/rules/bar_readings.h"
#include "core/sim/sample_loop.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace terna;
using namespace terna::campaign;

namespace {

const std::vector<double> kSoglie{0.0, 0.05, 0.2};
const std::vector<double> kSoglieLin{0.0, 0.03, 0.06};

// Every lane at its own amplitude, the noise beam's among them, interleaved with others and
// alone, at the shortest and the longest length, with and without the linear correlator.
TEST(CampaignChain, InterleavedChainEqualsTheSameChainRunAloneBitForBit)
{
    // Both loops: the AVX2 one (where the processor has it) and the one for every processor.
    const bool hasAvx2 = useBaselineLoop(false);
    std::printf("AVX2 loop %s\n", hasAvx2 ? "checked" : "not available here");
    for (const bool baseline : {false, true})
    for (const bool linear : {false, true}) {
        for (const std::int16_t length : {std::int16_t(100), std::int16_t(6400)}) {
            for (const int chains : {kLanes, 5}) {
                SCOPED_TRACE(testing::Message() << "baseline " << baseline << " linear " << linear << " L " << length
                                                << " chains " << chains);
                useBaselineLoop(baseline);
                const ChainRule rule{length, kSoglie, kSoglieLin, linear};
                std::vector<ChainState> together(static_cast<std::size_t>(chains));
                std::vector<double> ampiezze;
                for (int j = 0; j < chains; ++j) {
                    together[std::size_t(j)].source = UniformSource(chainSeed(7, length, -4.0, j));
                    ampiezze.push_back(j % 3 == 0 ? 0.0 : std::pow(10.0, (-20 + 3 * j) / 20.0));
                }
                std::vector<ChainState> alone = together;
                std::vector<ChainCounts> countsTogether(static_cast<std::size_t>(chains));
                std::vector<ChainCounts> countsAlone(static_cast<std::size_t>(chains));

                // Two calls, so the sums and the clock of steps carry from one to the next.
                for (int call = 0; call < 2; ++call) {
                    ASSERT_EQ(runChains(together, ampiezze, countsTogether, rule, 6), 6);
                    for (int j = 0; j < chains; ++j)
                        runLoneChain(alone[std::size_t(j)], ampiezze[std::size_t(j)], countsAlone[std::size_t(j)], rule, 6);
                }
                int split = 0;
                for (int j = 0; j < chains; ++j) {
                    EXPECT_EQ(together[std::size_t(j)], alone[std::size_t(j)]) << "chain " << j;
                    EXPECT_EQ(countsTogether[std::size_t(j)], countsAlone[std::size_t(j)]) << "chain " << j;
                    for (int t = 0; t < 3; ++t)
                        split += countsAlone[std::size_t(j)].above[std::size_t(t)] % 12 != 0;
                }
                // Some threshold splits the steps: the comparison means something.
                EXPECT_GT(split, 0);
                EXPECT_EQ(countsAlone[0].aboveLin[0] > 0, linear);
            }
        }
    }
    useBaselineLoop(false);
}

// A run of the live step, seeded as --seme seeds it: the source starts from the seed and each
// step re-seeds it from a clock of steps that reads 0, 1, 2, ...
struct LiveCase {
    std::uint64_t seed;
    const char *combo;
    std::int16_t length;
    int dB;
    double soglia;
};

TEST(CampaignChain, ChainSeededAsTheLiveRunReproducesItsCounts)
{
    const LiveCase cases[] = {
        {5, "400", 400, -8, 0.05},
        {12345, "6400", 6400, -14, 0.01},
        {0, "100", 100, 0, 0.2},
    };
    for (const LiveCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " L " << c.length << " dB " << c.dB);
        Simulation live;
        live.source = UniformSource(c.seed);
        live.form.comboText = c.combo;
        live.form.scrollValues[Control::HScroll1] = std::int16_t(kDbAtBarStart - c.dB);
        live.state.soglia = c.soglia;
        live.form.check1 = 1;
        for (int k = 0; k < kStepsPerChain; ++k) {
            live.form.clock = float(k);
            live.calcolo();
        }
        ASSERT_EQ(live.step.shown().conteggi, kStepsPerChain);

        // The same run twice in one loop: beam 18 at the run's amplitude, beam 348 at none; with
        // both loops, the AVX2 one and the one for every processor.
        for (const bool baseline : {false, true}) {
            SCOPED_TRACE(testing::Message() << "baseline " << baseline);
            useBaselineLoop(baseline);
            std::vector<double> soglie{c.soglia};
            std::vector<double> soglieLin{0.0};
            const ChainRule rule{c.length, soglie, soglieLin, false};
            std::array<ChainState, 2> chains;
            chains[0].source = chains[1].source = UniformSource(c.seed);
            const std::array<double, 2> ampiezze{std::pow(10.0, c.dB / 20.0), 0.0};
            std::array<ChainCounts, 2> counts;
            ASSERT_EQ(runChains(chains, ampiezze, counts, rule, kStepsPerChain), kStepsPerChain);
            EXPECT_EQ(counts[0].above[0], live.step.shown().rivelazioni);
            EXPECT_EQ(counts[1].above[0], live.step.shown().allarmi);
            EXPECT_EQ(chains[0].somma, live.state.somma18);
            EXPECT_EQ(chains[1].somma, live.state.somma348);
            EXPECT_EQ(chains[0].source, live.source);
            // Neither count is trivial.
            EXPECT_GT(counts[1].above[0], 0);
            EXPECT_LT(counts[0].above[0], kStepsPerChain);
        }
        useBaselineLoop(false);
    }
}

CampaignSpec smallSpec()
{
    CampaignSpec spec;
    spec.lunghezze = {100, 800};
    spec.falseAlarms = {0.1, 0.01};
    spec.dbFrom = -6;
    spec.dbTo = 0;
    spec.dbStep = 2;
    spec.steps = 3500; // three whole chains and a shorter one
    spec.seed = 99;
    spec.linear = true;
    return spec;
}

std::vector<std::int64_t> allCounts(const CampaignResult &r)
{
    std::vector<std::int64_t> v;
    for (const LengthResult &l : r.lengths) {
        for (std::size_t t = 0; t < l.targets.size(); ++t) {
            const TargetResult &tr = l.targets[t];
            v.insert(v.end(), {tr.measured.count, tr.measured.steps, tr.measuredLin.count, tr.measuredLin.steps});
            for (const PointResult &p : l.points[t])
                v.insert(v.end(), {p.detection.count, p.detection.steps, p.detectionLin.count, p.detectionLin.steps});
        }
    }
    return v;
}

TEST(Campaign, OneTwoAndSevenThreadsGiveTheSameCounts)
{
    std::vector<std::vector<std::int64_t>> results;
    for (const int threads : {1, 2, 7}) {
        Campaign campaign(smallSpec(), gaussianModel());
        const CampaignResult r = campaign.run({threads, {}});
        EXPECT_FALSE(r.partial);
        EXPECT_EQ(r.chainsDone, r.chainsTotal);
        results.push_back(allCounts(r));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // Every point ran all its steps: 3500 per Si/Ni, and for P(FA) = 0.01 the 9900 noise steps
    // it needs, in whole chains.
    Campaign campaign(smallSpec(), gaussianModel());
    const CampaignResult r = campaign.snapshot();
    EXPECT_TRUE(r.partial);
    EXPECT_EQ(r.chainsDone, 0);
    EXPECT_EQ(noiseSteps(smallSpec()), 10000);
    EXPECT_EQ(r.chainsTotal, 2 * (10 + 4 * 4));
}

TEST(Campaign, ThresholdInvertsThePredictedFalseAlarmRate)
{
    const DetectionModel exactRule = exactModel();
    const DetectionModel gaussianRule = gaussianModel();
    for (const int length : {100, 6400}) {
        for (const double pfa : {0.5, 0.1, 0.01, 1e-4, 1e-6}) {
            SCOPED_TRACE(testing::Message() << "L " << length << " pfa " << pfa);
            const double t = exactRule.threshold(pfa, length);
            EXPECT_NEAR(exactRule.falseAlarm(t, length) / pfa, 1, 1e-9);
            EXPECT_NEAR(exact::predictedFalseAlarm(t, length) / pfa, 1, 1e-9);
            const double g = gaussianRule.threshold(pfa, length);
            EXPECT_NEAR(theory::predictedFalseAlarm(g, length) / pfa, 1, 1e-9);
            const double tl = linear::threshold(pfa, length);
            EXPECT_NEAR(linear::falseAlarm(tl, length) / pfa, 1, 1e-9);
        }
    }
    // The skew of the one-bit output shows in the tail: at L 100 the exact threshold for 10^-4
    // lies below the Gaussian's.
    EXPECT_LT(exactRule.threshold(1e-4, 100), gaussianRule.threshold(1e-4, 100));
    EXPECT_NEAR(gaussianRule.threshold(0.5, 100), 0, 1e-15);
    // Q(2.326348) = 0.01 for the standard normal: threshold times sqrt(2L - 1).
    EXPECT_NEAR(gaussianRule.threshold(0.01, 100) * std::sqrt(199.0), 2.3263478740, 1e-8);
    EXPECT_NEAR(linear::threshold(0.01, 100) * 12 * std::sqrt(199.0), 2.3263478740, 1e-8);
}

// What the model's formulas give for a chain of steps started from zero sums: the sum after n
// samples of independent terms x with mean m, variance v and third central moment k3, averaged
// with weights w^i (w = 1 - 1/L), has mean m (1 - w^n) / (1 - w), variance v (1 - w^2n) / (1 - w^2)
// and third cumulant k3 (1 - w^3n) / (1 - w^3). The tail carries the first Edgeworth term.
struct Moments {
    double mean, variance, third;
};

double tailAbove(double threshold, const Moments &x, int length, std::int64_t samples, double scale, double shift)
{
    const double w = 1 - 1.0 / length;
    const double n = double(samples);
    const double mean = x.mean * (1 - std::pow(w, n)) / (1 - w);
    const double variance = x.variance * (1 - std::pow(w, 2 * n)) / (1 - w * w);
    const double third = x.third * (1 - std::pow(w, 3 * n)) / (1 - w * w * w);
    // The output is scale * sum / L + shift.
    const double m = scale * mean / length + shift;
    const double sd = scale * std::sqrt(variance) / length;
    const double skew = third / std::pow(variance, 1.5);
    const double z = (threshold - m) / sd;
    const double density = std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
    return 0.5 * std::erfc(z / std::sqrt(2.0)) + skew / 6 * (z * z - 1) * density;
}

// The expected rate over the chains of a point: the first step of each chain still carries the
// start from zero.
double chainAverage(std::int64_t steps, const std::function<double(std::int64_t samples)> &rateAfter)
{
    double total = 0;
    for (std::int64_t k = 1; k <= kStepsPerChain; ++k) {
        const std::int64_t chainsReaching = steps / kStepsPerChain + (steps % kStepsPerChain >= k);
        total += double(chainsReaching) * rateAfter(k * kSamplesPerBlock);
    }
    return total / double(steps);
}

// A coincidence of two uniform inputs with a common uniform signal of ratio r: (1 + mu) / 2.
Moments coincidence(double dB)
{
    const double r = std::pow(10.0, dB / 20);
    const double mu = r <= 1 ? r * r / 3 : 1 - 2 / (3 * r);
    const double p = (1 + mu) / 2;
    return {p, p * (1 - p), p * (1 - p) * (1 - 2 * p)};
}

// The product of the two inputs: with s, n1, n2 uniform of variance 1/12 and s scaled by a,
// mean a^2 / 12, variance a^4 / 180 + a^2 / 72 + 1 / 144 and third central moment
// a^6 / 3780 + a^4 / 360 + a^2 / 288 (the integrals over the unit cube written out).
Moments product(double dB)
{
    const double a2 = std::pow(10.0, dB / 10);
    return {a2 / 12, a2 * a2 / 180 + a2 / 72 + 1.0 / 144, a2 * a2 * a2 / 3780 + a2 * a2 / 360 + a2 / 288};
}

void expectWithinFourStandardErrors(const Rate &rate, double expected, int length, const char *what)
{
    // Consecutive steps of a chain are 20001 samples apart: their outputs correlate by
    // rho = w^20001, which widens the count's spread by at most sqrt((1 + rho) / (1 - rho)).
    const double rho = std::pow(1 - 1.0 / length, kSamplesPerBlock);
    const double n = double(rate.steps);
    const double spread = std::max(expected * (1 - expected), 1 / n);
    const double se = std::sqrt(spread / n * (1 + rho) / (1 - rho));
    std::printf("%-28s L %4d  measured %.5f  expected %.5f  (%.1f SE)\n", what, length, rate.value, expected,
                (rate.value - expected) / se);
    EXPECT_NEAR(rate.value, expected, 4 * se) << what << " at L " << length;
}

struct StatCase {
    std::int16_t length;
    double pfa;
    double dbFrom, dbTo, dbStep;
};

TEST(Campaign, MeasuredRatesAgreeWithTheModelWithinFourStandardErrors)
{
    // The tails (P(FA) = 0.001), a high Si/Ni, and Beta 6400; Si/Ni where the curves are steep.
    const StatCase cases[] = {
        {100, 0.001, -8, 6, 5},   // -8, -3, +2
        {6400, 0.001, -15, -11, 4},
    };
    for (const StatCase &c : cases) {
        CampaignSpec spec;
        spec.lunghezze = {c.length};
        spec.falseAlarms = {c.pfa, 0.1};
        spec.dbFrom = c.dbFrom;
        spec.dbTo = c.dbTo;
        spec.dbStep = c.dbStep;
        spec.steps = 100'000;
        spec.seed = 2026;
        spec.linear = true;
        Campaign campaign(spec, exactModel());
        const CampaignResult r = campaign.run();
        ASSERT_FALSE(r.partial);
        const LengthResult &l = r.lengths[0];
        for (std::size_t t = 0; t < spec.falseAlarms.size(); ++t) {
            const TargetResult &tr = l.targets[t];
            ASSERT_EQ(tr.measured.steps, noiseSteps(spec));
            // The thresholds give the target in the steady state: for the one-bit correlator by its
            // exact law, for the linear one by its Gaussian law of deviation 1 / (12 sqrt(2L - 1)).
            const double q = std::sqrt(2.0 * c.length - 1);
            EXPECT_NEAR(exact::predictedFalseAlarm(tr.soglia, c.length) / tr.falseAlarm, 1, 1e-9);
            EXPECT_NEAR(0.5 * std::erfc(tr.sogliaLin * 12 * q / std::sqrt(2.0)) / tr.falseAlarm, 1, 1e-9);
            const double pfa = chainAverage(tr.measured.steps, [&](std::int64_t n) {
                return tailAbove(tr.soglia, coincidence(-INFINITY), c.length, n, 2, -1);
            });
            expectWithinFourStandardErrors(tr.measured, pfa, c.length, "P(FA) one-bit");
            const double pfaLin = chainAverage(tr.measuredLin.steps, [&](std::int64_t n) {
                return tailAbove(tr.sogliaLin, product(-INFINITY), c.length, n, 1, 0);
            });
            expectWithinFourStandardErrors(tr.measuredLin, pfaLin, c.length, "P(FA) linear");
            for (const PointResult &p : l.points[t]) {
                ASSERT_EQ(p.detection.steps, spec.steps);
                const double pd = chainAverage(p.detection.steps, [&](std::int64_t n) {
                    return tailAbove(tr.soglia, coincidence(p.dB), c.length, n, 2, -1);
                });
                expectWithinFourStandardErrors(p.detection, pd, c.length, "P(D) one-bit");
                const double pdLin = chainAverage(p.detectionLin.steps, [&](std::int64_t n) {
                    return tailAbove(tr.sogliaLin, product(p.dB), c.length, n, 1, 0);
                });
                expectWithinFourStandardErrors(p.detectionLin, pdLin, c.length, "P(D) linear");
                // The predictions the results carry: the exact law of the steady state, and the
                // Gaussian tails beside it.
                const auto gaussian = [&](double threshold, const Moments &x, double scale, double shift) {
                    const double m = scale * x.mean + shift;
                    const double sd = scale * std::sqrt(x.variance / (2.0 * c.length - 1));
                    return 0.5 * std::erfc((threshold - m) / sd / std::sqrt(2.0));
                };
                EXPECT_NEAR(p.detection.predicted, exact::predictedDetection(tr.soglia, p.dB, c.length), 1e-12);
                EXPECT_NEAR(p.gaussianDetection, gaussian(tr.soglia, coincidence(p.dB), 2, -1), 1e-12);
                EXPECT_NEAR(p.detectionLin.predicted, gaussian(tr.sogliaLin, product(p.dB), 1, 0), 1e-12);
            }
        }
    }
}

TEST(Campaign, CancelledCampaignReturnsAPartialResultMarkedSo)
{
    CampaignSpec spec;
    spec.lunghezze = {100};
    spec.falseAlarms = {0.01};
    spec.steps = 10'000'000;
    Campaign campaign(spec, gaussianModel());
    std::stop_source stop;
    std::atomic<int> inCallback{0};
    std::atomic<bool> overlapped{false};
    std::int64_t lastChains = 0;
    bool monotone = true;
    std::jthread canceller([&stop, &campaign](std::stop_token) {
        // Cancel once some chains have completed, so the partial result has counts in it.
        while (campaign.snapshot().chainsDone < 16)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    RunOptions options;
    options.threads = 4;
    options.progress = [&](const Progress &p) {
        if (inCallback.fetch_add(1) != 0)
            overlapped = true;
        monotone = monotone && p.chainsDone >= lastChains;
        lastChains = p.chainsDone;
        inCallback.fetch_sub(1);
    };
    const auto started = std::chrono::steady_clock::now();
    const CampaignResult r = campaign.run(options, stop.get_token());
    canceller.join();
    std::printf("cancelled after %.3f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    EXPECT_TRUE(r.partial);
    EXPECT_GE(r.chainsDone, 16);
    EXPECT_LT(r.chainsDone, r.chainsTotal);
    EXPECT_EQ(lastChains, r.chainsDone);
    EXPECT_TRUE(monotone);
    EXPECT_FALSE(overlapped);
    // Only whole chains count, all of 1000 steps here.
    std::int64_t steps = r.lengths[0].targets[0].measured.steps;
    EXPECT_EQ(steps % kStepsPerChain, 0);
    for (const PointResult &p : r.lengths[0].points[0]) {
        EXPECT_EQ(p.detection.steps % kStepsPerChain, 0);
        steps += p.detection.steps;
    }
    EXPECT_EQ(steps, r.chainsDone * kStepsPerChain);
    // What the run returned is what the campaign holds.
    EXPECT_EQ(allCounts(campaign.snapshot()), allCounts(r));
}

TEST(Campaign, SiNiPointsAndWrongSpecs)
{
    CampaignSpec spec;
    EXPECT_EQ(spec.dbPoints().size(), 25u);
    EXPECT_EQ(spec.dbPoints().front(), -18);
    EXPECT_EQ(spec.dbPoints().back(), 6);
    spec.dbFrom = -1;
    spec.dbTo = 1;
    spec.dbStep = 0.1;
    EXPECT_EQ(spec.dbPoints().size(), 21u);
    EXPECT_EQ(spec.dbPoints().back(), 1);
    // Each point is the decimal value it stands for, as the file writes it.
    EXPECT_EQ(spec.dbPoints()[4], -0.6);
    EXPECT_EQ(spec.dbPoints()[11], 0.1);
    EXPECT_EQ(spec.dbPoints()[10], 0);
    EXPECT_EQ(settingsError(spec), "");

    struct Wrong {
        CampaignSpec spec;
        const char *why;
    };
    const auto with = [](auto change) {
        CampaignSpec s;
        change(s);
        return s;
    };
    const Wrong wrong[] = {
        {with([](CampaignSpec &s) { s.lunghezze = {300}; }), "Beta"},
        {with([](CampaignSpec &s) { s.lunghezze = {}; }), "Beta"},
        {with([](CampaignSpec &s) { s.falseAlarms = {0.6}; }), "P(FA)"},
        {with([](CampaignSpec &s) { s.falseAlarms = {1e-7}; }), "P(FA)"},
        {with([](CampaignSpec &s) { s.falseAlarms = {NAN}; }), "P(FA)"},
        {with([](CampaignSpec &s) { s.dbFrom = -31; }), "Si/Ni"},
        {with([](CampaignSpec &s) { s.dbTo = -20; }), "Si/Ni"},
        {with([](CampaignSpec &s) { s.dbStep = 0; }), "passo"},
        {with([](CampaignSpec &s) { s.dbStep = 1e-6; }), "punti"},
        {with([](CampaignSpec &s) { s.steps = 999; }), "passi"},
        {with([](CampaignSpec &s) { s.steps = 10'000'001; }), "passi"},
    };
    for (const Wrong &w : wrong) {
        EXPECT_NE(settingsError(w.spec).find(w.why), std::string::npos) << settingsError(w.spec);
        EXPECT_THROW(Campaign(w.spec, gaussianModel()), std::invalid_argument);
    }
}

TEST(Campaign, ChainSeedsDependOnEveryPartOfThePoint)
{
    const std::uint64_t base = chainSeed(1, 100, -3.0, 0);
    EXPECT_NE(base, chainSeed(2, 100, -3.0, 0));
    EXPECT_NE(base, chainSeed(1, 200, -3.0, 0));
    EXPECT_NE(base, chainSeed(1, 100, -2.0, 0));
    EXPECT_NE(base, chainSeed(1, 100, std::nullopt, 0));
    EXPECT_NE(base, chainSeed(1, 100, -3.0, 1));
    EXPECT_EQ(chainSeed(1, 100, 0.0, 0), chainSeed(1, 100, -0.0, 0));
}

} // namespace
