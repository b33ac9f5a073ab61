/*
 * Turns the runs into running totals of chains and lets threads claim consecutive stretches of
 * that common numbering through one atomic counter, without a lock.
 */
#include "core/campaign/chain_schedule.h"

#include <algorithm>

namespace terna::campaign {

ChainSchedule::ChainSchedule(std::vector<ChainRun> runs, int itemChains)
    : m_runs(std::move(runs)), m_itemChains(std::max(1, itemChains))
{
    m_first.push_back(0);
    for (const ChainRun &run : m_runs)
        m_first.push_back(m_first.back() + run.count);
}

std::optional<ChainItem> ChainSchedule::next()
{
    std::int64_t at = m_next.load(std::memory_order_relaxed);
    for (;;) {
        if (at >= chains())
            return std::nullopt;
        // The run that holds chain `at` (an empty run holds none).
        const std::size_t r = std::size_t(std::upper_bound(m_first.begin(), m_first.end(), at) - m_first.begin()) - 1;
        const std::int64_t count = std::min<std::int64_t>(m_itemChains, m_first[r + 1] - at);
        // A failed exchange reloads `at` with the counter's current value, so the run and the
        // count are worked out again from there.
        if (m_next.compare_exchange_weak(at, at + count, std::memory_order_relaxed))
            return ChainItem{r, at - m_first[r], int(count)};
    }
}

} // namespace terna::campaign
