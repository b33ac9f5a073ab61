/*
 * Lets a timer drive the simulation: the box's click only starts the ticks, and each tick reads
 * the box to decide whether to step.
 */
#include "core/handlers/run_control.h"

#include "core/handlers/plot_frame.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/simulation_step.h"

namespace terna {

void Timer1_Timer(FormRuntime &runtime, SimulationStep &step, SimulationState &state, UniformSource &source)
{
    if (runtime.checkValue(Control::Check1) == 1)
        step.calcolo(runtime, state, source);
}

void Check1_Click(FormRuntime &runtime)
{
    runtime.setTimerEnabled(Control::Timer1, true);
}

void Command3_Click(FormRuntime &runtime)
{
    runtime.clearDrawing();
    reticolo(runtime);
}

} // namespace terna
