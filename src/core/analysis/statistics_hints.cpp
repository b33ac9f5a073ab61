#include "core/analysis/statistics_hints.h"

#include "core/analysis/detection_theory.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/length_rule.h"
#include "core/sim/simulation_state.h"

#include <cmath>

namespace {

// A rate as a percentage with one decimal, as the captions write numbers.
std::string percento(const FormRuntime &runtime, double rate)
{
    return runtime.numberToText(std::round(rate * 1000) / 10);
}

} // namespace

std::string testoSuggerimento(const FormRuntime &runtime, int k, int n, double previsto)
{
    const std::string previstoText = "previsto " + percento(runtime, previsto) + " %";
    if (n <= 0)
        return previstoText;

    const double stima = double(k) / n;
    const teoria::Intervallo wilson = teoria::intervalloWilson(k, n);
    std::string text = "su " + runtime.numberToText(n) + " conteggi: " + percento(runtime, stima) + " % (" +
                       percento(runtime, wilson.basso) + " \u2013 " + percento(runtime, wilson.alto) +
                       " %, 95 %) \u00B7 " + previstoText;
    const teoria::Intervallo atteso = teoria::intervalloAtteso(previsto, n);
    if (!atteso.contiene(stima)) {
        text += " \u00B7 fuori dall'intervallo previsto (" + percento(runtime, atteso.basso) + " \u2013 " +
                percento(runtime, atteso.alto) + " %)";
    }
    return text;
}

void aggiornaSuggerimenti(FormRuntime &runtime, const SimulationState &state, const ConteggiMostrati &mostrati)
{
    const int lunghezza = lunghezzaDaCombo(runtime);
    const double dB = 18.0 - runtime.scrollValue(Control::HScroll1);
    const std::string falsoAllarme = testoSuggerimento(
        runtime, mostrati.allarmi, mostrati.conteggi, teoria::falsoAllarmePrevisto(state.soglia, lunghezza));
    const std::string rivelazione =
        testoSuggerimento(runtime, mostrati.rivelazioni, mostrati.conteggi,
                          teoria::rivelazionePrevista(state.soglia, dB, lunghezza));
    runtime.setHint(Control::Label11, falsoAllarme);
    runtime.setHint(Control::Label14, falsoAllarme);
    runtime.setHint(Control::Label13, rivelazione);
    runtime.setHint(Control::Label15, rivelazione);
}
