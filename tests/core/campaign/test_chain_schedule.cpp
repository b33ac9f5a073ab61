#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/campaign/chain_kernels.h"
#include "core/campaign/chain_schedule.h"
#include "core/rules/amplitude.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace terna;
using namespace terna::campaign;

namespace {

// Every item the schedule hands out to `threads` threads taking at once, as they took them.
std::vector<ChainItem> drain(ChainSchedule &schedule, int threads)
{
    std::vector<ChainItem> items;
    std::mutex mutex;
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&] {
                std::vector<ChainItem> mine;
                while (const std::optional<ChainItem> item = schedule.next())
                    mine.push_back(*item);
                const std::lock_guard lock(mutex);
                items.insert(items.end(), mine.begin(), mine.end());
            });
        }
    }
    return items;
}

// Runs of whole chains and of shorter ones, an empty one among them, as a campaign lays them out.
const std::vector<ChainRun> kRuns{{1000, 1001}, {0, 1012}, {45, 1012}, {7, 501}, {1, 13}};

// Each chain of each run handed out exactly once, whatever the threads; the items of a run in
// sizes that never grow, the most while much is left, the fewest at the end; and a run's last
// item may be smaller, to fit what is left of it.
TEST(ChainSchedule, HandsOutEveryChainOnceInItemsThatShrinkTowardsTheEnd)
{
    const ItemSizes sizes{16, 32};
    std::map<int, std::vector<int>> sizesByThreads;
    for (const int threads : {1, 2, 7, 15}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ChainSchedule schedule(kRuns, threads, sizes);
        EXPECT_EQ(schedule.chains(), 1053);
        std::vector<ChainItem> items = drain(schedule, threads);
        EXPECT_FALSE(schedule.next().has_value()) << "once drained, nothing more";
        std::vector<std::vector<int>> taken(kRuns.size());
        for (std::size_t r = 0; r < kRuns.size(); ++r)
            taken[r].assign(std::size_t(kRuns[r].count), 0);
        for (const ChainItem &item : items) {
            ASSERT_LT(item.run, kRuns.size());
            ASSERT_GE(item.first, 0);
            ASSERT_GE(item.count, 1);
            ASSERT_LE(item.first + item.count, kRuns[item.run].count) << "an item past its run's end";
            EXPECT_LE(item.count, sizes.most);
            for (int j = 0; j < item.count; ++j)
                ++taken[item.run][std::size_t(item.first + j)];
        }
        for (std::size_t r = 0; r < kRuns.size(); ++r) {
            for (std::size_t c = 0; c < taken[r].size(); ++c)
                ASSERT_EQ(taken[r][c], 1) << "run " << r << " chain " << c;
        }
        std::sort(items.begin(), items.end(),
                  [](const ChainItem &a, const ChainItem &b) { return a.run != b.run ? a.run < b.run : a.first < b.first; });
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ChainItem &item = items[i];
            const bool endsItsRun = item.first + item.count == kRuns[item.run].count;
            if (!endsItsRun) {
                EXPECT_GE(item.count, sizes.fewest) << "run " << item.run << " at " << item.first;
                ASSERT_LT(i + 1, items.size());
                EXPECT_LE(items[i + 1].count, item.count) << "run " << item.run << " at " << item.first;
            }
        }
        EXPECT_EQ(items.front().count, sizes.most);
        std::vector<int> &seen = sizesByThreads[threads];
        for (const ChainItem &item : items)
            seen.push_back(item.count);
    }
    // With many threads the long run ends in the fewest chains an item, where one thread still
    // takes the most: the items shrink with the share each thread has left.
    const auto countOf = [](const std::vector<int> &v, int size) { return std::count(v.begin(), v.end(), size); };
    EXPECT_GT(countOf(sizesByThreads[15], sizes.fewest), 7);
    EXPECT_GT(countOf(sizesByThreads[1], sizes.most), countOf(sizesByThreads[15], sizes.most));
    EXPECT_NE(sizesByThreads[1], sizesByThreads[2]);
}

// A kernel whose full speed needs as few chains as its fewest: every item but a run's last one
// holds that many, as the campaign's items did before they shrank.
TEST(ChainSchedule, EqualBoundsGiveItemsOfOneSize)
{
    ChainSchedule schedule({{20, 1001}, {5, 300}}, 4, {8, 8});
    std::vector<ChainItem> items;
    while (const std::optional<ChainItem> item = schedule.next())
        items.push_back(*item);
    const std::vector<ChainItem> expected{{0, 0, 8}, {0, 8, 8}, {0, 16, 4}, {1, 0, 5}};
    EXPECT_EQ(items, expected);
}

// A campaign of more chains than its threads' first items hold, with a run of shorter chains:
// items of several sizes (with one thread, on the widest kernel, from the most to the fewest
// and the rest of a run), and the counts of 1, 2, 7 and 15 threads
// equal, and equal to each point's chains run here one point at a time, each with its own seed,
// so that a chain counted twice, lost or run with another's seed cannot hide.
TEST(ChainSchedule, CampaignCountsEveryChainOnceForAnyThreadCount)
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

} // namespace
