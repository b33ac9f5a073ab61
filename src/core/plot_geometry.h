#pragma once

// The plot's place on the window and its scales, in twips: Si/Ni in dB across, a value from 0
// to 1 upwards. The frame, the markers, the threshold line and both curves are drawn on them.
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

inline constexpr double xFromDb(double dB) { return (dB + 60) * 9200 / 120; }
inline constexpr double yFromValue(double value) { return kBottom - kValueScale * value; }
inline constexpr double yFromOutput(double output) { return kBottom - output * kOutputScale; }

} // namespace terna::plot
