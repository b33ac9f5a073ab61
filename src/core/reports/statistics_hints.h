#pragma once

#include "core/theory/exact_prediction.h"
#include "core/sim/run_record.h"

#include <optional>
#include <string>

namespace terna {

class FormRuntime;
class SimulationStep;
struct ShownCounts;
struct SimulationState;

// What the hint of a percentage says: k of the n steps shown (none before the first step), the
// rate predicted for those steps, or none when the run's settings changed while it went on, and
// the rate predicted for the next run, when its settings differ from the shown run's.
struct HintFigures {
    int k = 0;
    int n = 0;
    std::optional<double> predicted;
    std::optional<double> nextRun;
};

// The estimate from the steps shown with its 95 % interval, the rate predicted for them and
// whether the estimate lies outside the range that prediction allows, then the next run's, e.g.
// "su 537 passi: 7,6 % (5,7 – 10,2 %, 95 %) · previsto 7,9 % · per la prossima corsa: previsto 50 %".
std::string hintText(const FormRuntime &runtime, const HintFigures &figures);
// A run judged against predicted, with no other settings for the next.
std::string hintText(const FormRuntime &runtime, int k, int n, double predicted);

// The exact predictions the hints show. The shown run is judged with the settings of its first
// step and the sums it started from, never with the controls': during a run for the steps done
// so far, after it as the table judges it. A run is judged for none when its settings changed,
// or, during it, when the controls now differ from them, since its next steps take theirs.
struct HintPredictions {
    bool judged = true;
    exact::RatePrediction shown;
    // For the controls' settings from the sums the next step starts from; set when the run is
    // judged for none or ran with other settings.
    std::optional<exact::RatePrediction> nextRun;
};
HintPredictions hintPredictions(const RunSettings &controls, const StartSums &nextStart, const ShownCounts &shown,
                                const RunRecord &record);

// The expected rates over the first `steps` steps of a run with these settings from these sums:
// the mean of the steps' own probabilities, predictedRates for a whole run.
exact::RatePrediction predictedRatesOverSteps(const RunSettings &settings, const StartSums &start, int steps);

// Sets the hints of P(FA) % and P(D) % for the run the captions show and the controls' settings;
// nothing else changes.
void updateHints(FormRuntime &runtime, const SimulationState &state, const SimulationStep &step);

} // namespace terna
