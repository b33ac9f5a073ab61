#include "core/handlers/computed_curve.h"
#include "core/handlers/experimental_curve.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"
#include "core/sim/uniform_source.h"
#include "support/recording_form.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace terna;

namespace {

constexpr int kSweepSamples = 97 * kSamplesPerBlock;

// The bound: the two leaky sums of a step alone, from coincidences drawn beforehand. The
// division of (c + sum) - sum / L is a loop-carried chain that no reordering can shorten.
void Bound(benchmark::State &state)
{
    UniformSource source(1);
    std::vector<double> c18(kSamplesPerBlock), c348(kSamplesPerBlock);
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        c18[std::size_t(i)] = source.next() < 0.66f;
        c348[std::size_t(i)] = source.next() < 0.5f;
    }
    double somma18 = 0, somma348 = 0;
    const double length = 100;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            somma18 = updatedSum(c18[std::size_t(i)], somma18, length);
            somma348 = updatedSum(c348[std::size_t(i)], somma348, length);
        }
        benchmark::DoNotOptimize(somma18);
        benchmark::DoNotOptimize(somma348);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock);
}
BENCHMARK(Bound);

// One step of the live simulation through the real calcolo.
void Step(benchmark::State &state)
{
    RecordingForm form;
    SimulationState simulation;
    UniformSource source(2);
    SimulationStep step;
    for (auto _ : state) {
        form.forgetOps();
        step.calcolo(form, simulation, source);
        benchmark::DoNotOptimize(simulation.somma18);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock);
}
BENCHMARK(Step);

// The experimental sweep of 97 points through the real click handler.
void Sweep(benchmark::State &state)
{
    RecordingForm form;
    SimulationState simulation;
    UniformSource source(3);
    for (auto _ : state) {
        form.forgetOps();
        Command2_Click(form, simulation, source);
        benchmark::DoNotOptimize(simulation.somma18);
    }
    state.SetItemsProcessed(state.iterations() * kSweepSamples);
}
BENCHMARK(Sweep)->Unit(benchmark::kMillisecond);

// The bound over the sweep's samples: one chain, as the sweep runs beam 18 alone.
void SweepBound(benchmark::State &state)
{
    UniformSource source(1);
    std::vector<double> c18(kSamplesPerBlock);
    for (double &c : c18)
        c = source.next() < 0.66f;
    double somma18 = 0;
    const double length = 100;
    for (auto _ : state) {
        for (int point = 0; point < 97; ++point) {
            somma18 = 0;
            for (int i = 0; i < kSamplesPerBlock; ++i)
                somma18 = updatedSum(c18[std::size_t(i)], somma18, length);
            benchmark::DoNotOptimize(somma18);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSweepSamples);
}
BENCHMARK(SweepBound)->Unit(benchmark::kMillisecond);

void ComputedCurve(benchmark::State &state)
{
    RecordingForm form;
    for (auto _ : state) {
        form.forgetOps(); // keeps the log's storage, so the figure is the curve's and not the fake's
        Command1_Click(form);
        benchmark::DoNotOptimize(form.ops().data());
    }
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(ComputedCurve)->Unit(benchmark::kMicrosecond);

// The uniform source alone: three draws per sample.
void UniformDraws(benchmark::State &state)
{
    UniformSource source(4);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < 3 * kSamplesPerBlock; ++i)
            sum += source.next();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock);
}
BENCHMARK(UniformDraws);

// Prints, after the usual table, each figure as a ratio to the bound of its own samples.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_seconds[run.run_name.function_name] = run.GetAdjustedRealTime() * unitSeconds(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("Step", "Bound", "a step (20001 samples, both beams)");
        ratio("Sweep", "SweepBound", "the experimental sweep (97 points, beam 18)");
        ratio("UniformDraws", "Bound", "the uniform source alone (3 draws a sample)");
    }

private:
    static double unitSeconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1;
        }
        return 1;
    }

    void ratio(const std::string &figure, const std::string &bound, const char *what)
    {
        if (!m_seconds.count(figure) || !m_seconds.count(bound))
            return;
        std::printf("%-48s %10.3f ms  %.3f x the bound (%.3f ms)\n", what, m_seconds[figure] * 1e3,
                    m_seconds[figure] / m_seconds[bound], m_seconds[bound] * 1e3);
    }

    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
