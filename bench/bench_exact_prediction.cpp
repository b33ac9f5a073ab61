#include "core/theory/coincidence.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/leaky_sum_distribution.h"
#include "core/rules/amplitude.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace terna;
using namespace terna::exact;

namespace {

// Settings from the easiest to the hardest for the series: -6 dB at Beta 100 and 6400, and
// +18 dB at Beta 100, whose output is the most skewed and whose characteristic function
// decays slowest (as t^-4.3).
struct Setting {
    int dB;
    int length;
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
        const OutputDistribution d({p, s.length});
        benchmark::DoNotOptimize(d.tail(d.mean() + d.deviation()));
    }
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.length));
}
BENCHMARK(OneRateUncached)->Apply(settingArgs)->Unit(benchmark::kMillisecond);

// One predicted rate once its distribution is remembered, as the tooltips ask for it.
void OneRateCached(benchmark::State &state)
{
    const Setting s = setting(state);
    double threshold = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(predictedDetection(threshold, s.dB, s.length));
        threshold = threshold < 0.9 ? threshold + 0.001 : 0.1;
    }
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.length));
}
BENCHMARK(OneRateCached)->Apply(settingArgs)->Unit(benchmark::kMicrosecond);

// A predicted ROC of 200 points from nothing: both settled distributions built, 400 tails.
void RocUncached(benchmark::State &state)
{
    const Setting s = setting(state);
    const double pSignal = signalCoincidence(s.dB);
    const double pNoise = noiseCoincidence();
    for (auto _ : state) {
        const OutputDistribution signal({pSignal, s.length});
        const OutputDistribution noise({pNoise, s.length});
        const double top = signal.mean() + 8 * signal.deviation();
        const double bottom = noise.mean() - 8 * noise.deviation();
        double sum = 0;
        for (int i = 0; i < 200; ++i) {
            const double threshold = top - (top - bottom) * i / 199;
            sum += signal.tail(threshold) + noise.tail(threshold);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.length));
}
BENCHMARK(RocUncached)->Apply(settingArgs)->Unit(benchmark::kMillisecond);

// The predicted ROC as the program asks for it, settled, its distributions remembered.
void RocCached(benchmark::State &state)
{
    const Setting s = setting(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(predictedRoc(s.dB, s.length));
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.length));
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
        benchmark::DoNotOptimize(predictedSeparation(s.dB, s.length));
    state.SetLabel(std::to_string(s.dB) + " dB, Beta " + std::to_string(s.length));
}
BENCHMARK(Separation)->Apply(settingArgs)->Unit(benchmark::kMicrosecond);

// The exact coincidence probability, summed over the 2^24 signals once per Si/Ni.
void CoincidenceProbability(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(coincidenceProbability(amplitudeAtDb(-6)));
}
BENCHMARK(CoincidenceProbability)->Unit(benchmark::kMillisecond);

// The whole range the program asks the exact law for, every value cold (no distribution
// remembered): the campaign's tails at the thresholds of its targets of P(FA) at every Beta and
// Si/Ni from -30 to +30 dB, and the windows' tails at the bar's thresholds, their ROC and their
// densities from -18 to +18 dB. Each is timed three times from nothing and the least taken (what
// it costs, not what the scheduler adds); the sweep fails past 5 ms or past 1e-12 left out.
constexpr double kBoundMs = 5;
constexpr double kBoundLeftOut = 1e-12;
constexpr int kLengths[] = {100, 200, 400, 800, 1600, 3200, 6400};
constexpr double kTargets[] = {1e-6, 1e-3, 0.1, 0.5};

double coldMs(const std::function<void()> &ask, int times = 3)
{
    double least = 1e300;
    for (int i = 0; i < times; ++i) {
        forgetDistributions();
        const auto start = std::chrono::steady_clock::now();
        ask();
        const auto end = std::chrono::steady_clock::now();
        least = std::min(least, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return least;
}

struct Worst {
    double value = 0;
    std::string where;
    void take(double v, const std::string &at)
    {
        if (v > value || where.empty()) {
            value = v;
            where = at;
        }
    }
};

struct Part {
    const char *name = "";
    Worst time{}, leftOut{}, measured{};
    int values = 0;
    int decided = 0; // settled by the bound, no series summed
    int approximate = 0;
};

// The same law's series stopped at 1e-15 rather than 1e-12: the difference of a tail from it
// is what the series stopped at 1e-12 leaves out, measured.
const OutputDistribution &reference(double p, int length)
{
    static std::vector<std::pair<LeakySum, std::unique_ptr<OutputDistribution>>> known;
    for (const auto &[sum, d] : known)
        if (sum == LeakySum{p, length})
            return *d;
    known.emplace_back(LeakySum{p, length}, std::make_unique<OutputDistribution>(LeakySum{p, length}, 0, 1e-15));
    return *known.back().second;
}

std::string at(double dB, int length, double threshold)
{
    char text[96];
    std::snprintf(text, sizeof text, "%+.0f dB, Beta %d, Soglia %.4f", dB, length, threshold);
    return text;
}

// The corner nobody asks for is timed once and not measured against a longer series: there both
// stop at the cap of terms.
void tailCase(Part &part, double p, double dB, int length, double threshold, const std::function<double()> &ask,
              bool asked = true)
{
    double value = 0;
    part.time.take(coldMs([&] { value = ask(); }, asked ? 3 : 1), at(dB, length, threshold));
    const auto d = distribution({p, length});
    const OutputDistribution::Tail tail = d->tailWithError(threshold);
    part.leftOut.take(tail.leftOut, at(dB, length, threshold));
    const bool decided = threshold < d->mean() ? threshold < d->decidedLow() : threshold >= d->decidedHigh();
    part.decided += decided;
    part.approximate += tail.approximate;
    if (!decided && asked)
        part.measured.take(std::abs(tail.value - reference(p, length).tail(threshold)), at(dB, length, threshold));
    ++part.values;
    if (tail.value != value)
        std::printf("  a tail read twice differs at %s: %.17g, %.17g\n", at(dB, length, threshold).c_str(), value, tail.value);
}

bool sweepTheRange()
{
    // A reference from the same run: one easy law, -6 dB at Beta 100, built from nothing.
    const double reference = coldMs([] { benchmark::DoNotOptimize(predictedDetection(0.1, -6, 100)); });
    const std::uint64_t builtBefore = OutputDistribution::seriesBuilt();
    Part inverse{.name = "campaign's thresholds (the inverse of P(FA))"};
    Part campaign{.name = "campaign's P(D), -30...+30 dB"};
    Part bar{.name = "bar's thresholds 0...1, -18...+18 dB"};
    Part curves{.name = "ROC of 200 points and 160 densities, -18...+18 dB"};
    Part corner{.name = "bar's thresholds +19...+30 dB, Beta 100...400 (not asked)"};
    const double pNoise = noiseCoincidence();
    for (const int length : kLengths) {
        std::vector<double> thresholds;
        for (const double pfa : kTargets) {
            double threshold = 0;
            inverse.time.take(coldMs([&] { threshold = thresholdForFalseAlarm(pfa, length); }), at(0, length, pfa));
            inverse.leftOut.take(distribution({pNoise, length})->tailWithError(threshold).leftOut, at(0, length, threshold));
            ++inverse.values;
            thresholds.push_back(threshold);
        }
        for (int dB = -30; dB <= 30; ++dB) {
            const double p = signalCoincidence(dB);
            for (const double threshold : thresholds)
                tailCase(campaign, p, dB, length, threshold, [&] { return predictedDetection(threshold, dB, length); });
            if (std::abs(dB) > 18) {
                // Where nothing in the program asks: the bar's thresholds above +18 dB, reported.
                for (int i = 0; i <= 20 && dB > 18 && length <= 400; ++i) {
                    const double threshold = i * 0.05;
                    tailCase(corner, p, dB, length, threshold, [&] { return predictedDetection(threshold, dB, length); },
                             false);
                }
                continue;
            }
            for (int i = 0; i <= 20; ++i) {
                const double threshold = i * 0.05;
                tailCase(bar, p, dB, length, threshold, [&] { return predictedDetection(threshold, dB, length); });
                if (dB == 0)
                    tailCase(bar, pNoise, dB, length, threshold, [&] { return predictedFalseAlarm(threshold, length); });
            }
            const std::vector<double> xs = [] {
                std::vector<double> v;
                for (int i = 0; i < 160; ++i)
                    v.push_back(-1 + 2.0 * i / 159);
                return v;
            }();
            curves.time.take(coldMs([&] {
                                 benchmark::DoNotOptimize(predictedRoc(dB, length));
                                 benchmark::DoNotOptimize(predictedDensities(dB, length, std::nullopt, 1000, xs));
                             }),
                             at(dB, length, 0));
            curves.leftOut.take(std::max(distribution({p, length})->leftOut(), distribution({pNoise, length})->leftOut()),
                                at(dB, length, 0));
            ++curves.values;
        }
    }
    bool within = true;
    std::printf("\nThe exact law over the whole range, each value cold (least of 3), bounds %.0f ms and %.0e left out;\n"
                "reference from this run: -6 dB, Beta 100, one tail from nothing %.3f ms\n",
                kBoundMs, kBoundLeftOut, reference);
    for (const Part *part : {&inverse, &campaign, &bar, &curves, &corner}) {
        const bool ok = part->time.value <= kBoundMs && part->leftOut.value <= kBoundLeftOut &&
                        part->measured.value <= kBoundLeftOut && part->approximate == 0;
        if (part != &corner)
            within = within && ok;
        std::printf("%s: %d values, %d settled by the bound, %d approximate\n"
                    "    worst time %.3f ms = %.3f of the bound (%.1f times the reference) at %s\n"
                    "    worst left out %.2g at %s\n",
                    part->name, part->values, part->decided, part->approximate, part->time.value,
                    part->time.value / kBoundMs, part->time.value / reference, part->time.where.c_str(), part->leftOut.value,
                    part->leftOut.where.c_str());
        if (!part->measured.where.empty())
            std::printf("    worst difference from the series stopped at 1e-15 %.2g at %s\n", part->measured.value,
                        part->measured.where.c_str());
        std::printf("    %s\n", ok ? "within both bounds" : part == &corner ? "past a bound (reported only)" : "PAST A BOUND");
    }
    std::printf("series built in the sweep: %llu\n", (unsigned long long)(OutputDistribution::seriesBuilt() - builtBefore));
    return within;
}

} // namespace

// The benchmarks, then the sweep of the whole range, whose result is the exit status:
// --sweep runs the sweep alone.
int main(int argc, char **argv)
{
    bool sweepOnly = false;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sweep") == 0)
            sweepOnly = true;
        else
            rest.push_back(argv[i]);
    }
    if (!sweepOnly) {
        int count = int(rest.size());
        benchmark::Initialize(&count, rest.data());
        if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
            return 2;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return sweepTheRange() ? 0 : 1;
}
