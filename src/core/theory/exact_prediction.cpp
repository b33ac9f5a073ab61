#include "core/theory/exact_prediction.h"

#include "core/theory/coincidence.h"
#include "core/rules/amplitude.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>

namespace terna::exact {

namespace {

struct CacheEntry {
    LeakySum sum;
    double gridWidth;
    std::shared_ptr<const OutputDistribution> distribution;
};

// Enough for both beams of a run from given sums at Beta 6400 (a dozen steps each) and a few
// settings besides; the oldest goes first.
constexpr std::size_t kCacheSize = 256;
std::mutex g_cacheMutex;
std::deque<CacheEntry> g_cache;

// The table asks again for every completed run at each refresh: the answers are remembered,
// so that a long history at Beta 6400 does not rebuild two dozen distributions a run.
struct KnownRates {
    RunSettings settings;
    bool fromSums;
    double somma18, somma348;
    RatePrediction rates;
};
std::mutex g_knownMutex;
std::deque<KnownRates> g_known;

// The rates of the run's steps, averaged: the first steps each, the rest from the settled law.
template <typename Rate>
double runAverage(double p, int length, std::optional<double> startSum, Rate rate, int steps = kStepsPerRun)
{
    const int settledFrom = std::min(firstSettledStep(length, startSum), steps + 1);
    double total = 0;
    for (int step = 1; step < settledFrom; ++step)
        total += rate(*distribution(stepSum(p, length, step, startSum)));
    if (settledFrom <= steps)
        total += (steps - settledFrom + 1) * rate(*distribution(stepSum(p, length, settledFrom, startSum)));
    return total / steps;
}

std::optional<double> sum18(const std::optional<StartSums> &start)
{
    return start ? std::optional<double>(start->somma18) : std::nullopt;
}

std::optional<double> sum348(const std::optional<StartSums> &start)
{
    return start ? std::optional<double>(start->somma348) : std::nullopt;
}

} // namespace

std::shared_ptr<const OutputDistribution> distribution(const LeakySum &sum, double gridWidth)
{
    {
        const std::lock_guard lock(g_cacheMutex);
        for (const CacheEntry &entry : g_cache) {
            if (entry.sum == sum && entry.gridWidth == gridWidth)
                return entry.distribution;
        }
    }
    auto made = std::make_shared<const OutputDistribution>(sum, gridWidth);
    const std::lock_guard lock(g_cacheMutex);
    if (g_cache.size() >= kCacheSize)
        g_cache.pop_front();
    g_cache.push_back({sum, gridWidth, made});
    return made;
}

void forgetDistributions()
{
    {
        const std::lock_guard lock(g_cacheMutex);
        g_cache.clear();
    }
    const std::lock_guard lock(g_knownMutex);
    g_known.clear();
}

int firstSettledStep(int length, std::optional<double> startSum)
{
    if (!startSum)
        return 1;
    // After k steps the start weighs w^(k N) S0 against the settled w^(k N) S', S' <= L: twice
    // the output differs by at most 2 w^(k N) max(S0, L) / L.
    const double lnw = std::log1p(-1.0 / length);
    const double reach = 2 * std::max(std::abs(*startSum), double(length)) / length;
    const double steps = std::log(1e-15 / reach) / (kSamplesPerStep * lnw);
    return std::clamp(int(std::ceil(steps)), 1, kStepsPerRun + 1);
}

LeakySum stepSum(double p, int length, int step, std::optional<double> startSum)
{
    if (!startSum || step >= firstSettledStep(length, startSum))
        return {p, length, kSettled, 0};
    return {p, length, std::int64_t(step) * kSamplesPerStep, *startSum};
}

RatePrediction predictedRates(const RunSettings &settings, const std::optional<StartSums> &start)
{
    const bool fromSums = start.has_value();
    const double s18 = fromSums ? start->somma18 : 0;
    const double s348 = fromSums ? start->somma348 : 0;
    {
        const std::lock_guard lock(g_knownMutex);
        for (const KnownRates &k : g_known) {
            if (k.settings == settings && k.fromSums == fromSums && k.somma18 == s18 && k.somma348 == s348)
                return k.rates;
        }
    }
    const auto above = [&](const OutputDistribution &d) { return d.tail(settings.threshold); };
    const RatePrediction rates{runAverage(noiseCoincidence(), settings.length, sum348(start), above),
                               runAverage(signalCoincidence(settings.dB), settings.length, sum18(start), above)};
    const std::lock_guard lock(g_knownMutex);
    if (g_known.size() >= 4096)
        g_known.pop_front();
    g_known.push_back({settings, fromSums, s18, s348, rates});
    return rates;
}

RatePrediction predictedRates(const RunSettings &settings, const std::optional<StartSums> &start, int steps)
{
    steps = std::clamp(steps, 1, kStepsPerRun);
    if (steps == kStepsPerRun)
        return predictedRates(settings, start);
    const auto above = [&](const OutputDistribution &d) { return d.tail(settings.threshold); };
    return {runAverage(noiseCoincidence(), settings.length, sum348(start), above, steps),
            runAverage(signalCoincidence(settings.dB), settings.length, sum18(start), above, steps)};
}

PredictedDensities predictedDensities(int dB, int length, const std::optional<StartSums> &start, int steps,
                                      std::span<const double> xs)
{
    steps = std::clamp(steps, 1, kStepsPerRun);
    PredictedDensities d;
    d.noise.reserve(xs.size());
    d.signal.reserve(xs.size());
    const double pNoise = noiseCoincidence();
    const double pSignal = signalCoincidence(dB);
    for (const double x : xs) {
        const auto at = [x](const OutputDistribution &law) { return law.density(x); };
        d.noise.push_back(runAverage(pNoise, length, sum348(start), at, steps));
        d.signal.push_back(runAverage(pSignal, length, sum18(start), at, steps));
    }
    return d;
}

double predictedFalseAlarm(double threshold, int length, InputLaw law)
{
    return distribution({noiseCoincidence(law), length, kSettled, 0})->tail(threshold);
}

double predictedDetection(double threshold, double dB, int length, InputLaw law)
{
    return distribution({signalCoincidence(dB, law), length, kSettled, 0})->tail(threshold);
}

double thresholdForFalseAlarm(double falseAlarm, int length, InputLaw law)
{
    if (falseAlarm <= 0)
        return 1;
    if (falseAlarm >= 1)
        return -1;
    const auto noise = distribution({noiseCoincidence(law), length, kSettled, 0});
    // The tail falls from 1 to 0 over the support: bisection, each step one evaluation.
    double low = noise->lowest();
    double high = noise->highest();
    while (high - low > 1e-12) {
        const double middle = 0.5 * (low + high);
        (noise->tail(middle) > falseAlarm ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

std::vector<RocPoint> predictedRoc(int dB, int length, const std::optional<StartSums> &start, int points)
{
    const double pNoise = noiseCoincidence();
    const double pSignal = signalCoincidence(dB);
    const auto noise = distribution(stepSum(pNoise, length, 1, sum348(start)));
    const auto signal = distribution(stepSum(pSignal, length, 1, sum18(start)));
    const auto settledNoise = distribution({pNoise, length, kSettled, 0});
    const auto settledSignal = distribution({pSignal, length, kSettled, 0});
    double top = -1, bottom = 1;
    for (const OutputDistribution *d : {noise.get(), signal.get(), settledNoise.get(), settledSignal.get()}) {
        top = std::max(top, d->mean() + 8 * d->deviation());
        bottom = std::min(bottom, d->mean() - 8 * d->deviation());
    }
    top = std::min(top, 1.0);
    bottom = std::max(bottom, -1.0);
    std::vector<RocPoint> roc;
    roc.reserve(std::size_t(points) + 2);
    roc.push_back({0, 0});
    for (int i = 0; i < points; ++i) {
        const double threshold = points == 1 ? top : top - (top - bottom) * i / (points - 1);
        const auto above = [&](const OutputDistribution &d) { return d.tail(threshold); };
        roc.push_back({runAverage(pNoise, length, sum348(start), above),
                       runAverage(pSignal, length, sum18(start), above)});
    }
    roc.push_back({1, 1});
    return roc;
}

Separation predictedSeparation(int dB, int length)
{
    const LeakySum noiseSum{noiseCoincidence(), length, kSettled, 0};
    const LeakySum signalSum{signalCoincidence(dB), length, kSettled, 0};
    const auto noise = distribution(noiseSum);
    const auto signal = distribution(signalSum);
    Separation s;
    s.dPrime = (signal->mean() - noise->mean()) / noise->deviation();

    // Where the bound puts each output on its own side of the other's range, the outputs are
    // apart but for 2e-13: no series is needed (+18 dB at Beta 6400).
    if (signal->decidedLow() > noise->decidedHigh())
        return s.auc = 1, s;
    // Y = X18 - X348 for independent outputs spans both supports, so both series are taken on
    // a grid whose period exceeds that width: then the product of their characteristic
    // functions is Y's, and the same identity as the tail's gives P(Y > 0) + P(Y = 0) / 2.
    const double low = signal->lowest() - noise->highest();
    const double high = signal->highest() - noise->lowest();
    if (low > 0)
        return s.auc = 1, s;
    if (high <= 0)
        return s.auc = 0, s;
    const double width = (signal->highest() - signal->lowest()) + (noise->highest() - noise->lowest());
    const auto wideNoise = distribution(noiseSum, width);
    const auto wideSignal = distribution(signalSum, width);
    const double delta = wideNoise->step();
    const double meanY = wideSignal->mean() - wideNoise->mean();
    const auto &a = wideSignal->centredSeries();
    const auto &b = wideNoise->centredSeries();
    double sum = 0;
    for (std::size_t k = 1; k <= std::min(a.size(), b.size()); ++k) {
        const std::complex<double> term =
            a[k - 1] * std::conj(b[k - 1]) * std::exp(std::complex<double>(0, double(k) * delta * meanY));
        sum += term.imag() / double(k);
    }
    s.auc = std::clamp(0.5 + delta * meanY / (2 * std::numbers::pi) + sum / std::numbers::pi, 0.0, 1.0);
    return s;
}

RunJudgement judgeRun(const CompletedRun &run)
{
    RunJudgement j;
    if (run.settingsChanged)
        return j;
    j.judged = true;
    j.predicted = predictedRates(run.settings, run.startSums);
    j.expectedFalseAlarm = theory::expectedInterval(j.predicted.falseAlarm, run.conteggi);
    j.expectedDetection = theory::expectedInterval(j.predicted.detection, run.conteggi);
    j.falseAlarmInside = j.expectedFalseAlarm.contains(double(run.allarmi) / run.conteggi);
    j.detectionInside = j.expectedDetection.contains(double(run.rivelazioni) / run.conteggi);
    return j;
}

double predictedSweepOutput(double dB, int length)
{
    // E max(0, X / 2) = (1/2) integral from 0 of P(X > x) dx, X twice the output.
    const double p = modelCoincidenceProbability(amplitudeAtDb(dB));
    // max(0, X) = X but where X < 0, so the mean differs from E X / 2 by at most P(X < 0) / 2:
    // where Chernoff's bound puts less than 1e-16 below 0 (from +4.5 dB at Beta 100, from -4 dB
    // at 6400), the floor never acts and the mean is the mean. This spares the slowest series,
    // at high Si/Ni and short Beta.
    const LeakySum sum{p, length, kSamplesPerStep, 0};
    const TailBound bound(sum);
    if (bound.mean() > 0 && bound.beyond(0) < 1e-16)
        return bound.mean() / 2;
    return 0.5 * distribution(sum)->integratedTail(0, 1);
}

} // namespace terna::exact
