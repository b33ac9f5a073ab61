#pragma once

#include "core/analysis/run_record.h"
#include "core/analysis/statistics_hints.h"

#include <cstdint>

namespace terna {

class FormRuntime;
class UniformSource;
struct SimulationState;

// One step of the live simulation, with the run counters that only the step touches.
class SimulationStep {
public:
    static constexpr std::int16_t kStepsPerRun = 1000;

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
