#pragma once

namespace terna {

class FormRuntime;
class SimulationStep;
class UniformSource;
struct SimulationState;

// One tick of Timer1: a step while Check1 is ticked, nothing otherwise.
void Timer1_Timer(FormRuntime &runtime, SimulationStep &step, SimulationState &state, UniformSource &source);

// Enables Timer1 whatever state the box has just taken; pausing comes from the tick's test.
void Check1_Click(FormRuntime &runtime);

// "Reset": clears the drawing and draws the grid again; the run is left alone.
void Command3_Click(FormRuntime &runtime);

} // namespace terna
