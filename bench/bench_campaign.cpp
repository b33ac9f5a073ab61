#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/campaign/chain_kernels.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"
#include "core/sim/uniform_source.h"
#include "support/recording_form.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace terna;
using namespace terna::campaign;

// Every figure is in samples a second per correlator: each correlator's samples (the live step
// runs two, beams 18 and 348, on every sample; a campaign chain runs one, or two with the linear
// correlator), so the rates compare how fast one correlator's curve fills in.
namespace {

const std::vector<double> kThresholds{0.165, 0.219};
const std::vector<double> kLinearThresholds{0.0137, 0.0183};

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
    const double length = 100;
    for (auto _ : state) {
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            const double ci = c[std::size_t(i)];
            for (int j = 0; j < 8; ++j)
                somma[std::size_t(j)] = updatedSum(ci, somma[std::size_t(j)], length);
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
// with the linear one), one step at a time, on each kernel by name (CampaignOneCore/avx2/8/0);
// the one labelled "dispatched" is the kernel a campaign runs here.
void CampaignOneCore(benchmark::State &state, const ChainKernel *kernel)
{
    if (!kernel->runsHere) {
        state.SkipWithError("this processor cannot run this kernel");
        return;
    }
    const int lanes = int(state.range(0));
    const bool linear = state.range(1) != 0;
    std::vector<ChainState> chains(static_cast<std::size_t>(lanes));
    std::vector<ChainCounts> counts(static_cast<std::size_t>(lanes));
    std::vector<double> ampiezze(static_cast<std::size_t>(lanes), 0.7);
    for (int j = 0; j < lanes; ++j)
        chains[std::size_t(j)].source = UniformSource(chainSeed(1, 100, -3.0, j));
    const ChainRule rule{100, kThresholds, kLinearThresholds, linear};
    for (auto _ : state)
        benchmark::DoNotOptimize(runChains(*kernel, chains, ampiezze, counts, rule, 1));
    state.SetItemsProcessed(state.iterations() * kSamplesPerBlock * lanes * (linear ? 2 : 1));
    if (kernel == &dispatchedChainKernel())
        state.SetLabel("dispatched");
}
const bool kOneCoreRegistered = [] {
    for (const ChainKernel &kernel : chainKernels())
        benchmark::RegisterBenchmark(("CampaignOneCore/" + std::string(kernel.name)).c_str(), CampaignOneCore, &kernel)
            ->ArgsProduct({{4, 8, 16, 32}, {0, 1}});
    return true;
}();

CampaignSettings scalingSettings()
{
    // 15 points of 30 chains and 30 chains of the noise beam (P(FA) = 0.0067 needs 14825 steps,
    // fewer than a point's): 480 chains, 60 items of eight, four for each of fifteen threads.
    CampaignSettings settings;
    settings.falseAlarms = {0.0067};
    settings.dbFrom = -14;
    settings.dbTo = 0;
    settings.dbStep = 1;
    settings.steps = 30'000;
    return settings;
}

// A whole campaign on K threads: compare K = 15 with 15 times K = 1.
void CampaignThreads(benchmark::State &state)
{
    const int threads = int(state.range(0));
    CampaignSettings settings = scalingSettings();
    if (threads == 1)
        settings.dbTo = settings.dbFrom; // one point: about the work of one thread of fifteen
    std::int64_t steps = 0;
    for (auto _ : state) {
        Campaign campaign(settings, gaussianModel());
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
        Campaign campaign(CampaignSettings{}, gaussianModel());
        benchmark::DoNotOptimize(campaign.run().chainsDone);
    }
}
BENCHMARK(DefaultCampaign)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// P(FA) = 10^-4 to a relative standard error of 10 %: 10^6 noise steps, every core.
void FalseAlarmOneInTenThousand(benchmark::State &state)
{
    // 10^6 noise steps, whatever the points; 101 points of 10^4 steps beside them.
    CampaignSettings settings;
    settings.falseAlarms = {1e-4};
    settings.dbFrom = -18;
    settings.dbTo = 6;
    settings.dbStep = 0.24;
    for (auto _ : state) {
        Campaign campaign(settings, gaussianModel());
        const CampaignResult r = campaign.run();
        state.counters["points"] = double(r.lengths[0].points[0].size());
        state.counters["noise_steps"] = double(r.lengths[0].targets[0].measured.steps);
    }
}
BENCHMARK(FalseAlarmOneInTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What one campaign took, timed in a child process so that each starts with no distribution
// remembered from another.
struct CampaignTiming {
    double wall = 0;          // run(), from the first item to the result
    double predictions = 0;   // from the start until the last prediction ended
    double modelCalls = 0;    // the model's calls, summed over the threads
    double assembly = 0;      // one snapshot() of the finished campaign: the result's assembly
    std::int64_t chainSteps = 0;
    int threads = 0;
    bool ok = false;
};

CampaignTiming timeInChild(const CampaignSettings &settings)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::atomic<std::int64_t> lastEnd{0}, inModel{0};
        const auto timed = [&](auto f) {
            return [&, f](auto... args) {
                const auto begun = Clock::now();
                const auto value = f(args...);
                const auto ended = Clock::now();
                inModel += (ended - begun).count();
                std::int64_t at = (ended - start).count(), seen = lastEnd.load();
                while (at > seen && !lastEnd.compare_exchange_weak(seen, at)) {
                }
                return value;
            };
        };
        DetectionModel model = exactModel();
        model.falseAlarm = timed(model.falseAlarm);
        model.detection = timed(model.detection);
        model.gaussianDetection = timed(model.gaussianDetection);
        Campaign campaign(settings, model);
        const auto begun = Clock::now();
        const CampaignResult r = campaign.run();
        const auto ran = Clock::now();
        const CampaignResult again = campaign.snapshot();
        const auto assembled = Clock::now();
        CampaignTiming t;
        t.wall = std::chrono::duration<double>(ran - begun).count();
        t.predictions = std::chrono::duration<double>(Clock::duration(lastEnd.load()) - (begun - start)).count();
        t.modelCalls = std::chrono::duration<double>(Clock::duration(inModel.load())).count();
        t.assembly = std::chrono::duration<double>(assembled - ran).count();
        for (const LengthResult &l : again.lengths) {
            t.chainSteps += l.targets[0].measured.steps;
            for (const PointResult &p : l.points[0])
                t.chainSteps += p.detection.steps;
        }
        t.threads = int(std::max(1u, std::thread::hardware_concurrency()));
        t.ok = !r.partial;
        const bool written = ::write(fds[1], &t, sizeof t) == ssize_t(sizeof t);
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    CampaignTiming t;
    const bool read = ::read(fds[0], &t, sizeof t) == ssize_t(sizeof t);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read)
        t.ok = false;
    return t;
}

// The cost of many points: 601 points of 1000 steps against the same chain work in 61 points of
// 10^4 (Beta 100, P(FA) 0.01 and 0.001, -30 to +30 dB, every core, the exact predictions), each
// in a process of its own. The goal: at most 1.15 times. Beside it, the predictions' phase (from
// the start to the end of the last prediction, the chains already running beside it), the time
// spent in the model over all threads against the wall time of all threads, and the final
// assembly of the result, each as a share of the 601 points' wall time.
void ManyPointsAgainstFewPoints(benchmark::State &state)
{
    CampaignSettings many;
    many.falseAlarms = {0.01, 0.001};
    many.dbFrom = -30;
    many.dbTo = 30;
    many.dbStep = 0.1;
    many.steps = 1000;
    CampaignSettings few = many;
    few.dbStep = 1;
    few.steps = 10'000;
    for (auto _ : state) {
        const CampaignTiming a = timeInChild(many);
        const CampaignTiming b = timeInChild(few);
        if (!a.ok || !b.ok) {
            state.SkipWithError("a campaign did not complete");
            return;
        }
        state.counters["s_601_points"] = a.wall;
        state.counters["s_61_points"] = b.wall;
        state.counters["ratio"] = a.wall / b.wall;
        state.counters["steps_601_over_61"] = double(a.chainSteps) / double(b.chainSteps);
        state.counters["predictions_share"] = a.predictions / a.wall;
        state.counters["model_share_of_threads"] = a.modelCalls / (a.wall * a.threads);
        state.counters["assembly_share"] = a.assembly / a.wall;
        state.counters["s_61_predictions"] = b.predictions;
        std::printf("601 points %.2f s (predictions until %.2f s, %.2f s in the model over %d threads, assembly "
                    "%.1f ms), 61 points %.2f s: ratio %.3f (goal <= 1.15)\n",
                    a.wall, a.predictions, a.modelCalls, a.threads, 1e3 * a.assembly, b.wall, a.wall / b.wall);
    }
}
BENCHMARK(ManyPointsAgainstFewPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    CampaignSettings settings;
    settings.steps = kMaximumSteps;
    settings.linear = true;
    for (auto _ : state) {
        Campaign campaign(settings, gaussianModel());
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
