#pragma once

#include <cstdint>

// Kernels of the campaign's arithmetic and nothing else, one file for each instruction set, each
// built with that set's flags: a bound for the engine measured in the same run. A sample of a
// lane is three xoshiro128+ draws, centred, the two inputs, their two comparisons with zero and
// the leaky sum (c + s) - s / L with a true division; the state stays in registers for as many
// samples as asked, with no step, re-seed or count around it. bench_campaign checks each against
// a scalar reference bit for bit before it times it.
namespace same_arithmetic {

inline constexpr int kMostLanes = 32;

struct Lanes {
    alignas(64) std::uint32_t s0[kMostLanes];
    alignas(64) std::uint32_t s1[kMostLanes];
    alignas(64) std::uint32_t s2[kMostLanes];
    alignas(64) std::uint32_t s3[kMostLanes];
    alignas(64) double ampiezza[kMostLanes];
    alignas(64) double somma[kMostLanes];
};

// Each runs `samples` samples of its first `lanes` lanes, for the shapes it has (listed in the
// bench beside it): groups of lanes of one vector width, interleaved in one loop.
void portable(Lanes &lanes, double length, int count, long samples);
void avx2(Lanes &lanes, double length, int count, long samples);
void avx512(Lanes &lanes, double length, int count, long samples);

} // namespace same_arithmetic
