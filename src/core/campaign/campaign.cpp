#include "core/campaign/campaign.h"

#include "core/theory/coincidence.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/leaky_sum_distribution.h"
#include "core/theory/linear_correlator.h"
#include "core/rules/amplitude.h"
#include "core/sim/sample_loop.h"
#include "core/sim/uniform_source.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <memory>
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

// The required Si/Ni read off the measured curves of one target: the crossings of each level.
std::array<RequiredSiNi, kRequiredDetections.size()> requiredAt(const std::vector<PointResult> &points, bool linear)
{
    std::vector<theory::MeasuredPoint> oneBit, lin;
    for (const PointResult &p : points) {
        if (p.detection.steps == 0)
            continue;
        oneBit.push_back({p.dB, p.detection.value, p.detection.interval.low, p.detection.interval.high});
        lin.push_back({p.dB, p.detectionLin.value, p.detectionLin.interval.low, p.detectionLin.interval.high});
    }
    std::array<RequiredSiNi, kRequiredDetections.size()> required;
    for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
        required[k].detection = kRequiredDetections[k];
        required[k].measured = theory::measuredCrossing(oneBit, kRequiredDetections[k]);
        if (linear)
            required[k].measuredLinear = theory::measuredCrossing(lin, kRequiredDetections[k]);
    }
    return required;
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
        if (!(p >= (settings.rareFalseAlarms ? kMinimumRareFalseAlarm : kMinimumFalseAlarm) && p <= kMaximumFalseAlarm))
            return settings.rareFalseAlarms ? "P(FA) obiettivo fuori da 1e-10 ... 0,5" : "P(FA) obiettivo fuori da 1e-6 ... 0,5";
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

DetectionModel gaussianModel(InputLaw law)
{
    DetectionModel m;
    m.falseAlarm = [](double threshold, int length) { return theory::predictedFalseAlarm(threshold, length); };
    m.threshold = [](double pfa, int length) {
        return invertFalseAlarm([length](double t) { return theory::predictedFalseAlarm(t, length); }, pfa);
    };
    m.detection = [law](double threshold, double dB, int length) {
        return theory::predictedDetection(threshold, dB, length, law);
    };
    m.gaussianDetection = m.detection;
    m.law = law;
    return m;
}

DetectionModel exactModel(InputLaw law)
{
    DetectionModel m;
    m.falseAlarm = [law](double threshold, int length) { return exact::predictedFalseAlarm(threshold, length, law); };
    m.threshold = [law](double pfa, int length) { return exact::thresholdForFalseAlarm(pfa, length, law); };
    m.detection = [law](double threshold, double dB, int length) {
        return exact::predictedDetection(threshold, dB, length, law);
    };
    m.gaussianDetection = [law](double threshold, double dB, int length) {
        return theory::predictedDetection(threshold, dB, length, law);
    };
    m.requiredSiNi = [law](const exact::DetectionGoal &goal, exact::Correlator correlator) {
        return exact::requiredSiNi(goal, correlator, law);
    };
    const auto tails = [](const exact::LeakySum &sum, std::span<const double> thresholds) {
        const exact::OutputDistribution distribution(sum);
        std::vector<double> values;
        values.reserve(thresholds.size());
        for (const double t : thresholds)
            values.push_back(distribution.tail(t));
        return values;
    };
    m.falseAlarms = [law, tails](std::span<const double> thresholds, int length) {
        return tails({exact::noiseCoincidence(law), length, exact::kSettled, 0}, thresholds);
    };
    m.detections = [law, tails](std::span<const double> thresholds, double dB, int length) {
        return tails({exact::signalCoincidence(dB, law), length, exact::kSettled, 0}, thresholds);
    };
    m.law = law;
    return m;
}

std::optional<double> RequiredSiNi::predictedLoss() const
{
    if (predicted && predictedLinear)
        return *predicted - *predictedLinear;
    return std::nullopt;
}

std::optional<theory::MeasuredCrossing> RequiredSiNi::measuredLoss() const
{
    if (!measured || !measuredLinear)
        return std::nullopt;
    return theory::MeasuredCrossing{measured->dB - measuredLinear->dB, measured->low - measuredLinear->high,
                                    measured->high - measuredLinear->low};
}

int histogramBits(int length)
{
    return int(std::ceil(std::log2(32 * std::sqrt(2.0 * length - 1))));
}

double meanStandardError(double variance, std::int64_t steps, int length)
{
    if (steps <= 0)
        return 0;
    const double rho = std::pow(1 - 1.0 / length, kSamplesPerBlock);
    return std::sqrt(variance / double(steps) * (1 + rho) / (1 - rho));
}

MeasuredRoc measuredRoc(const CampaignResult &result, std::size_t length, std::size_t point, const DetectionModel &model)
{
    const LengthResult &l = result.lengths.at(length);
    const PointOutputs &signal = l.outputs.at(point);
    MeasuredRoc roc;
    roc.length = l.length;
    roc.dB = *signal.dB;
    const OutputHistogram *noise = l.noise.histogram.get();
    const OutputHistogram *detected = signal.histogram.get();
    if (!noise || !detected || noise->empty() || detected->empty())
        return roc;
    const auto count = [](const OutputHistogram &h, std::int64_t j) {
        return j >= h.first() && j <= h.last() ? h.counts()[std::size_t(j - h.first())] : 0;
    };
    const auto add = [&](std::int64_t j, std::int64_t noiseAbove, std::int64_t detectedAbove) {
        roc.points.push_back({noise->threshold(j), rateOf(noiseAbove, noise->total(), 0),
                              rateOf(detectedAbove, detected->total(), 0)});
    };
    // Down from the threshold above every output, the steps above each threshold accumulated bin
    // by bin: at t_j they are those of bins j and up.
    const std::int64_t top = std::max(noise->last(), detected->last()) + 1;
    const std::int64_t bottom = std::min(noise->first(), detected->first());
    add(top, 0, 0);
    std::int64_t noiseAbove = 0, detectedAbove = 0;
    for (std::int64_t j = top - 1; j >= bottom; --j) {
        const std::int64_t n = count(*noise, j), d = count(*detected, j);
        noiseAbove += n;
        detectedAbove += d;
        if (n + d > 0)
            add(j, noiseAbove, detectedAbove);
    }
    // The predictions at every threshold at once where the model can.
    std::vector<double> thresholds;
    for (const MeasuredRocPoint &p : roc.points)
        thresholds.push_back(p.threshold);
    const std::vector<double> falseAlarms = model.falseAlarms ? model.falseAlarms(thresholds, l.length) : std::vector<double>();
    const std::vector<double> detections =
        model.detections ? model.detections(thresholds, roc.dB, l.length) : std::vector<double>();
    for (std::size_t k = 0; k < roc.points.size(); ++k) {
        MeasuredRocPoint &p = roc.points[k];
        p.falseAlarm.predicted = model.falseAlarms ? falseAlarms[k] : model.falseAlarm(p.threshold, l.length);
        p.detection.predicted = model.detections ? detections[k] : model.detection(p.threshold, roc.dB, l.length);
    }
    return roc;
}

namespace linear {

// With noise only the product of the inputs has mean 0 and variance (1/12)^2; the average of
// memory L divides the variance by 2L - 1.
static double noiseDeviation(int length) { return 1 / (12 * std::sqrt(2.0 * length - 1)); }

double threshold(double pfa, int length) { return gaussianQuantile(pfa) * noiseDeviation(length); }

double falseAlarm(double threshold, int length) { return theory::normalTail(threshold / noiseDeviation(length)); }

double detection(double threshold, double dB, int length, InputLaw law)
{
    return theory::linearDetection(threshold, dB, length, law);
}

} // namespace linear

std::int64_t noiseSteps(const CampaignSettings &settings)
{
    const double smallest =
        std::max(kMinimumFalseAlarm, *std::min_element(settings.falseAlarms.begin(), settings.falseAlarms.end()));
    // A count k of rate p over n steps has relative standard error sqrt((1 - p) / (n p)).
    const auto needed = std::int64_t(std::ceil(100 * (1 - smallest) / smallest));
    const std::int64_t wanted = std::max(needed, settings.steps);
    const std::int64_t whole = (wanted + kStepsPerChain - 1) / kStepsPerChain * kStepsPerChain;
    // The cap in whole chains too, at least one.
    const std::int64_t cap = std::max<std::int64_t>(kStepsPerChain, settings.noiseCap / kStepsPerChain * kStepsPerChain);
    return std::min(whole, cap);
}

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
// P(D) (rate), its Gaussian approximation and the linear correlator's. The histogram is held
// apart from the counts and shared with the snapshots that copied it: a chain's counts go into a
// copy of it when a snapshot still holds it, so that a snapshot copies no bins.
struct Campaign::Accumulator {
    mutable std::mutex mutex;
    ChainCounts counts;
    std::shared_ptr<OutputHistogram> histogram;
    CountedChains counted; // which chains the counts are of (the whole chains' histogram is in `histogram`)
    std::int64_t chains = 0;
    std::int64_t chainsTotal = 0;
    bool predicted = false;
    std::array<double, kMaxTargets> rate{}, gaussian{}, lin{};
};

// The predicted required Si/Ni of one length and target at each level, once computed.
struct Campaign::RequiredPrediction {
    mutable std::mutex mutex;
    bool done = false;
    std::array<std::optional<double>, kRequiredDetections.size()> oneBit, linear;
};

// The chains of one length. The whole chains of all its points, the noise beam's first, are
// numbered one after another and handed out as one run, so that a loop runs full even where a
// point has fewer chains than lanes; the shorter last chains of the Si/Ni points (when the steps
// are not whole chains) all have the same length and form a run of their own, after every
// length's whole chains: short items are what the end of a campaign wants. Every chain first
// runs the length's warm-up steps, uncounted.
struct Campaign::LengthPlan {
    std::int16_t length = 0;
    int warmUp = 0;
    std::vector<double> thresholds, linearThresholds;
    std::vector<std::int64_t> firstChain; // of each point among the whole chains to run, and the total last
    int lastSteps = 0;                    // steps of the Si/Ni points' shorter chains, 0 for none
    std::vector<std::size_t> lastChainPoints; // the points whose shorter chain is to run
    // Each point's whole chains counted before the campaign started, which it does not run.
    std::vector<std::vector<ChainRange>> countedBefore;
};

Campaign::Campaign(CampaignSettings settings, DetectionModel model, CountedCampaign counted)
    : m_settings(std::move(settings)), m_model(std::move(model))
{
    if (const std::string error = settingsError(m_settings); !error.empty())
        throw std::invalid_argument(error);
    if (m_model.law != m_settings.law)
        throw std::invalid_argument("the model predicts for another input law than the campaign's");
    m_db = m_settings.dbPoints();
    const std::size_t perLength = m_db.size() + 1;
    m_points = std::vector<Accumulator>(m_settings.lengths.size() * perLength);
    for (std::size_t l = 0; l < m_settings.lengths.size(); ++l) {
        for (std::size_t p = 0; p < perLength; ++p)
            m_points[l * perLength + p].histogram = std::make_shared<OutputHistogram>(histogramBits(m_settings.lengths[l]));
    }
    // The points' predictions first, then each length and target's required Si/Ni.
    if (m_model.requiredSiNi)
        m_required = std::vector<RequiredPrediction>(m_settings.lengths.size() * m_settings.falseAlarms.size());
    m_predictionItems = std::int64_t(m_points.size() + m_required.size());
    if (m_settings.rareFalseAlarms) {
        m_rare.resize(m_settings.lengths.size() * m_settings.falseAlarms.size());
        m_rareItems = std::int64_t(m_rare.size());
    }
    startFrom(std::move(counted));
    const std::int64_t noise = noiseSteps(m_settings);
    std::vector<ChainRun> shortRuns;
    std::vector<std::pair<std::size_t, bool>> shortRunOf;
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
        const std::int64_t shortChains = std::int64_t(plan.lastChainPoints.size());
        m_runs.push_back({chains, plan.warmUp + kStepsPerChain});
        m_runOf.emplace_back(l, true);
        if (shortChains > 0) {
            shortRuns.push_back({shortChains, plan.warmUp + plan.lastSteps});
            shortRunOf.emplace_back(l, false);
        }
        m_chainsTotal += allChains;
        m_stepsTotal += noise + m_settings.steps * std::int64_t(m_db.size()) + allChains * plan.warmUp;
        m_plans.push_back(std::move(plan));
    }
    m_runs.insert(m_runs.end(), shortRuns.begin(), shortRuns.end());
    m_runOf.insert(m_runOf.end(), shortRunOf.begin(), shortRunOf.end());
    countStartingPoints();
}

Campaign::~Campaign() = default;

void Campaign::startFrom(CountedCampaign counted)
{
    if (!counted.rare.empty()) {
        if (counted.rare.size() != m_rare.size())
            throw std::invalid_argument("campionamenti d'importanza di " + std::to_string(counted.rare.size())
                                        + " obiettivi per una campagna di " + std::to_string(m_rare.size()));
        m_rare = std::move(counted.rare);
    }
    if (counted.points.empty())
        return;
    if (counted.points.size() != m_points.size())
        throw std::invalid_argument("conteggi di " + std::to_string(counted.points.size()) + " punti per una campagna di "
                                    + std::to_string(m_points.size()));
    const std::size_t perLength = m_db.size() + 1;
    const std::int64_t noiseChains = noiseSteps(m_settings) / kStepsPerChain;
    const int lastSteps = int(m_settings.steps % kStepsPerChain);
    for (std::size_t i = 0; i < counted.points.size(); ++i) {
        CountedChains &point = counted.points[i];
        const bool noise = i % perLength == 0;
        const std::int64_t whole = noise ? noiseChains : m_settings.steps / kStepsPerChain;
        // A last chain of another campaign's steps a point runs again in full, as a whole chain
        // or as a longer last one.
        if (point.last && (noise || point.lastChain != whole || point.last->steps != lastSteps)) {
            point.last.reset();
            point.lastChain = 0;
        }
        if (const std::string error = countedChainsError(point, whole, m_settings.falseAlarms.size(), m_settings.linear);
            !error.empty())
            throw std::invalid_argument("punto " + std::to_string(i) + ": " + error);
        Accumulator &accumulator = m_points[i];
        // The histogram apart from the counts, as the chains' go.
        ChainCounts counts = point.counts();
        *accumulator.histogram += counts.histogram;
        counts.histogram = OutputHistogram();
        accumulator.counts = std::move(counts);
        accumulator.chains = point.wholeChains() + (point.last ? 1 : 0);
        point.wholeCounts.histogram = OutputHistogram();
        accumulator.counted = std::move(point);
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
    for (const auto &rare : m_rare)
        m_pointsDone += rare.has_value();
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
    // Each importance sampling counts as a point.
    p.pointsDone = m_pointsDone.load();
    p.pointsTotal = std::int64_t(m_points.size()) + m_rareItems;
    return p;
}

// Chains of one run in flight, each lane with its point, amplitude, state and counts so far: what
// one thread runs, and half of which it may hand to an idle thread between two steps.
struct Campaign::Group {
    std::size_t run = 0;
    int lanes = 0;
    int stepsLeft = 0;
    std::array<ChainState, kLanes> states;
    std::array<double, kLanes> ampiezze{};
    std::array<std::size_t, kLanes> pointOf{};
    std::array<std::int64_t, kLanes> chainOf{};
    std::array<ChainCounts, kLanes> counts{};

    // The last `lanes` lanes, moved to a group of their own.
    std::unique_ptr<Group> takeLast(int taken)
    {
        auto half = std::make_unique<Group>();
        half->run = run;
        half->lanes = taken;
        half->stepsLeft = stepsLeft;
        for (int j = 0; j < taken; ++j) {
            const auto from = std::size_t(lanes - taken + j), to = std::size_t(j);
            half->states[to] = states[from];
            half->ampiezze[to] = ampiezze[from];
            half->pointOf[to] = pointOf[from];
            half->chainOf[to] = chainOf[from];
            half->counts[to] = counts[from];
        }
        lanes -= taken;
        return half;
    }
};

// What the threads of one run() share to hand work to one another: the items not yet taken, and
// the halves of groups in flight handed to idle threads. A thread with nothing to take waits
// (wanted) until a half comes or no group is left in flight; a thread running a group looks
// between chunks of its steps whether one waits, and hands it half, if both halves keep at
// least the kernel's fewest chains: with fewer, a loop is no faster.
struct Campaign::Sharing {
    Sharing(std::vector<ChainRun> runs, const ChainKernel &k)
        : kernel(k), schedule(std::move(runs), std::min(k.fullChains, kLanes)), fewest(std::max(1, k.fewestChains))
    {
    }

    const ChainKernel &kernel;
    ChainSchedule schedule;
    const int fewest;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::unique_ptr<Group>> handed; // halves waiting for a thread
    int waiting = 0;                            // threads waiting for one
    int inFlight = 0;                           // groups begun and not ended, the handed ones too
    std::atomic<int> wanted{0};                 // waiting less handed, read without the lock
};

// The steps a group runs between two looks at whether a thread waits for half of it: about 7 ms
// of 32 chains at Beta 100, so that a thread waits no longer; each look is one atomic load.
constexpr int kStepsBetweenHandOvers = 25;

CampaignResult Campaign::run(const RunOptions &options, std::stop_token stop)
{
    int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    threads = int(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, m_predictionItems + m_rareItems + m_chainsTotal)));
    Sharing sharing(m_runs, dispatchedChainKernel());
    {
        std::vector<std::jthread> pool;
        pool.reserve(std::size_t(threads));
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([this, stop, &options, &sharing] { work(stop, options, sharing); });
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

void Campaign::work(std::stop_token stop, const RunOptions &options, Sharing &sharing)
{
    for (;;) {
        if (stop.stop_requested())
            return;
        bool done = false;
        if (const std::int64_t index = m_nextPrediction.fetch_add(1, std::memory_order_relaxed); index < m_predictionItems) {
            done = predict(std::size_t(index), stop);
        } else if (!options.chains) {
            return;
        } else if (index < m_predictionItems + m_rareItems) {
            done = measureRare(std::size_t(index - m_predictionItems), stop);
        } else {
            std::unique_ptr<Group> group;
            std::unique_lock lock(sharing.mutex);
            // Taken and counted in flight at once, so that no thread sees none in flight while
            // another is about to begin the last item.
            if (const std::optional<ChainItem> item = sharing.schedule.next()) {
                ++sharing.inFlight;
                lock.unlock();
                group = startGroup(*item);
            } else {
                // Nothing left to take: wait for half of a group in flight, or for the last to end.
                ++sharing.waiting;
                sharing.wanted.store(sharing.waiting - int(sharing.handed.size()));
                sharing.changed.wait(lock, stop, [&] { return !sharing.handed.empty() || sharing.inFlight == 0; });
                --sharing.waiting;
                if (!sharing.handed.empty()) {
                    group = std::move(sharing.handed.back());
                    sharing.handed.pop_back();
                }
                sharing.wanted.store(sharing.waiting - int(sharing.handed.size()));
                if (!group)
                    return; // every chain is done, or the campaign stopped
                lock.unlock();
            }
            done = runGroup(*group, sharing, stop);
        }
        if (!done)
            return; // stopped: what the item had begun counts for nothing
        report(options);
    }
}

bool Campaign::predict(std::size_t item, const std::stop_token &stop)
{
    return item < m_points.size() ? predictPoint(item, stop) : predictRequired(item - m_points.size(), stop);
}

bool Campaign::predictRequired(std::size_t item, const std::stop_token &stop)
{
    const std::size_t targets = m_settings.falseAlarms.size();
    const int length = m_settings.lengths[item / targets];
    const double pfa = m_settings.falseAlarms[item % targets];
    std::array<std::optional<double>, kRequiredDetections.size()> oneBit, linearRequired;
    for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
        const exact::DetectionGoal goal{length, pfa, kRequiredDetections[k]};
        if (stop.stop_requested())
            return false;
        oneBit[k] = m_model.requiredSiNi(goal, exact::Correlator::oneBit);
        if (stop.stop_requested())
            return false;
        linearRequired[k] = m_model.requiredSiNi(goal, exact::Correlator::linear);
    }
    RequiredPrediction &r = m_required[item];
    {
        const std::lock_guard lock(r.mutex);
        r.oneBit = oneBit;
        r.linear = linearRequired;
        r.done = true;
    }
    m_predictionsDone.fetch_add(1);
    return true;
}

bool Campaign::predictPoint(std::size_t point, const std::stop_token &stop)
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
                lin[t] = linear::detection(plan.linearThresholds[t], dB, length, m_settings.law);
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

bool Campaign::measureRare(std::size_t item, const std::stop_token &stop)
{
    {
        // Measured already, by the campaign this one continues.
        const std::lock_guard lock(m_rareMutex);
        if (m_rare[item])
            return true;
    }
    const std::size_t targets = m_settings.falseAlarms.size();
    const LengthPlan &plan = m_plans[item / targets];
    // trialSeed mixes the length and the threshold into the campaign's seed: each length and
    // target draws its own trials, the same whatever else the campaign measures.
    RareFalseAlarmSettings rare;
    rare.length = plan.length;
    rare.threshold = plan.thresholds[item % targets];
    rare.seed = m_settings.seed;
    rare.relativeError = kRareFalseAlarmError;
    rare.law = m_settings.law;
    RareFalseAlarmOptions options;
    options.threads = 1; // the campaign's workers run the items side by side
    RareFalseAlarmResult result = measureRareFalseAlarm(rare, options, stop);
    if (result.partial)
        return false;
    {
        const std::lock_guard lock(m_rareMutex);
        m_rare[item] = std::move(result);
    }
    m_pointsDone.fetch_add(1);
    return true;
}

std::unique_ptr<Campaign::Group> Campaign::startGroup(const ChainItem &item) const
{
    const auto [l, whole] = m_runOf[item.run];
    const LengthPlan &plan = m_plans[l];
    auto group = std::make_unique<Group>();
    group->run = item.run;
    group->lanes = std::min(item.count, kLanes);
    group->stepsLeft = m_runs[item.run].steps;
    // The lanes of this item: which point, which chain of it, at what amplitude.
    for (int j = 0; j < group->lanes; ++j) {
        const auto k = std::size_t(j);
        std::size_t p = 0;
        std::int64_t chain = 0;
        if (whole) {
            const std::int64_t c = item.first + j;
            const auto at = std::upper_bound(plan.firstChain.begin(), plan.firstChain.end(), c) - 1;
            p = std::size_t(at - plan.firstChain.begin());
            // The point's chains to run are those its counted ones leave.
            chain = uncountedChain(plan.countedBefore[p], c - *at);
        } else {
            // Each Si/Ni point's shorter chain comes after its whole ones, and is numbered so.
            p = plan.lastChainPoints[std::size_t(item.first + j)];
            chain = m_settings.steps / kStepsPerChain;
        }
        group->pointOf[k] = p;
        group->chainOf[k] = chain;
        const std::optional<double> dB = p == 0 ? std::nullopt : std::optional(m_db[p - 1]);
        group->states[k].source = UniformSource(chainSeed(m_settings.seed, plan.length, dB, chain));
        group->ampiezze[k] = dB ? amplitudeAtDb(*dB) : 0.0;
    }
    return group;
}

bool Campaign::runGroup(Group &group, Sharing &sharing, const std::stop_token &stop)
{
    const auto [l, whole] = m_runOf[group.run];
    const LengthPlan &plan = m_plans[l];
    ChainRule rule{plan.length, plan.thresholds, plan.linearThresholds, m_settings.linear};
    rule.warmUp = plan.warmUp;
    rule.law = m_settings.law;
    rule.histogramBits = histogramBits(plan.length);
    const auto ended = [&] {
        const std::lock_guard lock(sharing.mutex);
        --sharing.inFlight;
        sharing.changed.notify_all();
    };
    while (group.stepsLeft > 0) {
        const int chunk = std::min(group.stepsLeft, kStepsBetweenHandOvers);
        const std::size_t lanes = std::size_t(group.lanes);
        if (runChains(sharing.kernel, std::span(group.states).first(lanes), std::span(group.ampiezze).first(lanes),
                      std::span(group.counts).first(lanes), rule, chunk, stop) < chunk) {
            ended();
            return false;
        }
        group.stepsLeft -= chunk;
        if (group.stepsLeft > 0 && sharing.wanted.load(std::memory_order_relaxed) > 0 && group.lanes >= 2 * sharing.fewest) {
            const std::lock_guard lock(sharing.mutex);
            if (sharing.waiting > int(sharing.handed.size())) {
                sharing.handed.push_back(group.takeLast(group.lanes / 2));
                ++sharing.inFlight;
                sharing.wanted.store(sharing.waiting - int(sharing.handed.size()));
                m_handOvers.fetch_add(1);
                sharing.changed.notify_all();
            }
        }
    }

    const std::size_t perLength = m_db.size() + 1;
    for (int j = 0; j < group.lanes; ++j) {
        Accumulator &point = m_points[l * perLength + group.pointOf[std::size_t(j)]];
        ChainCounts &chain = group.counts[std::size_t(j)];
        const OutputHistogram histogram = std::move(chain.histogram);
        chain.histogram = OutputHistogram();
        const std::lock_guard lock(point.mutex);
        point.counts += chain;
        // The chain noted among those counted; a last chain keeps its own histogram, so that a
        // campaign continued past it can take it out and run it again.
        if (whole) {
            point.counted.addWhole(group.chainOf[std::size_t(j)], chain);
        } else {
            point.counted.last = chain;
            point.counted.last->histogram = histogram;
            point.counted.lastChain = group.chainOf[std::size_t(j)];
        }
        if (point.histogram.use_count() > 1) // a snapshot holds it: add to a copy
            point.histogram = std::make_shared<OutputHistogram>(*point.histogram);
        *point.histogram += histogram;
        if (++point.chains == point.chainsTotal)
            m_pointsDone.fetch_add(1);
    }
    m_chainsDone.fetch_add(group.lanes);
    m_stepsDone.fetch_add(std::int64_t(group.lanes) * m_runs[group.run].steps);
    ended();
    return true;
}

CampaignResult Campaign::snapshot() const { return assemble(); }

CampaignResult Campaign::assemble() const
{
    CampaignResult result;
    result.settings = m_settings;
    result.chainsTotal = m_chainsTotal;
    result.lossReference = theory::oneBitLossReference(m_settings.law);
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
        std::vector<std::shared_ptr<const OutputHistogram>> histograms(perLength);
        lr.counted.resize(perLength);
        std::vector<std::optional<std::array<std::array<double, kMaxTargets>, 3>>> predictions(perLength);
        for (std::size_t p = 0; p < perLength; ++p) {
            const Accumulator &point = m_points[l * perLength + p];
            const std::lock_guard lock(point.mutex);
            counts[p] = point.counts;
            histograms[p] = point.histogram;
            lr.counted[p] = point.counted;
            result.chainsDone += point.chains;
            if (point.predicted)
                predictions[p] = {point.rate, point.gaussian, point.lin};
            predicted = predicted && point.predicted;
        }
        const auto prediction = [&](std::size_t p, int which, std::size_t t) {
            return predictions[p] ? (*predictions[p])[std::size_t(which)][t] : kUnknown;
        };
        const auto outputs = [&](std::size_t p) {
            PointOutputs o;
            const ChainCounts &c = counts[p];
            o.dB = p == 0 ? std::nullopt : std::optional(m_db[p - 1]);
            o.steps = c.steps;
            o.coefficient.value = c.outputs.mean(c.steps);
            o.coefficient.standardError = meanStandardError(c.outputs.variance(c.steps), c.steps, length);
            o.coefficient.predicted = o.dB ? theory::meanDoubledOutputAtDb(*o.dB, m_settings.law)
                                           : 2 * exact::noiseCoincidence(m_settings.law) - 1;
            if (m_settings.linear) {
                o.linearMean.value = c.linearOutputs.mean(c.steps);
                o.linearMean.standardError = meanStandardError(c.linearOutputs.variance(c.steps), c.steps, length);
                o.linearMean.predicted = o.dB ? theory::inputProduct(*o.dB, m_settings.law).mean : 0;
            }
            o.histogram = histograms[p];
            return o;
        };
        lr.noise = outputs(0);
        for (std::size_t d = 0; d < m_db.size(); ++d)
            lr.outputs.push_back(outputs(d + 1));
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
            tr.required = requiredAt(lr.points[t], m_settings.linear);
            if (!m_required.empty()) {
                const RequiredPrediction &r = m_required[l * targets + t];
                const std::lock_guard lock(r.mutex);
                for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
                    tr.required[k].predictionDone = r.done;
                    tr.required[k].predicted = r.oneBit[k];
                    tr.required[k].predictedLinear = r.linear[k];
                }
                predicted = predicted && r.done;
            }
            if (m_settings.rareFalseAlarms) {
                const std::lock_guard lock(m_rareMutex);
                tr.importance = m_rare[l * targets + t];
            }
            lr.targets.push_back(tr);
        }
        result.lengths.push_back(std::move(lr));
    }
    for (std::size_t t = 0; t < targets; ++t) {
        for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
            IntegrationGain gain{m_settings.falseAlarms[t], kRequiredDetections[k], std::nullopt, std::nullopt};
            std::vector<theory::RequiredAtLength> predictedAt, measuredAt;
            for (const LengthResult &l : result.lengths) {
                const RequiredSiNi &r = l.targets[t].required[k];
                if (r.predicted)
                    predictedAt.push_back({l.length, *r.predicted});
                if (r.measured)
                    measuredAt.push_back({l.length, r.measured->dB});
            }
            gain.predicted = theory::integrationGain(predictedAt);
            gain.measured = theory::integrationGain(measuredAt);
            result.gains.push_back(gain);
        }
    }
    bool rare = true;
    {
        const std::lock_guard lock(m_rareMutex);
        for (const auto &r : m_rare)
            rare = rare && r.has_value();
    }
    result.partial = result.chainsDone < m_chainsTotal || !predicted || !rare;
    return result;
}

} // namespace terna::campaign
