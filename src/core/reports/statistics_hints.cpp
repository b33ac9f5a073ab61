/*
 * Builds the tooltips that set the counted false alarms and detections beside their predictions.
 * updateHints gathers the controls and the counts on show, hintPredictions decides whether those
 * counts can be compared with a prediction and whether one for the next run is due, and hintText
 * joins the resulting figures into a line of text. The simulation state and the run record are
 * only read here.
 */
#include "core/reports/statistics_hints.h"

#include "core/theory/coincidence.h"
#include "core/theory/detection_theory.h"
#include "core/reports/rate_text.h"
#include "core/rules/bar_readings.h"
#include "core/rules/run_counts.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/length_rule.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"

#include <algorithm>

namespace terna {

namespace {

// A rate as a percentage: one decimal from 1 % up, as the captions; two significant digits below.
std::string percent(const FormRuntime &runtime, double rate)
{
    return percentNumber(runtime, rate);
}

std::string predictedText(const FormRuntime &runtime, double rate)
{
    return "previsto " + percent(runtime, rate) + " %";
}

} // namespace

std::string hintText(const FormRuntime &runtime, const HintFigures &figures)
{
    const std::string separator = " \u00B7 ";
    std::string text;
    const auto append = [&](const std::string &part) { text += (text.empty() ? "" : separator) + part; };
    // With no steps there is no rate to divide out, so the measured part is left out; 3 counts in
    // 50 steps give 6 %.
    if (figures.n > 0) {
        const double estimate = double(figures.k) / figures.n;
        const theory::Interval wilson = theory::wilsonInterval(figures.k, figures.n);
        append("su " + runtime.numberToText(figures.n) + " passi: " + percent(runtime, estimate) + " % (" +
               percent(runtime, wilson.low) + " \u2013 " + percent(runtime, wilson.high) + " %, 95 %)");
    }
    if (figures.predicted) {
        append(predictedText(runtime, *figures.predicted));
        const theory::Interval expected = theory::expectedInterval(*figures.predicted, figures.n);
        if (figures.n > 0 && !expected.contains(double(figures.k) / figures.n)) {
            append("fuori dall'intervallo previsto (" + percent(runtime, expected.low) + " \u2013 " +
                   percent(runtime, expected.high) + " %)");
        }
    } else if (figures.n > 0) {
        append("impostazioni cambiate durante la corsa: nessun confronto con la previsione");
    }
    if (figures.nextRun)
        append("per la prossima corsa: " + predictedText(runtime, *figures.nextRun));
    return text;
}

std::string hintText(const FormRuntime &runtime, int k, int n, double predicted)
{
    return hintText(runtime, HintFigures{k, n, predicted, std::nullopt});
}

// Averages over the steps the chance that each step's output passes the threshold. The steps must
// be at least 1, as the total is divided by them; hintPredictions returns earlier when none are
// shown.
exact::RatePrediction predictedRatesOverSteps(const RunSettings &settings, const StartSums &start, int steps)
{
    if (steps >= kStepsPerRun)
        return exact::predictedRates(settings, start);
    const auto average = [&](double p, double startSum) {
        // The steps before the sums settle each, the rest from the settled law.
        const int settledFrom = exact::firstSettledStep(settings.length, startSum);
        double total = 0;
        // With 10 steps and a law settled from step 4, steps 1 to 3 are added singly and step 4's
        // tail counts 10 - 4 + 1 = 7 times. If it settles only at step 20, the loop stops at 10
        // and the settled part is skipped.
        for (int step = 1; step <= std::min(steps, settledFrom - 1); ++step)
            total += exact::distribution(exact::stepSum(p, settings.length, step, startSum))->tail(settings.threshold);
        if (steps >= settledFrom) {
            const auto settled = exact::distribution(exact::stepSum(p, settings.length, settledFrom, startSum));
            total += (steps - settledFrom + 1) * settled->tail(settings.threshold);
        }
        return total / steps;
    };
    // False alarms follow from noise alone and the somma348 start; detections from the signal's dB
    // and the somma18 start.
    return {average(exact::noiseCoincidence(), start.somma348),
            average(exact::signalCoincidence(settings.dB), start.somma18)};
}

HintPredictions hintPredictions(const RunSettings &controls, const StartSums &nextStart, const ShownCounts &shown,
                                const RunRecord &record)
{
    HintPredictions p;
    // Kept as a lambda so that the next run's prediction is computed only on the branches that
    // show it.
    const auto nextRun = [&] { return exact::predictedRates(controls, nextStart); };
    if (shown.conteggi <= 0) {
        // Before the first step: what the next run can be expected to count, alone.
        p.shown = nextRun();
        return p;
    }
    // A finished run takes its verdict from the record's last entry. The empty check guards
    // back(); without an entry, the test for a run under way below applies.
    if (shown.conteggi >= kStepsPerRun && !record.completedRuns().empty()) {
        const CompletedRun &run = record.completedRuns().back();
        const exact::RunJudgement judgement = exact::judgeRun(run);
        p.judged = judgement.judged;
        p.shown = judgement.predicted;
        // The next run gets its own prediction only when it would differ from the one shown, or
        // when none is shown.
        if (!p.judged || !(controls == run.settings))
            p.nextRun = nextRun();
        return p;
    }
    // Partial counts are comparable only if the settings held throughout and the controls still
    // match them; otherwise only the next run is predicted.
    p.judged = !record.runSettingsChanged() && controls == record.runSettings();
    if (p.judged)
        p.shown = predictedRatesOverSteps(record.runSettings(), record.startSums(), shown.conteggi);
    else
        p.nextRun = nextRun();
    return p;
}

void updateHints(FormRuntime &runtime, const SimulationState &state, const SimulationStep &step)
{
    const RunSettings controls{dBFromBar(runtime.scrollValue(Control::HScroll1)), lengthFromCombo(runtime),
                               state.soglia};
    const ShownCounts &shown = step.shown();
    const HintPredictions p = hintPredictions(controls, {state.somma18, state.somma348}, shown, step.record());
    // The member pointer picks the false alarm or the detection rate, so one lambda serves both
    // hints.
    const auto figures = [&](int k, double exact::RatePrediction::*rate) {
        HintFigures f{k, shown.conteggi, std::nullopt, std::nullopt};
        if (p.judged)
            f.predicted = p.shown.*rate;
        if (p.nextRun)
            f.nextRun = (*p.nextRun).*rate;
        return f;
    };
    const std::string falseAlarmHint =
        hintText(runtime, figures(shown.allarmi, &exact::RatePrediction::falseAlarm));
    const std::string detectionHint =
        hintText(runtime, figures(shown.rivelazioni, &exact::RatePrediction::detection));
    runtime.setHint(Control::Label11, falseAlarmHint);
    runtime.setHint(Control::Label14, falseAlarmHint);
    runtime.setHint(Control::Label13, detectionHint);
    runtime.setHint(Control::Label15, detectionHint);
}

} // namespace terna
