#pragma once

#include "core/sim/sample.h"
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

// One block of 20001 samples the plain way, one sample after another from the sums it finds:
// what the step and the sweep must compute however they do it.
inline void plainBlock(SimulationState &s, UniformSource &source, bool bothBeams)
{
    for (int i = 0; i < 20001; ++i) {
        campione(s, source);
        s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, s.lunghezza);
        if (bothBeams)
            s.somma348 = updatedSum(coincidenza(s.disturbo1, s.disturbo2), s.somma348, s.lunghezza);
    }
    if (bothBeams) {
        s.ingresso348a = s.disturbo1;
        s.ingresso348b = s.disturbo2;
    }
}

} // namespace terna
