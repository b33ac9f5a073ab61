/*
 * Keeps a point's counted chains as sorted half-open ranges beside the sum of their counts. Adding
 * a chain grows, joins or inserts a range, and the search for an uncounted chain walks the same
 * ranges, so both rely on their order. The last check tells whether a whole record is consistent
 * with the size of its point.
 */
#include "core/campaign/counted_chains.h"

#include <algorithm>

namespace terna::campaign {

std::int64_t CountedChains::wholeChains() const
{
    std::int64_t chains = 0;
    for (const ChainRange &range : whole)
        chains += range.end - range.first;
    return chains;
}

ChainCounts CountedChains::counts() const
{
    ChainCounts total = wholeCounts;
    if (last)
        total += *last;
    return total;
}

void CountedChains::addWhole(std::int64_t chain, const ChainCounts &counts)
{
    // The chain must lie in none of the ranges: its counts are added before the ranges are looked
    // at.
    wholeCounts += counts;
    // Chains mostly end in the order they were handed out: the range they join is near the end.
    auto after = std::upper_bound(whole.begin(), whole.end(), chain,
                                  [](std::int64_t c, const ChainRange &range) { return c < range.first; });
    const bool joinsBefore = after != whole.begin() && std::prev(after)->end == chain;
    const bool joinsAfter = after != whole.end() && after->first == chain + 1;
    // The chain fills a gap of one: with [0, 3) and [4, 6), chain 3 leaves the single range [0,
    // 6).
    if (joinsBefore && joinsAfter) {
        std::prev(after)->end = after->end;
        whole.erase(after);
    } else if (joinsBefore) {
        std::prev(after)->end = chain + 1;
    } else if (joinsAfter) {
        after->first = chain;
    } else {
        whole.insert(after, {chain, chain + 1});
    }
}

std::int64_t uncountedChain(const std::vector<ChainRange> &ranges, std::int64_t n)
{
    // Each range before the chain sought moves it past the range's chains.
    std::int64_t chain = n;
    for (const ChainRange &range : ranges) {
        // A range that starts exactly at `chain` must still push it on. With [0, 3) and [5, 6), n
        // = 2 goes to 5, then to 6; the free chains are 3, 4, 6.
        if (range.first > chain)
            break;
        chain += range.end - range.first;
    }
    return chain;
}

std::string countedChainsError(const CountedChains &counted, std::int64_t wholeChains, std::size_t targets, bool linear)
{
    std::int64_t next = 0;
    for (const ChainRange &range : counted.whole) {
        if (!(range.first >= next && range.end > range.first))
            return "catene non in ordine crescente o vuote";
        if (range.end > wholeChains)
            return "catena " + std::to_string(range.end - 1) + " oltre le " + std::to_string(wholeChains) + " del punto";
        // Touching ranges would be one: the program never writes them so.
        if (range.first == next && next > 0)
            return "catene contigue scritte come due intervalli";
        next = range.end;
    }
    const auto countsError = [&](const ChainCounts &counts, std::int64_t steps, const char *what) -> std::string {
        if (counts.steps != steps)
            return std::string(what) + ": " + std::to_string(counts.steps) + " passi invece di " + std::to_string(steps);
        // A histogram, where one is given, holds every counted step.
        if (!counts.histogram.empty() && counts.histogram.total() != counts.steps)
            return std::string(what) + ": un istogramma di " + std::to_string(counts.histogram.total()) + " passi";
        for (std::size_t t = 0; t < counts.above.size(); ++t) {
            const bool used = t < targets;
            // Slots past the point's targets must stay zero, and so must every linear count when
            // the linear correlator is off.
            if (counts.above[t] < 0 || counts.above[t] > counts.steps || (!used && counts.above[t] != 0))
                return std::string(what) + ": conteggio fuori da 0 ... passi";
            if (counts.aboveLin[t] < 0 || counts.aboveLin[t] > counts.steps || ((!used || !linear) && counts.aboveLin[t] != 0))
                return std::string(what) + ": conteggio lineare fuori da 0 ... passi";
        }
        return {};
    };
    if (std::string error = countsError(counted.wholeCounts, counted.wholeChains() * kStepsPerChain, "catene intere");
        !error.empty())
        return error;
    if (counted.last) {
        // A shorter last chain is numbered right after the whole ones, so its number equals their
        // count.
        if (counted.lastChain != wholeChains)
            return "ultima catena numero " + std::to_string(counted.lastChain) + " invece di " + std::to_string(wholeChains);
        if (!(counted.last->steps > 0 && counted.last->steps < kStepsPerChain))
            return "ultima catena di " + std::to_string(counted.last->steps) + " passi, non da 1 a 999";
        if (std::string error = countsError(*counted.last, counted.last->steps, "ultima catena"); !error.empty())
            return error;
    }
    return {};
}

} // namespace terna::campaign
