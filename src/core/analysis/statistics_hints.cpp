/*
 * Builds the Italian hints that set each measured rate beside the one theory predicts, and puts
 * them on the form's labels. updateHints takes the threshold from the state but the length and
 * Si/Ni from the controls, then passes each prediction with its count to hintText, which only
 * composes a string. Nothing is kept between calls, so updateHints must run again after the counts
 * or settings change.
 */
#include "core/analysis/statistics_hints.h"

#include "core/analysis/detection_theory.h"
#include "core/analysis/rate_text.h"
#include "core/rules/bar_readings.h"
#include "core/rules/run_counts.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/length_rule.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"

namespace terna {

namespace {

// A rate as a percentage: one decimal from 1 % up, as the captions; two significant digits below.
std::string percent(const FormRuntime &runtime, double rate)
{
    return percentNumber(runtime, rate);
}

} // namespace

std::string hintText(const FormRuntime &runtime, int k, int n, double predicted)
{
    const std::string predictedText = "previsto " + percent(runtime, predicted) + " %";
    // With no steps counted the hint is the prediction alone, and the division below never sees n
    // = 0.
    if (n <= 0)
        return predictedText;

    const double estimate = double(k) / n;
    const theory::Interval wilson = theory::wilsonInterval(k, n);
    std::string text = "su " + runtime.numberToText(n) + " conteggi: " + percent(runtime, estimate) + " % (" +
                       percent(runtime, wilson.low) + " \u2013 " + percent(runtime, wilson.high) +
                       " %, 95 %) \u00B7 " + predictedText;
    // Unlike the Wilson interval, drawn from the count, this range is drawn from the predicted
    // rate; k = 30 of n = 200 tests 0.15 against it, bounds included.
    const theory::Interval expected = theory::expectedInterval(predicted, n);
    if (!expected.contains(estimate)) {
        text += " \u00B7 fuori dall'intervallo previsto (" + percent(runtime, expected.low) + " \u2013 " +
                percent(runtime, expected.high) + " %)";
    }
    return text;
}

void updateHints(FormRuntime &runtime, const SimulationState &state, const ShownCounts &shown)
{
    const int lunghezza = lengthFromCombo(runtime);
    const double dB = dBFromBar(runtime.scrollValue(Control::HScroll1));
    const std::string falseAlarmHint = hintText(
        runtime, shown.allarmi, shown.conteggi, theory::predictedFalseAlarm(state.soglia, lunghezza));
    const std::string detectionHint =
        hintText(runtime, shown.rivelazioni, shown.conteggi,
                          theory::predictedDetection(state.soglia, dB, lunghezza));
    // Two labels share each hint, so both of a pair are set together.
    runtime.setHint(Control::Label11, falseAlarmHint);
    runtime.setHint(Control::Label14, falseAlarmHint);
    runtime.setHint(Control::Label13, detectionHint);
    runtime.setHint(Control::Label15, detectionHint);
}

} // namespace terna
