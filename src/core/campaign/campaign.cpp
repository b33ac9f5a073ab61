#include "core/campaign/campaign.h"

#include "core/theory/exact_prediction.h"
#include "core/rules/amplitude.h"
#include "core/sim/uniform_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace terna::campaign {

namespace {

Rate rateOf(std::int64_t count, std::int64_t steps, double predicted)
{
    Rate r;
    r.count = count;
    r.steps = steps;
    r.value = steps > 0 ? double(count) / double(steps) : 0;
    r.interval = theory::wilsonInterval(count, steps);
    r.predicted = predicted;
    return r;
}

// Where a measured curve first rises through level, interpolated in dB between its points.
std::optional<double> crossing(const std::vector<PointResult> &points, double level, bool lin)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double a = lin ? points[i].detectionLin.value : points[i].detection.value;
        const double b = lin ? points[i + 1].detectionLin.value : points[i + 1].detection.value;
        if (points[i].detection.steps == 0 || points[i + 1].detection.steps == 0)
            return std::nullopt;
        if (a < level && b >= level)
            return points[i].dB + (level - a) / (b - a) * (points[i + 1].dB - points[i].dB);
    }
    return std::nullopt;
}

double gaussianQuantile(double p)
{
    return invertFalseAlarm([](double x) { return theory::normalTail(x * 40); }, p) * 40;
}

} // namespace

std::vector<double> CampaignSettings::dbPoints() const
{
    std::vector<double> points;
    if (!(dbStep > 0) || !(dbTo >= dbFrom))
        return points;
    const double span = (dbTo - dbFrom) / dbStep;
    if (!(span < kMaximumPoints))
        return points;
    const auto n = std::int64_t(std::floor(span + 1e-6)) + 1;
    // Each point on a grid of 10^-9 dB, so that -1 + 4 * 0.1 is -0.6 in the file and in the
    // chains' seeds, not -0.5999999999999999.
    for (std::int64_t i = 0; i < n; ++i)
        points.push_back(std::min(dbTo, std::round((dbFrom + double(i) * dbStep) * 1e9) / 1e9));
    return points;
}

std::string settingsError(const CampaignSettings &settings)
{
    if (settings.lengths.empty())
        return "nessuna lunghezza Beta";
    for (const std::int16_t l : settings.lengths) {
        if (std::find(kLengths.begin(), kLengths.end(), l) == kLengths.end())
            return "lunghezza Beta non ammessa: " + std::to_string(l);
    }
    if (settings.falseAlarms.empty())
        return "nessuna P(FA) obiettivo";
    if (settings.falseAlarms.size() > std::size_t(kMaxTargets))
        return "troppe P(FA) obiettivo (al più " + std::to_string(kMaxTargets) + ")";
    for (const double p : settings.falseAlarms) {
        if (!(p >= kMinimumFalseAlarm && p <= kMaximumFalseAlarm))
            return "P(FA) obiettivo fuori da 1e-6 ... 0,5";
    }
    if (!(settings.dbFrom >= kMinimumDb && settings.dbFrom <= kMaximumDb && settings.dbTo >= kMinimumDb && settings.dbTo <= kMaximumDb))
        return "Si/Ni fuori da -30 ... +30 dB";
    if (!(settings.dbTo >= settings.dbFrom))
        return "Si/Ni finale minore di quello iniziale";
    if (!(settings.dbStep > 0) || !std::isfinite(settings.dbStep))
        return "passo di Si/Ni non positivo";
    if (settings.dbPoints().empty())
        return "troppi punti di Si/Ni (al più " + std::to_string(kMaximumPoints) + ")";
    if (settings.steps < kMinimumSteps || settings.steps > kMaximumSteps)
        return "passi per punto fuori da 1000 ... 10000000";
    if (settings.noiseCap < kMinimumNoiseCap || settings.noiseCap > kMaximumNoiseCap)
        return "passi di rumore fuori da 1000 ... 10000000000";
    return {};
}

double invertFalseAlarm(const std::function<double(double)> &rate, double pfa)
{
    double lo = -1, hi = 1;
    for (int i = 0; i < 200 && std::nextafter(lo, hi) < hi; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (rate(mid) > pfa)
            lo = mid;
        else
            hi = mid;
    }
    return lo + (hi - lo) / 2;
}

DetectionModel gaussianModel()
{
    DetectionModel m;
    m.falseAlarm = [](double threshold, int length) { return theory::predictedFalseAlarm(threshold, length); };
    m.threshold = [](double pfa, int length) {
        return invertFalseAlarm([length](double t) { return theory::predictedFalseAlarm(t, length); }, pfa);
    };
    m.detection = [](double threshold, double dB, int length) { return theory::predictedDetection(threshold, dB, length); };
    m.gaussianDetection = m.detection;
    return m;
}

DetectionModel exactModel()
{
    DetectionModel m;
    m.falseAlarm = [](double threshold, int length) { return exact::predictedFalseAlarm(threshold, length); };
    m.threshold = [](double pfa, int length) { return exact::thresholdForFalseAlarm(pfa, length); };
    m.detection = [](double threshold, double dB, int length) { return exact::predictedDetection(threshold, dB, length); };
    m.gaussianDetection = [](double threshold, double dB, int length) {
        return theory::predictedDetection(threshold, dB, length);
    };
    return m;
}

namespace linear {

// With noise only the product of the inputs has mean 0 and variance (1/12)^2; the average of
// memory L divides the variance by 2L - 1.
static double noiseDeviation(int length) { return 1 / (12 * std::sqrt(2.0 * length - 1)); }

double threshold(double pfa, int length) { return gaussianQuantile(pfa) * noiseDeviation(length); }

double falseAlarm(double threshold, int length) { return theory::normalTail(threshold / noiseDeviation(length)); }

double detection(double threshold, double dB, int length)
{
    const double a2 = powerAtDb(dB);
    const double mean = a2 / 12;
    const double variance = (a2 * a2 / 180 + a2 / 72 + 1.0 / 144) / (2.0 * length - 1);
    return theory::normalTail((threshold - mean) / std::sqrt(variance));
}

} // namespace linear

std::int64_t noiseSteps(const CampaignSettings &settings)
{
    const double smallest = *std::min_element(settings.falseAlarms.begin(), settings.falseAlarms.end());
    // A count k of rate p over n steps has relative standard error sqrt((1 - p) / (n p)).
    const auto needed = std::int64_t(std::ceil(100 * (1 - smallest) / smallest));
    const std::int64_t wanted = std::max(needed, settings.steps);
    const std::int64_t whole = (wanted + kStepsPerChain - 1) / kStepsPerChain * kStepsPerChain;
    // The cap in whole chains too, at least one.
    const std::int64_t cap = std::max<std::int64_t>(kStepsPerChain, settings.noiseCap / kStepsPerChain * kStepsPerChain);
    return std::min(whole, cap);
}

int warmUpSteps(int length) { return exact::firstSettledStep(length, 0.0); }

std::uint64_t chainSeed(std::uint64_t seed, int length, std::optional<double> dB, std::int64_t chain)
{
    // Si/Ni by its bits, with -0 taken as 0; the noise beam by a value no Si/Ni has.
    const double db = dB ? (*dB == 0 ? 0.0 : *dB) : std::numeric_limits<double>::infinity();
    std::uint64_t h = UniformSource::splitMix(seed);
    h = UniformSource::splitMix(h ^ std::uint64_t(length));
    h = UniformSource::splitMix(h ^ std::bit_cast<std::uint64_t>(db));
    return UniformSource::splitMix(h ^ std::uint64_t(chain));
}

// The counts of one point's completed chains, and its predictions once computed: for the noise
// beam each target's P(FA) (rate) and the linear one's (lin); for a Si/Ni each target's exact
// P(D) (rate), its Gaussian approximation and the linear correlator's.
struct Campaign::Accumulator {
    mutable std::mutex mutex;
    ChainCounts counts;
    CountedChains counted; // which chains the counts are of
    std::int64_t chains = 0;
    std::int64_t chainsTotal = 0;
    bool predicted = false;
    std::array<double, kMaxTargets> rate{}, gaussian{}, lin{};
};

// The chains of one work item. Eight fill the loop's integer registers (the draws of eight
// generators in one AVX2 instruction each) and already keep the processor as busy as more would:
// the throughput of the draws and of the divider bounds it, no longer the divisions' latency. And
// small items share a campaign's last chains evenly among the threads.
constexpr int kItemLanes = 8;
static_assert(kItemLanes <= kLanes);

// The chains of one length, as work items. The whole chains of all its points, the noise beam's
// first, are numbered one after another and taken kItemLanes at a time, so that a loop runs full
// even where a point has fewer chains than lanes; the shorter last chains of the Si/Ni points
// (when the steps are not whole chains) all have the same length and are taken the same way.
// Every chain first runs the length's warm-up steps, uncounted.
struct Campaign::LengthPlan {
    std::int16_t length = 0;
    int warmUp = 0;
    std::vector<double> thresholds, linearThresholds;
    std::vector<std::int64_t> firstChain; // of each point among the whole chains to run, and the total last
    int lastSteps = 0;                    // steps of the Si/Ni points' shorter chains, 0 for none
    std::vector<std::size_t> lastChainPoints; // the points whose shorter chain is to run
    // Each point's whole chains counted before the campaign started, which it does not run.
    std::vector<std::vector<ChainRange>> countedBefore;
    std::int64_t firstItem = 0;           // among the chains' items
    std::int64_t wholeItems = 0, shortItems = 0;
};

Campaign::Campaign(CampaignSettings settings, DetectionModel model, std::vector<CountedChains> counted)
    : m_settings(std::move(settings)), m_model(std::move(model))
{
    if (const std::string error = settingsError(m_settings); !error.empty())
        throw std::invalid_argument(error);
    m_db = m_settings.dbPoints();
    const std::size_t perLength = m_db.size() + 1;
    m_points = std::vector<Accumulator>(m_settings.lengths.size() * perLength);
    startFrom(std::move(counted));
    m_predictionItems = std::int64_t(m_points.size());
    const std::int64_t noise = noiseSteps(m_settings);
    std::int64_t chainItems = 0;
    for (std::size_t l = 0; l < m_settings.lengths.size(); ++l) {
        const std::int16_t length = m_settings.lengths[l];
        LengthPlan plan;
        plan.length = length;
        plan.warmUp = warmUpSteps(length);
        for (const double pfa : m_settings.falseAlarms) {
            plan.thresholds.push_back(m_model.threshold(pfa, length));
            plan.linearThresholds.push_back(linear::threshold(pfa, length));
        }
        plan.lastSteps = int(m_settings.steps % kStepsPerChain);
        std::int64_t chains = 0, allChains = 0;
        for (std::size_t p = 0; p < perLength; ++p) {
            Accumulator &point = m_points[l * perLength + p];
            plan.firstChain.push_back(chains);
            const std::int64_t whole = (p == 0 ? noise : m_settings.steps) / kStepsPerChain;
            // Only the chains not counted yet run.
            chains += whole - point.counted.wholeChains();
            plan.countedBefore.push_back(point.counted.whole);
            point.chainsTotal = whole + (p > 0 && plan.lastSteps > 0);
            allChains += point.chainsTotal;
            if (p > 0 && plan.lastSteps > 0 && !point.counted.last)
                plan.lastChainPoints.push_back(p);
        }
        plan.firstChain.push_back(chains);
        plan.firstItem = chainItems;
        plan.wholeItems = (chains + kItemLanes - 1) / kItemLanes;
        const std::int64_t shortChains = std::int64_t(plan.lastChainPoints.size());
        plan.shortItems = (shortChains + kItemLanes - 1) / kItemLanes;
        chainItems += plan.wholeItems + plan.shortItems;
        m_chainsTotal += allChains;
        m_stepsTotal += noise + m_settings.steps * std::int64_t(m_db.size()) + allChains * plan.warmUp;
        m_plans.push_back(std::move(plan));
    }
    m_items = m_predictionItems + chainItems;
    countStartingPoints();
}

Campaign::~Campaign() = default;

void Campaign::startFrom(std::vector<CountedChains> counted)
{
    if (counted.empty())
        return;
    if (counted.size() != m_points.size())
        throw std::invalid_argument("conteggi di " + std::to_string(counted.size()) + " punti per una campagna di "
                                    + std::to_string(m_points.size()));
    const std::size_t perLength = m_db.size() + 1;
    const std::int64_t noiseChains = noiseSteps(m_settings) / kStepsPerChain;
    const int lastSteps = int(m_settings.steps % kStepsPerChain);
    for (std::size_t i = 0; i < counted.size(); ++i) {
        const bool noise = i % perLength == 0;
        const std::int64_t whole = noise ? noiseChains : m_settings.steps / kStepsPerChain;
        // A last chain of another campaign's steps a point runs again in full, as a whole chain
        // or as a longer last one.
        const bool lastKept = counted[i].last && !noise && counted[i].lastChain == whole && counted[i].last->steps == lastSteps;
        if (counted[i].last && !lastKept) {
            counted[i].last.reset();
            counted[i].lastChain = 0;
        }
        if (const std::string error = countedChainsError(counted[i], whole, m_settings.falseAlarms.size(), m_settings.linear);
            !error.empty())
            throw std::invalid_argument("punto " + std::to_string(i) + ": " + error);
        Accumulator &point = m_points[i];
        point.counts = counted[i].counts();
        point.chains = counted[i].wholeChains() + (counted[i].last ? 1 : 0);
        point.counted = std::move(counted[i]);
    }
}

void Campaign::countStartingPoints()
{
    const std::size_t perLength = m_db.size() + 1;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const Accumulator &point = m_points[i];
        if (point.chains == 0)
            continue;
        const int warmUp = m_plans[i / perLength].warmUp;
        m_chainsDone += point.chains;
        m_stepsDone += point.counts.steps + point.chains * warmUp;
        if (point.chains == point.chainsTotal)
            ++m_pointsDone;
    }
}

Progress Campaign::progress() const
{
    Progress p;
    p.predictionsDone = m_predictionsDone.load();
    p.predictionsTotal = m_predictionItems;
    p.chainsDone = m_chainsDone.load();
    p.chainsTotal = m_chainsTotal;
    p.stepsDone = m_stepsDone.load();
    p.stepsTotal = m_stepsTotal;
    p.pointsDone = m_pointsDone.load();
    p.pointsTotal = std::int64_t(m_points.size());
    return p;
}

CampaignResult Campaign::run(const RunOptions &options, std::stop_token stop)
{
    int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    threads = int(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, m_items)));
    {
        std::vector<std::jthread> pool;
        pool.reserve(std::size_t(threads));
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([this, stop, &options] { work(stop, options); });
    }
    if (options.progress)
        options.progress(progress());
    return assemble();
}

void Campaign::report(const RunOptions &options)
{
    if (!options.progress)
        return;
    using namespace std::chrono;
    const std::int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    std::int64_t previous = m_lastReport.load();
    if (now - previous >= 33 && m_lastReport.compare_exchange_strong(previous, now) && !m_reporting.test_and_set()) {
        options.progress(progress());
        m_reporting.clear();
    }
}

void Campaign::work(std::stop_token stop, const RunOptions &options)
{
    for (;;) {
        if (stop.stop_requested())
            return;
        const std::int64_t index = m_next.fetch_add(1, std::memory_order_relaxed);
        if (index >= m_items || (index >= m_predictionItems && !options.chains))
            return;
        const bool done = index < m_predictionItems ? predict(std::size_t(index), stop)
                                                    : runChainItem(index - m_predictionItems, stop);
        if (!done)
            return; // stopped: what the item had begun counts for nothing
        report(options);
    }
}

bool Campaign::predict(std::size_t point, const std::stop_token &stop)
{
    const std::size_t perLength = m_db.size() + 1;
    const std::size_t l = point / perLength, p = point % perLength;
    const LengthPlan &plan = m_plans[l];
    const int length = plan.length;
    std::array<double, kMaxTargets> rate{}, gaussian{}, lin{};
    for (std::size_t t = 0; t < m_settings.falseAlarms.size(); ++t) {
        if (stop.stop_requested())
            return false;
        if (p == 0) {
            rate[t] = m_model.falseAlarm(plan.thresholds[t], length);
            if (m_settings.linear)
                lin[t] = linear::falseAlarm(plan.linearThresholds[t], length);
        } else {
            const double dB = m_db[p - 1];
            rate[t] = m_model.detection(plan.thresholds[t], dB, length);
            if (stop.stop_requested())
                return false;
            gaussian[t] = m_model.gaussianDetection(plan.thresholds[t], dB, length);
            if (m_settings.linear)
                lin[t] = linear::detection(plan.linearThresholds[t], dB, length);
        }
    }
    Accumulator &a = m_points[point];
    {
        const std::lock_guard lock(a.mutex);
        a.rate = rate;
        a.gaussian = gaussian;
        a.lin = lin;
        a.predicted = true;
    }
    m_predictionsDone.fetch_add(1);
    return true;
}

bool Campaign::runChainItem(std::int64_t item, const std::stop_token &stop)
{
    const std::size_t perLength = m_db.size() + 1;
    const auto found = std::upper_bound(m_plans.begin(), m_plans.end(), item,
                                        [](std::int64_t i, const LengthPlan &plan) { return i < plan.firstItem; });
    const std::size_t l = std::size_t(found - m_plans.begin()) - 1;
    const LengthPlan &plan = m_plans[l];
    const std::int64_t local = item - plan.firstItem;
    const bool whole = local < plan.wholeItems;

    // The lanes of this item: which point, which chain of it, at what amplitude.
    std::array<ChainState, kLanes> states;
    std::array<double, kLanes> ampiezze{};
    std::array<std::size_t, kLanes> pointOf{};
    std::array<std::int64_t, kLanes> chainOf{};
    std::array<ChainCounts, kLanes> counts{};
    int lanes = 0;
    if (whole) {
        const std::int64_t first = local * kItemLanes;
        const std::int64_t last = std::min(first + kItemLanes, plan.firstChain.back());
        for (std::int64_t c = first; c < last; ++c, ++lanes) {
            const auto at = std::upper_bound(plan.firstChain.begin(), plan.firstChain.end(), c) - 1;
            pointOf[std::size_t(lanes)] = std::size_t(at - plan.firstChain.begin());
            const std::size_t p = pointOf[std::size_t(lanes)];
            // The point's chains to run are those its counted ones leave.
            const std::int64_t chain = uncountedChain(plan.countedBefore[p], c - *at);
            chainOf[std::size_t(lanes)] = chain;
            const std::optional<double> dB = p == 0 ? std::nullopt : std::optional(m_db[p - 1]);
            states[std::size_t(lanes)].source = UniformSource(chainSeed(m_settings.seed, plan.length, dB, chain));
            ampiezze[std::size_t(lanes)] = dB ? amplitudeAtDb(*dB) : 0.0;
        }
    } else {
        // Each Si/Ni point's shorter chain comes after its whole ones, and is numbered so.
        const std::int64_t first = (local - plan.wholeItems) * kItemLanes;
        const std::int64_t last = std::min<std::int64_t>(first + kItemLanes, std::int64_t(plan.lastChainPoints.size()));
        for (std::int64_t d = first; d < last; ++d, ++lanes) {
            const std::size_t p = plan.lastChainPoints[std::size_t(d)];
            pointOf[std::size_t(lanes)] = p;
            const std::int64_t chain = m_settings.steps / kStepsPerChain;
            states[std::size_t(lanes)].source = UniformSource(chainSeed(m_settings.seed, plan.length, m_db[p - 1], chain));
            ampiezze[std::size_t(lanes)] = amplitudeAtDb(m_db[p - 1]);
        }
    }
    const int steps = plan.warmUp + (whole ? kStepsPerChain : plan.lastSteps);
    ChainRule rule{plan.length, plan.thresholds, plan.linearThresholds, m_settings.linear};
    rule.warmUp = plan.warmUp;
    if (runChains(std::span(states).first(std::size_t(lanes)), ampiezze, counts, rule, steps, stop) < steps)
        return false;

    for (int j = 0; j < lanes; ++j) {
        Accumulator &point = m_points[l * perLength + pointOf[std::size_t(j)]];
        const std::lock_guard lock(point.mutex);
        point.counts += counts[std::size_t(j)];
        if (whole)
            point.counted.addWhole(chainOf[std::size_t(j)], counts[std::size_t(j)]);
        else {
            point.counted.last = counts[std::size_t(j)];
            point.counted.lastChain = m_settings.steps / kStepsPerChain;
        }
        if (++point.chains == point.chainsTotal)
            m_pointsDone.fetch_add(1);
    }
    m_chainsDone.fetch_add(lanes);
    m_stepsDone.fetch_add(std::int64_t(lanes) * steps);
    return true;
}

CampaignResult Campaign::snapshot() const { return assemble(); }

CampaignResult Campaign::assemble() const
{
    CampaignResult result;
    result.settings = m_settings;
    result.chainsTotal = m_chainsTotal;
    const std::size_t perLength = m_db.size() + 1;
    const std::size_t targets = m_settings.falseAlarms.size();
    constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    bool predicted = true;
    for (std::size_t l = 0; l < m_settings.lengths.size(); ++l) {
        const int length = m_settings.lengths[l];
        LengthResult lr;
        lr.length = std::int16_t(length);
        // A copy of each point's counts and predictions, taken under its lock.
        std::vector<ChainCounts> counts(perLength);
        std::vector<std::optional<std::array<std::array<double, kMaxTargets>, 3>>> predictions(perLength);
        lr.counted.resize(perLength);
        for (std::size_t p = 0; p < perLength; ++p) {
            const Accumulator &point = m_points[l * perLength + p];
            const std::lock_guard lock(point.mutex);
            counts[p] = point.counts;
            lr.counted[p] = point.counted;
            result.chainsDone += point.chains;
            if (point.predicted)
                predictions[p] = {point.rate, point.gaussian, point.lin};
            predicted = predicted && point.predicted;
        }
        const auto prediction = [&](std::size_t p, int which, std::size_t t) {
            return predictions[p] ? (*predictions[p])[std::size_t(which)][t] : kUnknown;
        };
        lr.points.resize(targets);
        for (std::size_t t = 0; t < targets; ++t) {
            TargetResult tr;
            tr.falseAlarm = m_settings.falseAlarms[t];
            tr.threshold = m_plans[l].thresholds[t];
            tr.linearThreshold = m_plans[l].linearThresholds[t];
            const ChainCounts &noise = counts[0];
            tr.measured = rateOf(noise.above[t], noise.steps, prediction(0, 0, t));
            if (m_settings.linear)
                tr.measuredLin = rateOf(noise.aboveLin[t], noise.steps, prediction(0, 2, t));
            lr.points[t].reserve(m_db.size());
            for (std::size_t d = 0; d < m_db.size(); ++d) {
                const ChainCounts &c = counts[d + 1];
                PointResult pr;
                pr.dB = m_db[d];
                pr.detection = rateOf(c.above[t], c.steps, prediction(d + 1, 0, t));
                pr.gaussianDetection = prediction(d + 1, 1, t);
                if (m_settings.linear)
                    pr.detectionLin = rateOf(c.aboveLin[t], c.steps, prediction(d + 1, 2, t));
                lr.points[t].push_back(pr);
            }
            if (m_settings.linear) {
                const auto loss = [&](double level) -> std::optional<double> {
                    const auto oneBit = crossing(lr.points[t], level, false);
                    const auto lin = crossing(lr.points[t], level, true);
                    if (oneBit && lin)
                        return *oneBit - *lin;
                    return std::nullopt;
                };
                tr.loss50 = loss(0.5);
                tr.loss90 = loss(0.9);
            }
            lr.targets.push_back(tr);
        }
        result.lengths.push_back(std::move(lr));
    }
    result.partial = result.chainsDone < m_chainsTotal || !predicted;
    return result;
}

} // namespace terna::campaign
