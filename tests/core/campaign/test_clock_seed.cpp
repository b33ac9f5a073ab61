#include "core/campaign/clock_seed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace terna::campaign;

namespace {

// Drawn from the random device as well as the clock: no two alike, and every bit of the seed
// both 0 and 1 among a few draws, where the clock's count alone keeps its high bits for seconds.
// A bit the same in all 64 draws has a chance of 2^-63.
TEST(ClockSeed, EveryDrawDiffersInEveryBit)
{
    std::set<std::uint64_t> seeds;
    std::uint64_t ones = 0;
    std::uint64_t zeros = 0;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t seed = seedFromClock();
        seeds.insert(seed);
        ones |= seed;
        zeros |= ~seed;
    }
    EXPECT_EQ(seeds.size(), 64u);
    EXPECT_EQ(ones, ~std::uint64_t(0)) << "bits never 1";
    EXPECT_EQ(zeros, ~std::uint64_t(0)) << "bits never 0";
}

} // namespace
