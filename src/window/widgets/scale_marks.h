#pragma once

#include <string_view>

// How a bar's value reads in the units its caption shows: offset + sign * value / divisor, then
// the unit.
struct BarReading {
    double offset = 0;
    double sign = 1;
    double divisor = 1;
    std::string_view unit{};
};

// A number of a scale caption and the grid line, in twips across the window, it stands at.
struct TickAnchor {
    std::string_view text;
    double x;
};
