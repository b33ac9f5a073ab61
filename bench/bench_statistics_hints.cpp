#include "core/reports/statistics_hints.h"
#include "support/step_fixture.h"

#include <benchmark/benchmark.h>

using namespace terna;

namespace {

// The window's simulation after a whole run at these settings.
Simulation afterARun(int dB, const char *beta, double threshold)
{
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = std::int16_t(18 - dB);
    sim.form.comboText = beta;
    sim.state.soglia = threshold;
    sim.steps(1000);
    return sim;
}

// The hints as the window sets them a few times a second during a run: its prediction over the
// steps done so far, its distributions remembered after the first ask.
void HintsDuringARun(benchmark::State &state)
{
    Simulation sim;
    sim.form.comboText = "6400";
    sim.form.scrollValues[Control::HScroll1] = 24;
    sim.state.soglia = 0.02;
    sim.steps(500);
    for (auto _ : state) {
        updateHints(sim.form, sim.state, sim.step);
        benchmark::DoNotOptimize(sim.form.hint(Control::Label13));
    }
}
BENCHMARK(HintsDuringARun)->Unit(benchmark::kMicrosecond);

// The worst a change of a setting costs: after a run at Beta 6400 the next run's prediction
// from sums never seen, two dozen distributions built from nothing.
void HintsWhenTheControlsMoveAfterARunAtBeta6400(benchmark::State &state)
{
    Simulation sim = afterARun(-6, "6400", 0.05);
    double shift = 0;
    for (auto _ : state) {
        sim.form.scrollValues[Control::HScroll1] = 18;
        shift += 1e-6;
        sim.state.somma18 += shift;
        sim.state.somma348 += shift;
        updateHints(sim.form, sim.state, sim.step);
        benchmark::DoNotOptimize(sim.form.hint(Control::Label13));
    }
}
BENCHMARK(HintsWhenTheControlsMoveAfterARunAtBeta6400)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
