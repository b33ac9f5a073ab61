#pragma once

#include <cstdint>

namespace terna {

// The controls that the handlers read or write, named as in the window's layout.
enum class Control : std::uint8_t {
    Check1,
    VScroll1,
    HScroll1,
    Timer1,
    Combo1,
    Shape3,
    Shape5,
    Label3,
    Label11,
    Label12,
    Label13,
    Label14,
    Label15,
    Label18,
};

// Colours are one number with red in the low byte and blue in the high byte.
using Colour = std::uint32_t;

inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kBlue = 0xFF0000;
inline constexpr Colour kCyan = 0xFFFF00;

} // namespace terna
