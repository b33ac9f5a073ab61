// Rare false alarms by importance sampling against the plain count, in the same run: for P(FA)
// 10^-6, 10^-7 and 10^-8 at Beta 100, 1600 and 6400, the time and noise steps the estimate takes
// to a relative standard error of 10 %, beside the steps the plain count needs for it and the time
// those would take at the campaign's own rate of steps, measured here on the same threads.
//
//   bench_rare_false_alarm [--threads N] [--seeds N]

#include "core/campaign/campaign.h"
#include "core/campaign/rare_false_alarm.h"
#include "core/theory/exact_prediction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace terna;
using namespace terna::campaign;

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The campaign's noise steps a second at length L on these threads, warm-up steps included
// (they are work): a campaign of 10^5 noise steps and one short Si/Ni point.
double campaignStepsPerSecond(int length, int threads)
{
    CampaignSettings settings;
    settings.lengths = {std::int16_t(length)};
    settings.falseAlarms = {1e-5};
    settings.dbFrom = settings.dbTo = 0;
    settings.steps = kMinimumSteps;
    settings.noiseCap = 100'000;
    Campaign campaign(settings, gaussianModel());
    std::int64_t steps = 0;
    RunOptions options;
    options.threads = threads;
    options.progress = [&](const Progress &p) { steps = p.stepsDone; };
    const auto started = std::chrono::steady_clock::now();
    campaign.run(options);
    return double(steps) / seconds(started);
}

} // namespace

int main(int argc, char **argv)
{
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int seeds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seeds"))
            seeds = std::atoi(argv[i + 1]);
    }
    std::printf("Importance sampling against the plain count, %d threads, %d seeds each, aim 10 %%\n", threads, seeds);
    std::printf("%6s %7s %10s %10s %7s %7s %9s %12s %9s %9s %11s %9s\n", "Beta", "P(FA)", "exact", "estimate",
                "rel.err", "z", "steps", "plain steps", "ratio", "time s", "plain s", "ratio");
    bool met = true;
    for (const int length : {100, 1600, 6400}) {
        const double rate = campaignStepsPerSecond(length, threads);
        for (const double pfa : {1e-6, 1e-7, 1e-8}) {
            const double threshold = exact::thresholdForFalseAlarm(pfa, length);
            const double exactRate = exact::predictedFalseAlarm(threshold, length);
            const double plain = plainCountSteps(pfa, 0.1);
            double worstTime = 0, worstSteps = 0, worstError = 0;
            for (int seed = 1; seed <= seeds; ++seed) {
                RareFalseAlarmSettings settings;
                settings.length = std::int16_t(length);
                settings.threshold = threshold;
                settings.seed = std::uint64_t(seed);
                const auto started = std::chrono::steady_clock::now();
                const RareFalseAlarmResult r = measureRareFalseAlarm(settings, {threads, {}});
                const double time = seconds(started);
                std::printf("%6d %7.0e %10.4g %10.4g %7.3f %7.2f %9lld %12.3g %9.2g %9.3f %11.4g %9.2g\n", length, pfa,
                            exactRate, r.estimate, r.relativeError, (r.estimate - exactRate) / r.standardError,
                            (long long)r.steps, plain, double(r.steps) / plain, time, plain / rate, time / (plain / rate));
                worstTime = std::max(worstTime, time);
                worstSteps = std::max(worstSteps, double(r.steps) / plain);
                worstError = std::max(worstError, r.relativeError);
            }
            met = met && worstTime < 10 && worstSteps <= 1e-4;
            std::printf("%6d %7.0e   worst: relative error %.3f, %.2g of the plain count's steps, %.3f s (campaign %.3g steps/s)\n",
                        length, pfa, worstError, worstSteps, worstTime, rate);
        }
    }
    std::printf(met ? "goals met: under 10 s and at most 1e-4 of the plain count's steps\n"
                    : "goals NOT met\n");
    return met ? 0 : 1;
}
