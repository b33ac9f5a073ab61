#pragma once

#include "core/sim/run_record.h"

#include <cstdint>

namespace terna {

class FormRuntime;
class UniformSource;
struct SimulationState;

// The counts that the captions show: those of the run going on, or of the last run until the
// next one starts.
struct ShownCounts {
    std::int16_t conteggi = 0;
    std::int16_t allarmi = 0;
    std::int16_t rivelazioni = 0;
};

// One step of the live simulation, with the run counters that only the step touches.
class SimulationStep {
public:
    void calcolo(FormRuntime &runtime, SimulationState &state, UniformSource &source);

    std::int16_t conteggi() const { return m_conteggi; }
    std::int16_t allarmi() const { return m_allarmi; }
    std::int16_t rivelazioni() const { return m_rivelazioni; }
    const ShownCounts &shown() const { return m_shown; }
    // The outputs of the current (or last) run and the runs completed so far.
    const RunRecord &record() const { return m_record; }

private:
    void countStep(FormRuntime &runtime, const SimulationState &state);
    void endRunAfterLastStep(FormRuntime &runtime);

    std::int16_t m_conteggi = 0;
    std::int16_t m_allarmi = 0;
    std::int16_t m_rivelazioni = 0;
    ShownCounts m_shown;
    RunRecord m_record;
};

} // namespace terna
