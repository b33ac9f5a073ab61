#include "core/theory/coincidence.h"
#include "core/rules/amplitude.h"
#include "core/theory/distributions.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/measured_separation.h"
#include "core/reports/run_table.h"
#include "core/reports/statistics_hints.h"
#include "core/handlers/experimental_curve.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace terna;

namespace {

// A run's prediction averages its steps' own: from zero sums at Beta 6400 the first steps
// count fewer crossings than settled steps would; at Beta 100 the start is forgotten within a
// step.
TEST(ExactPrediction, AveragesTheStepsOfARunFromTheSumsItStartedWith)
{
    const double p = exact::noiseCoincidence();
    const RunSettings at6400{-6, 6400, 0.01};
    const int settledFrom = exact::firstSettledStep(6400, 0.0);
    EXPECT_GE(settledFrom, 10);
    EXPECT_LE(settledFrom, 13);
    double expected = 0;
    for (int step = 1; step <= 1000; ++step)
        expected += exact::distribution(exact::stepSum(p, 6400, step, 0.0))->tail(0.01);
    expected /= 1000;
    const exact::RatePrediction fromZero = exact::predictedRates(at6400, StartSums{0, 0});
    EXPECT_NEAR(fromZero.falseAlarm, expected, 1e-14);
    const double settled = exact::predictedFalseAlarm(0.01, 6400);
    // The first step from zero all but never crosses 0.01 (5 deviations low) and the second
    // less often than a settled one: between one and two steps in 1000 fewer.
    EXPECT_GT(settled - fromZero.falseAlarm, 0.99 * settled / 1000);
    EXPECT_LT(settled - fromZero.falseAlarm, 2 * settled / 1000);

    const RunSettings at100{-6, 100, 0.1};
    EXPECT_EQ(exact::predictedRates(at100, StartSums{0, 0}).falseAlarm, exact::predictedFalseAlarm(0.1, 100));
    EXPECT_EQ(exact::predictedRates(at100, StartSums{100, 100}).detection, exact::predictedDetection(0.1, -6, 100));
}

// The run's record keeps the sums its first step found, and the table and the judgement take
// the run's own settings and sums, whatever the controls say afterwards.
// A run going on is predicted over its steps so far, and its histograms' law is the mean of
// those steps' laws: from zero sums at Beta 6400 the first steps are far from settled.
TEST(ExactPrediction, PredictsARunGoingOnOverItsStepsSoFar)
{
    const double p = exact::noiseCoincidence();
    const double q = exact::signalCoincidence(-6);
    const RunSettings at6400{-6, 6400, 0.01};
    const StartSums zero{0, 0};
    EXPECT_EQ(exact::predictedRates(at6400, zero, 1000).falseAlarm, exact::predictedRates(at6400, zero).falseAlarm);
    struct Case {
        int steps;
    };
    for (const Case c : {Case{1}, Case{2}, Case{7}, Case{40}}) {
        double fa = 0, d = 0;
        for (int step = 1; step <= c.steps; ++step) {
            fa += exact::distribution(exact::stepSum(p, 6400, step, 0.0))->tail(0.01);
            d += exact::distribution(exact::stepSum(q, 6400, step, 0.0))->tail(0.01);
        }
        const exact::RatePrediction over = exact::predictedRates(at6400, zero, c.steps);
        EXPECT_NEAR(over.falseAlarm, fa / c.steps, 1e-14) << c.steps;
        EXPECT_NEAR(over.detection, d / c.steps, 1e-14) << c.steps;
    }
    // The first step from zero sits 5 deviations low: all but never a false alarm.
    EXPECT_LT(exact::predictedRates(at6400, zero, 1).falseAlarm, 1e-5);

    std::vector<double> xs;
    for (int i = 0; i <= 4000; ++i)
        xs.push_back(-0.2 + 0.4 * i / 4000);
    for (const int steps : {1, 3, 1000}) {
        const exact::PredictedDensities laws = exact::predictedDensities(-6, 6400, zero, steps, xs);
        double area = 0, first = 0;
        for (std::size_t i = 1; i < xs.size(); ++i) {
            area += 0.5 * (laws.noise[i] + laws.noise[i - 1]) * (xs[i] - xs[i - 1]);
            first += 0.5 * (exact::distribution(exact::stepSum(p, 6400, 1, 0.0))->density(xs[i]) +
                            exact::distribution(exact::stepSum(p, 6400, 1, 0.0))->density(xs[i - 1])) *
                     (xs[i] - xs[i - 1]) / steps;
        }
        EXPECT_NEAR(area, 1, 1e-6) << steps;
        // The first step's share of the mixture: all of it over one step, a third over three.
        const std::vector<double> one{-0.0326};
        const double mixture = exact::predictedDensities(-6, 6400, zero, steps, one).noise[0];
        const double firstLaw = exact::distribution(exact::stepSum(p, 6400, 1, 0.0))->density(-0.0326);
        if (steps == 1)
            EXPECT_DOUBLE_EQ(mixture, firstLaw);
        else
            EXPECT_GT(mixture, firstLaw / steps * 0.999);
        EXPECT_NEAR(first, 1.0 / steps, 1e-6) << steps;
    }
    // At Beta 100 the start is forgotten within the first step: the mixture is the settled law.
    const std::vector<double> at{0.05};
    EXPECT_NEAR(exact::predictedDensities(-6, 100, zero, 10, at).signal[0],
                exact::distribution({q, 100, exact::kSettled, 0})->density(0.05), 1e-9);
}

TEST(ExactPrediction, JudgesARunByItsOwnSettingsAndStart)
{
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = 24; // -6 dB
    sim.form.comboText = "6400";
    sim.state.soglia = 0.01;
    sim.form.check1 = 1;
    sim.steps(1000);
    const StartSums after{sim.state.somma18, sim.state.somma348};
    sim.steps(1000);
    const std::vector<CompletedRun> &runs = sim.step.record().completedRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].startSums.somma18, 0);
    EXPECT_EQ(runs[0].startSums.somma348, 0);
    EXPECT_EQ(runs[1].startSums.somma18, after.somma18) << "the sums carry over from run to run";
    EXPECT_EQ(runs[1].startSums.somma348, after.somma348);
    EXPECT_EQ(sim.step.record().startSums().somma18, after.somma18) << "and the record tells the last run's";

    // The controls move on; the run is judged as it ran.
    sim.form.scrollValues[Control::HScroll1] = 12;
    sim.form.comboText = "3200";
    sim.state.soglia = 0.5;
    const exact::RunJudgement first = exact::judgeRun(runs[0]);
    ASSERT_TRUE(first.judged);
    const exact::RatePrediction expected = exact::predictedRates({-6, 6400, 0.01}, StartSums{0, 0});
    EXPECT_EQ(first.predicted.falseAlarm, expected.falseAlarm);
    EXPECT_EQ(first.predicted.detection, expected.detection);
    EXPECT_EQ(first.falseAlarmInside, first.expectedFalseAlarm.contains(runs[0].allarmi / 1000.0));
    EXPECT_TRUE(first.falseAlarmInside) << runs[0].allarmi;
    EXPECT_TRUE(first.detectionInside) << runs[0].rivelazioni;
    const RunRow row = runRow(runs[0]);
    EXPECT_EQ(row.predictedFalseAlarm, expected.falseAlarm);
    EXPECT_EQ(row.predictedDetection, expected.detection);

    CompletedRun changed = runs[1];
    changed.settingsChanged = true;
    EXPECT_FALSE(exact::judgeRun(changed).judged);
}

TEST(ExactPrediction, ThresholdForFalseAlarmInvertsThePrediction)
{
    for (const int length : {100, 800, 6400}) {
        for (const double pfa : {0.5, 0.1, 1e-3, 1.2e-5, 1e-9}) {
            const double threshold = exact::thresholdForFalseAlarm(pfa, length);
            EXPECT_NEAR(exact::predictedFalseAlarm(threshold, length), pfa, 1e-6 * pfa) << pfa << " at " << length;
        }
        EXPECT_EQ(exact::thresholdForFalseAlarm(0, length), 1);
        EXPECT_EQ(exact::thresholdForFalseAlarm(1, length), -1);
    }
    // Noise alone is symmetric about 2^-46: half the steps lie above it.
    EXPECT_NEAR(exact::thresholdForFalseAlarm(0.5, 100), 0x1p-46, 1e-11);
}

// What a campaign asks at high Si/Ni: P(D) at the thresholds of its targets of P(FA), far below
// the signal's output at every Beta from +12 dB up. Each is 1, with no series built for it, and
// a second campaign over the same points builds none either.
TEST(ExactPrediction, CampaignsTailsBeyondTheSupportBuildNoSeries)
{
    std::vector<std::pair<int, double>> thresholds;
    for (const int length : {100, 200, 400, 800, 1600, 3200, 6400})
        for (const double pfa : {1e-6, 1e-4, 1e-3, 0.01, 0.1, 0.5})
            thresholds.emplace_back(length, exact::thresholdForFalseAlarm(pfa, length));
    exact::forgetDistributions();
    const std::uint64_t before = exact::OutputDistribution::seriesBuilt();
    for (double dB = 12; dB <= 30.001; dB += 0.1)
        for (const auto &[length, threshold] : thresholds)
            EXPECT_EQ(exact::predictedDetection(threshold, dB, length), 1) << dB << " dB, Beta " << length;
    EXPECT_EQ(exact::OutputDistribution::seriesBuilt(), before) << "a series built for a threshold outside the support";
    // Below, the tails inside the support are summed: at -12 dB every Beta's.
    for (const auto &[length, threshold] : thresholds)
        EXPECT_LT(exact::predictedDetection(threshold, -12, length), 1) << length << " " << threshold;
    EXPECT_GT(exact::OutputDistribution::seriesBuilt(), before);
}

// The sweep's mean is E X / 2 where Chernoff's bound puts less than 1e-16 below 0, and the
// integral of the tail elsewhere: both agree wherever both can be had, from -18 to +18 dB.
TEST(ExactPrediction, SweepOutputIsTheMeanWhereTheBoundPutsNothingBelowZero)
{
    int shortcuts = 0;
    for (const int length : {100, 6400}) {
        for (double dB = -18; dB <= 18; dB += 1.5) {
            const exact::LeakySum sum{exact::modelCoincidenceProbability(amplitudeAtDb(dB)), length, exact::kSamplesPerStep, 0};
            const exact::OutputDistribution d(sum);
            const double integral = 0.5 * d.integratedTail(0, 1);
            EXPECT_NEAR(exact::predictedSweepOutput(dB, length), integral, 1e-13) << dB << " dB, Beta " << length;
            shortcuts += exact::TailBound(sum).beyond(0) < 1e-16;
        }
    }
    EXPECT_GT(shortcuts, 20);
}

TEST(ExactPrediction, RocRunsFromCornerToCornerThroughThePredictedRates)
{
    const std::vector<RocPoint> roc = exact::predictedRoc(-6, 100);
    ASSERT_EQ(roc.size(), 202u);
    EXPECT_EQ(roc.front().falseAlarm, 0);
    EXPECT_EQ(roc.back().detection, 1);
    for (std::size_t i = 1; i < roc.size(); ++i) {
        // Up to the series' own accuracy, 1e-12.
        EXPECT_GE(roc[i].falseAlarm + 1e-12, roc[i - 1].falseAlarm);
        EXPECT_GE(roc[i].detection + 1e-12, roc[i - 1].detection);
        EXPECT_GE(roc[i].detection + 1e-12, roc[i].falseAlarm) << "a ROC above the chance line";
    }
    EXPECT_LT(roc[1].falseAlarm, 1e-9) << "the highest threshold, 8 deviations up";
    EXPECT_GT(roc[200].detection, 1 - 1e-9);
    // Each point is the pair of predicted rates at its threshold: the area under the points is
    // the predicted AUC to the trapezoids' accuracy.
    double area = 0;
    for (std::size_t i = 1; i < roc.size(); ++i)
        area += (roc[i].falseAlarm - roc[i - 1].falseAlarm) * (roc[i].detection + roc[i - 1].detection) / 2;
    EXPECT_NEAR(area, exact::predictedSeparation(-6, 100).auc, 2e-4);
}

TEST(ExactPrediction, DeflectionAndAreaAtMinusSixDecibels)
{
    const exact::Separation s = exact::predictedSeparation(-6, 100);
    // d' = mu / sigma = (10^(-6/10) / 3) / sqrt(1 / 199), the grid's 2^-46 aside.
    EXPECT_NEAR(s.dPrime, (std::pow(10.0, -0.6) / 3) * std::sqrt(199.0), 1e-6);
    EXPECT_NEAR(s.dPrime, 1.18, 0.005);
    // The area by another route: the integral of P(X18 > x) against the density of X348.
    const auto noise = exact::distribution({exact::noiseCoincidence(), 100});
    const auto signal = exact::distribution({exact::signalCoincidence(-6), 100});
    const double a = noise->mean() - 10 * noise->deviation();
    const double b = noise->mean() + 10 * noise->deviation();
    const int n = 2000;
    const double h = (b - a) / n;
    double integral = signal->tail(a) * noise->density(a) + signal->tail(b) * noise->density(b);
    for (int i = 1; i < n; ++i)
        integral += (i % 2 ? 4 : 2) * signal->tail(a + i * h) * noise->density(a + i * h);
    EXPECT_NEAR(s.auc, integral * h / 3, 1e-7);
    EXPECT_NEAR(s.auc, 0.80, 0.005);
    // Separated all but completely at +18 dB and Beta 6400.
    EXPECT_NEAR(exact::predictedSeparation(18, 6400).auc, 1, 1e-12);
}

// The Mann-Whitney area with ties: 1/2 for each tie, checked by hand and against all pairs.
TEST(MeasuredSeparation, CountsEachTieAsOneHalf)
{
    // Pairs of (signal, noise): 3 > {2, 2, 0}: 3; each 2 against {2, 2, 0}: 0.5 + 0.5 + 1 = 2;
    // 1 against them: 1. (3 + 2 + 2 + 1) / 12 = 2/3.
    const std::vector<double> signal{1, 2, 2, 3};
    const std::vector<double> noise{2, 2, 0};
    EXPECT_DOUBLE_EQ(measuredSeparation(signal, noise).auc, 8.0 / 12);

    std::mt19937 random(17);
    std::uniform_int_distribution<int> coarse(0, 6); // many ties
    std::vector<double> x, y;
    for (int i = 0; i < 300; ++i) {
        x.push_back(coarse(random) * 0.125 + 0.125);
        y.push_back(coarse(random) * 0.125);
    }
    double pairs = 0;
    for (const double xi : x)
        for (const double yj : y)
            pairs += xi > yj ? 1 : xi == yj ? 0.5 : 0;
    EXPECT_NEAR(measuredSeparation(x, y).auc, pairs / (300.0 * 300.0), 1e-13);
}

// DeLong's interval with the covariance of the two outputs of a step: over 2000 seeded data
// sets of 300 correlated pairs (correlation 0.8, as the beams' shared noises make them) it
// covers the true area 95 % of the time, 3 standard errors of the coverage allowing for chance.
// Left without the covariance it would cover about 99.7 %.
TEST(MeasuredSeparation, IntervalCoversTheTrueAreaOfCorrelatedPairs)
{
    std::mt19937_64 random(1118);
    std::normal_distribution<double> normal;
    constexpr double rho = 0.8, shift = 1.0;
    // For independent draws of X18 ~ N(shift, 1) and X348 ~ N(0, 1): Phi(shift / sqrt 2).
    const double truth = 1 - theory::normalTail(shift / std::sqrt(2.0));
    constexpr int kSets = 2000;
    int covered = 0;
    for (int set = 0; set < kSets; ++set) {
        std::vector<double> x18, x348;
        for (int i = 0; i < 300; ++i) {
            const double a = normal(random), b = normal(random);
            x348.push_back(a);
            x18.push_back(shift + rho * a + std::sqrt(1 - rho * rho) * b);
        }
        covered += measuredSeparation(x18, x348).aucInterval.contains(truth);
    }
    EXPECT_NEAR(double(covered) / kSets, 0.95, 3 * std::sqrt(0.95 * 0.05 / kSets));
}

// Ten seeded runs at -6 dB, Beta 100: the measured d' and area against the prediction. A run's
// interval covers the area 95 % of the time, so at least 7 of 10 (failing by chance once in
// 100 000). d' of n pairs has a standard error of about sqrt((2 + d'^2 / 2) / n), four of them
// allowed; the interval's width is within a factor of two of Hanley and McNeil's for two
// independent samples of n, since the pair's shared noise moves it only a little.
TEST(MeasuredSeparation, RunsAgreeWithThePredictedSeparation)
{
    const exact::Separation predicted = exact::predictedSeparation(-6, 100);
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = 24;
    sim.form.check1 = 1;
    sim.state.soglia = 0.1;
    sim.steps(5);
    while (sim.step.conteggi() != 0)
        sim.calcolo();
    int covered = 0;
    for (int run = 0; run < 10; ++run) {
        sim.steps(1000);
        const MeasuredSeparation m = measuredSeparation(sim.step.record().doubled18(), sim.step.record().doubled348());
        covered += m.aucInterval.contains(predicted.auc);
        const double n = 1000;
        EXPECT_NEAR(m.dPrime, predicted.dPrime, 4 * std::sqrt((2 + predicted.dPrime * predicted.dPrime / 2) / n)) << run;
        const double a = predicted.auc;
        const double q1 = a / (2 - a), q2 = 2 * a * a / (1 + a);
        const double se = std::sqrt((a * (1 - a) + (n - 1) * (q1 - a * a) + (n - 1) * (q2 - a * a)) / (n * n));
        const double width = m.aucInterval.high - m.aucInterval.low;
        EXPECT_GT(width, 2 * 1.96 * se / 2) << run;
        EXPECT_LT(width, 2 * 1.96 * se * 2) << run;
    }
    EXPECT_GE(covered, 7);
}

// The bin width follows the run's Beta: a third of the noise's deviation, sqrt(1 / (2L - 1)),
// on the bar's grid of 0.001, so that about a dozen bins span the central four deviations.
TEST(HistogramBins, WidthFollowsEachBeta)
{
    struct Case {
        int length;
        double width;
    };
    for (const Case c : {Case{100, 0.024}, Case{200, 0.017}, Case{400, 0.012}, Case{800, 0.008}, Case{1600, 0.006},
                         Case{3200, 0.004}, Case{6400, 0.003}}) {
        EXPECT_DOUBLE_EQ(histogramBinWidth(c.length), c.width) << c.length;
        const double deviation = exact::distribution({exact::noiseCoincidence(), c.length})->deviation();
        EXPECT_NEAR(4 * deviation / histogramBinWidth(c.length), 12, 1.5) << c.length;
    }
}

// The sweep table predicts for the sweep's own Beta: after a sweep at 6400 each row's
// prediction is the mean of a point filled from 0 over one block at 6400, and the points bear
// it out (4 standard deviations of a point, 1/2 sqrt(1/12799) at most); Beta 100's would be
// far off below 0 dB.
TEST(SweepTable, PredictsForTheSweepsOwnLength)
{
    Simulation sim;
    sim.form.comboText = "6400";
    std::vector<SweepPoint> points;
    Command2_Click(sim.form, sim.state, sim.source, &points);
    const std::vector<SweepRow> rows = sweepRows(points, 6400);
    ASSERT_EQ(rows.size(), 97u);
    int farFrom100 = 0;
    for (const SweepRow &row : rows) {
        EXPECT_EQ(row.predicted, exact::predictedSweepOutput(row.dB, 6400));
        EXPECT_NEAR(row.uscita, row.predicted, 4 * 0.5 / std::sqrt(12799.0)) << row.dB;
        farFrom100 += std::abs(exact::predictedSweepOutput(row.dB, 100) - row.predicted) > 0.01;
    }
    EXPECT_GT(farFrom100, 30);
    // The exact mean against the Gaussian model's where that holds: 0 dB, Beta 6400.
    EXPECT_NEAR(exact::predictedSweepOutput(0, 6400), predictedSweepOutput(0, 6400), 1e-4);
}

} // namespace
