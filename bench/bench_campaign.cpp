#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/campaign/chain_kernels.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"
#include "core/sim/uniform_source.h"
#include "support/recording_form.h"

#include "same_arithmetic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <time.h>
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

// The uniform source alone, three draws a sample: what the live step's draws cost.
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

// The goals this program checks, each as measured in this run; main prints them, and exits with
// status 1 when one is missed.
struct Goal {
    std::string what;
    double measured = 0;
    double bound = 0;
    bool atMost = false; // the measure must stay at most the bound, not reach it
    bool met() const { return atMost ? measured <= bound : measured >= bound; }
};
std::vector<Goal> &goals()
{
    static std::vector<Goal> all;
    return all;
}

double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Each instruction set's same-arithmetic kernel and the shapes it has (lanes a loop).
struct SameArithmetic {
    std::string_view kernel;
    void (*run)(same_arithmetic::Lanes &, double, int, long);
    std::vector<int> shapes;
};
const std::vector<SameArithmetic> kSameArithmetic{
    {"portable", same_arithmetic::portable, {4, 8, 16}},
    {"avx2", same_arithmetic::avx2, {8, 16}},
    {"avx512", same_arithmetic::avx512, {16, 32}},
};

same_arithmetic::Lanes seededLanes(int count)
{
    same_arithmetic::Lanes lanes{};
    for (int j = 0; j < count; ++j) {
        const auto s = UniformSource(chainSeed(9, 100, -3.0, j)).state().s;
        lanes.s0[j] = s[0];
        lanes.s1[j] = s[1];
        lanes.s2[j] = s[2];
        lanes.s3[j] = s[3];
        lanes.ampiezza[j] = j % 5 == 0 ? 0.0 : 0.2 + 0.1 * j;
    }
    return lanes;
}

// The same-arithmetic kernel against the live step's own operations, one lane at a time, over
// two calls of a block of samples: the sums and the generators bit for bit.
bool sameBitForBit(const SameArithmetic &k, int count)
{
    same_arithmetic::Lanes lanes = seededLanes(count);
    const same_arithmetic::Lanes start = lanes;
    constexpr double length = 400;
    k.run(lanes, length, count, kSamplesPerBlock);
    k.run(lanes, length, count, kSamplesPerBlock);
    for (int j = 0; j < count; ++j) {
        UniformSource u = UniformSource::fromState({{start.s0[j], start.s1[j], start.s2[j], start.s3[j]}, 0});
        SimulationState s;
        s.ampiezza = start.ampiezza[j];
        double somma = 0;
        for (int i = 0; i < 2 * kSamplesPerBlock; ++i) {
            campione(s, u);
            somma = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), somma, length);
        }
        const auto w = u.state().s;
        if (std::bit_cast<std::uint64_t>(somma) != std::bit_cast<std::uint64_t>(lanes.somma[j]) || w[0] != lanes.s0[j] ||
            w[1] != lanes.s1[j] || w[2] != lanes.s2[j] || w[3] != lanes.s3[j])
            return false;
    }
    return true;
}

// The engine on one kernel (its chains a loop, one step a call, re-seeds and counts included)
// against the same arithmetic with nothing around it, in each of that kernel's shapes, in turns
// within one thread and timed on its own processor time, so that a neighbour's load slows both
// alike. The bound is the fastest shape; the engine's ratio to it is the median of the turns'.
// Rates are one-bit chain-samples a second, one core.
void EngineAgainstSameArithmetic(benchmark::State &state, const ChainKernel *kernel, const SameArithmetic *same)
{
    if (!kernel->runsHere) {
        state.SkipWithError("this processor cannot run this kernel");
        return;
    }
    const bool widest = kernel == &dispatchedChainKernel();
    for (const int shape : same->shapes) {
        if (!sameBitForBit(*same, shape)) {
            state.SkipWithError("the same-arithmetic kernel differs from the scalar reference");
            goals().push_back({"same-arithmetic kernel " + std::string(kernel->name) + " bit for bit", 0, 1});
            return;
        }
    }
    const int lanes = kernel->fullChains;
    std::vector<ChainState> chains(static_cast<std::size_t>(lanes));
    std::vector<ChainCounts> counts(static_cast<std::size_t>(lanes));
    std::vector<double> ampiezze(std::size_t(lanes), 0.7);
    for (int j = 0; j < lanes; ++j)
        chains[std::size_t(j)].source = UniformSource(chainSeed(1, 100, -3.0, j));
    const ChainRule rule{100, kThresholds, kLinearThresholds, false};
    std::vector<same_arithmetic::Lanes> sameLanes;
    for (const int shape : same->shapes)
        sameLanes.push_back(seededLanes(shape));

    // A turn of each: about 0.1 s of the engine, the same samples for each shape.
    const double perCall = double(kSamplesPerBlock) * lanes;
    double t0 = threadSeconds();
    runChains(*kernel, chains, ampiezze, counts, rule, 1);
    const long calls = std::max<long>(4, long(0.1 / std::max(1e-6, threadSeconds() - t0)));
    std::vector<double> engineRates, boundRates, ratios;
    std::vector<std::vector<double>> shapeRates(same->shapes.size());
    for (auto _ : state) {
        for (int turn = 0; turn < 9; ++turn) {
            t0 = threadSeconds();
            for (long c = 0; c < calls; ++c)
                benchmark::DoNotOptimize(runChains(*kernel, chains, ampiezze, counts, rule, 1));
            const double engine = perCall * double(calls) / (threadSeconds() - t0);
            double bound = 0;
            for (std::size_t k = 0; k < same->shapes.size(); ++k) {
                const int shape = same->shapes[k];
                const long samples = long(perCall * double(calls) / shape);
                t0 = threadSeconds();
                same->run(sameLanes[k], 100, shape, samples);
                benchmark::DoNotOptimize(sameLanes[k].somma[0]);
                const double rate = double(samples) * shape / (threadSeconds() - t0);
                shapeRates[k].push_back(rate);
                bound = std::max(bound, rate);
            }
            engineRates.push_back(engine);
            boundRates.push_back(bound);
            ratios.push_back(engine / bound);
        }
    }
    const double ratio = median(ratios);
    state.counters["engine_G_per_s"] = median(engineRates) / 1e9;
    state.counters["bound_G_per_s"] = median(boundRates) / 1e9;
    state.counters["ratio"] = ratio;
    std::string shapes;
    for (std::size_t k = 0; k < same->shapes.size(); ++k) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%d lanes %.3f G/s", k ? ", " : "", same->shapes[k], median(shapeRates[k]) / 1e9);
        shapes += text;
    }
    std::printf("%s: engine (%d chains a loop) %.3f G chain-samples/s a core, same arithmetic %s: ratio %.3f "
                "(turns %.3f to %.3f)%s\n",
                std::string(kernel->name).c_str(), lanes, median(engineRates) / 1e9, shapes.c_str(), ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                widest ? ", the dispatched kernel" : "");
    if (widest) {
        goals().push_back({"engine / same-arithmetic kernel, widest path (" + std::string(kernel->name) + ")", ratio, 0.9});
        if (kernel->name == "avx512")
            goals().push_back({"engine on AVX-512, G chain-samples/s a core", median(engineRates) / 1e9, 1.6});
    }
    if (widest)
        state.SetLabel("dispatched");
}
const bool kSameArithmeticRegistered = [] {
    for (const SameArithmetic &same : kSameArithmetic) {
        const ChainKernel *kernel = findChainKernel(same.kernel);
        if (!kernel)
            continue;
        benchmark::RegisterBenchmark(("EngineAgainstSameArithmetic/" + std::string(same.kernel)).c_str(),
                                     EngineAgainstSameArithmetic, kernel, &same)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// A Gaussian chain against a uniform one: the same loop of the kernel's fullChains chains, one step
// a call, the two laws in turns within one thread and timed on its own processor time, so that a
// neighbour's load slows both alike; the ratio is the median of the turns' (one-bit, and with the
// linear correlator beside it). The goal, on the dispatched kernel: a Gaussian chain costs at most
// twice a uniform one.
void CampaignGaussianAgainstUniform(benchmark::State &state, const ChainKernel *kernel)
{
    if (!kernel->runsHere) {
        state.SkipWithError("this processor cannot run this kernel");
        return;
    }
    const bool linear = state.range(0) != 0;
    const int lanes = kernel->fullChains;
    std::vector<ChainState> chains(static_cast<std::size_t>(lanes));
    std::vector<ChainCounts> counts(static_cast<std::size_t>(lanes));
    std::vector<double> ampiezze(std::size_t(lanes), 0.7);
    for (int j = 0; j < lanes; ++j)
        chains[std::size_t(j)].source = UniformSource(chainSeed(1, 100, -3.0, j));
    ChainRule rule{100, kThresholds, kLinearThresholds, linear};
    const auto rate = [&](InputLaw law, long calls) {
        rule.law = law;
        const double t0 = threadSeconds();
        for (long c = 0; c < calls; ++c)
            benchmark::DoNotOptimize(runChains(*kernel, chains, ampiezze, counts, rule, 1));
        return double(kSamplesPerBlock) * lanes * double(calls) / (threadSeconds() - t0);
    };
    // A turn of each law: about 0.1 s of the uniform one.
    double t0 = threadSeconds();
    rate(InputLaw::uniform, 1);
    const long calls = std::max<long>(4, long(0.1 / std::max(1e-6, threadSeconds() - t0)));
    std::vector<double> uniformRates, gaussianRates, ratios;
    for (auto _ : state) {
        for (int turn = 0; turn < 9; ++turn) {
            const double uniform = rate(InputLaw::uniform, calls);
            const double gaussian = rate(InputLaw::gaussian, calls);
            uniformRates.push_back(uniform);
            gaussianRates.push_back(gaussian);
            ratios.push_back(uniform / gaussian);
        }
    }
    const double ratio = median(ratios);
    state.counters["uniform_G_per_s"] = median(uniformRates) / 1e9;
    state.counters["gaussian_G_per_s"] = median(gaussianRates) / 1e9;
    state.counters["ratio"] = ratio;
    const bool widest = kernel == &dispatchedChainKernel();
    std::printf("%s%s: uniform %.3f G chain-samples/s a core, Gaussian %.3f: a Gaussian chain costs %.3f uniform "
                "ones (turns %.3f to %.3f)%s\n",
                std::string(kernel->name).c_str(), linear ? " with the linear correlator" : "", median(uniformRates) / 1e9,
                median(gaussianRates) / 1e9, ratio, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), widest ? ", the dispatched kernel" : "");
    if (widest) {
        goals().push_back({"Gaussian chain / uniform chain" + std::string(linear ? " with the linear correlator" : "") + " (" +
                               std::string(kernel->name) + ")",
                           ratio, 2, true});
        state.SetLabel("dispatched");
    }
}
const bool kGaussianRegistered = [] {
    for (const ChainKernel &kernel : chainKernels())
        benchmark::RegisterBenchmark(("CampaignGaussianAgainstUniform/" + std::string(kernel.name)).c_str(),
                                     CampaignGaussianAgainstUniform, &kernel)
            ->Arg(0)
            ->Arg(1)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

// What one campaign did in a process of its own: its chain-samples (warm-up included) and the
// wall time of its run().
struct RunRate {
    double samples = 0;
    double seconds = 0;
    bool ok = false;
    double rate() const { return samples / seconds; }
};

RunRate runCampaign(const CampaignSettings &settings, int threads)
{
    Progress last;
    RunOptions options;
    options.threads = threads;
    options.progress = [&last](const Progress &p) { last = p; };
    Campaign campaign(settings, gaussianModel());
    const auto begun = std::chrono::steady_clock::now();
    const CampaignResult r = campaign.run(options);
    RunRate rate;
    rate.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    rate.samples = double(last.stepsDone) * kSamplesPerBlock;
    rate.ok = !r.partial;
    return rate;
}

// Runs each campaign in a child process of its own, all started at once, and returns what each did.
std::vector<RunRate> inChildren(const std::vector<std::pair<CampaignSettings, int>> &runs)
{
    int go[2], back[2];
    if (::pipe(go) != 0 || ::pipe(back) != 0)
        return {};
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            ::close(back[0]);
            char start = 0;
            const bool started = ::read(go[0], &start, 1) == 1;
            const RunRate r = started ? runCampaign(runs[i].first, runs[i].second) : RunRate{};
            const std::pair<std::size_t, RunRate> message{i, r};
            const bool written = ::write(back[1], &message, sizeof message) == ssize_t(sizeof message);
            ::_exit(written ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(back[1]);
    const std::string starts(runs.size(), 'g');
    const bool released = ::write(go[1], starts.data(), starts.size()) == ssize_t(starts.size());
    ::close(go[1]);
    std::vector<RunRate> rates(runs.size());
    for (std::size_t i = 0; released && i < runs.size(); ++i) {
        std::pair<std::size_t, RunRate> message;
        if (::read(back[0], &message, sizeof message) == ssize_t(sizeof message) && message.first < rates.size())
            rates[message.first] = message.second;
    }
    ::close(back[0]);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    return rates;
}

// The pool against the machine's own limit: one campaign on every core against as many
// independent one-thread processes at once, each a campaign of one point of its own (a Si/Ni
// beside the noise beam, about half the steps, in whole chains), in turns. The processes'
// throughput is all their chain-samples over the time from their start to the last one's end;
// beside it, the sum of their own rates, each over its own run, which a neighbour's load that
// slows some of them inflates. The pool's is its campaign's over its run(), predictions, items
// and last chains all included. A neighbour's load slows a turn, never speeds it: each is taken
// at its fastest turn, the least disturbed.
void PoolAgainstIndependentProcesses(benchmark::State &state)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    CampaignSettings pool;
    pool.falseAlarms = {0.2};
    pool.dbFrom = -14;
    pool.dbTo = pool.dbFrom + cores - 1;
    pool.steps = 225'000;
    std::vector<std::pair<CampaignSettings, int>> alone;
    for (int i = 0; i < cores; ++i) {
        CampaignSettings one = pool;
        one.dbFrom = one.dbTo = pool.dbFrom + i;
        one.steps = 112'000; // whole chains: no shorter last chain alone in a last item
        alone.emplace_back(one, 1);
    }
    std::vector<double> poolRates, together, sums;
    for (auto _ : state) {
        for (int turn = 0; turn < 5; ++turn) {
            const std::vector<RunRate> processes = inChildren(alone);
            const std::vector<RunRate> pooled = inChildren({{pool, cores}});
            double samples = 0, sum = 0, slowest = 0;
            bool ok = processes.size() == alone.size() && pooled.size() == 1 && pooled[0].ok;
            for (const RunRate &r : processes) {
                ok = ok && r.ok;
                samples += r.samples;
                sum += r.rate();
                slowest = std::max(slowest, r.seconds);
            }
            if (!ok) {
                state.SkipWithError("a campaign did not complete");
                return;
            }
            poolRates.push_back(pooled[0].rate());
            together.push_back(samples / slowest);
            sums.push_back(sum);
            std::printf("turn %d: %d independent processes %.2f G chain-samples/s in %.2f s (the sum of their own rates "
                        "%.2f G/s), the pool of %d threads %.2f G/s in %.2f s: ratio %.3f (%.3f to the sum)\n",
                        turn + 1, cores, together.back() / 1e9, slowest, sum / 1e9, cores, poolRates.back() / 1e9,
                        pooled[0].seconds, poolRates.back() / together.back(), poolRates.back() / sum);
        }
    }
    const double fastestPool = *std::max_element(poolRates.begin(), poolRates.end());
    const double ratio = fastestPool / *std::max_element(together.begin(), together.end());
    const double toSum = fastestPool / *std::max_element(sums.begin(), sums.end());
    std::printf("the pool at its fastest turn against the processes at theirs: ratio %.3f (%.3f to the sum of "
                "their own rates)\n",
                ratio, toSum);
    state.counters["pool_G_per_s"] = fastestPool / 1e9;
    state.counters["processes_G_per_s"] = *std::max_element(together.begin(), together.end()) / 1e9;
    state.counters["ratio"] = ratio;
    state.counters["ratio_to_sum"] = toSum;
    goals().push_back({"pool of " + std::to_string(cores) + " threads / as many independent processes at once", ratio, 0.9});
}
BENCHMARK(PoolAgainstIndependentProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
        goals().push_back({"601 points / 61 points of the same chain work, wall time", a.wall / b.wall, 1.15, true});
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

// What the histograms of twice the one-bit output cost: the bins a finished campaign holds over
// 601 points (-30 to +30 dB by 0.1) at each of the seven Betas, 1000 steps a point, against the
// same points on a dense grid of the whole range [-1, 1] at each Beta's width.
void HistogramsOfSixHundredPointsAtSevenBetas(benchmark::State &state)
{
    CampaignSettings settings;
    settings.lengths.assign(kLengths.begin(), kLengths.end());
    settings.falseAlarms = {0.01};
    settings.dbFrom = -30;
    settings.dbTo = 30;
    settings.dbStep = 0.1;
    settings.steps = 1000;
    for (auto _ : state) {
        Campaign campaign(settings, gaussianModel());
        const CampaignResult r = campaign.run();
        std::int64_t bins = 0, dense = 0, widest = 0, points = 0;
        for (const LengthResult &l : r.lengths) {
            const std::int64_t grid = std::int64_t(2) << histogramBits(l.length);
            for (std::size_t i = 0; i <= l.outputs.size(); ++i) {
                const OutputHistogram &h = *(i == 0 ? l.noise : l.outputs[i - 1]).histogram;
                bins += std::int64_t(h.counts().size());
                widest = std::max<std::int64_t>(widest, std::int64_t(h.counts().size()));
                dense += grid;
                ++points;
            }
        }
        const double mib = double(bins) * sizeof(std::int64_t) / (1 << 20);
        const double denseMib = double(dense) * sizeof(std::int64_t) / (1 << 20);
        state.counters["points"] = double(points);
        state.counters["bins_MiB"] = mib;
        state.counters["dense_MiB"] = denseMib;
        state.counters["widest_bins"] = double(widest);
        std::printf("%lld points: histograms of %.1f MiB (%.0f bins a point on average, the widest %lld), a dense grid "
                    "%.1f MiB\n",
                    static_cast<long long>(points), mib, double(bins) / double(points), static_cast<long long>(widest),
                    denseMib);
    }
}
BENCHMARK(HistogramsOfSixHundredPointsAtSevenBetas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The goals of the benchmarks that ran, and the status: 1 when one is missed.
    bool missed = false;
    std::printf("\ngoals (%s kernel dispatched):\n", std::string(dispatchedChainKernel().name).c_str());
    for (const Goal &g : goals()) {
        std::printf("  %s  %s: %.3f (goal %s %.3g)\n", g.met() ? "PASS" : "FAIL", g.what.c_str(), g.measured,
                    g.atMost ? "<=" : ">=", g.bound);
        missed = missed || !g.met();
    }
    if (goals().empty())
        std::printf("  none measured in this run\n");
    return missed ? 1 : 0;
}
