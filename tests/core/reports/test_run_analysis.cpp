/*
 * Tests the figures behind the run reports by reaching them in a second way. Histograms and the
 * empirical ROC count doubled outputs strictly above a threshold, as the step counters do, so a
 * recorded run has to give the same alarms and detections by all three routes. RunRecording drives
 * 1000-step runs and checks what the record keeps of them and when it marks a change of settings.
 * The remaining tests hold the Gaussian curves and the sweep's kept points against their
 * predictions.
 */
#include "core/theory/detection_theory.h"
#include "core/theory/distributions.h"
#include "core/theory/exact_prediction.h"
#include "core/reports/rate_text.h"
#include "core/reports/run_table.h"
#include "core/reports/statistics_hints.h"
#include "core/handlers/experimental_curve.h"
#include "core/rules/plot_geometry.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace terna;

namespace {

// Edges at 0.5 + k * 0.25 are exact in binary, so every value's bin is known by hand.
TEST(Histogram, PutsEachValueInTheBinAboveItsLowerEdgeAndTheOriginBelowIt)
{
    const std::vector<double> values{0.5, 0.75, 0.6, 1.0, -0.1, 0.0};
    // Bin k runs from 0.5 + k * 0.25, exclusive, to the next edge, inclusive. 0.0 lies on the edge
    // between k = -3 and k = -2 and goes to the lower one, where -0.1 also falls, so firstBin is
    // -3 and the first count 2.
    const Histogram h = makeHistogram(values, 0.5, 0.25);
    EXPECT_EQ(h.firstBin, -3);
    EXPECT_EQ(h.counts, (std::vector<int>{2, 0, 1, 2, 1}));
    EXPECT_EQ(h.total, 6);
    // The arguments are indices into counts, not k: index 4 is k = -3 + 4 = 1, from 0.75 to 1,
    // centred at 0.875.
    EXPECT_EQ(h.lowEdge(0), -0.25);
    EXPECT_EQ(h.centre(4), 0.875);
    EXPECT_EQ(h.density(3), 2 / (6 * 0.25));
    EXPECT_FALSE(h.beyondOrigin(2));
    EXPECT_TRUE(h.beyondOrigin(3));
    EXPECT_EQ(h.countBeyondOrigin(), 3) << "0.6, 0.75 and 1 exceed 0.5; 0.5 itself does not";
    EXPECT_EQ(countAbove(values, 0.5), 3);

    double area = 0;
    for (int i = 0; i < int(h.counts.size()); ++i)
        area += h.density(i) * h.width;
    EXPECT_DOUBLE_EQ(area, 1);
}

TEST(Histogram, OfNoValuesIsEmpty)
{
    const Histogram h = makeHistogram({}, 0.1, 0.01);
    EXPECT_TRUE(h.counts.empty());
    EXPECT_EQ(h.countBeyondOrigin(), 0);
    EXPECT_TRUE(empiricalRoc({}, {}).empty());
}

TEST(EmpiricalRoc, CountsTheValuesStrictlyAboveEachThresholdOfTheBar)
{
    const std::vector<double> noise{0, 0.001, 0.5, 1.0};
    const std::vector<double> signal{0.002, 0.999, 1.0, 1.5};
    const std::vector<RocPoint> roc = empiricalRoc(noise, signal);
    ASSERT_EQ(roc.size(), 1001u);
    struct Case {
        int v;
        double falseAlarm, detection;
    };
    // The index is the bar value and v / 1000 the threshold. At v = 1 the noise value 0.001 equals
    // the threshold and does not count, which leaves two of four, 0.5; at v = 1000 only the
    // signal's 1.5 is above, 0.25.
    for (const Case c : {Case{0, 0.75, 1}, Case{1, 0.5, 1}, Case{2, 0.5, 0.75}, Case{3, 0.5, 0.75},
                         Case{500, 0.25, 0.75}, Case{501, 0.25, 0.75}, Case{999, 0.25, 0.5},
                         Case{1000, 0, 0.25}}) {
        EXPECT_EQ(roc[std::size_t(c.v)].falseAlarm, c.falseAlarm) << "threshold " << c.v << "/1000";
        EXPECT_EQ(roc[std::size_t(c.v)].detection, c.detection) << "threshold " << c.v << "/1000";
    }
}

// A whole run at threshold 0.1, -6 dB, Beta 100, as the step counts it.
struct RunRecording : testing::Test {
    Simulation sim;
    void SetUp() override
    {
        // A bar at 24 means 18 - 24 = -6 dB. The threshold goes into the state as well as the bar,
        // since no VScroll1_Change runs here to carry it over.
        sim.form.scrollValues[Control::HScroll1] = 24;
        sim.form.scrollValues[Control::VScroll1] = 100;
        sim.state.soglia = 0.1;
        sim.form.check1 = 1;
    }
};

TEST_F(RunRecording, RecordsTwiceEachOutputOfEveryStepAndTheRunAtItsEnd)
{
    for (int i = 1; i <= 1000; ++i) {
        sim.calcolo();
        const RunRecord &record = sim.step.record();
        ASSERT_EQ(record.size(), i);
        ASSERT_EQ(record.doubled18().back(), 2 * sim.state.uscita18);
        ASSERT_EQ(record.doubled348().back(), 2 * sim.state.uscita348);
    }
    const RunRecord &record = sim.step.record();
    ASSERT_EQ(record.completedRuns().size(), 1u);
    const CompletedRun &run = record.completedRuns()[0];
    EXPECT_EQ(run.number, 1);
    EXPECT_EQ(run.settings, (RunSettings{-6, 100, 0.1}));
    EXPECT_FALSE(run.settingsChanged);
    EXPECT_EQ(run.conteggi, 1000);
    EXPECT_EQ(run.allarmi, sim.step.shown().allarmi);
    EXPECT_EQ(run.rivelazioni, sim.step.shown().rivelazioni);
    EXPECT_EQ(record.size(), 1000) << "the finished run stays until the next begins";

    // Step 1001 begins the second run: the recorded outputs start over at one, while the list of
    // completed runs keeps its entry.
    sim.calcolo();
    EXPECT_EQ(sim.step.record().size(), 1);
    EXPECT_EQ(sim.step.record().completedRuns().size(), 1u);
}

TEST_F(RunRecording, EmpiricalRocAtTheRunsThresholdEqualsTheCountedRates)
{
    sim.steps(1000);
    const RunRecord &record = sim.step.record();
    const ShownCounts shown = sim.step.shown();
    ASSERT_EQ(shown.conteggi, 1000);
    // Not a degenerate run: both counts lie well inside the run.
    ASSERT_GT(shown.allarmi, 20);
    ASSERT_GT(shown.rivelazioni, shown.allarmi);

    // Noise comes first: doubled348 supplies the false alarms, doubled18 the detections. Entry 100
    // is the run's threshold of 0.1. The histograms below take 0.1 as their origin so that a bin
    // edge falls on it; otherwise one bin could mix counted and uncounted outputs.
    const std::vector<RocPoint> roc = empiricalRoc(record.doubled348(), record.doubled18());
    EXPECT_EQ(roc[100].falseAlarm, shown.allarmi / 1000.0);
    EXPECT_EQ(roc[100].detection, shown.rivelazioni / 1000.0);
    EXPECT_EQ(makeHistogram(record.doubled348(), 0.1, histogramBinWidth(100)).countBeyondOrigin(), shown.allarmi);
    EXPECT_EQ(makeHistogram(record.doubled18(), 0.1, histogramBinWidth(100)).countBeyondOrigin(), shown.rivelazioni);

    const RunRow row = runRow(record.completedRuns().back());
    EXPECT_EQ(sim.form.numberToText(row.allarmi / 10.0), sim.form.caption(Control::Label11));
    EXPECT_EQ(sim.form.numberToText(row.rivelazioni / 10.0), sim.form.caption(Control::Label13));
    EXPECT_EQ(row.falseAlarm, roc[100].falseAlarm);
    EXPECT_EQ(row.detection, roc[100].detection);
    EXPECT_TRUE(row.falseAlarmInterval.contains(row.falseAlarm));
    EXPECT_TRUE(row.detectionInterval.contains(row.detection));
    // The exact prediction for the run's own settings and start; at -6 dB and Beta 100 the
    // Gaussian, Q(0.1 sqrt(199)) and Q((0.1 - m) / sqrt((1 - m^2) / 199)) with m = 10^(-6/10) / 3
    // from math.erfc, is close to it (the output's skewness is -0.016 there).
    const exact::RatePrediction predicted = exact::predictedRates({-6, 100, 0.1}, StartSums{});
    EXPECT_EQ(row.predictedFalseAlarm, predicted.falseAlarm);
    EXPECT_EQ(row.predictedDetection, predicted.detection);
    // By the formulas above m is 0.2512 / 3 = 0.0837, so the threshold lies 0.0163 / 0.0706 = 0.23
    // deviations above the signal's mean, a tail of 0.409. The 0.003 leaves room for the gap
    // between the exact and the Gaussian rates.
    EXPECT_NEAR(row.predictedFalseAlarm, 0.0791704396768253, 0.003);
    EXPECT_NEAR(row.predictedDetection, 0.408916983394389, 0.003);
}

TEST_F(RunRecording, IsMarkedWhenASettingChangesDuringItAndOnlyThen)
{
    struct Case {
        const char *what;
        std::function<void(Simulation &)> change;
        bool marked;
    };
    const std::vector<Case> cases{
        {"nothing", [](Simulation &) {}, false},
        {"Si/Ni", [](Simulation &s) { s.form.scrollValues[Control::HScroll1] = 25; }, true},
        {"Beta", [](Simulation &s) { s.form.comboText = "200"; }, true},
        {"an unknown Beta text that keeps 100", [](Simulation &s) { s.form.comboText = "abc"; }, false},
        {"the threshold", [](Simulation &s) { s.state.soglia = 0.101; }, true},
    };
    for (const Case &c : cases) {
        // A new Simulation drops the fixture's settings along with the old run, so SetUp has to be
        // repeated.
        sim = Simulation();
        SetUp();
        sim.steps(500);
        c.change(sim);
        sim.steps(500);
        ASSERT_EQ(sim.step.record().completedRuns().size(), 1u) << c.what;
        EXPECT_EQ(sim.step.record().completedRuns()[0].settingsChanged, c.marked) << c.what;
        EXPECT_EQ(sim.step.record().completedRuns()[0].settings, (RunSettings{-6, 100, 0.1}))
            << c.what << ": the row shows the settings the run started with";
    }
}

// The first run starts and ends with equal settings and only steps 301 to 600 differ, so comparing
// its two ends would miss the change; the mark has to stick once set. The 300 + 300 + 400 steps
// complete that run.
TEST_F(RunRecording, AChangeBackStillMarksTheRunAndTheNextRunStartsUnmarked)
{
    sim.steps(300);
    sim.state.soglia = 0.2;
    sim.steps(300);
    sim.state.soglia = 0.1;
    sim.steps(400);
    sim.steps(1000);
    const std::vector<CompletedRun> &runs = sim.step.record().completedRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].settingsChanged);
    EXPECT_FALSE(runs[1].settingsChanged);
    EXPECT_EQ(runs[1].number, 2);
}

// The hints predict from the exact distributions (see StatisticsHints); this ROC is the Gaussian
// model's, the one the densities over the histograms draw.
TEST(PredictedRoc, FollowsTheGaussianModel)
{
    struct Case {
        int dB, length, v;
    };
    for (const Case c : {Case{-6, 100, 100}, Case{0, 400, 50}, Case{18, 100, 900}, Case{-12, 6400, 3}}) {
        const std::vector<RocPoint> roc = predictedRoc(c.dB, c.length);
        ASSERT_EQ(roc.size(), 2003u);
        // From (0, 0) at the top threshold down to (1, 1).
        const RocPoint point = roc[std::size_t(1 + 1000 - c.v)];

        SimulationState state;
        state.soglia = barThreshold(c.v);
        EXPECT_EQ(point.falseAlarm, theory::predictedFalseAlarm(state.soglia, c.length));
        EXPECT_EQ(point.detection, theory::predictedDetection(state.soglia, c.dB, c.length));

        // The densities drawn over the histograms have the same tails.
        const Gaussian noise = predictedNoiseOutput(c.length);
        const Gaussian signal = predictedSignalOutput(c.dB, c.length);
        EXPECT_NEAR(theory::normalTail((state.soglia - noise.mean) / noise.deviation), point.falseAlarm, 1e-12);
        EXPECT_NEAR(theory::normalTail((state.soglia - signal.mean) / signal.deviation), point.detection, 1e-12);
    }
}

TEST(PredictedRoc, RunsFromTheOriginToTheCornerWithoutTurningBack)
{
    const std::vector<RocPoint> roc = predictedRoc(-6, 100);
    EXPECT_EQ(roc.front().falseAlarm, 0);
    EXPECT_EQ(roc.back().detection, 1);
    for (std::size_t i = 1; i < roc.size(); ++i) {
        ASSERT_GE(roc[i].falseAlarm, roc[i - 1].falseAlarm) << i;
        ASSERT_GE(roc[i].detection, roc[i - 1].detection) << i;
        ASSERT_GE(roc[i].detection, roc[i].falseAlarm) << "above the diagonal with a signal, " << i;
    }
}

TEST(PredictedDensities, IntegrateToOneAroundTheirMean)
{
    const Gaussian g = predictedSignalOutput(0, 100);
    EXPECT_DOUBLE_EQ(g.mean, 1.0 / 3);
    double area = 0;
    // The midpoint rule in slices of a hundredth of a deviation. The mass beyond 8 deviations is
    // about 1e-15, far below the tolerance.
    const double dx = g.deviation / 100;
    for (double x = g.mean - 8 * g.deviation; x < g.mean + 8 * g.deviation; x += dx)
        area += g.density(x + dx / 2) * dx;
    EXPECT_NEAR(area, 1, 1e-6);
}

TEST(SweepRecord, KeepsThePointsItDrawsAndDrawsTheSameWhenAskedToKeepThem)
{
    Simulation plain, keeping;
    // The stale point shows whether the sweep replaces the list or appends to it. From -24 to 24
    // dB in halves there are 48 / 0.5 + 1 = 97 points.
    std::vector<SweepPoint> points{{99, 99}};
    Command2_Click(plain.form, plain.state, plain.source);
    Command2_Click(keeping.form, keeping.state, keeping.source, &points);

    ASSERT_EQ(points.size(), 97u) << "the previous sweep's points are replaced";
    EXPECT_EQ(keeping.form.ops(), plain.form.ops()) << "keeping the points changes nothing the sweep does";
    const auto circles = keeping.form.drawing().circles;
    ASSERT_EQ(circles.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].dB, -24 + 0.5 * double(i));
        // The chart has 3200 per unit of threshold, which is compared with twice the output, hence
        // 6400: an output of 0.25 lies at 2100, level with a threshold of 0.5.
        EXPECT_EQ(circles[i].y, float(3700 - points[i].uscita * 6400));
    }
    EXPECT_EQ(keeping.source, plain.source);
}

TEST(SweepRecord, PredictionFillsTheAverageFromZeroOverOneBlock)
{
    // The mean of max(0, x), x normal with mean mu = p (1 - a^N) - 1/2 and deviation
    // sqrt(p (1 - p) (1 - a^2N) / (2L - 1)), p = (1 + m) / 2, a = 1 - 1/L, N = 20001, from
    // math.erfc. Beta 6400 fills the average to 0.956 in a block, so 0 dB lies near 0.137, and
    // -24 dB well below 0; Beta 100 fills it, and at -24 dB half the points are floored.
    struct Case {
        double dB;
        int length;
        double predicted;
    };
    // For 0 dB at Beta 6400, m = 1/3 gives p = 2/3 and mu = 2/3 * 0.956 - 1/2 = 0.137. At -24 dB
    // mu is about -0.021, nearly 5 deviations of 0.0044 below zero, so only the far tail
    // contributes.
    for (const Case c : {Case{0, 6400, 0.13738710429651}, Case{24, 100, 0.478968088517327},
                         Case{-24, 6400, 5.79875915526739e-10}, Case{-24, 100, 0.0144743552945443},
                         Case{-6, 100, 0.0439067258244394}})
        EXPECT_NEAR(predictedSweepOutput(c.dB, c.length), c.predicted, 1e-12) << c.dB << " dB, " << c.length;

    // Each point against its prediction, where a point spreads little: at Beta 6400 a point's
    // deviation is at most 1/2 sqrt(1/12799); 4 of them.
    struct Sweep {
        const char *beta;
        int length;
        double tolerance;
    };
    // p (1 - p) is at most 1/4, which bounds the deviation by 0.035 at Beta 100 and 0.0044 at
    // 6400; four of them give 0.142 and 0.018. The text and the length must agree, because the
    // sweep takes the first and sweepRows the second.
    for (const Sweep s : {Sweep{"100", 100, 4 * 0.5 / std::sqrt(199.0)}, Sweep{"6400", 6400, 4 * 0.5 / std::sqrt(12799.0)}}) {
        std::vector<SweepPoint> points;
        Simulation sim;
        sim.form.comboText = s.beta;
        Command2_Click(sim.form, sim.state, sim.source, &points);
        const std::vector<SweepRow> rows = sweepRows(points, s.length);
        ASSERT_EQ(rows.size(), 97u);
        for (const SweepRow &row : rows)
            EXPECT_NEAR(row.uscita, row.predicted, s.tolerance) << row.dB << " dB, Beta " << s.beta;
    }
}

TEST(SweepRecord, PredictsTheMeanOfTheFlooredPointsNearZero)
{
    // At -24 dB and Beta 100 about half the points are floored at 0; their mean is about 0.014,
    // not the 0.0007 of the unfloored output. 400 points: 4 standard errors of a floored
    // deviation of 0.0209.
    Simulation sim;
    // crsp is called directly, without the sweep's handler, so the length is set in the state
    // itself.
    sim.state.lunghezza = 100;
    constexpr int kPoints = 400;
    double sum = 0;
    for (int i = 0; i < kPoints; ++i)
        sum += crsp(-24, sim.form, sim.state, sim.source);
    // The tolerance is 0.0042, while the unfloored mean lies 0.0138 below the prediction, so a
    // formula that ignored the floor would fail.
    EXPECT_NEAR(sum / kPoints, predictedSweepOutput(-24, 100), 4 * 0.0209 / std::sqrt(double(kPoints)));
}

} // namespace
