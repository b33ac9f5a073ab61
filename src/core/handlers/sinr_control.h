#pragma once

namespace terna {

class FormRuntime;

// The Si/Ni bar at 0 stands for 18 dB; each step of the bar lowers it by 1 dB.
inline constexpr int kDbAtBarStart = 18;
inline int dBFromBar(int value) { return kDbAtBarStart - value; }

// A change of the Si/Ni bar shows 18 - value dB; the step reads the bar itself.
void HScroll1_Change(FormRuntime &runtime);

} // namespace terna
