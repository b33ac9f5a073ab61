#pragma once

#include "core/campaign/chain.h"
#include "core/campaign/rare_false_alarm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace terna::campaign {

// Chains first to end - 1 of one point.
struct ChainRange {
    std::int64_t first = 0, end = 0;

    bool operator==(const ChainRange &) const = default;
};

// What one point of a campaign has counted: which of its whole chains (their numbers in ranges,
// in order, none touching the next) with the counts they add up to, and the counts of its
// shorter last chain (when its steps are not whole chains) once that chain is done. The last
// chain is kept apart so that a campaign continued with more steps a point can run it again in
// full, as one campaign of the total runs it: a chain's counts depend on its seed and its length
// alone, so the chains not yet counted, added to those that are, make exactly the total's counts.
//
// The counts carry the outputs' sums and histogram: given to a campaign continued, the whole
// chains' histogram is in wholeCounts; in a campaign and its results, where a point's histogram
// is held apart (PointOutputs), wholeCounts holds none and only the last chain keeps its own.
struct CountedChains {
    std::vector<ChainRange> whole;
    ChainCounts wholeCounts;
    std::optional<ChainCounts> last;
    std::int64_t lastChain = 0; // the last chain's number: the point's whole chains when it ran

    std::int64_t wholeChains() const;
    // Every counted step's counts: the whole chains' and the last's.
    ChainCounts counts() const;
    // Adds a whole chain not yet counted.
    void addWhole(std::int64_t chain, const ChainCounts &counts);

    bool operator==(const CountedChains &) const = default;
};

// What a campaign continued starts from: each point's counted chains (in the order of
// LengthResult::counted, a length after another), and with rareFalseAlarms each length's and
// target's importance sampling measured already, none where it is not.
struct CountedCampaign {
    std::vector<CountedChains> points;
    std::vector<std::optional<RareFalseAlarmResult>> rare; // [length][target]
};

// The n-th chain number (from 0) that is not among the ranges.
std::int64_t uncountedChain(const std::vector<ChainRange> &ranges, std::int64_t n);

// Why these can be no counts of a point of `wholeChains` whole chains, with `targets` targets
// and the linear correlator or not, in the words a user reads; empty when they can. A last
// chain has fewer steps than a whole one, and no count of a chain exceeds its steps.
std::string countedChainsError(const CountedChains &counted, std::int64_t wholeChains, std::size_t targets, bool linear);

} // namespace terna::campaign
