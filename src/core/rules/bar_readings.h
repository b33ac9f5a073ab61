#pragma once

#include "core/runtime/checked.h"

#include <cmath>
#include <cstdint>

// What the two bars stand for. The step, the handlers, the hints, the second window and the
// layout's ranges and readings all take them from here.
namespace terna {

// The Si/Ni bar: at 0 it stands for +18 dB, and each step of the bar lowers Si/Ni by 1 dB, down to
// -18 dB at its end.
inline constexpr std::int16_t kDbAtBarStart = 18;
inline constexpr int kSiNiBarEnd = 2 * kDbAtBarStart;

// Si/Ni in dB at a value of the bar, in the run-time's checked 16-bit arithmetic.
inline std::int16_t dBFromBar(std::int16_t value)
{
    return subtract16(kDbAtBarStart, value, "Si/Ni");
}

// The threshold bar: its value v, 0 ... 1000, stands for the threshold v / 1000.
inline constexpr int kBarSteps = 1000;
inline double barThreshold(int value) { return value / double(kBarSteps); }
// The bar's value nearest to a threshold.
inline int barValue(double threshold) { return int(std::lround(threshold * kBarSteps)); }

} // namespace terna
