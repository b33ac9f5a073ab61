#pragma once

#include <vector>

namespace terna {

class FormRuntime;
class UniformSource;
struct SimulationState;

// One measured point at Si/Ni x dB: a fresh beam-18 average over one block of samples, its
// output floored at 0.
double crsp(double x, FormRuntime &runtime, SimulationState &state, UniformSource &source);

// A measured point of the sweep: Si/Ni in dB and the output drawn for it.
struct SweepPoint {
    double dB = 0;
    double uscita = 0;
};

// "Crsp = f(Si/Ni)": a clean frame and 97 measured points from -24 to +24 dB as blue circles.
// When asked, the points are also kept, in drawing order, in place of the previous sweep's.
void Command2_Click(FormRuntime &runtime, SimulationState &state, UniformSource &source,
                    std::vector<SweepPoint> *points = nullptr);

} // namespace terna
