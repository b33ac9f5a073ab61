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

// Hands out every chain of the runs exactly once, in order, to any number of threads at once:
// items of `itemChains` chains, a run's last item what is left of it. Which thread takes which
// chain, and in which items, changes nothing the campaign computes: each chain's counts depend
// on its seed alone and are added in integers.
class ChainSchedule {
public:
    ChainSchedule(std::vector<ChainRun> runs, int itemChains);

    // The next item, or none when every chain has been handed out. Safe from any thread.
    std::optional<ChainItem> next();

    std::int64_t chains() const { return m_first.back(); }

private:
    std::vector<ChainRun> m_runs;
    std::vector<std::int64_t> m_first; // of each run among all the chains, and the total last
    int m_itemChains = 1;
    std::atomic<std::int64_t> m_next{0};
};

} // namespace terna::campaign
