#include "core/analysis/coincidence.h"
#include "core/analysis/exact_prediction.h"
#include "core/analysis/leaky_sum_distribution.h"
#include "core/rules/amplitude.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace terna;
using namespace terna::exact;

namespace {

// Settings from the easiest to the hardest for the series: -6 dB at Beta 100 and 6400, and
// +18 dB at Beta 100, whose output is the most skewed and whose characteristic function
// decays slowest (as t^-4.3).
struct Setting {
    int dB;
    int lunghezza;
};
constexpr Setting kSettings[] = {{-6, 100}, {-6, 6400}, {12, 100}, {18, 100}, {18, 6400}};

void settingArgs(benchmark::internal::Benchmark *b)
{
    for (int i = 0; i < int(std::size(kSettings)); ++i)
        b->Arg(i);
}

const Setting &setting(const benchmark::State &state) { return kSettings[state.range(0)]; }

// One predicted rate from nothing: the distribution built and its tail read once.
void OneRateUncached(benchmark::State &state)
{
    const Setting s = setting(state);
    const double p = signalCoincidence(s.dB);
    for (auto _ : state) {
        const OutputDistribution d({p, s.lunghezza});
        benchmark::DoNotOptimize(d.tail(d.mean() + d.deviation()));
    }
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.lunghezza));
}
BENCHMARK(OneRateUncached)->Apply(settingArgs)->Unit(benchmark::kMillisecond);

// One predicted rate once its distribution is remembered, as the tooltips ask for it.
void OneRateCached(benchmark::State &state)
{
    const Setting s = setting(state);
    double soglia = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(predictedDetection(soglia, s.dB, s.lunghezza));
        soglia = soglia < 0.9 ? soglia + 0.001 : 0.1;
    }
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.lunghezza));
}
BENCHMARK(OneRateCached)->Apply(settingArgs)->Unit(benchmark::kMicrosecond);

// A predicted ROC of 200 points from nothing: both settled distributions built, 400 tails.
void RocUncached(benchmark::State &state)
{
    const Setting s = setting(state);
    const double pSignal = signalCoincidence(s.dB);
    const double pNoise = noiseCoincidence();
    for (auto _ : state) {
        const OutputDistribution signal({pSignal, s.lunghezza});
        const OutputDistribution noise({pNoise, s.lunghezza});
        const double top = signal.mean() + 8 * signal.deviation();
        const double bottom = noise.mean() - 8 * noise.deviation();
        double sum = 0;
        for (int i = 0; i < 200; ++i) {
            const double soglia = top - (top - bottom) * i / 199;
            sum += signal.tail(soglia) + noise.tail(soglia);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.lunghezza));
}
BENCHMARK(RocUncached)->Apply(settingArgs)->Unit(benchmark::kMillisecond);

// The predicted ROC as the program asks for it, settled, its distributions remembered.
void RocCached(benchmark::State &state)
{
    const Setting s = setting(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(predictedRoc(s.dB, s.lunghezza));
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.lunghezza));
}
BENCHMARK(RocCached)->Apply(settingArgs)->Unit(benchmark::kMillisecond);

// A run's ROC from given sums at Beta 6400: a dozen first steps of each beam, then settled.
void RocOfARunFromZeroSums(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(predictedRoc(-6, 6400, StartSums{0, 0}));
}
BENCHMARK(RocOfARunFromZeroSums)->Unit(benchmark::kMillisecond);

// The table's predictions for 50 runs at Beta 6400, each from the sums it found, as the table
// asks for them at every refresh.
void TableOfRunsAtBeta6400(benchmark::State &state)
{
    std::vector<CompletedRun> runs;
    for (int i = 0; i < 50; ++i) {
        CompletedRun run;
        run.settings = {-6, 6400, 0.01};
        run.startSums = {3000.0 + i, 3200.0 + i};
        run.conteggi = 1000;
        runs.push_back(run);
    }
    for (auto _ : state) {
        double sum = 0;
        for (const CompletedRun &run : runs)
            sum += predictedRates(run.settings, run.startSums).falseAlarm;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(TableOfRunsAtBeta6400)->Unit(benchmark::kMicrosecond);

// The area under the predicted ROC and d'.
void Separation(benchmark::State &state)
{
    const Setting s = setting(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(predictedSeparation(s.dB, s.lunghezza));
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.lunghezza));
}
BENCHMARK(Separation)->Apply(settingArgs)->Unit(benchmark::kMicrosecond);

// The exact coincidence probability, summed over the 2^24 signals once per Si/Ni.
void CoincidenceProbability(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(coincidenceProbability(amplitudeAtDb(-6)));
}
BENCHMARK(CoincidenceProbability)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
