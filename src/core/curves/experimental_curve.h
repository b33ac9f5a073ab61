#pragma once

namespace terna {

class FormRuntime;
class UniformSource;
struct SimulationState;

// One measured point at Si/Ni x dB: a fresh beam-18 average over one block of samples, its
// output floored at 0.
double crsp(double x, FormRuntime &runtime, SimulationState &state, UniformSource &source);

// "Crsp = f(Si/Ni)": a clean frame and 97 measured points from -24 to +24 dB as blue circles.
void Command2_Click(FormRuntime &runtime, SimulationState &state, UniformSource &source);

} // namespace terna
