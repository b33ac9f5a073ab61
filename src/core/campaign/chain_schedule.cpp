#include "core/campaign/chain_schedule.h"

#include <algorithm>

namespace terna::campaign {

ChainSchedule::ChainSchedule(std::vector<ChainRun> runs, int threads, ItemSizes sizes)
    : m_runs(std::move(runs)), m_threads(std::max(1, threads)), m_sizes(sizes)
{
    m_sizes.fewest = std::max(1, m_sizes.fewest);
    m_sizes.most = std::max(m_sizes.fewest, m_sizes.most);
    m_first.push_back(0);
    for (const ChainRun &run : m_runs)
        m_first.push_back(m_first.back() + run.count);
    m_stepsAfter.assign(m_runs.size(), 0);
    for (std::size_t r = m_runs.size(); r-- > 1;)
        m_stepsAfter[r - 1] = m_stepsAfter[r] + m_runs[r].count * m_runs[r].steps;
}

std::optional<ChainItem> ChainSchedule::next()
{
    std::int64_t at = m_next.load(std::memory_order_relaxed);
    for (;;) {
        if (at >= chains())
            return std::nullopt;
        const std::size_t r = std::size_t(std::upper_bound(m_first.begin(), m_first.end(), at) - m_first.begin()) - 1;
        const ChainRun &run = m_runs[r];
        const std::int64_t left = m_first[r + 1] - at;
        const std::int64_t stepsLeft = m_stepsAfter[r] + left * run.steps;
        const std::int64_t share = 2 * std::int64_t(m_threads) * std::max(1, run.steps);
        const std::int64_t wanted = std::clamp<std::int64_t>((stepsLeft + share - 1) / share, m_sizes.fewest, m_sizes.most);
        const std::int64_t count = std::min(wanted, left);
        if (m_next.compare_exchange_weak(at, at + count, std::memory_order_relaxed))
            return ChainItem{r, at - m_first[r], int(count)};
    }
}

} // namespace terna::campaign
