#pragma once

#include <QRect>

#include <cmath>

inline constexpr double kTwipsPerPixel = 15; // at 96 dots per inch

// Twips of the window to logical pixels, to the nearest pixel.
inline int pixels(double twips)
{
    return int(std::lround(twips / kTwipsPerPixel));
}

// A box given in twips, its edges rounded so that neighbouring boxes meet where their twips do.
inline QRect pixelRect(double left, double top, double width, double height)
{
    const int x = pixels(left);
    const int y = pixels(top);
    return {x, y, pixels(left + width) - x, pixels(top + height) - y};
}
