#pragma once

#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"
#include "core/sim/uniform_source.h"
#include "support/recording_form.h"

namespace terna {

// The window's simulation as the step sees it: a recording form, the state, the source and the
// step with its counters, from a fixed seed.
struct Simulation {
    RecordingForm form;
    SimulationState state;
    UniformSource source{2024};
    SimulationStep step;

    void calcolo() { step.calcolo(form, state, source); }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            calcolo();
    }
};

} // namespace terna
