#pragma once

#include "core/runtime/control.h"

// The plot's place on the window, its scales and its colours, in twips: Si/Ni in dB across, a
// value from 0 to 1 upwards. The frame, the markers, the threshold line, both curves, the scale
// captions' numbers and the second window's beams are drawn on them.
namespace terna::plot {

inline constexpr int kLeft = 2760;   // -24 dB
inline constexpr int kRight = 6440;  // +24 dB
inline constexpr int kTop = 500;     // value 1
inline constexpr int kBottom = 3700; // value 0, the horizontal axis
inline constexpr int kAxisEnd = 6600;    // the horizontal axis runs on past the grid
inline constexpr int kZeroDbX = 4600;    // the vertical axis
inline constexpr int kValueScale = 3200; // twips per unit of plotted value
// Twice a correlator output is the value plotted, so an output takes twice the value's scale.
inline constexpr int kOutputScale = 2 * kValueScale;

// The markers: the 18° beam's bar stands in a column of its own; the 348° beam's circle over the
// 348° mark of the bearing scale, halfway between the grid's left edge and the vertical axis.
inline constexpr int kSignalBarLeft = 5970;
inline constexpr int kSignalBarWidth = 60;
inline constexpr int kNoiseMarkX = (kLeft + kZeroDbX) / 2;
inline constexpr int kNoiseCircleWidth = 100;
inline constexpr int kNoiseCircleLeft = kNoiseMarkX - kNoiseCircleWidth / 2;

// The beams' colours, on the markers, their legend and the second window; the threshold line's;
// and both curves'.
inline constexpr Colour kNoiseColour = kRed;
inline constexpr Colour kSignalColour = kCyan;
inline constexpr Colour kThresholdColour = kRed;
inline constexpr Colour kCurveColour = kBlue;

inline constexpr double xFromDb(double dB) { return (dB + 60) * 9200 / 120; }
inline constexpr double yFromValue(double value) { return kBottom - kValueScale * value; }
inline constexpr double yFromOutput(double output) { return kBottom - output * kOutputScale; }

static_assert(xFromDb(-24) == kLeft && xFromDb(0) == kZeroDbX && xFromDb(24) == kRight);

} // namespace terna::plot
