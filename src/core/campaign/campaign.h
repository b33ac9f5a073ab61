#pragma once

#include "core/theory/detection_theory.h"
#include "core/theory/input_law.h"
#include "core/theory/measured_crossing.h"
#include "core/theory/required_si_ni.h"
#include "core/campaign/chain.h"
#include "core/campaign/chain_schedule.h"
#include "core/campaign/counted_chains.h"
#include "core/campaign/output_histogram.h"
#include "core/campaign/rare_false_alarm.h"
#include "core/rules/lengths.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace terna::campaign {

// The lengths a campaign may average over: the program's own.
using terna::kLengths;
inline constexpr double kMinimumDb = -30, kMaximumDb = 30;
inline constexpr double kMinimumFalseAlarm = 1e-6, kMaximumFalseAlarm = 0.5;
// The smallest target with rareFalseAlarms on, where importance sampling measures it: the plain
// count does not reach below kMinimumFalseAlarm.
inline constexpr double kMinimumRareFalseAlarm = 1e-10;
// The relative standard error each target's importance sampling aims at.
inline constexpr double kRareFalseAlarmError = 0.1;
inline constexpr std::int64_t kMinimumSteps = 1000, kMaximumSteps = 10'000'000;
inline constexpr int kMaximumPoints = 6001;
// The noise steps a campaign may spend on its targets of P(FA): by default enough for 10^-5 to
// a relative standard error of 10 %; a user raises it for rarer targets.
inline constexpr std::int64_t kDefaultNoiseCap = 10'000'000;
inline constexpr std::int64_t kMinimumNoiseCap = 1000, kMaximumNoiseCap = 10'000'000'000;

// What a campaign measures: P(D) against Si/Ni at fixed targets of P(FA).
struct CampaignSettings {
    std::vector<std::int16_t> lengths{100};
    std::vector<double> falseAlarms{0.01, 0.001};
    double dbFrom = -18, dbTo = 6, dbStep = 1;
    std::int64_t steps = 10'000;   // per Si/Ni point
    std::uint64_t seed = 1;
    bool linear = false;           // the linear correlator beside the one-bit one
    // At most this many noise steps a length measure P(FA) (see noiseSteps).
    std::int64_t noiseCap = kDefaultNoiseCap;
    // The law of the signal and the noises: uniform, the main window's, or Gaussian.
    InputLaw law = InputLaw::uniform;
    // Each length's P(FA) at each target measured by importance sampling as well, beside the
    // plain count (measureRareFalseAlarm, to kRareFalseAlarmError), and targets down to
    // kMinimumRareFalseAlarm allowed.
    bool rareFalseAlarms = false;

    // Si/Ni of each point: from + i * step up to to (within a millionth of a step).
    std::vector<double> dbPoints() const;
};

// Why a campaign cannot run, in the words a user reads (empty when it can).
std::string settingsError(const CampaignSettings &settings);

// The predictions the campaign compares with, and the rule that gives its thresholds: outside
// the sample loop, so that any provider can be given. All for one input law, which must be the
// campaign's.
struct DetectionModel {
    // Threshold on twice the one-bit output for a false-alarm rate, at length L.
    std::function<double(double pfa, int length)> threshold;
    std::function<double(double threshold, int length)> falseAlarm;
    std::function<double(double threshold, double dB, int length)> detection;          // the exact one
    std::function<double(double threshold, double dB, int length)> gaussianDetection;  // the approximation
    // The Si/Ni at which the settled P(D) reaches a goal, for either correlator; none where no
    // Si/Ni reaches it. A model without it predicts no required Si/Ni.
    std::function<std::optional<double>(const exact::DetectionGoal &goal, exact::Correlator correlator)> requiredSiNi;
    // The same rates at many thresholds at once, a ROC's, where the model does better than one
    // threshold at a time; without them, falseAlarm and detection at each.
    std::function<std::vector<double>(std::span<const double> thresholds, int length)> falseAlarms;
    std::function<std::vector<double>(std::span<const double> thresholds, double dB, int length)> detections;
    InputLaw law = InputLaw::uniform;
};

// The Gaussian theory of detection_theory.h, its threshold the inverse of its false-alarm rate.
DetectionModel gaussianModel(InputLaw law = InputLaw::uniform);

// The exact predictions of the window's tooltips and tables: the threshold for a target is the
// inverse of their false-alarm rate, the detection rate theirs, the Gaussian one beside it, and
// the required Si/Ni the exact law's inverse (exact::requiredSiNi); a ROC's rates from one
// distribution built for it and dropped after, so that a family of curves leaves the cache of the
// window's distributions alone.
DetectionModel exactModel(InputLaw law = InputLaw::uniform);

// The threshold t at which rate(t) = pfa, for a rate falling from 1 to 0 as t goes from -1 to 1:
// the inverse any provider of predictions can use.
double invertFalseAlarm(const std::function<double(double)> &rate, double pfa);

// A measured rate beside what theory predicts for it.
struct Rate {
    std::int64_t count = 0;
    std::int64_t steps = 0;
    double value = 0;               // count / steps (0 with no steps)
    theory::Interval interval{0, 1}; // 95 % Wilson
    // In a campaign's result, NaN until the campaign has computed it (its predictions come
    // first, a point at a time).
    double predicted = 0;
    bool isPredicted() const { return !std::isnan(predicted); }
    // The prediction lies outside the measured interval.
    bool outside() const { return steps > 0 && isPredicted() && !interval.contains(predicted); }
};

// The P(D) levels whose required Si/Ni a campaign reports.
inline constexpr std::array<double, 2> kRequiredDetections{0.5, 0.9};

// The Si/Ni at which P(D) reaches a level, at one length and target: predicted by the model's
// inverse (one-bit, and the linear correlator's Gaussian model), measured where the measured curve
// rises through the level (theory::measuredCrossing, with its interval), and from them the one-bit
// correlator's loss.
struct RequiredSiNi {
    double detection = 0;           // the level of P(D)
    bool predictionDone = false;    // the predictions computed (none where no Si/Ni reaches the level)
    std::optional<double> predicted, predictedLinear;
    std::optional<theory::MeasuredCrossing> measured;
    std::optional<theory::MeasuredCrossing> measuredLinear; // with the linear correlator

    std::optional<double> predictedLoss() const;
    // The difference of the two crossings, its interval from both intervals.
    std::optional<theory::MeasuredCrossing> measuredLoss() const;
};

// One target of P(FA) at one length, measured on beam 348.
struct TargetResult {
    double falseAlarm = 0;          // the target
    double threshold = 0;
    Rate measured;                  // one-bit, predicted by the model
    double linearThreshold = 0;
    Rate measuredLin;               // linear, predicted by its own Gaussian model
    // The one-bit correlator's loss against the linear one, in dB of Si/Ni, at P(D) = 0.5
    // and 0.9, where both measured curves cross them.
    std::optional<double> loss50, loss90;
    // At each level of kRequiredDetections.
    std::array<RequiredSiNi, kRequiredDetections.size()> required;
    // With rareFalseAlarms, the one-bit P(FA) at the threshold by importance sampling, once
    // measured; the same number the plain count measures, and predicted by the same model.
    std::optional<RareFalseAlarmResult> importance;
};

// One Si/Ni at one length and one target, measured on beam 18.
struct PointResult {
    double dB = 0;
    Rate detection;                 // predicted by the exact model
    double gaussianDetection = 0;  // NaN, as the prediction, until computed
    Rate detectionLin;              // predicted by the linear correlator's Gaussian model
};

// The mean of a correlator's outputs over a point's steps, with its standard error, beside the
// settled mean theory gives.
struct MeasuredMean {
    double value = 0;
    double standardError = 0;
    double predicted = 0;
};

// What one point's outputs measure whatever the target: twice the one-bit output's mean, the
// correlation coefficient the one-bit correlator estimates (the main window's "Crsp"), predicted
// by theory::meanDoubledOutputAtDb; the linear output's mean, the product's (with the linear
// correlator); and the distribution of twice the one-bit output.
struct PointOutputs {
    std::optional<double> dB;   // none for the noise beam
    std::int64_t steps = 0;
    MeasuredMean coefficient;
    MeasuredMean linearMean;
    std::shared_ptr<const OutputHistogram> histogram; // never null in a campaign's result
};

struct LengthResult {
    std::int16_t length = 0;
    std::vector<TargetResult> targets;
    // points[target][i] for the i-th Si/Ni.
    std::vector<std::vector<PointResult>> points;
    PointOutputs noise;
    std::vector<PointOutputs> outputs; // [i] for the i-th Si/Ni
    // What each point has counted, the noise beam first, then each Si/Ni: what a campaign saved
    // and continued starts from. The whole chains' histogram is the point's (PointOutputs) less
    // the last chain's, which its counts hold.
    std::vector<CountedChains> counted;
};

// How far the required Si/Ni falls for each doubling of Beta, at one target and level, over the
// campaign's lengths (theory::integrationGain): predicted and measured.
struct IntegrationGain {
    double falseAlarm = 0;
    double detection = 0;
    std::optional<double> predicted, measured;
};

struct CampaignResult {
    CampaignSettings settings;
    std::vector<LengthResult> lengths;
    bool partial = false;           // stopped before every prediction and every chain completed
    std::int64_t chainsDone = 0, chainsTotal = 0;
    // [target * kRequiredDetections.size() + level]
    std::vector<IntegrationGain> gains;
    // The one-bit correlator's loss in the small-signal limit for the input law
    // (theory::oneBitLossReference), beside the losses measured.
    double lossReference = 0;
};

// The bins of twice the one-bit output at length L: 2^-bits with bits the least whose bins are at
// most a 32nd of the noise's deviation 1 / sqrt(2L - 1) (9 at Beta 100, 12 at 6400): fine enough
// that interpolating between two thresholds of the grid moves a rate by less than 3e-5 (docs/DESIGN.md).
int histogramBits(int length);

// The standard error of a mean over n steps of chains of length L, from the steps' variance: the
// outputs of consecutive steps correlate by rho = (1 - 1/L)^20001, which widens it by
// sqrt((1 + rho) / (1 - rho)).
double meanStandardError(double variance, std::int64_t steps, int length);

// One threshold of a measured ROC: P(FA) on the noise beam and P(D) at the Si/Ni, both from the
// histograms of one campaign, each with its Wilson interval and the model's prediction.
struct MeasuredRocPoint {
    double threshold = 0;           // on twice the one-bit output, a threshold of the histograms' grid
    Rate falseAlarm;
    Rate detection;
};

struct MeasuredRoc {
    std::int16_t length = 0;
    double dB = 0;
    std::vector<MeasuredRocPoint> points; // from the highest threshold down
};

// The ROC of the i-th Si/Ni point of a length (an index of result.lengths): the rates counted from
// the histograms (exactly the steps strictly above the threshold) and predicted by the model, which
// must be for the campaign's input law, at the thresholds of the grid from the one above every
// output, (0, 0), down to the one below all of them, (1, 1): each threshold where either count
// changes, at the highest threshold that gives it (the ones between repeat it). Empty where the
// point or the noise beam has no steps yet.
MeasuredRoc measuredRoc(const CampaignResult &result, std::size_t length, std::size_t point, const DetectionModel &model);

// Every phase of a campaign: the predictions of its points, then the chains. A point is done
// when all its chains are (the noise beam of each length counts as a point).
struct Progress {
    std::int64_t predictionsDone = 0, predictionsTotal = 0;
    std::int64_t chainsDone = 0, chainsTotal = 0;
    std::int64_t stepsDone = 0, stepsTotal = 0;
    std::int64_t pointsDone = 0, pointsTotal = 0;
};

struct RunOptions {
    int threads = 0;                // 0: every core
    // Called from the workers, one call at a time, at most about 30 times a second, and once
    // more when the campaign ends.
    std::function<void(const Progress &)> progress;
    // False: the predictions alone, no chain run and no importance sampling, as for a campaign
    // reopened to be shown.
    bool chains = true;
};

// The noise steps of each length: enough to measure the smallest target of P(FA) to a relative
// standard error of 10 %, never fewer than a Si/Ni point's steps, at most settings.noiseCap; in whole
// chains, the same for a point alone as inside a range. Targets below kMinimumFalseAlarm (importance
// sampling's alone) ask no more than it.
std::int64_t noiseSteps(const CampaignSettings &settings);

// The seed of one chain's source: from the campaign's seed, the point (length and Si/Ni, or
// the noise beam) and the chain's number, so that no point's counts depend on what else runs.
std::uint64_t chainSeed(std::uint64_t seed, int length, std::optional<double> dB, std::int64_t chain);

// A campaign that runs on a pool of threads. run(), called once, blocks until every prediction
// and every chain is done or stop is requested: the workers check it before each work item,
// between the model's calls and before every step of a chain, so they stop within a step or one
// call of the model and compute nothing more. The work items are first each point's predictions
// (computed once and kept), then with rareFalseAlarms each length's and target's importance
// sampling (one thread each, stopped between its groups), then the chains, taken from a ChainSchedule in items as full as the
// kernel's loop runs fastest; near the end a thread left with nothing to take gets half of the
// chains another has in flight, between two of their steps. snapshot() can be called meanwhile from any thread
// and gives the counts of the chains completed so far and the predictions computed so far; it
// calls no model. The model's functions are called from the workers, several at a time, so they
// must not keep state unguarded. The constructor computes the thresholds and throws
// std::invalid_argument for settings that settingsError rejects.
//
// A campaign continued is given what it has counted already (CountedCampaign: each point's
// counted chains, in the order of LengthResult::counted, and the importance sampling measured),
// and runs only the chains not among them, so that it ends with the counts of one campaign of
// its settings run whole: more steps a point, or a higher cap on the noise steps, than those
// counted add chains. A counted last chain of other steps than the point's last is run again in
// full. Chains beyond the point's own (fewer steps a point than counted) throw
// std::invalid_argument, as counts a chain cannot have do.
class Campaign {
public:
    Campaign(CampaignSettings settings, DetectionModel model, CountedCampaign counted = {});
    ~Campaign();
    Campaign(const Campaign &) = delete;
    Campaign &operator=(const Campaign &) = delete;

    CampaignResult run(const RunOptions &options = {}, std::stop_token stop = {});
    CampaignResult snapshot() const;

    const CampaignSettings &settings() const { return m_settings; }

    // How many times a thread handed half of its chains in flight to an idle one.
    std::int64_t handOvers() const { return m_handOvers.load(); }

private:
    struct Accumulator;
    struct LengthPlan;
    // A campaign continued: the counted chains and importance sampling taken, and what they count as done.
    void startFrom(CountedCampaign counted);
    void countStartingPoints();
    struct Group;
    struct Sharing;
    struct RequiredPrediction;
    void work(std::stop_token stop, const RunOptions &options, Sharing &sharing);
    bool predict(std::size_t item, const std::stop_token &stop);
    bool predictPoint(std::size_t point, const std::stop_token &stop);
    bool predictRequired(std::size_t item, const std::stop_token &stop);
    bool measureRare(std::size_t item, const std::stop_token &stop);
    std::unique_ptr<Group> startGroup(const ChainItem &item) const;
    bool runGroup(Group &group, Sharing &sharing, const std::stop_token &stop);
    void report(const RunOptions &options);
    Progress progress() const;
    CampaignResult assemble() const;

    CampaignSettings m_settings;
    DetectionModel m_model;
    std::vector<double> m_db;
    std::vector<LengthPlan> m_plans;
    std::vector<Accumulator> m_points; // [length][noise, then each Si/Ni]
    std::vector<RequiredPrediction> m_required; // [length][target], with a model that predicts them
    std::int64_t m_predictionItems = 0;
    // With rareFalseAlarms, one item a length and target ([length][target]), after the
    // predictions and before the chains; each kept once measured whole.
    std::int64_t m_rareItems = 0;
    mutable std::mutex m_rareMutex;
    std::vector<std::optional<RareFalseAlarmResult>> m_rare;
    std::vector<ChainRun> m_runs; // each length's whole chains, then each length's shorter ones
    std::vector<std::pair<std::size_t, bool>> m_runOf; // each run's length and whether its chains are whole
    std::atomic<std::int64_t> m_nextPrediction{0};
    std::atomic<std::int64_t> m_predictionsDone{0}, m_chainsDone{0}, m_stepsDone{0}, m_pointsDone{0};
    std::int64_t m_chainsTotal = 0, m_stepsTotal = 0;
    std::atomic<std::int64_t> m_lastReport{0};
    std::atomic_flag m_reporting;
    std::atomic<std::int64_t> m_handOvers{0};
};

// The linear correlator's own Gaussian model of its output (derived in docs/DESIGN.md): its
// threshold for a target P(FA), the same under both input laws, and its predicted rates
// (theory::linearDetection for the law).
namespace linear {
double threshold(double pfa, int length);
double falseAlarm(double threshold, int length);
double detection(double threshold, double dB, int length, InputLaw law = InputLaw::uniform);
} // namespace linear

} // namespace terna::campaign
