#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/campaign/chain_kernels.h"
#include "core/theory/exact_prediction.h"
#include "core/rules/amplitude.h"
#include "core/rules/bar_readings.h"
#include "core/sim/sample_loop.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

using namespace terna;
using namespace terna::campaign;

namespace {

const std::vector<double> kThresholds{0.0, 0.05, 0.2};
const std::vector<double> kLinearThresholds{0.0, 0.03, 0.06};

// Every kernel the core is built with, narrowest first, as its CMakeLists.txt lists them: read
// from the build, not from the table under test.
std::vector<std::string> builtKernelNames()
{
    std::vector<std::string> names;
    std::string_view list = TERNA_CHAIN_KERNELS;
    while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        names.emplace_back(list.substr(0, comma));
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return names;
}

// Whether this processor runs a kernel, asked here apart from the table.
bool processorRuns(std::string_view name)
{
    if (name == "portable")
        return true;
#if defined(__x86_64__) || defined(__i386__)
    if (name == "avx2")
        return __builtin_cpu_supports("avx2");
    if (name == "avx512")
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#endif
    ADD_FAILURE() << "the tests do not know which processors run the kernel " << name;
    return false;
}

TEST(ChainKernelTable, HoldsEveryKernelBuiltNarrowestFirst)
{
    std::vector<std::string> listed;
    for (const ChainKernel &k : chainKernels()) {
        listed.emplace_back(k.name);
        EXPECT_EQ(k.runsHere, processorRuns(k.name)) << k.name;
        EXPECT_NE(k.oneBit, nullptr) << k.name;
        EXPECT_NE(k.linear, nullptr) << k.name;
        EXPECT_NE(k.gaussianOneBit, nullptr) << k.name;
        EXPECT_NE(k.gaussianLinear, nullptr) << k.name;
        const std::set<ChainBlock> blocks{k.oneBit, k.linear, k.gaussianOneBit, k.gaussianLinear};
        EXPECT_EQ(blocks.size(), 4u) << k.name;
        EXPECT_EQ(findChainKernel(k.name), &k) << k.name;
    }
    EXPECT_EQ(listed, builtKernelNames());
    EXPECT_EQ(findChainKernel("none"), nullptr);
    // Each row its own kernel's blocks: a row that runs another kernel's would hide its own.
    const std::span<const ChainKernel> kernels = chainKernels();
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        for (std::size_t j = i + 1; j < kernels.size(); ++j) {
            EXPECT_NE(kernels[i].oneBit, kernels[j].oneBit) << kernels[i].name << " and " << kernels[j].name;
            EXPECT_NE(kernels[i].linear, kernels[j].linear) << kernels[i].name << " and " << kernels[j].name;
            EXPECT_NE(kernels[i].gaussianOneBit, kernels[j].gaussianOneBit) << kernels[i].name << " and " << kernels[j].name;
            EXPECT_NE(kernels[i].gaussianLinear, kernels[j].gaussianLinear) << kernels[i].name << " and " << kernels[j].name;
        }
    }
}

// The widest this processor runs, or the one TERNA_CHAIN_KERNEL names if it runs here.
TEST(ChainKernelTable, DispatchesTheWidestKernelThisProcessorRuns)
{
    std::string widest;
    for (const std::string &name : builtKernelNames()) {
        if (processorRuns(name))
            widest = name;
    }
    const char *forced = std::getenv("TERNA_CHAIN_KERNEL");
    if (forced && findChainKernel(forced) && processorRuns(forced))
        widest = forced;
    std::printf("dispatched: %s%s%s\n", std::string(dispatchedChainKernel().name).c_str(),
                forced ? ", TERNA_CHAIN_KERNEL=" : "", forced ? forced : "");
    EXPECT_EQ(dispatchedChainKernel().name, widest);
    EXPECT_EQ(&dispatchedChainKernel(), findChainKernel(widest));
    EXPECT_EQ(&dispatchedChainKernel(), &dispatchedChainKernel());
}

// The processors a build may meet: none of the wide sets, AVX2 alone, AVX-512 without one of the
// subsets the kernel needs, and all of them. Whatever is asked for, the choice is a kernel the
// processor runs: the one named if it does, otherwise the widest it runs, with a notice.
TEST(ChainKernelChoice, NeverAKernelTheProcessorLacks)
{
    const struct {
        const char *processor;
        ProcessorFeatures features;
        const char *widest;
    } processors[] = {
        {"no wide set", {}, "portable"},
        {"AVX2", {true, false, false}, "avx2"},
        {"AVX-512 F without DQ", {true, true, false}, "avx2"},
        {"AVX-512 DQ without F", {true, false, true}, "avx2"},
        {"AVX-512 F and DQ", {true, true, true}, "avx512"},
    };
    const std::vector<std::string> built = builtKernelNames();
    for (const auto &p : processors) {
        SCOPED_TRACE(p.processor);
        const auto runs = [&](std::string_view name) {
            return name == "portable" || (name == "avx2" && p.features.avx2) ||
                   (name == "avx512" && p.features.avx512f && p.features.avx512dq);
        };
        const std::vector<ChainKernel> kernels = chainKernelsFor(p.features);
        ASSERT_EQ(kernels.size(), built.size());
        std::string widest;
        for (const ChainKernel &k : kernels) {
            EXPECT_EQ(k.runsHere, runs(k.name)) << k.name;
            if (runs(k.name))
                widest = k.name;
        }
        // On x86 every kernel is built, and the widest is the one written above.
        if (built.back() == "avx512") {
            EXPECT_EQ(widest, p.widest);
        }
        const KernelChoice unforced = chooseChainKernel(kernels, nullptr);
        ASSERT_NE(unforced.kernel, nullptr);
        EXPECT_EQ(unforced.kernel->name, widest);
        EXPECT_EQ(unforced.notice, "");
        EXPECT_EQ(chooseChainKernel(kernels, "").kernel, unforced.kernel);
        for (const std::string &name : built) {
            SCOPED_TRACE("forced " + name);
            const KernelChoice forced = chooseChainKernel(kernels, name.c_str());
            ASSERT_NE(forced.kernel, nullptr);
            EXPECT_TRUE(forced.kernel->runsHere);
            EXPECT_EQ(forced.kernel->name, runs(name) ? name : widest);
            EXPECT_EQ(forced.notice.empty(), runs(name)) << forced.notice;
            if (!runs(name)) {
                EXPECT_NE(forced.notice.find("uso " + widest), std::string::npos) << forced.notice;
            }
        }
        const KernelChoice unknown = chooseChainKernel(kernels, "neon");
        EXPECT_EQ(unknown.kernel, unforced.kernel);
        EXPECT_NE(unknown.notice.find("sconosciuto"), std::string::npos) << unknown.notice;
    }
}

// One kernel by its name, run through runChains against the scalar reference and the live run;
// skipped where this processor lacks its instructions, failed where the table lacks it.
class ChainKernels : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        m_kernel = findChainKernel(GetParam());
        ASSERT_NE(m_kernel, nullptr) << "the kernel " << GetParam() << " is built but missing from the dispatch table";
        if (!m_kernel->runsHere)
            GTEST_SKIP() << "this processor cannot run the kernel " << GetParam();
    }

    const ChainKernel &kernel() const { return *m_kernel; }

private:
    const ChainKernel *m_kernel = nullptr;
};

// Every lane at its own amplitude, the noise beam's among them, interleaved with others and
// alone, with the loop full and filled to one, two and three groups of four lanes, at the
// shortest and the longest length, with and without the linear correlator, under both input
// laws: the counts, the sums of the outputs and the histogram all equal.
TEST_P(ChainKernels, InterleavedChainEqualsTheSameChainRunAloneBitForBit)
{
    for (const InputLaw law : kInputLaws) {
        for (const bool linear : {false, true}) {
            for (const std::int16_t length : {std::int16_t(100), std::int16_t(6400)}) {
                for (const int chains : {kLanes, 5, 9, 20}) {
                    // With a warm-up that ends inside the first call, or none.
                    const int warmUp = chains == 5 ? 4 : 0;
                    SCOPED_TRACE(testing::Message() << (law == InputLaw::gaussian ? "Gaussian" : "uniform") << " linear "
                                                    << linear << " L " << length << " chains " << chains << " warm-up " << warmUp);
                    ChainRule rule{length, kThresholds, kLinearThresholds, linear};
                    rule.warmUp = warmUp;
                    rule.law = law;
                    rule.histogramBits = histogramBits(length);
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
                        ASSERT_EQ(runChains(kernel(), together, ampiezze, countsTogether, rule, 6), 6);
                        for (int j = 0; j < chains; ++j)
                            runLoneChain(alone[std::size_t(j)], ampiezze[std::size_t(j)], countsAlone[std::size_t(j)], rule, 6);
                    }
                    int split = 0;
                    for (int j = 0; j < chains; ++j) {
                        EXPECT_EQ(together[std::size_t(j)], alone[std::size_t(j)]) << "chain " << j;
                        EXPECT_EQ(countsTogether[std::size_t(j)], countsAlone[std::size_t(j)]) << "chain " << j;
                        EXPECT_EQ(together[std::size_t(j)].stepsDone, 12);
                        EXPECT_EQ(countsTogether[std::size_t(j)].steps, 12 - warmUp);
                        for (int t = 0; t < 3; ++t)
                            split += countsAlone[std::size_t(j)].above[std::size_t(t)] % (12 - warmUp) != 0;
                    }
                    // Some threshold splits the steps: the comparison means something.
                    EXPECT_GT(split, 0);
                    std::int64_t aboveLin = 0;
                    int spread = 0; // histograms that hold more than one bin
                    for (const ChainCounts &c : countsAlone) {
                        aboveLin += c.aboveLin[0];
                        EXPECT_EQ(c.histogram.total(), 12 - warmUp);
                        spread += c.histogram.last() > c.histogram.first();
                    }
                    EXPECT_EQ(aboveLin > 0, linear);
                    EXPECT_GT(spread, 0);
                }
            }
        }
    }
    // The two laws draw from the same sources and give other sums.
    ChainRule rule{100, kThresholds, kLinearThresholds, true};
    std::array<ChainState, 2> chains;
    std::array<ChainCounts, 2> counts;
    const std::array<double, 2> ampiezze{0.5, 0.5};
    rule.law = InputLaw::uniform;
    runChains(kernel(), std::span(chains).first(1), ampiezze, std::span(counts).first(1), rule, 1);
    rule.law = InputLaw::gaussian;
    runChains(kernel(), std::span(chains).last(1), ampiezze, std::span(counts).last(1), rule, 1);
    EXPECT_NE(chains[0].somma, chains[1].somma);
    EXPECT_NE(chains[0].source, chains[1].source); // three draws a sample against two
}

// A run of the live step, seeded as --seme seeds it: the source starts from the seed and each
// step re-seeds it from a clock of steps that reads 0, 1, 2, ... and goes on from one run to the
// next, as the sums do.
struct LiveCase {
    std::uint64_t seed;
    const char *combo;
    std::int16_t length;
    int dB;
    double threshold;
};

TEST_P(ChainKernels, ChainSeededAsTheLiveRunReproducesItsStepsAfterTheWarmUp)
{
    const LiveCase cases[] = {
        {5, "400", 400, -8, 0.05},
        {12345, "6400", 6400, -14, 0.01},
        {0, "100", 100, 0, 0.2},
    };
    for (const LiveCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " L " << c.length << " dB " << c.dB);
        const int warmUp = warmUpSteps(c.length);
        // Two runs of the live window: the chain's counted steps are the live steps W + 1 to
        // 1000 of the first and 1 to W of the second.
        Simulation live;
        live.source = UniformSource(c.seed);
        live.form.comboText = c.combo;
        live.form.scrollValues[Control::HScroll1] = std::int16_t(kDbAtBarStart - c.dB);
        live.state.soglia = c.threshold;
        int clock = 0;
        const auto liveSteps = [&](int n) {
            for (int k = 0; k < n; ++k) {
                live.form.clock = float(clock++);
                live.calcolo();
            }
        };
        live.form.check1 = 1;
        liveSteps(warmUp);
        const std::int16_t detectionsInWarmUp = live.step.rivelazioni(), alarmsInWarmUp = live.step.allarmi();
        liveSteps(kStepsPerChain - warmUp);
        ASSERT_EQ(live.step.shown().conteggi, kStepsPerChain);
        const std::int16_t detectionsAfter = live.step.shown().rivelazioni - detectionsInWarmUp;
        const std::int16_t alarmsAfter = live.step.shown().allarmi - alarmsInWarmUp;
        live.form.check1 = 1; // the next run
        liveSteps(warmUp);
        ASSERT_EQ(live.step.conteggi(), warmUp);
        const int detections = detectionsAfter + live.step.rivelazioni();
        const int alarms = alarmsAfter + live.step.allarmi();

        // The same run twice in one loop: beam 18 at the run's amplitude, beam 348 at none.
        std::vector<double> thresholds{c.threshold};
        std::vector<double> linearThresholds{0.0};
        ChainRule rule{c.length, thresholds, linearThresholds, false};
        rule.warmUp = warmUp;
        std::array<ChainState, 2> chains;
        chains[0].source = chains[1].source = UniformSource(c.seed);
        const std::array<double, 2> ampiezze{std::pow(10.0, c.dB / 20.0), 0.0};
        std::array<ChainCounts, 2> counts;
        ASSERT_EQ(runChains(kernel(), chains, ampiezze, counts, rule, warmUp + kStepsPerChain), warmUp + kStepsPerChain);
        EXPECT_EQ(counts[0].steps, kStepsPerChain);
        EXPECT_EQ(counts[0].above[0], detections);
        EXPECT_EQ(counts[1].above[0], alarms);
        EXPECT_EQ(chains[0].somma, live.state.somma18);
        EXPECT_EQ(chains[1].somma, live.state.somma348);
        EXPECT_EQ(chains[0].source, live.source);
        // Neither count is trivial.
        EXPECT_GT(counts[1].above[0], 0);
        EXPECT_LT(counts[0].above[0], kStepsPerChain);
    }
}

// A stop already asked for runs no step: the chains and their counts are left as they were.
TEST_P(ChainKernels, StopAlreadyRequestedRunsNoStep)
{
    std::stop_source stop;
    stop.request_stop();
    const ChainRule rule{100, kThresholds, kLinearThresholds, true};
    std::vector<ChainState> chains(3);
    for (std::size_t j = 0; j < chains.size(); ++j)
        chains[j].source = UniformSource(chainSeed(3, 100, -2.0, std::int64_t(j)));
    const std::vector<ChainState> before = chains;
    const std::vector<double> ampiezze{0.5, 0.0, 1.0};
    std::vector<ChainCounts> counts(3);
    EXPECT_EQ(runChains(kernel(), chains, ampiezze, counts, rule, kStepsPerChain, stop.get_token()), 0);
    EXPECT_EQ(chains, before);
    EXPECT_EQ(counts, std::vector<ChainCounts>(3));
}

INSTANTIATE_TEST_SUITE_P(Kernels, ChainKernels, testing::ValuesIn(builtKernelNames()),
                         [](const auto &info) { return info.param; });

// The warm-up is the first step from zero sums that the settled law describes to 1e-15: the
// smallest k with 2 (1 - 1/L)^(20001 k) < 1e-15.
TEST(CampaignChain, WarmUpEndsWhereZeroSumsHaveSettled)
{
    const struct {
        std::int16_t length;
        int warmUp;
    } cases[] = {{100, 1}, {200, 1}, {400, 1}, {800, 2}, {1600, 3}, {3200, 6}, {6400, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "L " << c.length);
        EXPECT_EQ(warmUpSteps(c.length), c.warmUp);
        const auto left = [&](int k) { return 2 * std::pow(1 - 1.0 / c.length, 20001.0 * k); };
        EXPECT_LT(left(c.warmUp), 1e-15);
        EXPECT_GE(left(c.warmUp - 1), 1e-15);
    }
}

CampaignSettings smallSettings()
{
    CampaignSettings settings;
    settings.lengths = {100, 800};
    settings.falseAlarms = {0.1, 0.01};
    settings.dbFrom = -6;
    settings.dbTo = 0;
    settings.dbStep = 2;
    settings.steps = 3500; // three whole chains and a shorter one
    settings.seed = 99;
    settings.linear = true;
    return settings;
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
        Campaign campaign(smallSettings(), gaussianModel());
        const CampaignResult r = campaign.run({threads, {}});
        EXPECT_FALSE(r.partial);
        EXPECT_EQ(r.chainsDone, r.chainsTotal);
        results.push_back(allCounts(r));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // Every point ran all its steps: 3500 per Si/Ni, and for P(FA) = 0.01 the 9900 noise steps
    // it needs, in whole chains.
    Campaign campaign(smallSettings(), gaussianModel());
    const CampaignResult r = campaign.snapshot();
    EXPECT_TRUE(r.partial);
    EXPECT_EQ(r.chainsDone, 0);
    EXPECT_EQ(noiseSteps(smallSettings()), 10000);
    EXPECT_EQ(r.chainsTotal, 2 * (10 + 4 * 4));
}

// A campaign of a few items for many threads: the idle ones get halves of the groups in flight,
// halves of halves, down to the kernel's fewest chains. The counts of 1, 2, 7 and 15 threads are
// equal, and equal to each point's chains run here one point at a time, each with its own seed,
// so that a chain handed over and counted twice, lost, or run with another's seed cannot hide.
TEST(Campaign, HalvesHandedToIdleThreadsCountEveryChainOnce)
{
    CampaignSettings settings;
    settings.lengths = {100};
    settings.falseAlarms = {0.1, 0.3};
    settings.dbFrom = -9;
    settings.dbTo = -3;
    settings.dbStep = 2;
    settings.steps = 12'500; // twelve whole chains a point and one of 500 steps
    settings.seed = 4242;
    const std::int64_t noise = noiseSteps(settings);
    ASSERT_EQ(noise, 13'000);

    std::vector<CampaignResult> results;
    for (const int threads : {1, 2, 7, 15}) {
        Campaign campaign(settings, gaussianModel());
        results.push_back(campaign.run({threads, {}}));
        const CampaignResult &r = results.back();
        ASSERT_FALSE(r.partial) << threads << " threads";
        EXPECT_EQ(r.chainsDone, 13 + 4 * 13) << threads << " threads";
        std::printf("%d threads: %lld halves handed over\n", threads, static_cast<long long>(campaign.handOvers()));
        if (threads == 1) {
            EXPECT_EQ(campaign.handOvers(), 0);
        }
        // 65 chains in a few items for fifteen threads: halves handed over, on any kernel whose
        // items can be halved.
        const ChainKernel &kernel = dispatchedChainKernel();
        if (threads == 15 && kernel.fullChains >= 2 * kernel.fewestChains) {
            EXPECT_GT(campaign.handOvers(), 0);
        }
    }

    const LengthResult &first = results[0].lengths[0];
    std::vector<double> thresholds, linearThresholds;
    for (const TargetResult &tr : first.targets) {
        thresholds.push_back(tr.threshold);
        linearThresholds.push_back(tr.linearThreshold);
    }
    ChainRule rule{100, thresholds, linearThresholds, false};
    rule.warmUp = warmUpSteps(100);
    // One point's chains, in loops of as many as the lanes hold.
    const auto rebuilt = [&](std::optional<double> dB, std::int64_t steps) {
        const double ampiezza = dB ? amplitudeAtDb(*dB) : 0.0;
        const std::int64_t whole = steps / kStepsPerChain;
        ChainCounts total;
        for (std::int64_t c = 0; c < whole; c += kLanes) {
            const std::size_t n = std::size_t(std::min<std::int64_t>(kLanes, whole - c));
            std::vector<ChainState> chains(n);
            for (std::size_t j = 0; j < n; ++j)
                chains[j].source = UniformSource(chainSeed(settings.seed, 100, dB, c + std::int64_t(j)));
            std::vector<ChainCounts> counts(n);
            runChains(chains, std::vector<double>(n, ampiezza), counts, rule, rule.warmUp + kStepsPerChain);
            for (const ChainCounts &k : counts)
                total += k;
        }
        if (steps % kStepsPerChain > 0) {
            ChainState chain;
            chain.source = UniformSource(chainSeed(settings.seed, 100, dB, whole));
            runLoneChain(chain, ampiezza, total, rule, rule.warmUp + int(steps % kStepsPerChain));
        }
        return total;
    };
    const ChainCounts noiseCounts = rebuilt(std::nullopt, noise);
    std::vector<ChainCounts> pointCounts;
    for (const PointResult &p : first.points[0])
        pointCounts.push_back(rebuilt(p.dB, settings.steps));

    for (std::size_t i = 0; i < results.size(); ++i) {
        const LengthResult &l = results[i].lengths[0];
        for (std::size_t t = 0; t < thresholds.size(); ++t) {
            SCOPED_TRACE(testing::Message() << "result " << i << " target " << t);
            EXPECT_EQ(l.targets[t].measured.steps, noise);
            EXPECT_EQ(l.targets[t].measured.count, noiseCounts.above[t]);
            ASSERT_EQ(l.points[t].size(), pointCounts.size());
            for (std::size_t d = 0; d < pointCounts.size(); ++d) {
                EXPECT_EQ(l.points[t][d].detection.steps, settings.steps) << "dB " << l.points[t][d].dB;
                EXPECT_EQ(l.points[t][d].detection.count, pointCounts[d].above[t]) << "dB " << l.points[t][d].dB;
            }
        }
    }
    // The counts split the steps: the comparison means something.
    EXPECT_GT(noiseCounts.above[0], 0);
    EXPECT_LT(pointCounts.back().above[1], settings.steps);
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

// What the model's formulas give for a settled chain (the warm-up leaves 1e-15 of the start
// from zero): the sum of independent terms x with mean m, variance v and third central moment
// k3, averaged with weights w^i (w = 1 - 1/L), has mean m / (1 - w), variance v / (1 - w^2) and
// third cumulant k3 / (1 - w^3). The tail carries the first Edgeworth term.
struct Moments {
    double mean, variance, third;
};

double tailAbove(double threshold, const Moments &x, int length, double scale, double shift)
{
    const double w = 1 - 1.0 / length;
    const double mean = x.mean / (1 - w);
    const double variance = x.variance / (1 - w * w);
    const double third = x.third / (1 - w * w * w);
    // The output is scale * sum / L + shift.
    const double m = scale * mean / length + shift;
    const double sd = scale * std::sqrt(variance) / length;
    const double skew = third / std::pow(variance, 1.5);
    const double z = (threshold - m) / sd;
    const double density = std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
    return 0.5 * std::erfc(z / std::sqrt(2.0)) + skew / 6 * (z * z - 1) * density;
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
        CampaignSettings settings;
        settings.lengths = {c.length};
        settings.falseAlarms = {c.pfa, 0.1};
        settings.dbFrom = c.dbFrom;
        settings.dbTo = c.dbTo;
        settings.dbStep = c.dbStep;
        settings.steps = 100'000;
        settings.seed = 2026;
        settings.linear = true;
        Campaign campaign(settings, exactModel());
        const CampaignResult r = campaign.run();
        ASSERT_FALSE(r.partial);
        const LengthResult &l = r.lengths[0];
        for (std::size_t t = 0; t < settings.falseAlarms.size(); ++t) {
            const TargetResult &tr = l.targets[t];
            ASSERT_EQ(tr.measured.steps, noiseSteps(settings));
            // The thresholds give the target in the steady state: for the one-bit correlator by its
            // exact law, for the linear one by its Gaussian law of deviation 1 / (12 sqrt(2L - 1)).
            const double q = std::sqrt(2.0 * c.length - 1);
            EXPECT_NEAR(exact::predictedFalseAlarm(tr.threshold, c.length) / tr.falseAlarm, 1, 1e-9);
            EXPECT_NEAR(0.5 * std::erfc(tr.linearThreshold * 12 * q / std::sqrt(2.0)) / tr.falseAlarm, 1, 1e-9);
            const double pfa = tailAbove(tr.threshold, coincidence(-INFINITY), c.length, 2, -1);
            expectWithinFourStandardErrors(tr.measured, pfa, c.length, "P(FA) one-bit");
            const double pfaLin = tailAbove(tr.linearThreshold, product(-INFINITY), c.length, 1, 0);
            expectWithinFourStandardErrors(tr.measuredLin, pfaLin, c.length, "P(FA) linear");
            for (const PointResult &p : l.points[t]) {
                ASSERT_EQ(p.detection.steps, settings.steps);
                const double pd = tailAbove(tr.threshold, coincidence(p.dB), c.length, 2, -1);
                expectWithinFourStandardErrors(p.detection, pd, c.length, "P(D) one-bit");
                const double pdLin = tailAbove(tr.linearThreshold, product(p.dB), c.length, 1, 0);
                expectWithinFourStandardErrors(p.detectionLin, pdLin, c.length, "P(D) linear");
                // The predictions the results carry: the exact law of the steady state, and the
                // Gaussian tails beside it.
                const auto gaussian = [&](double threshold, const Moments &x, double scale, double shift) {
                    const double m = scale * x.mean + shift;
                    const double sd = scale * std::sqrt(x.variance / (2.0 * c.length - 1));
                    return 0.5 * std::erfc((threshold - m) / sd / std::sqrt(2.0));
                };
                EXPECT_NEAR(p.detection.predicted, exact::predictedDetection(tr.threshold, p.dB, c.length), 1e-12);
                EXPECT_NEAR(p.gaussianDetection, gaussian(tr.threshold, coincidence(p.dB), 2, -1), 1e-12);
                EXPECT_NEAR(p.detectionLin.predicted, gaussian(tr.linearThreshold, product(p.dB), 1, 0), 1e-12);
            }
        }
    }
}

TEST(Campaign, CancelledCampaignReturnsAPartialResultMarkedSo)
{
    CampaignSettings settings;
    settings.lengths = {100};
    settings.falseAlarms = {0.01};
    settings.steps = 10'000'000;
    Campaign campaign(settings, gaussianModel());
    std::stop_source stop;
    std::atomic<int> inCallback{0};
    std::atomic<bool> overlapped{false};
    std::int64_t lastChains = 0;
    bool monotone = true;
    std::atomic<std::int64_t> requestedAt{0};
    const auto now = [] { return std::chrono::steady_clock::now().time_since_epoch().count(); };
    std::jthread canceller([&stop, &campaign, &requestedAt, &now](std::stop_token) {
        // Cancel once some chains have completed, so the partial result has counts in it; the
        // workers are then in the middle of their items.
        while (campaign.snapshot().chainsDone < 16)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        requestedAt = now();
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
    const auto returnedAt = now();
    canceller.join();
    // The workers see the stop before their next step: the run returns within a step and the
    // assembly of what it has, far inside this generous bound on a loaded machine.
    const double latency =
        std::chrono::duration<double>(std::chrono::steady_clock::duration(returnedAt - requestedAt.load())).count();
    std::printf("cancelled after %.3f s, returned %.4f s after the stop\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), latency);
    EXPECT_LT(latency, 2.0);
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

TEST(Campaign, SiNiPointsAndWrongSettings)
{
    CampaignSettings settings;
    EXPECT_EQ(settings.dbPoints().size(), 25u);
    EXPECT_EQ(settings.dbPoints().front(), -18);
    EXPECT_EQ(settings.dbPoints().back(), 6);
    settings.dbFrom = -1;
    settings.dbTo = 1;
    settings.dbStep = 0.1;
    EXPECT_EQ(settings.dbPoints().size(), 21u);
    EXPECT_EQ(settings.dbPoints().back(), 1);
    // Each point is the decimal value it stands for, as the file writes it.
    EXPECT_EQ(settings.dbPoints()[4], -0.6);
    EXPECT_EQ(settings.dbPoints()[11], 0.1);
    EXPECT_EQ(settings.dbPoints()[10], 0);
    EXPECT_EQ(settingsError(settings), "");

    struct Wrong {
        CampaignSettings settings;
        const char *why;
    };
    const auto with = [](auto change) {
        CampaignSettings s;
        change(s);
        return s;
    };
    const Wrong wrong[] = {
        {with([](CampaignSettings &s) { s.lengths = {300}; }), "Beta"},
        {with([](CampaignSettings &s) { s.lengths = {}; }), "Beta"},
        {with([](CampaignSettings &s) { s.falseAlarms = {0.6}; }), "P(FA)"},
        {with([](CampaignSettings &s) { s.falseAlarms = {1e-7}; }), "P(FA)"},
        {with([](CampaignSettings &s) { s.falseAlarms = {NAN}; }), "P(FA)"},
        {with([](CampaignSettings &s) { s.dbFrom = -31; }), "Si/Ni"},
        {with([](CampaignSettings &s) { s.dbTo = -20; }), "Si/Ni"},
        {with([](CampaignSettings &s) { s.dbStep = 0; }), "passo"},
        {with([](CampaignSettings &s) { s.dbStep = 1e-6; }), "punti"},
        {with([](CampaignSettings &s) { s.steps = 999; }), "passi"},
        {with([](CampaignSettings &s) { s.steps = 10'000'001; }), "passi"},
        {with([](CampaignSettings &s) { s.noiseCap = kMinimumNoiseCap - 1; }), "rumore"},
        {with([](CampaignSettings &s) { s.noiseCap = kMaximumNoiseCap + 1; }), "rumore"},
    };
    for (const std::int64_t cap : {kMinimumNoiseCap, kMaximumNoiseCap})
        EXPECT_EQ(settingsError(with([cap](CampaignSettings &s) { s.noiseCap = cap; })), "");
    for (const Wrong &w : wrong) {
        EXPECT_NE(settingsError(w.settings).find(w.why), std::string::npos) << settingsError(w.settings);
        EXPECT_THROW(Campaign(w.settings, gaussianModel()), std::invalid_argument);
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

// The grid of Si/Ni keeps its end point where (to - from) / step rounds just below a whole
// number (0.3 / 0.1 is 2.9999999999999996), and each point is the decimal it stands for.
TEST(Campaign, SiNiGridKeepsItsEndPointWhereTheQuotientRoundsBelowAWholeNumber)
{
    const struct {
        double from, to, step;
        std::size_t points;
    } cases[] = {
        {0, 0.3, 0.1, 4},     {0, 0.7, 0.1, 8},      {0, 0.6, 0.2, 4},     {0, 2.3, 0.1, 24},
        {-3, -2.7, 0.1, 4},   {0, 1.2, 0.4, 4},      {-0.3, 0, 0.1, 4},    {0, 29.9, 0.1, 300},
        {0, 0.6, 0.1, 7},     {-30, 30, 0.1, 601},   {0, 0.9, 0.3, 4},     {-30, -29.7, 0.1, 4},
        {-18, 6, 0.3, 81},    {-1, 1, 0.1, 21},      {-18.5, -18.5, 1, 1}, {0, 0.35, 0.1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ":" << c.to << ":" << c.step);
        CampaignSettings settings;
        settings.dbFrom = c.from;
        settings.dbTo = c.to;
        settings.dbStep = c.step;
        const std::vector<double> points = settings.dbPoints();
        ASSERT_EQ(points.size(), c.points);
        EXPECT_EQ(points.front(), c.from);
        // The last point is the end itself where the end is on the grid.
        const double last = c.from + double(c.points - 1) * c.step;
        if (std::abs(last - c.to) < 1e-9) {
            EXPECT_EQ(points.back(), c.to);
        }
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(points[i], c.from + double(i) * c.step, 1e-9) << i;
    }
    CampaignSettings settings;
    settings.dbFrom = 0;
    settings.dbTo = 0.3;
    settings.dbStep = 0.1;
    EXPECT_EQ(settings.dbPoints(), (std::vector<double>{0, 0.1, 0.2, 0.3}));
}

// Where a measured curve first rises through a level, found here on its own: between the last
// point below it and the next, on the straight line that joins them.
std::optional<double> firstRise(const std::vector<PointResult> &points, double level, bool lin)
{
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Rate &before = lin ? points[i - 1].detectionLin : points[i - 1].detection;
        const Rate &after = lin ? points[i].detectionLin : points[i].detection;
        if (before.value < level && after.value >= level) {
            const double fraction = (level - before.value) / (after.value - before.value);
            return (1 - fraction) * points[i - 1].dB + fraction * points[i].dB;
        }
    }
    return std::nullopt;
}

// The one-bit correlator needs more Si/Ni than the linear one for the same P(D): its loss is
// the one-bit curve's crossing less the linear curve's, each between two points 3 dB apart.
TEST(Campaign, LossIsTheOneBitCrossingLessTheLinearOneInterpolatedBetweenPoints)
{
    CampaignSettings settings;
    settings.lengths = {100, 800};
    settings.falseAlarms = {0.01, 0.1};
    settings.dbFrom = -20;
    settings.dbTo = 4;
    settings.dbStep = 3;
    settings.steps = 20'000;
    settings.seed = 4;
    settings.linear = true;
    Campaign campaign(settings, gaussianModel());
    const CampaignResult r = campaign.run();
    ASSERT_FALSE(r.partial);
    int offGrid = 0;
    for (const LengthResult &l : r.lengths) {
        for (std::size_t t = 0; t < l.targets.size(); ++t) {
            const TargetResult &tr = l.targets[t];
            for (const auto &[level, loss] : {std::pair{0.5, tr.loss50}, std::pair{0.9, tr.loss90}}) {
                SCOPED_TRACE(testing::Message() << "L " << l.length << " P(FA) " << tr.falseAlarm << " level " << level);
                const auto oneBit = firstRise(l.points[t], level, false);
                const auto lin = firstRise(l.points[t], level, true);
                ASSERT_TRUE(oneBit && lin);
                ASSERT_TRUE(loss.has_value());
                EXPECT_NEAR(*loss, *oneBit - *lin, 1e-12);
                EXPECT_GT(*loss, 0);
                offGrid += std::abs(std::remainder(*oneBit - settings.dbFrom, settings.dbStep)) > 0.05;
            }
        }
    }
    // The crossings fall between the points, so an answer on the grid would differ.
    EXPECT_GT(offGrid, 4);
}

// Where every step is counted and the prediction is 1, the prediction is inside the interval.
TEST(Campaign, PredictionOfOneIsInsideTheIntervalOfEveryStepCounted)
{
    CampaignSettings settings;
    settings.falseAlarms = {0.01, 0.0001};
    settings.dbFrom = 3;
    settings.dbTo = 6;
    settings.dbStep = 3;
    settings.steps = 20'000;
    Campaign campaign(settings, gaussianModel());
    const CampaignResult r = campaign.run();
    int certain = 0;
    for (const auto &points : r.lengths[0].points) {
        for (const PointResult &p : points) {
            if (p.detection.predicted == 1 && p.detection.count == p.detection.steps) {
                ++certain;
                EXPECT_EQ(p.detection.interval.high, 1.0);
                EXPECT_FALSE(p.detection.outside()) << p.dB;
            }
        }
    }
    EXPECT_GT(certain, 0);
}

// A model that counts its calls: the campaign asks each prediction once, and snapshots none.
struct CountingModel {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    DetectionModel model() const
    {
        DetectionModel m = gaussianModel();
        const auto counted = [c = calls](auto f) {
            return [c, f](auto... args) {
                ++*c;
                return f(args...);
            };
        };
        m.falseAlarm = counted(m.falseAlarm);
        m.detection = counted(m.detection);
        m.gaussianDetection = counted(m.gaussianDetection);
        return m;
    }
};

int predictedPoints(const CampaignResult &r)
{
    int n = 0;
    for (const LengthResult &l : r.lengths) {
        n += l.targets[0].measured.isPredicted();
        for (const PointResult &p : l.points[0])
            n += p.detection.isPredicted();
    }
    return n;
}

TEST(Campaign, PredictionsAreComputedOnceAndSnapshotsCallNoModel)
{
    const CountingModel counting;
    Campaign campaign(smallSettings(), counting.model());
    EXPECT_EQ(counting.calls->load(), 0) << "the thresholds are the model's inverse, not its rates";
    campaign.snapshot();
    EXPECT_EQ(counting.calls->load(), 0);
    const CampaignResult r = campaign.run({3, {}});
    // Two lengths, two targets: the noise beam's P(FA), and each of 4 Si/Ni's P(D) and its
    // Gaussian approximation.
    const int expected = 2 * 2 * (1 + 4 * 2);
    EXPECT_EQ(counting.calls->load(), expected);
    for (int i = 0; i < 3; ++i)
        campaign.snapshot();
    EXPECT_EQ(counting.calls->load(), expected);
    EXPECT_EQ(predictedPoints(r), 2 * 5);
    // What the results carry is what the model gives.
    const DetectionModel gaussian = gaussianModel();
    for (const LengthResult &l : r.lengths) {
        for (std::size_t t = 0; t < l.targets.size(); ++t) {
            const TargetResult &tr = l.targets[t];
            EXPECT_EQ(tr.measured.predicted, gaussian.falseAlarm(tr.threshold, l.length));
            EXPECT_EQ(tr.measuredLin.predicted, linear::falseAlarm(tr.linearThreshold, l.length));
            for (const PointResult &p : l.points[t]) {
                EXPECT_EQ(p.detection.predicted, gaussian.detection(tr.threshold, p.dB, l.length));
                EXPECT_EQ(p.gaussianDetection, gaussian.gaussianDetection(tr.threshold, p.dB, l.length));
                EXPECT_EQ(p.detectionLin.predicted, linear::detection(tr.linearThreshold, p.dB, l.length));
            }
        }
    }
}

TEST(Campaign, StopAlreadyRequestedComputesNothing)
{
    const CountingModel counting;
    Campaign campaign(smallSettings(), counting.model());
    std::stop_source stop;
    stop.request_stop();
    std::vector<Progress> reports;
    RunOptions options;
    options.progress = [&reports](const Progress &p) { reports.push_back(p); };
    const CampaignResult r = campaign.run(options, stop.get_token());
    EXPECT_EQ(counting.calls->load(), 0);
    EXPECT_TRUE(r.partial);
    EXPECT_EQ(r.chainsDone, 0);
    EXPECT_EQ(predictedPoints(r), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].predictionsDone, 0);
    EXPECT_EQ(reports[0].stepsDone, 0);
    EXPECT_EQ(reports[0].predictionsTotal, 2 * 5);
    // No prediction, no verdict.
    EXPECT_FALSE(r.lengths[0].targets[0].measured.outside());
}

// With one thread, a stop asked for from the progress callback, which runs between two items,
// leaves the next item untouched: neither a prediction nor a chain more.
TEST(Campaign, StopFromTheProgressCallbackRunsNoFurtherItem)
{
    for (const bool inChains : {false, true}) {
        SCOPED_TRACE(inChains ? "during the chains" : "during the predictions");
        const CountingModel counting;
        Campaign campaign(smallSettings(), counting.model());
        std::stop_source stop;
        Progress atStop, last;
        RunOptions options;
        options.threads = 1;
        options.progress = [&](const Progress &p) {
            last = p;
            if (!stop.stop_requested() && (inChains ? p.chainsDone > 0 : p.predictionsDone > 0)) {
                atStop = p;
                stop.request_stop();
            }
        };
        const CampaignResult r = campaign.run(options, stop.get_token());
        ASSERT_TRUE(stop.stop_requested());
        EXPECT_TRUE(r.partial);
        EXPECT_EQ(r.chainsDone, atStop.chainsDone);
        EXPECT_EQ(last.chainsDone, atStop.chainsDone);
        EXPECT_EQ(last.stepsDone, atStop.stepsDone);
        EXPECT_EQ(last.predictionsDone, atStop.predictionsDone);
        if (inChains) {
            // Every prediction came first; the first item of whole chains, warm-up and all.
            EXPECT_EQ(counting.calls->load(), 2 * 2 * (1 + 4 * 2));
            EXPECT_EQ(predictedPoints(r), 2 * 5);
            EXPECT_GT(r.chainsDone, 0);
            EXPECT_EQ(last.stepsDone, r.chainsDone * (warmUpSteps(100) + kStepsPerChain));
        } else {
            // One point: the noise beam of the first length, its two targets.
            EXPECT_EQ(atStop.predictionsDone, 1);
            EXPECT_EQ(counting.calls->load(), 2);
            EXPECT_EQ(predictedPoints(r), 1);
            EXPECT_TRUE(r.lengths[0].targets[0].measured.isPredicted());
            EXPECT_EQ(r.chainsDone, 0);
            EXPECT_EQ(last.stepsDone, 0);
        }
    }
}

// A stop that comes once every item has been handed out still leaves the campaign partial: in
// the middle of the last chains, or in a prediction that began before the chains it outlasted.
TEST(Campaign, StoppedAfterEveryItemWasHandedOutIsPartial)
{
    {
        SCOPED_TRACE("in the last chains");
        // Beta 6400, 8 Si/Ni of 1999 steps: 10 whole chains (the noise beam's 2 first), then the
        // 8 shorter ones of 999 steps as the last item. One thread: once the whole chains are
        // in, it runs the last item, and the stop comes in its middle.
        CampaignSettings settings;
        settings.lengths = {6400};
        settings.falseAlarms = {0.1};
        settings.dbFrom = -16;
        settings.dbTo = -9;
        settings.steps = 1999;
        settings.linear = true;
        bool stoppedInside = false;
        for (int attempt = 0; attempt < 5 && !stoppedInside; ++attempt) {
            Campaign campaign(settings, gaussianModel());
            std::stop_source stop;
            std::jthread stopper([&](std::stop_token done) {
                while (!done.stop_requested() && campaign.snapshot().chainsDone < 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                stop.request_stop();
            });
            const CampaignResult r = campaign.run({1, {}}, stop.get_token());
            stopper.request_stop();
            stopper.join();
            EXPECT_EQ(r.chainsTotal, 18);
            if (r.chainsDone == r.chainsTotal)
                continue; // the last item ended before the stop: a slow machine; again
            stoppedInside = true;
            EXPECT_EQ(r.chainsDone, 10);
            EXPECT_TRUE(r.partial);
            EXPECT_EQ(predictedPoints(r), 9);
        }
        EXPECT_TRUE(stoppedInside);
    }
    {
        SCOPED_TRACE("in a prediction");
        // Two threads: one is held in the first target's P(D) of the Si/Ni point until the other
        // has run every chain, and the stop comes then, before the second target's.
        CampaignSettings settings;
        settings.falseAlarms = {0.1, 0.2};
        settings.dbFrom = settings.dbTo = -3;
        settings.steps = 1000;
        DetectionModel model = gaussianModel();
        std::atomic<Campaign *> running{nullptr};
        std::stop_source stop;
        const double heldAt = model.threshold(0.1, 100);
        const auto detection = model.detection;
        model.detection = [&, detection](double threshold, double dB, int length) {
            if (threshold == heldAt) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (std::chrono::steady_clock::now() < deadline) {
                    const Campaign *c = running.load();
                    if (c) {
                        const CampaignResult now = c->snapshot();
                        if (now.chainsDone == now.chainsTotal)
                            break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                stop.request_stop();
            }
            return detection(threshold, dB, length);
        };
        Campaign campaign(settings, model);
        running = &campaign;
        Progress last;
        RunOptions options;
        options.threads = 2;
        options.progress = [&last](const Progress &p) { last = p; };
        const CampaignResult r = campaign.run(options, stop.get_token());
        EXPECT_EQ(r.chainsDone, r.chainsTotal);
        EXPECT_TRUE(r.partial);
        EXPECT_FALSE(r.lengths[0].points[0][0].detection.isPredicted());
        EXPECT_EQ(last.predictionsDone, 1);
        EXPECT_EQ(last.predictionsTotal, 2);
        EXPECT_EQ(last.pointsDone, 2) << "the chains of both points are complete";
    }
}

// A point is done when all its chains are: the progress counts no point that has only some.
TEST(Campaign, PointsDoneCountOnlyPointsWithAllTheirChains)
{
    CampaignSettings settings;
    settings.falseAlarms = {0.1};
    settings.dbFrom = -6;
    settings.dbTo = 0;
    settings.dbStep = 3;
    settings.steps = 3500; // three whole chains and a shorter one, which come last
    Campaign campaign(settings, gaussianModel());
    const std::int64_t noise = noiseSteps(settings);
    ASSERT_EQ(noise, 4000);
    int partlyDoneSeen = 0, reports = 0;
    Progress last;
    RunOptions options;
    options.threads = 1; // so that a snapshot in the callback holds what the progress counts
    options.progress = [&](const Progress &p) {
        ++reports;
        last = p;
        const CampaignResult now = campaign.snapshot();
        int complete = 0, partly = 0, predicted = 0;
        const LengthResult &l = now.lengths[0];
        const auto tally = [&](const Rate &rate, std::int64_t steps) {
            complete += rate.steps == steps;
            partly += rate.steps > 0 && rate.steps < steps;
            predicted += rate.isPredicted();
        };
        tally(l.targets[0].measured, noise);
        for (const PointResult &point : l.points[0])
            tally(point.detection, settings.steps);
        EXPECT_EQ(p.pointsDone, complete);
        EXPECT_EQ(p.predictionsDone, predicted);
        EXPECT_EQ(p.chainsDone, now.chainsDone);
        EXPECT_EQ(p.pointsTotal, 4);
        partlyDoneSeen += partly > 0 && complete > 0;
    };
    const CampaignResult r = campaign.run(options);
    EXPECT_FALSE(r.partial);
    EXPECT_GT(reports, 1);
    EXPECT_GT(partlyDoneSeen, 0) << "some report came with a point done and another partly done";
    EXPECT_EQ(last.pointsDone, 4);
    EXPECT_EQ(last.predictionsDone, last.predictionsTotal);
    // Every step counts as work, the warm-up's too: 4 + 3 * 4 chains of one warm-up step each.
    EXPECT_EQ(last.stepsTotal, noise + 3 * settings.steps + 16 * warmUpSteps(100));
    EXPECT_EQ(last.stepsDone, last.stepsTotal);
    EXPECT_EQ(last.chainsDone, 16);
}

// Each point's counts depend only on its own chains: rebuilt here one chain at a time with the
// seeds they must have, the shorter last chain numbered after the whole ones, each past its
// warm-up.
TEST(Campaign, PointRebuiltFromLoneChainsEqualsTheCampaignsCounts)
{
    CampaignSettings settings;
    settings.lengths = {6400};
    settings.falseAlarms = {0.2, 0.05};
    settings.dbFrom = -14;
    settings.dbTo = -11;
    settings.dbStep = 3;
    settings.steps = 2300; // two whole chains and one of 300 steps
    settings.seed = 808;
    settings.linear = true;
    Campaign campaign(settings, gaussianModel());
    const CampaignResult r = campaign.run();
    ASSERT_FALSE(r.partial);
    const LengthResult &l = r.lengths[0];
    std::vector<double> thresholds, linearThresholds;
    for (const TargetResult &tr : l.targets) {
        thresholds.push_back(tr.threshold);
        linearThresholds.push_back(tr.linearThreshold);
    }
    ChainRule rule{6400, thresholds, linearThresholds, true};
    rule.warmUp = warmUpSteps(6400);
    const auto rebuilt = [&](std::optional<double> dB, std::int64_t steps) {
        ChainCounts total;
        for (std::int64_t c = 0; c * kStepsPerChain < steps; ++c) {
            ChainState chain;
            chain.source = UniformSource(chainSeed(settings.seed, 6400, dB, c));
            const int counted = int(std::min<std::int64_t>(kStepsPerChain, steps - c * kStepsPerChain));
            runLoneChain(chain, dB ? amplitudeAtDb(*dB) : 0.0, total, rule, rule.warmUp + counted);
        }
        return total;
    };
    const ChainCounts noise = rebuilt(std::nullopt, noiseSteps(settings));
    ASSERT_EQ(noiseSteps(settings), 3000);
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(l.targets[t].measured.count, noise.above[t]);
        EXPECT_EQ(l.targets[t].measuredLin.count, noise.aboveLin[t]);
        EXPECT_EQ(l.targets[t].measured.steps, noise.steps);
    }
    for (std::size_t d = 0; d < 2; ++d) {
        const double dB = l.points[0][d].dB;
        const ChainCounts point = rebuilt(dB, settings.steps);
        EXPECT_EQ(point.steps, settings.steps);
        for (std::size_t t = 0; t < 2; ++t) {
            SCOPED_TRACE(testing::Message() << "dB " << dB << " target " << t);
            EXPECT_EQ(l.points[t][d].detection.count, point.above[t]);
            EXPECT_EQ(l.points[t][d].detectionLin.count, point.aboveLin[t]);
            EXPECT_EQ(l.points[t][d].detection.steps, point.steps);
            // The counts split the steps: the comparison means something.
            EXPECT_GT(point.above[t], 0);
            EXPECT_LT(point.above[t], point.steps);
        }
    }
}

// The noise steps follow the precision asked for: the same for a point alone and inside a range.
TEST(Campaign, NoiseStepsFollowThePrecisionNotTheNumberOfPoints)
{
    const struct {
        std::vector<double> targets;
        std::int64_t steps, cap, noise;
    } cases[] = {
        {{0.001}, 2000, kDefaultNoiseCap, 100'000},       // 99 900, in whole chains
        {{0.1}, 4'000'000, kDefaultNoiseCap, 4'000'000},  // never fewer than a point's
        {{0.1}, 3500, kDefaultNoiseCap, 4000},
        {{0.01, 0.5}, 1000, kDefaultNoiseCap, 10'000},
        {{1e-6, 0.1}, 10'000, kDefaultNoiseCap, 10'000'000},
        {{1e-6}, 10'000, kMaximumNoiseCap, 100'000'000},
        {{1e-4}, 10'000, 5500, 5000},
        {{0.1}, 4'000'000, 1000, 1000},
    };
    for (const auto &c : cases) {
        for (const auto &[from, to] : {std::pair{-3.0, -3.0}, std::pair{-15.0, 6.0}}) {
            SCOPED_TRACE(testing::Message() << "P(FA) " << c.targets[0] << " steps " << c.steps << " cap " << c.cap
                                            << " Si/Ni " << from << ":" << to);
            CampaignSettings settings;
            settings.falseAlarms = c.targets;
            settings.steps = c.steps;
            settings.noiseCap = c.cap;
            settings.dbFrom = from;
            settings.dbTo = to;
            EXPECT_EQ(noiseSteps(settings), c.noise);
        }
    }
    // And the counts: -3 dB alone and among 22 points, over the same noise steps.
    std::vector<CampaignResult> results;
    for (const double from : {-3.0, -15.0}) {
        CampaignSettings settings;
        settings.falseAlarms = {0.001, 0.1};
        settings.dbFrom = from;
        settings.dbTo = from == -3 ? -3 : 6;
        settings.steps = 2000;
        settings.seed = 77;
        Campaign campaign(settings, gaussianModel());
        results.push_back(campaign.run());
    }
    const LengthResult &alone = results[0].lengths[0], &inside = results[1].lengths[0];
    ASSERT_EQ(inside.points[0].size(), 22u);
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(alone.targets[t].measured.steps, 100'000);
        EXPECT_EQ(alone.targets[t].measured.steps, inside.targets[t].measured.steps);
        EXPECT_EQ(alone.targets[t].measured.count, inside.targets[t].measured.count);
        EXPECT_EQ(alone.points[t][0].detection.count, inside.points[t][12].detection.count);
        EXPECT_EQ(inside.points[t][12].dB, -3);
    }
}

// The long check of the warm-up: at Beta 6400 a chain's first step from zero sums lies some 5
// standard deviations below the settled output, a bias of 10^-3 in P(D) that 4 * 10^6 steps a
// point resolve. Uncounted, every P(D) is the settled law's within 4 standard errors.
TEST(CampaignSettled, DetectionAtFourMillionStepsAPointIsTheSettledLaw)
{
    const struct {
        std::int16_t length;
        double from, to;
    } cases[] = {{6400, -15, -12}, {3200, -13, -13}};
    for (const auto &c : cases) {
        CampaignSettings settings;
        settings.lengths = {c.length};
        settings.falseAlarms = {0.1};
        settings.dbFrom = c.from;
        settings.dbTo = c.to;
        settings.dbStep = 3;
        settings.steps = 4'000'000;
        settings.seed = 21;
        settings.noiseCap = kMinimumNoiseCap; // P(FA) is not what this checks
        Campaign campaign(settings, exactModel());
        const auto started = std::chrono::steady_clock::now();
        const CampaignResult r = campaign.run();
        std::printf("Beta %d: %.1f s\n", int(c.length),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        ASSERT_FALSE(r.partial);
        for (const PointResult &p : r.lengths[0].points[0]) {
            ASSERT_EQ(p.detection.steps, settings.steps);
            EXPECT_NEAR(p.detection.predicted, exact::predictedDetection(r.lengths[0].targets[0].threshold, p.dB, c.length),
                        1e-15);
            expectWithinFourStandardErrors(p.detection, p.detection.predicted, c.length, "P(D) settled");
        }
    }
}

} // namespace

namespace {

// A campaign of one Si/Ni point and the fewest steps, its targets' P(FA) what it is for.
CampaignSettings rareSettings(std::vector<std::int16_t> lengths, std::vector<double> targets, std::uint64_t seed)
{
    CampaignSettings settings;
    settings.lengths = std::move(lengths);
    settings.falseAlarms = std::move(targets);
    settings.dbFrom = settings.dbTo = 0;
    settings.steps = kMinimumSteps;
    settings.seed = seed;
    settings.rareFalseAlarms = true;
    return settings;
}

} // namespace

TEST(Campaign, ImportanceSamplingAgreesWithThePlainCountWhereBothMeasure)
{
    // 10^-2 and 10^-3 counted over 10^5 noise steps, and by importance sampling beside them.
    const CampaignSettings settings = rareSettings({100, 1600}, {1e-2, 1e-3}, 31);
    Campaign campaign(settings, exactModel());
    const CampaignResult both = campaign.run({4, {}});
    ASSERT_FALSE(both.partial);
    CampaignSettings plainOnly = settings;
    plainOnly.rareFalseAlarms = false;
    const CampaignResult plain = Campaign(plainOnly, exactModel()).run({4, {}});
    for (std::size_t l = 0; l < both.lengths.size(); ++l) {
        for (std::size_t t = 0; t < both.lengths[l].targets.size(); ++t) {
            const TargetResult &target = both.lengths[l].targets[t];
            SCOPED_TRACE(testing::Message() << "Beta " << both.lengths[l].length << ", P(FA) " << target.falseAlarm);
            // The plain count is the same with or without importance sampling beside it.
            EXPECT_EQ(target.measured.count, plain.lengths[l].targets[t].measured.count);
            EXPECT_EQ(target.measured.steps, plain.lengths[l].targets[t].measured.steps);
            EXPECT_FALSE(plain.lengths[l].targets[t].importance);
            ASSERT_TRUE(target.importance);
            const RareFalseAlarmResult &is = *target.importance;
            const double countError = std::sqrt(is.estimate * (1 - is.estimate) / double(target.measured.steps));
            const double z = (target.measured.value - is.estimate) / std::hypot(countError, is.standardError);
            std::printf("Beta %d, P(FA) %g: counted %.5g over %lld, importance %.5g +- %.2g, z %.2f\n",
                        int(both.lengths[l].length), target.falseAlarm, target.measured.value,
                        static_cast<long long>(target.measured.steps), is.estimate, is.standardError, z);
            EXPECT_LT(std::abs(z), 4);
            EXPECT_LT(is.relativeError, 1.5 * kRareFalseAlarmError);
        }
    }
}

TEST(Campaign, ImportanceSamplingMeasuresTargetsTheCountCannotReach)
{
    // 10^-6 to 10^-8 to some 10 % with the plain count kept to its fewest noise steps; each
    // estimate within 4 of its standard errors of the exact law.
    CampaignSettings settings = rareSettings({100, 6400}, {1e-6, 1e-7, 1e-8}, 7);
    settings.noiseCap = kMinimumNoiseCap;
    const auto started = std::chrono::steady_clock::now();
    const CampaignResult result = Campaign(settings, exactModel()).run({4, {}});
    std::printf("%.2f s on 4 threads\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    ASSERT_FALSE(result.partial);
    for (const LengthResult &length : result.lengths) {
        for (const TargetResult &target : length.targets) {
            SCOPED_TRACE(testing::Message() << "Beta " << length.length << ", P(FA) " << target.falseAlarm);
            ASSERT_TRUE(target.importance);
            const RareFalseAlarmResult &is = *target.importance;
            const double z = (is.estimate - target.measured.predicted) / is.standardError;
            std::printf("Beta %d, P(FA) %g: %.4g +- %.2g (%.3f relative) in %lld steps, exact %.4g, z %.2f\n",
                        int(length.length), target.falseAlarm, is.estimate, is.standardError, is.relativeError,
                        static_cast<long long>(is.steps), target.measured.predicted, z);
            EXPECT_LT(std::abs(z), 4);
            EXPECT_LT(is.relativeError, 1.5 * kRareFalseAlarmError);
            EXPECT_LE(is.steps, std::int64_t(1e-4 * plainCountSteps(target.falseAlarm, is.relativeError)));
            EXPECT_EQ(target.measured.steps, kMinimumNoiseCap);
        }
    }
}

TEST(Campaign, ImportanceSamplingIsTheSameForAnyThreadCountAndStops)
{
    CampaignSettings settings = rareSettings({100, 3200}, {1e-3, 1e-7}, 12);
    settings.noiseCap = 10 * kMinimumNoiseCap;
    const auto fields = [](const CampaignResult &r) {
        std::vector<double> all;
        for (const LengthResult &l : r.lengths) {
            for (const TargetResult &t : l.targets) {
                if (!t.importance)
                    return std::vector<double>{};
                all.insert(all.end(), {t.importance->estimate, t.importance->standardError, t.importance->interval.low,
                                       t.importance->interval.high, double(t.importance->steps), double(t.measured.count)});
            }
        }
        return all;
    };
    const std::vector<double> one = fields(Campaign(settings, exactModel()).run({1, {}}));
    ASSERT_EQ(one.size(), 24u);
    EXPECT_EQ(fields(Campaign(settings, exactModel()).run({15, {}})), one);
    CampaignSettings other = settings;
    other.seed = 13;
    EXPECT_NE(fields(Campaign(other, exactModel()).run({15, {}})), one);

    // Stopped, a campaign keeps no target's sampling begun and says it is partial.
    std::stop_source stop;
    stop.request_stop();
    Campaign stopped(settings, exactModel());
    const CampaignResult partial = stopped.run({4, {}}, stop.get_token());
    EXPECT_TRUE(partial.partial);
    EXPECT_FALSE(partial.lengths[0].targets[0].importance);
    // Each target's sampling counts as a point done.
    std::int64_t pointsTotal = 0;
    Campaign counted(settings, exactModel());
    counted.run({4, [&](const Progress &p) { pointsTotal = p.pointsTotal; }});
    EXPECT_EQ(pointsTotal, 2 * 2 + 2 * 2);
}

TEST(Campaign, TargetsBelowTheCountsReachOnlyWithImportanceSampling)
{
    CampaignSettings settings = rareSettings({100}, {1e-8}, 1);
    EXPECT_EQ(settingsError(settings), "");
    settings.falseAlarms = {kMinimumRareFalseAlarm / 2};
    EXPECT_NE(settingsError(settings), "");
    settings.rareFalseAlarms = false;
    settings.falseAlarms = {1e-8};
    EXPECT_NE(settingsError(settings), "");
    // Below the count's reach a target asks no more noise steps than 10^-6 would.
    settings.rareFalseAlarms = true;
    settings.noiseCap = kMaximumNoiseCap;
    CampaignSettings atReach = settings;
    atReach.falseAlarms = {kMinimumFalseAlarm};
    EXPECT_EQ(noiseSteps(settings), noiseSteps(atReach));
}
