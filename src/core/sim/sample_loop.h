#pragma once

#include "core/sim/sample.h"
#include "core/sim/simulation_state.h"
#include "core/sim/uniform_source.h"

#include <array>

namespace terna {

// The block of one step or of one sweep point: samples 0 to 20000 inclusive.
inline constexpr int kLastSample = 20000;
inline constexpr int kSamplesPerBlock = kLastSample + 1;

enum class Beams { Beam18, Both };

// Runs one block of samples through beam 18, and through beam 348 when asked, leaving in the
// state the sums and the draws of the last sample.
//
// Each sum is a chain through a division that nothing may shorten, while the draws depend only
// on the generator. So each sample's coincidences are drawn kLead samples before its sums
// take them, and the processor overlaps the drawing with the divisions. The draws keep their
// order and every value is computed as one sample at a time would compute it.
template <Beams beams>
void sampleBlock(SimulationState &state, UniformSource &source)
{
    constexpr int kLead = 64;
    constexpr bool both = beams == Beams::Both;
    static_assert((kLead & (kLead - 1)) == 0 && kLead < kSamplesPerBlock);

    SimulationState s = state;
    UniformSource u = source;
    const double length = s.lunghezza;
    std::array<double, kLead> c18;
    std::array<double, kLead> c348;
    const auto draw = [&](int k) {
        campione(s, u);
        c18[k] = coincidenza(s.ingresso18a, s.ingresso18b);
        if constexpr (both)
            c348[k] = coincidenza(s.disturbo1, s.disturbo2);
    };
    const auto sum = [&](int k) {
        s.somma18 = updatedSum(c18[k], s.somma18, length);
        if constexpr (both)
            s.somma348 = updatedSum(c348[k], s.somma348, length);
    };

    for (int k = 0; k < kLead; ++k)
        draw(k);
    int i = 0;
    for (; i < kSamplesPerBlock - kLead; ++i) {
        const int k = i & (kLead - 1);
        sum(k);
        draw(k);
    }
    for (; i < kSamplesPerBlock; ++i)
        sum(i & (kLead - 1));

    if constexpr (both) {
        s.ingresso348a = s.disturbo1;
        s.ingresso348b = s.disturbo2;
    }
    state = s;
    source = u;
}

} // namespace terna
