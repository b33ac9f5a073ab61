#pragma once

#include "support/recording_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace terna {

// Whether a form's log is exactly the expected sequence; on a difference, says where the two
// part and shows a few operations of each from there.
inline testing::AssertionResult sameOps(const std::vector<Op> &actual, const std::vector<Op> &expected)
{
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t first = 0;
    while (first < common && actual[first] == expected[first])
        ++first;
    if (first == common && actual.size() == expected.size())
        return testing::AssertionSuccess();

    std::ostringstream message;
    message << actual.size() << " operations logged, " << expected.size() << " expected; they part at "
            << first << ":";
    const auto show = [&](const char *name, const std::vector<Op> &ops) {
        message << "\n  " << name << ":";
        for (std::size_t i = first; i < std::min(ops.size(), first + 4); ++i)
            message << "\n    [" << i << "] " << ops[i];
        if (first >= ops.size())
            message << " (ends)";
    };
    show("logged", actual);
    show("expected", expected);
    return testing::AssertionFailure() << message.str();
}

// What the frame of the plot logs, written out from its picture: nine dotted columns every 460
// twips from 2760 to 6440, a dot every 40 from 500 down to 3700; eleven dotted rows every 320
// from 500, a dot every 60 from 2760 (the last at 6420); the horizontal axis from 2760 to 6600
// at 3700; the vertical axis at 4600 from 500 down to axisEnd.
inline std::vector<Op> frameOps(float axisEnd)
{
    std::vector<Op> ops;
    for (int column = 0; column < 9; ++column) {
        for (int dot = 0; dot <= 80; ++dot)
            ops.emplace_back(op::Point{float(2760 + 460 * column), float(500 + 40 * dot), std::nullopt});
    }
    for (int row = 0; row < 11; ++row) {
        for (int dot = 0; dot <= 61; ++dot)
            ops.emplace_back(op::Point{float(2760 + 60 * dot), float(500 + 320 * row), std::nullopt});
    }
    ops.emplace_back(op::Line{2760, 3700, 6600, 3700, std::nullopt});
    ops.emplace_back(op::Line{4600, 500, 4600, axisEnd, std::nullopt});
    return ops;
}

// The averaging length read from the combo box: its text compared with each of the seven
// lengths in turn.
inline std::vector<Op> lengthReadOps(const std::string &comboText)
{
    std::vector<Op> ops;
    for (const char *length : {"100", "200", "400", "800", "1600", "3200", "6400"})
        ops.emplace_back(op::TextCompare{Control::Combo1, length, comboText == length});
    return ops;
}

inline void append(std::vector<Op> &ops, const std::vector<Op> &more)
{
    ops.insert(ops.end(), more.begin(), more.end());
}

} // namespace terna
