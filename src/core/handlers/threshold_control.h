#pragma once

namespace terna {

class FormRuntime;
struct SimulationState;

// A change of the threshold bar: a clean frame, the red threshold line, and soglia stored and shown.
void VScroll1_Change(FormRuntime &runtime, SimulationState &state);

} // namespace terna
