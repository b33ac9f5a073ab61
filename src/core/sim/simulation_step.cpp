/*
 * Carries out one step of a run: calcolo reads the controls, passes a block of samples through
 * both correlators, then updates markers, counts and captions. The leaky sums stay in the caller's
 * state and carry over from step to step and run to run. The counters belong to the step object
 * and return to zero after step 1000.
 */
#include "core/sim/simulation_step.h"

#include "core/rules/amplitude.h"
#include "core/runtime/checked.h"
#include "core/rules/bar_readings.h"
#include "core/rules/run_counts.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/length_rule.h"
#include "core/sim/markers.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/uniform_source.h"

#include <cmath>

namespace terna {

void SimulationStep::calcolo(FormRuntime &runtime, SimulationState &state, UniformSource &source)
{
    state.lunghezza = lengthFromCombo(runtime);
    const std::int16_t dB = dBFromBar(runtime.scrollValue(Control::HScroll1));
    source.reseed(runtime.timeOfDay());
    state.ampiezza = checkedResult(amplitudeAtDb(dB), "ampiezza");

    // Taken before sampleBlock overwrites the sums; completeRun files them with the run.
    if (m_conteggi == 0)
        m_record.setStartSums({state.somma18, state.somma348});
    sampleBlock<Beams::Both>(state, source);
    checkedResult(state.somma18, "somma18");
    checkedResult(state.somma348, "somma348");

    // With length 100, a sum of 75 gives a mean of 0.75 and an output of 0.25, compared with the
    // threshold as 0.5.
    state.media18 = checkedResult(state.somma18 / state.lunghezza, "media18");
    state.uscita18 = state.media18 - 0.5;
    state.media348 = checkedResult(state.somma348 / state.lunghezza, "media348");
    state.uscita348 = state.media348 - 0.5;
    // Must precede countStep, which raises m_conteggi from the 0 that marks a run's first step.
    m_record.addStep(m_conteggi == 0, state.uscita18, state.uscita348, {dB, state.lunghezza, state.soglia});

    placeMarkers(runtime, state);
    countStep(runtime, state);
    endRunAfterLastStep(runtime);
}

void SimulationStep::countStep(FormRuntime &runtime, const SimulationState &state)
{
    m_conteggi = add16(m_conteggi, 1, "conteggi");
    if (m_conteggi > kStepsPerRun - 1)
        m_conteggi = kStepsPerRun;
    runtime.setCaption(Control::Label12, runtime.numberToText(m_conteggi));

    if (exceedsThreshold(2 * state.uscita348, state.soglia))
        m_allarmi = add16(m_allarmi, 1, "allarmi");
    // 37 alarms read 3.7 after step 100 just as after step 1000.
    runtime.setCaption(Control::Label11, runtime.numberToText(percentOverRun(m_allarmi)));

    if (exceedsThreshold(2 * state.uscita18, state.soglia))
        m_rivelazioni = add16(m_rivelazioni, 1, "rivelazioni");
    runtime.setCaption(Control::Label13, runtime.numberToText(percentOverRun(m_rivelazioni)));
    // Keeps the captions' counts once endRunAfterLastStep has zeroed the counters.
    m_shown = {m_conteggi, m_allarmi, m_rivelazioni};
}

void SimulationStep::endRunAfterLastStep(FormRuntime &runtime)
{
    // The box is cleared before the timer is disabled, so the run ends with the timer off even
    // where clearing the box from code runs its click handler, which enables the timer.
    if (m_conteggi == kStepsPerRun)
        runtime.setCheckValue(Control::Check1, 0);
    if (m_conteggi > kStepsPerRun - 1) {
        // Needs the counts before they are zeroed below.
        m_record.completeRun(m_conteggi, m_allarmi, m_rivelazioni);
        runtime.setTimerEnabled(Control::Timer1, false);
        m_allarmi = 0;
        m_rivelazioni = 0;
        m_conteggi = 0;
    }
}

} // namespace terna
