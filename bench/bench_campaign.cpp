#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"
#include "core/sim/uniform_source.h"
#include "support/recording_form.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace terna;
using namespace terna::campaign;

// Every figure is in samples a second per correlator: each correlator's samples (the live step
// runs two, beams 18 and 348, on every sample; a campaign chain runs one, or two with the linear
// correlator), so the rates compare how fast one correlator's curve fills in.
namespace {

const std::vector<double> kSoglie{0.165, 0.219};
const std::vector<double> kSoglieLin{0.0137, 0.0183};

// The live step through the real calcolo: 20001 samples of beams 18 and 348.
void LiveStep(benchmark::State &state)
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
BENCHMARK(LiveStep);

// Bound 1: eight interleaved chains of the bare recurrence (c + sum) - sum / L from
// coincidences drawn beforehand: what the divisions allow when nothing else runs.
void BareRecurrenceEightChains(benchmark::State &state)
{
    UniformSource source(1);
    std::vector<double> c(kSamplesPerBlock);
    for (double &x : c)
        x = source.next() < 0.6f;
    std::array<double, 8> somma{};
    const double lunghezza = 100;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            const double ci = c[std::size_t(i)];
            for (int j = 0; j < 8; ++j)
                somma[std::size_t(j)] = updatedSum(ci, somma[std::size_t(j)], lunghezza);
        }
        benchmark::DoNotOptimize(somma);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock * 8);
}
BENCHMARK(BareRecurrenceEightChains);

// Bound 2: the uniform source alone, three draws a sample.
void UniformSourceThreeDraws(benchmark::State &state)
{
    UniformSource source(3);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kSamplesPerBlock; ++i)
            sum += source.nextCentred() + source.nextCentred() + source.nextCentred();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock);
}
BENCHMARK(UniformSourceThreeDraws);

// One core of a campaign: a loop of 4, 8 or 16 interleaved chains, each one correlator (or two
// with the linear one), one step at a time.
void CampaignOneCore(benchmark::State &state)
{
    const int lanes = int(state.range(0));
    const bool linear = state.range(1) != 0;
    std::vector<ChainState> chains(static_cast<std::size_t>(lanes));
    std::vector<ChainCounts> counts(static_cast<std::size_t>(lanes));
    std::vector<double> ampiezze(static_cast<std::size_t>(lanes), 0.7);
    for (int j = 0; j < lanes; ++j)
        chains[std::size_t(j)].source = UniformSource(chainSeed(1, 100, -3.0, j));
    const ChainRule rule{100, kSoglie, kSoglieLin, linear};
    for (auto _ : state)
        benchmark::DoNotOptimize(runChains(chains, ampiezze, counts, rule, 1));
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock * lanes * (linear ? 2 : 1));
}
BENCHMARK(CampaignOneCore)->ArgsProduct({{4, 8, 16}, {0, 1}});

CampaignSpec scalingSpec()
{
    // 15 points of 31 chains and 15 chains of the noise beam (P(FA) = 0.0067 needs 14825
    // steps): 480 chains, 120 items of four, eight for each of fifteen threads.
    CampaignSpec spec;
    spec.falseAlarms = {0.0067};
    spec.dbFrom = -14;
    spec.dbTo = 0;
    spec.dbStep = 1;
    spec.steps = 31'000;
    return spec;
}

// A whole campaign on K threads: compare K = 15 with 15 times K = 1.
void CampaignThreads(benchmark::State &state)
{
    const int threads = int(state.range(0));
    CampaignSpec spec = scalingSpec();
    if (threads == 1)
        spec.dbTo = spec.dbFrom; // one point: about the work of one thread of fifteen
    std::int64_t steps = 0;
    for (auto _ : state) {
        Campaign campaign(spec, gaussianModel());
        const CampaignResult r = campaign.run({threads, {}});
        steps = 0;
        for (const PointResult &p : r.lengths[0].points[0])
            steps += p.detection.steps;
        steps += r.lengths[0].targets[0].measured.steps;
        benchmark::DoNotOptimize(r.chainsDone);
    }
    state.SetItemsProcessed(state.iterations() * steps * kSamplesPerBlock);
    state.counters["threads"] = threads;
}
BENCHMARK(CampaignThreads)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The default campaign: 25 points, 2 targets, 10^4 steps a point, every core.
void DefaultCampaign(benchmark::State &state)
{
    for (auto _ : state) {
        Campaign campaign(CampaignSpec{}, gaussianModel());
        benchmark::DoNotOptimize(campaign.run().chainsDone);
    }
}
BENCHMARK(DefaultCampaign)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// P(FA) = 10^-4 to a relative standard error of 10 %: 10^6 noise steps, every core.
void FalseAlarmOneInTenThousand(benchmark::State &state)
{
    // The noise steps are capped by the Si/Ni points' steps: 101 points of 10^4 allow 10^6, so
    // the campaign runs 10^6 noise steps and as many of the points.
    CampaignSpec spec;
    spec.falseAlarms = {1e-4};
    spec.dbFrom = -18;
    spec.dbTo = 6;
    spec.dbStep = 0.24;
    for (auto _ : state) {
        Campaign campaign(spec, gaussianModel());
        const CampaignResult r = campaign.run();
        state.counters["points"] = double(r.lengths[0].points[0].size());
        state.counters["noise_steps"] = double(r.lengths[0].targets[0].measured.steps);
    }
}
BENCHMARK(FalseAlarmOneInTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

long residentHighWaterKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Memory at 10^7 steps a point: the campaign keeps counts, not outputs, so it is the same as at
// 10^4. Run for two seconds and cancelled; the peak resident size of the whole process.
void MemoryAtTenMillionSteps(benchmark::State &state)
{
    CampaignSpec spec;
    spec.steps = kMaximumSteps;
    spec.linear = true;
    for (auto _ : state) {
        Campaign campaign(spec, gaussianModel());
        std::stop_source stop;
        std::jthread timer([&stop](std::stop_token) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            stop.request_stop();
        });
        benchmark::DoNotOptimize(campaign.run({}, stop.get_token()).chainsDone);
    }
    state.counters["peak_MiB"] = double(residentHighWaterKiB()) / 1024;
}
BENCHMARK(MemoryAtTenMillionSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
