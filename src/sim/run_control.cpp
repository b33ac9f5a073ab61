/*
 * Links form events to work: clicking Check1 enables Timer1, whose ticks run step.calcolo while
 * Check1 reads 1; Command3 clears the drawing, then calls reticolo.
 */
#include "run_control.h"

#include "form_runtime.h"
#include "simulation_step.h"
#include "ui/plot_frame.h"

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
