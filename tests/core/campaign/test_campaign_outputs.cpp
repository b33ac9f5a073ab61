// What a campaign measures besides its rates at the targets, under both input laws: the mean
// output (the correlation coefficient), the ROC of each point from its histogram, and the
// required Si/Ni with the integration gain and the one-bit correlator's loss.

#include "core/campaign/campaign.h"
#include "core/campaign/campaign_csv.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/linear_correlator.h"
#include "core/theory/required_si_ni.h"
#include "core/sim/sample_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace terna;
using namespace terna::campaign;

namespace {

const char *lawName(InputLaw law) { return law == InputLaw::gaussian ? "Gaussian" : "uniform"; }

// The standard error of a rate p over n steps of chains of length L: consecutive steps'
// outputs correlate by rho = w^20001, which widens the count's spread by at most
// sqrt((1 + rho) / (1 - rho)); a floor of one count where p is nearly 0 or 1.
double rateError(double p, std::int64_t n, int length)
{
    const double rho = std::pow(1 - 1.0 / length, kSamplesPerBlock);
    const double spread = std::max(p * (1 - p), 1 / double(n));
    return std::sqrt(spread / double(n) * (1 + rho) / (1 - rho));
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

CampaignResult runCampaign(const CampaignSettings &settings, int threads = 0)
{
    const auto started = std::chrono::steady_clock::now();
    Campaign campaign(settings, exactModel(settings.law));
    CampaignResult r = campaign.run({threads, {}});
    std::printf("%s campaign: %.1f s\n", lawName(settings.law), seconds(started));
    return r;
}

// The mean of twice the one-bit output is the correlation coefficient the one-bit correlator
// measures: for Gaussian inputs the arcsine formula (2 / pi) arcsin(rho), for uniform ones
// A^2 / 3 up to A = 1 and 1 - 2 / (3A) above. At -10, 0 and +10 dB each law's measured
// coefficient lies within 4 of its standard errors of its own formula, and at -10 and +10 dB far
// from the other law's; the linear output's mean is the product's, A^2 / 12; with noise alone both
// are 0.
TEST(CampaignCoefficient, MeasuredCoefficientFollowsEachLawsOwnFormula)
{
    for (const InputLaw law : kInputLaws) {
        SCOPED_TRACE(lawName(law));
        CampaignSettings settings;
        settings.lengths = {100};
        settings.falseAlarms = {0.1};
        settings.dbFrom = -10;
        settings.dbTo = 10;
        settings.dbStep = 10;
        settings.steps = 40'000;
        settings.seed = 314;
        settings.linear = true;
        settings.law = law;
        const CampaignResult r = runCampaign(settings);
        ASSERT_FALSE(r.partial);
        const LengthResult &l = r.lengths[0];
        ASSERT_EQ(l.outputs.size(), 3u);
        const InputLaw other = law == InputLaw::gaussian ? InputLaw::uniform : InputLaw::gaussian;
        for (const PointOutputs &p : l.outputs) {
            const double expected = theory::meanDoubledOutputAtDb(*p.dB, law);
            const MeasuredMean &c = p.coefficient;
            std::printf("%-8s %+5.0f dB: coefficient %.5f (SE %.5f), predicted %.5f, the other law's %.5f\n",
                        lawName(law), *p.dB, c.value, c.standardError, c.predicted,
                        theory::meanDoubledOutputAtDb(*p.dB, other));
            EXPECT_EQ(p.steps, settings.steps);
            EXPECT_EQ(c.predicted, expected);
            EXPECT_GT(c.standardError, 0);
            EXPECT_NEAR(c.value, expected, 4 * c.standardError) << *p.dB;
            if (*p.dB != 0) { // where the two formulas differ (at 0 dB both give 1/3)
                EXPECT_GT(std::abs(c.value - theory::meanDoubledOutputAtDb(*p.dB, other)), 8 * c.standardError) << *p.dB;
            }
            const double product = theory::inputProduct(*p.dB, law).mean;
            EXPECT_EQ(p.linearMean.predicted, product);
            EXPECT_NEAR(p.linearMean.value, product, 4 * p.linearMean.standardError) << *p.dB;
        }
        EXPECT_FALSE(l.noise.dB.has_value());
        EXPECT_NEAR(l.noise.coefficient.value, 0, 4 * l.noise.coefficient.standardError);
        EXPECT_NEAR(l.noise.linearMean.value, 0, 4 * l.noise.linearMean.standardError);
        // The standard error of a mean of steps whose outputs are nearly independent at Beta 100:
        // the output's deviation sqrt((1 - mu^2) / (2L - 1)) over sqrt(n).
        const double mu = l.outputs[0].coefficient.predicted;
        EXPECT_NEAR(l.outputs[0].coefficient.standardError, std::sqrt((1 - mu * mu) / 199 / 40'000), 2e-5);
    }
}

// Every count, sum and histogram, the required Si/Ni and the files are the same for one thread
// and for fifteen, with Gaussian inputs.
TEST(CampaignCoefficient, GaussianCampaignIsTheSameForOneAndFifteenThreads)
{
    CampaignSettings settings;
    settings.lengths = {100, 800};
    settings.falseAlarms = {0.1, 0.01};
    settings.dbFrom = -9;
    settings.dbTo = -3;
    settings.dbStep = 2;
    settings.steps = 3500; // three whole chains and a shorter one
    settings.seed = 99;
    settings.linear = true;
    settings.law = InputLaw::gaussian;
    const CampaignResult one = runCampaign(settings, 1);
    const CampaignResult fifteen = runCampaign(settings, 15);
    ASSERT_FALSE(one.partial);
    ASSERT_FALSE(fifteen.partial);
    const DetectionModel model = exactModel(InputLaw::gaussian);
    EXPECT_EQ(campaignCsv(one), campaignCsv(fifteen));
    EXPECT_EQ(rocFamilyCsv(one, model), rocFamilyCsv(fifteen, model));
    EXPECT_EQ(requiredSiNiCsv(one), requiredSiNiCsv(fifteen));
    for (std::size_t l = 0; l < one.lengths.size(); ++l) {
        for (std::size_t i = 0; i <= one.lengths[l].outputs.size(); ++i) {
            const PointOutputs &a = i == 0 ? one.lengths[l].noise : one.lengths[l].outputs[i - 1];
            const PointOutputs &b = i == 0 ? fifteen.lengths[l].noise : fifteen.lengths[l].outputs[i - 1];
            EXPECT_EQ(a.coefficient.value, b.coefficient.value);
            EXPECT_EQ(a.coefficient.standardError, b.coefficient.standardError);
            EXPECT_EQ(a.linearMean.value, b.linearMean.value);
            EXPECT_EQ(*a.histogram, *b.histogram);
            EXPECT_EQ(a.histogram->total(), a.steps);
        }
    }
    // Gaussian inputs, not uniform ones: the CSV says so, and the same seed's uniform campaign
    // counts otherwise.
    EXPECT_NE(campaignCsv(one).find(",gaussiani\n"), std::string::npos);
    settings.law = InputLaw::uniform;
    const CampaignResult uniform = runCampaign(settings, 15);
    EXPECT_NE(uniform.lengths[0].outputs[0].coefficient.value, one.lengths[0].outputs[0].coefficient.value);
}

// The linear output's tail beyond a threshold with the first Edgeworth term: its model takes it
// as Gaussian, and at Beta 100 the product's skew still shows in the tails. For jointly normal
// inputs of variance v and covariance c the product has the cumulants c, v^2 + c^2 and
// 2 c (c^2 + 3 v^2) (from its cumulant generating function -log(1 - 2ct + (c^2 - v^2) t^2) / 2);
// the leaky sum divides the r-th by 1 - w^r, w = 1 - 1/L, over L^r.
double linearTail(double threshold, double dB, int length)
{
    const double s2 = std::pow(10.0, dB / 10);
    const double v = (s2 + 1) / 12, c = s2 / 12;
    const double w = 1 - 1.0 / length;
    const double variance = (v * v + c * c) / (1 - w * w) / (double(length) * length);
    const double third = 2 * c * (c * c + 3 * v * v) / (1 - w * w * w) / std::pow(double(length), 3);
    const double z = (threshold - c) / std::sqrt(variance);
    const double skew = third / std::pow(variance, 1.5);
    const double tail = 0.5 * std::erfc(z / std::sqrt(2.0)) + skew / 6 * (z * z - 1) * std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
    return std::clamp(tail, 0.0, 1.0); // the series may step past the ends far in a tail
}

// A Gaussian campaign's rates against the exact law fed with the arcsine coincidence: its
// thresholds are that law's inverse, its predictions that law's, the linear correlator's its
// Gaussian product's, and every measured P(FA) and P(D) lies within 4 standard errors of them,
// the linear correlator's of its tail with the product's skew.
TEST(CampaignCoefficient, GaussianRatesFollowTheExactLawOfTheArcsineCoincidence)
{
    struct Case {
        std::int16_t length;
        double from, to, step;
    };
    for (const Case &c : {Case{100, -8, 2, 5}, Case{6400, -15, -11, 4}}) {
        CampaignSettings settings;
        settings.lengths = {c.length};
        settings.falseAlarms = {0.001, 0.1};
        settings.dbFrom = c.from;
        settings.dbTo = c.to;
        settings.dbStep = c.step;
        settings.steps = 50'000;
        settings.seed = 2027;
        settings.linear = true;
        settings.law = InputLaw::gaussian;
        const CampaignResult r = runCampaign(settings);
        ASSERT_FALSE(r.partial);
        for (const TargetResult &t : r.lengths[0].targets) {
            EXPECT_EQ(t.threshold, exact::thresholdForFalseAlarm(t.falseAlarm, c.length, InputLaw::gaussian));
            EXPECT_NEAR(t.measured.value, t.measured.predicted, 4 * rateError(t.measured.predicted, t.measured.steps, c.length));
            EXPECT_NEAR(t.measuredLin.value, t.measuredLin.predicted,
                        4 * rateError(t.measuredLin.predicted, t.measuredLin.steps, c.length));
            EXPECT_NEAR(t.measuredLin.predicted, linearTail(t.linearThreshold, -HUGE_VAL, c.length), 1e-12);
        }
        for (std::size_t t = 0; t < settings.falseAlarms.size(); ++t) {
            const TargetResult &target = r.lengths[0].targets[t];
            for (const PointResult &p : r.lengths[0].points[t]) {
                SCOPED_TRACE(testing::Message() << "L " << c.length << " P(FA) " << target.falseAlarm << " dB " << p.dB);
                const double exactPd = exact::predictedDetection(target.threshold, p.dB, c.length, InputLaw::gaussian);
                EXPECT_EQ(p.detection.predicted, exactPd);
                EXPECT_EQ(p.detectionLin.predicted,
                          theory::linearDetection(target.linearThreshold, p.dB, c.length, InputLaw::gaussian));
                const double skewed = linearTail(target.linearThreshold, p.dB, c.length);
                std::printf("L %4d P(FA) %-6g %+4.0f dB: P(D) %.5f predicted %.5f, linear %.5f predicted %.5f, with "
                            "its skew %.5f\n",
                            int(c.length), target.falseAlarm, p.dB, p.detection.value, exactPd, p.detectionLin.value,
                            p.detectionLin.predicted, skewed);
                EXPECT_NEAR(p.detection.value, exactPd, 4 * rateError(exactPd, p.detection.steps, c.length));
                EXPECT_NEAR(p.detectionLin.value, skewed, 4 * rateError(skewed, p.detectionLin.steps, c.length));
            }
        }
    }
}

// The ROC family of a campaign: at every threshold of the grid, from (0, 0) to (1, 1), each
// measured P(FA) and P(D) within 4 standard errors of the exact law's prediction at that
// threshold, for every Si/Ni drawn, under both laws and at two lengths.
TEST(CampaignRoc, MeasuredPointsLieWithinFourStandardErrorsOfTheExactLaw)
{
    for (const InputLaw law : kInputLaws) {
        for (const std::int16_t length : {std::int16_t(100), std::int16_t(1600)}) {
            CampaignSettings settings;
            settings.lengths = {length};
            settings.falseAlarms = {0.01};
            settings.dbFrom = length == 100 ? -9 : -15;
            settings.dbTo = settings.dbFrom + 6;
            settings.dbStep = 3;
            settings.steps = 50'000;
            settings.seed = 8;
            settings.law = law;
            const CampaignResult r = runCampaign(settings);
            ASSERT_FALSE(r.partial);
            const DetectionModel model = exactModel(law);
            for (std::size_t i = 0; i < r.lengths[0].outputs.size(); ++i) {
                const MeasuredRoc roc = measuredRoc(r, 0, i, model);
                SCOPED_TRACE(testing::Message() << lawName(law) << " L " << length << " dB " << roc.dB);
                ASSERT_GT(roc.points.size(), 100u);
                EXPECT_EQ(roc.points.front().falseAlarm.count, 0);
                EXPECT_EQ(roc.points.front().detection.count, 0);
                EXPECT_EQ(roc.points.back().falseAlarm.count, roc.points.back().falseAlarm.steps);
                EXPECT_EQ(roc.points.back().detection.count, roc.points.back().detection.steps);
                double worst = 0;
                for (const MeasuredRocPoint &p : roc.points) {
                    // The whole curve's predictions are the exact law's at each threshold.
                    ASSERT_EQ(p.falseAlarm.predicted, exact::predictedFalseAlarm(p.threshold, length, law));
                    ASSERT_EQ(p.detection.predicted, exact::predictedDetection(p.threshold, roc.dB, length, law));
                    for (const Rate *rate : {&p.falseAlarm, &p.detection}) {
                        const double z = (rate->value - rate->predicted) / rateError(rate->predicted, rate->steps, length);
                        worst = std::max(worst, std::abs(z));
                        EXPECT_LE(std::abs(z), 4) << "threshold " << p.threshold << " measured " << rate->value
                                                  << " predicted " << rate->predicted;
                    }
                }
                std::printf("%s L %d %+3.0f dB: %zu points, worst %.2f standard errors\n", lawName(law), int(length),
                            roc.dB, roc.points.size(), worst);
            }
        }
    }
}

// A threshold on the histograms' grid counts, read from the ROC, exactly the steps the chains
// counted above it one by one: a model whose thresholds are grid thresholds makes the campaign
// count them directly.
TEST(CampaignRoc, RatesAtAGridThresholdAreTheStepsCountedAboveIt)
{
    for (const InputLaw law : kInputLaws) {
        SCOPED_TRACE(lawName(law));
        CampaignSettings settings;
        settings.lengths = {400};
        settings.falseAlarms = {0.3, 0.05, 0.01};
        settings.dbFrom = -8;
        settings.dbTo = -4;
        settings.dbStep = 4;
        settings.steps = 3000;
        settings.seed = 17;
        settings.law = law;
        DetectionModel model = gaussianModel(law);
        const OutputHistogram grid(histogramBits(400));
        const auto onTheGrid = [grid, threshold = model.threshold](double pfa, int length) {
            return grid.threshold(grid.binOf(threshold(pfa, length)));
        };
        model.threshold = onTheGrid;
        Campaign campaign(settings, model);
        const CampaignResult r = campaign.run();
        ASSERT_FALSE(r.partial);
        for (std::size_t i = 0; i < r.lengths[0].outputs.size(); ++i) {
            const MeasuredRoc roc = measuredRoc(r, 0, i, model);
            for (std::size_t t = 0; t < settings.falseAlarms.size(); ++t) {
                const TargetResult &target = r.lengths[0].targets[t];
                // The ROC holds the threshold, or the highest one above it that gives the same counts.
                const auto at = std::find_if(roc.points.rbegin(), roc.points.rend(),
                                             [&](const MeasuredRocPoint &p) { return p.threshold >= target.threshold; });
                ASSERT_NE(at, roc.points.rend());
                EXPECT_EQ(at->falseAlarm.count, target.measured.count) << target.falseAlarm;
                EXPECT_EQ(at->detection.count, r.lengths[0].points[t][i].detection.count) << target.falseAlarm;
                EXPECT_GT(at->detection.count, 0);
                EXPECT_LT(at->falseAlarm.count, at->falseAlarm.steps);
                EXPECT_EQ(at->falseAlarm.predicted, model.falseAlarm(at->threshold, 400));
            }
        }
    }
}

// The required Si/Ni at P(D) 0.5 for Beta 100 ... 6400 at P(FA) 0.01, uniform inputs, measured on
// a fine grid around the exact inverse: within 0.05 dB of it at every Beta, its interval holding
// it, and the integration gain of the measured ones 1.5 dB a doubling within 0.05.
//
// The sizing: near P(D) 0.5 the curve rises by phi(0) (ln 10 / 10) Q^-1(0.01) = 0.21 a dB, so
// 60 000 steps a point (a rate's standard error 0.0021, 0.0022 at Beta 6400 where consecutive
// steps correlate) put the crossing's standard error at 0.010 dB: 4 of them and the interpolation
// between points 0.4 dB apart (under 0.01 dB in the normal deviate) stay within 0.05 dB. Four
// points a length on the grid of multiples of 0.4 dB, the inverse in the second interval and at
// another place in it at each Beta (from 4 % to 85 % of the way), so that a crossing taken from
// the wrong end of its interval shows.
TEST(CampaignRequiredSiNi, MeasuredAtOneHalfWithinFiveHundredthsOfADecibelOfTheExactInverse)
{
    std::vector<theory::RequiredAtLength> measured, predicted;
    const auto started = std::chrono::steady_clock::now();
    for (const std::int16_t length : kLengths) {
        const exact::DetectionGoal goal{length, 0.01, 0.5};
        const double inverse = *exact::requiredSiNi(goal);
        CampaignSettings settings;
        settings.lengths = {length};
        settings.falseAlarms = {0.01};
        settings.dbFrom = std::round(10 * (std::floor(inverse / 0.4) * 0.4 - 0.4)) / 10;
        settings.dbTo = settings.dbFrom + 1.2;
        settings.dbStep = 0.4;
        settings.steps = 60'000;
        settings.seed = 4242;
        settings.noiseCap = kMinimumNoiseCap; // the thresholds are the exact law's
        Campaign campaign(settings, exactModel());
        const CampaignResult r = campaign.run();
        ASSERT_FALSE(r.partial);
        const RequiredSiNi &required = r.lengths[0].targets[0].required[0];
        ASSERT_EQ(required.detection, 0.5);
        ASSERT_TRUE(required.predictionDone);
        ASSERT_TRUE(required.predicted.has_value());
        EXPECT_EQ(*required.predicted, inverse);
        ASSERT_TRUE(required.measured.has_value()) << length;
        std::printf("Beta %4d: required %.3f dB, measured %.3f dB (%.3f ... %.3f)\n", int(length), inverse,
                    required.measured->dB, required.measured->low, required.measured->high);
        EXPECT_NEAR(required.measured->dB, inverse, 0.05) << length;
        EXPECT_LE(required.measured->low, inverse) << length;
        EXPECT_GE(required.measured->high, inverse) << length;
        measured.push_back({length, required.measured->dB});
        predicted.push_back({length, inverse});
    }
    const double gain = *theory::integrationGain(measured);
    std::printf("integration gain %.3f dB a doubling measured, %.3f predicted; %.1f s\n", gain,
                *theory::integrationGain(predicted), seconds(started));
    EXPECT_NEAR(gain, 1.5, 0.05);
}

// The one-bit correlator's loss at Beta 3200, P(FA) 0.01 and P(D) 0.5, measured as the distance of
// the two measured curves' crossings: within 0.15 dB of 4.77 dB for uniform inputs, and for both
// laws within 0.15 dB of the exact law's loss (2.16 dB for Gaussian inputs at this Beta, not yet
// the small-signal 1.96), the measured loss's interval holding it.
//
// The sizing: the two crossings' standard errors add, each 0.021 dB with 15 000 steps a point
// (the rate's 0.0043, 0.21 a dB), so that 4 of their sum's stay within 0.12 dB.
TEST(CampaignRequiredSiNi, MeasuredLossAtBetaThreeThousandTwoHundredIsTheExactLaws)
{
    for (const InputLaw law : kInputLaws) {
        SCOPED_TRACE(lawName(law));
        const exact::DetectionGoal goal{3200, 0.01, 0.5};
        const double oneBit = *exact::requiredSiNi(goal, exact::Correlator::oneBit, law);
        const double linear = *exact::requiredSiNi(goal, exact::Correlator::linear, law);
        CampaignSettings settings;
        settings.lengths = {3200};
        settings.falseAlarms = {0.01};
        settings.dbFrom = std::round(linear * 100) / 100 - 0.25;
        settings.dbTo = std::round(oneBit * 100) / 100 + 0.5;
        settings.dbStep = 0.5;
        settings.steps = 15'000;
        settings.seed = 3200;
        settings.linear = true;
        settings.law = law;
        settings.noiseCap = kMinimumNoiseCap;
        const CampaignResult r = runCampaign(settings);
        ASSERT_FALSE(r.partial);
        const RequiredSiNi &required = r.lengths[0].targets[0].required[0];
        ASSERT_TRUE(required.predictedLoss().has_value());
        const double predictedLoss = *required.predictedLoss();
        EXPECT_NEAR(predictedLoss, oneBit - linear, 1e-12);
        const std::optional<theory::MeasuredCrossing> loss = required.measuredLoss();
        ASSERT_TRUE(loss.has_value());
        std::printf("%s: loss %.3f dB measured (%.3f ... %.3f), %.3f predicted, reference %.3f\n", lawName(law), loss->dB,
                    loss->low, loss->high, predictedLoss, r.lossReference);
        EXPECT_NEAR(loss->dB, predictedLoss, 0.15);
        EXPECT_LE(loss->low, predictedLoss);
        EXPECT_GE(loss->high, predictedLoss);
        EXPECT_EQ(r.lossReference, theory::oneBitLossReference(law));
        if (law == InputLaw::uniform) {
            EXPECT_NEAR(loss->dB, 10 * std::log10(3.0), 0.15);
        }
    }
}

// The predictions of the required Si/Ni come from the pool's prediction items: counted in the
// progress, each the model's inverse, and a campaign stopped before them partial.
TEST(CampaignRequiredSiNi, PredictedOnThePoolsPredictionItems)
{
    CampaignSettings settings;
    settings.lengths = {100, 400};
    settings.falseAlarms = {0.1, 0.01};
    settings.dbFrom = -4;
    settings.dbTo = 0;
    settings.dbStep = 2;
    settings.steps = 1000;
    settings.law = InputLaw::gaussian;
    Campaign campaign(settings, exactModel(InputLaw::gaussian));
    Progress last;
    RunOptions options;
    options.progress = [&last](const Progress &p) { last = p; };
    const CampaignResult r = campaign.run(options);
    ASSERT_FALSE(r.partial);
    // Two lengths of four points (the noise beam's and three Si/Ni), and two lengths of two targets.
    EXPECT_EQ(last.predictionsTotal, 2 * 4 + 2 * 2);
    EXPECT_EQ(last.predictionsDone, last.predictionsTotal);
    for (const LengthResult &l : r.lengths) {
        for (const TargetResult &t : l.targets) {
            for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
                const RequiredSiNi &required = t.required[k];
                const exact::DetectionGoal goal{l.length, t.falseAlarm, kRequiredDetections[k]};
                EXPECT_TRUE(required.predictionDone);
                EXPECT_EQ(required.predicted, exact::requiredSiNi(goal, exact::Correlator::oneBit, InputLaw::gaussian));
                EXPECT_EQ(required.predictedLinear, exact::requiredSiNi(goal, exact::Correlator::linear, InputLaw::gaussian));
                EXPECT_TRUE(required.predicted.has_value());
            }
        }
    }
    // The gains over the two lengths, for each target and level, from the predicted values.
    ASSERT_EQ(r.gains.size(), 2 * kRequiredDetections.size());
    for (std::size_t t = 0; t < settings.falseAlarms.size(); ++t) {
        for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
            const IntegrationGain &g = r.gains[t * kRequiredDetections.size() + k];
            EXPECT_EQ(g.falseAlarm, settings.falseAlarms[t]);
            EXPECT_EQ(g.detection, kRequiredDetections[k]);
            const std::vector<theory::RequiredAtLength> at{{100, *r.lengths[0].targets[t].required[k].predicted},
                                                          {400, *r.lengths[1].targets[t].required[k].predicted}};
            EXPECT_EQ(g.predicted, theory::integrationGain(at));
            EXPECT_GT(*g.predicted, 1);
        }
    }
    // Stopped at once: nothing predicted, the campaign partial.
    Campaign stopped(settings, exactModel(InputLaw::gaussian));
    std::stop_source stop;
    stop.request_stop();
    const CampaignResult none = stopped.run({}, stop.get_token());
    EXPECT_TRUE(none.partial);
    EXPECT_FALSE(none.lengths[0].targets[0].required[0].predictionDone);
    // A model of another law is refused.
    EXPECT_THROW(Campaign(settings, exactModel(InputLaw::uniform)), std::invalid_argument);
}

} // namespace
