#include "core/campaign/chain_schedule.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// Each chain of each run handed out exactly once, whatever the threads taking at once; every item
// within one run and of the chains asked for, but a run's last, which holds what is left of it.
TEST(ChainSchedule, HandsOutEveryChainOnceToAnyNumberOfThreads)
{
    for (const int threads : {1, 2, 7, 15}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ChainSchedule schedule(kRuns, 32);
        EXPECT_EQ(schedule.chains(), 1053);
        const std::vector<ChainItem> items = drain(schedule, threads);
        EXPECT_FALSE(schedule.next().has_value()) << "once drained, nothing more";
        std::vector<std::vector<int>> taken(kRuns.size());
        for (std::size_t r = 0; r < kRuns.size(); ++r)
            taken[r].assign(std::size_t(kRuns[r].count), 0);
        for (const ChainItem &item : items) {
            ASSERT_LT(item.run, kRuns.size());
            ASSERT_GE(item.first, 0);
            ASSERT_GE(item.count, 1);
            ASSERT_LE(item.first + item.count, kRuns[item.run].count) << "an item past its run's end";
            if (item.first + item.count < kRuns[item.run].count) {
                EXPECT_EQ(item.count, 32) << "run " << item.run << " at " << item.first;
            }
            for (int j = 0; j < item.count; ++j)
                ++taken[item.run][std::size_t(item.first + j)];
        }
        for (std::size_t r = 0; r < kRuns.size(); ++r) {
            for (std::size_t c = 0; c < taken[r].size(); ++c)
                ASSERT_EQ(taken[r][c], 1) << "run " << r << " chain " << c;
        }
        // 1000 = 31 * 32 + 8, 45 = 32 + 13, 7 and 1.
        EXPECT_EQ(items.size(), 32u + 2u + 1u + 1u);
    }
}

TEST(ChainSchedule, ItemsInOrderEachRunsLastWhatIsLeft)
{
    ChainSchedule schedule({{20, 1001}, {0, 1001}, {5, 300}}, 8);
    std::vector<ChainItem> items;
    while (const std::optional<ChainItem> item = schedule.next())
        items.push_back(*item);
    const std::vector<ChainItem> expected{{0, 0, 8}, {0, 8, 8}, {0, 16, 4}, {2, 0, 5}};
    EXPECT_EQ(items, expected);
}

} // namespace
