#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace terna::campaign {

// Chains that share a length and a number of steps, numbered 0 to count - 1: one length's whole
// chains, or its points' shorter last chains.
struct ChainRun {
    std::int64_t count = 0;
    int steps = 0;
};

// Chains first to first + count - 1 of one run: what one thread takes at a time.
struct ChainItem {
    std::size_t run = 0;
    std::int64_t first = 0;
    int count = 0;

    bool operator==(const ChainItem &) const = default;
};

// How many chains an item holds: the most while much is left, so that the loop runs full; fewer
// near the end, about a share 1 / (2 threads) of the steps left, so that the threads' last items
// end together; never fewer than `fewest`, below which a loop is barely faster, since one
// chain's sums are a chain of divisions that no interleaving shortens.
struct ItemSizes {
    int fewest = 1;
    int most = 1;
};

// Hands out every chain of the runs exactly once, in order, to any number of threads at once.
// Which thread takes which chain, and in which items, changes nothing the campaign computes: each
// chain's counts depend on its seed alone and are added in integers.
class ChainSchedule {
public:
    ChainSchedule(std::vector<ChainRun> runs, int threads, ItemSizes sizes);

    // The next item, or none when every chain has been handed out. Safe from any thread.
    std::optional<ChainItem> next();

    std::int64_t chains() const { return m_first.back(); }
    const std::vector<ChainRun> &runs() const { return m_runs; }

private:
    std::vector<ChainRun> m_runs;
    std::vector<std::int64_t> m_first;      // of each run among all the chains, and the total last
    std::vector<std::int64_t> m_stepsAfter; // the steps of the runs after each
    int m_threads = 1;
    ItemSizes m_sizes;
    std::atomic<std::int64_t> m_next{0};
};

} // namespace terna::campaign
