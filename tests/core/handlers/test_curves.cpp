#include "core/handlers/computed_curve.h"
#include "core/handlers/experimental_curve.h"
#include "support/op_log.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace terna;

namespace {

// The computed curve as its formula reads: Crt = (2 / 3.14) arctan(rho / sqrt(1 - rho^2)),
// rho = 1 / (1 + 1 / q), q = r^2, r = 10^(x / 20).
double expectedCrt(double x)
{
    const double r = std::pow(10.0, x / 20);
    const double q = r * r;
    const double rho = 1 / (1 + 1 / q);
    return (2 / 3.14) * std::atan(rho / std::sqrt(1 - rho * rho));
}

// Si/Ni from -24 dB by an accumulated step while it is at most +24 dB.
std::vector<double> sweepPoints(double step)
{
    std::vector<double> points;
    for (double x = -24; x <= 24; x += step)
        points.push_back(x);
    return points;
}

double plotX(double dB) { return (dB + 60) * 9200 / 120; }

TEST(ComputedCurve, HidesTheBarThenDraws480BluePointsOnThePlotScale)
{
    RecordingForm form;
    Command1_Click(form);
    const std::vector<double> xs = sweepPoints(0.1);
    ASSERT_EQ(xs.size(), 480u) << "the sweep ends just short of +24 dB";
    std::vector<Op> expected{op::ShapeVisible{Control::Shape5, false}};
    for (double x : xs)
        expected.emplace_back(op::Point{float(plotX(x)), float(3700 - 3200 * expectedCrt(x)), kBlue});
    EXPECT_TRUE(sameOps(form.ops(), expected)) << "points are added to the drawing, nothing else changes";

    const auto points = form.drawing().points;
    ASSERT_EQ(points.size(), 480u);
    EXPECT_EQ(points[0].x, 2760.0f);
    EXPECT_NEAR(points[0].y, 3691.918, 1e-3);
    EXPECT_NEAR(points[240].x, 4600, 1e-3);
    EXPECT_NEAR(points[240].y, 2632.792, 1e-3);
    EXPECT_NEAR(points[479].x, 6432.333, 1e-3);
    EXPECT_NEAR(points[479].y, 682.043, 1e-3);
}

TEST(ComputedCurve, UsesThreePointOneFourForPi)
{
    EXPECT_NEAR(crt(-24), 0.0025257, 1e-7);
    EXPECT_NEAR(crt(7.2e-14), 0.333502, 1e-6);
    EXPECT_NEAR(crt(23.9000000000001), 0.943111, 1e-6);
    const double rho = 1 / (1 + std::pow(10.0, -6 / 10.0));
    EXPECT_NEAR(crt(6), (2 / std::numbers::pi) * std::asin(rho) * std::numbers::pi / 3.14, 1e-12);
    // Every point of the sweep to the last bit, before it is rounded to the drawing's precision.
    for (double x : sweepPoints(0.1))
        ASSERT_EQ(crt(x), expectedCrt(x)) << x;
}

TEST(ComputedCurve, TwoClicksDrawTheSamePointsAgain)
{
    RecordingForm form;
    Command1_Click(form);
    const std::vector<Op> first = form.ops();
    form.forgetOps();
    Command1_Click(form);
    EXPECT_TRUE(sameOps(form.ops(), first));
    EXPECT_EQ(form.drawing().points.size(), 480u);
}

struct ExperimentalCurve : testing::Test {
    Simulation sim;
    void click() { Command2_Click(sim.form, sim.state, sim.source); }

    // What a click logs, the points' outputs worked out on a replica of the source: the bar
    // hidden, a clean frame as reticolo draws it, the length read once, then each point's
    // circle right after the clock read that re-seeds it. Each point starts its sum at 0 and
    // floors its output at 0.
    std::vector<Op> expectedOps(UniformSource replica, const std::string &combo, int length) const
    {
        std::vector<Op> ops{op::ShapeVisible{Control::Shape5, false}, op::Clear{}};
        append(ops, frameOps(3500));
        append(ops, lengthReadOps(combo));
        SimulationState point;
        point.lunghezza = std::int16_t(length);
        for (double x : sweepPoints(0.5)) {
            ops.emplace_back(op::TimeRead{sim.form.clock});
            replica.reseed(sim.form.clock);
            point.somma18 = 0;
            point.ampiezza = std::pow(10.0, x / 20);
            plainBlock(point, replica, false);
            const double uscita = std::max(0.0, point.somma18 / length - 0.5);
            ops.emplace_back(op::Circle{float(plotX(x)), float(3700 - 6400 * uscita), 10, kBlue});
        }
        return ops;
    }
};

TEST_F(ExperimentalCurve, DrawsACleanFrameAnd97CirclesEachAfterItsPoint)
{
    for (const auto &[combo, length] : {std::pair{"100", 100}, {"6400", 6400}}) {
        sim.form.comboText = combo;
        const std::vector<Op> expected = expectedOps(sim.source, combo, length);
        click();
        EXPECT_TRUE(sameOps(sim.form.ops(), expected)) << combo;
        sim.form.forgetOps();
    }
    ASSERT_EQ(sweepPoints(0.5).size(), 97u);
    EXPECT_EQ(sweepPoints(0.5).back(), 24.0) << "the half-dB steps reach +24 dB exactly";
}

TEST_F(ExperimentalCurve, LeavesTheStateAtItsLastPointAndTouchesNothingOfBeam348)
{
    sim.form.check1 = 1;
    sim.steps(3);
    sim.state.soglia = 0.25;
    const SimulationState before = sim.state;
    const auto captions = sim.form.captions();
    click();
    EXPECT_NEAR(sim.state.ampiezza, 15.849, 1e-3);
    EXPECT_EQ(sim.state.lunghezza, 100);
    EXPECT_EQ(sim.state.media18, sim.state.somma18 / 100);
    EXPECT_EQ(sim.state.uscita18, std::max(0.0, sim.state.media18 - 0.5));
    EXPECT_EQ(sim.form.drawing().circles.back().y, float(3700 - sim.state.uscita18 * 6400));
    EXPECT_EQ(sim.state.somma348, before.somma348);
    EXPECT_EQ(sim.state.uscita348, before.uscita348);
    EXPECT_EQ(sim.state.ingresso348a, before.ingresso348a);
    EXPECT_EQ(sim.state.soglia, 0.25);
    EXPECT_EQ(sim.form.captions(), captions);
    EXPECT_EQ(sim.step.conteggi(), 3);

    // The next step continues the beam-18 sum from where the sweep left it.
    SimulationState expected = sim.state;
    UniformSource replica = sim.source;
    sim.calcolo();
    expected.ampiezza = sim.state.ampiezza;
    replica.reseed(sim.form.clock);
    plainBlock(expected, replica, true);
    EXPECT_EQ(sim.state.somma18, expected.somma18);
    EXPECT_EQ(sim.form.caption(Control::Label12), "4");
}

TEST_F(ExperimentalCurve, TakesTheLengthFromTheComboOnce)
{
    for (const auto &[text, length] : {std::pair{"6400", 6400}, {"100 ", 100}, {" 200", 100}, {"1e2", 100},
                                       {"", 100}, {"3200", 3200}}) {
        sim.form.comboText = text;
        sim.form.forgetOps();
        click();
        EXPECT_EQ(sim.state.lunghezza, length) << '"' << text << '"';
        EXPECT_EQ(sim.form.comboReads(), 7);
    }
}

TEST_F(ExperimentalCurve, TwoClicksGiveDifferentPoints)
{
    click();
    const auto first = sim.form.drawing().circles;
    click();
    const auto second = sim.form.drawing().circles;
    int same = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        same += first[i].y == second[i].y;
    EXPECT_LT(same, 20) << "only points clamped to the zero line may repeat";
}

// The output of one point, before the floor at 0: a beam-18 coincidence rate P from uniform signal
// and noise, averaged over 20001 samples from a sum of 0 by an exponential average of memory L.
struct PointModel {
    double mean;
    double sd;
};

PointModel expectedPoint(double dB, int length)
{
    const double r = std::pow(10.0, dB / 20);
    const double output = r <= 1 ? r * r / 6 : 0.5 - 1 / (3 * r);
    const double p = output + 0.5;
    const double keep = 1 - 1.0 / length;
    const double filled = 1 - std::pow(keep, 20001);
    const double variance = p * (1 - p) * (1 - std::pow(keep, 2 * 20001)) / (1 - keep * keep);
    return {p * filled - 0.5, std::sqrt(variance) / length};
}

// E[max(X, 0)] for X normal with the model's mean and sd.
double expectedClamped(const PointModel &model)
{
    const double z = model.mean / model.sd;
    const double phi = std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
    const double cdf = 0.5 * std::erfc(-z / std::sqrt(2.0));
    return model.mean * cdf + model.sd * phi;
}

class SweepStatistics : public testing::TestWithParam<int> {};

TEST_P(SweepStatistics, PointsAgreeWithTheUniformModelWithinItsScatter)
{
    const int length = GetParam();
    Simulation sim;
    sim.form.comboText = std::to_string(length);
    constexpr int sweeps = 8;
    std::vector<double> sums(97, 0.0);
    for (int k = 0; k < sweeps; ++k) {
        sim.form.forgetOps();
        Command2_Click(sim.form, sim.state, sim.source);
        const auto circles = sim.form.drawing().circles;
        for (std::size_t i = 0; i < 97; ++i)
            sums[i] += (3700 - double(circles[i].y)) / 6400;
    }
    for (std::size_t i = 0; i < 97; ++i) {
        const double dB = -24 + 0.5 * double(i);
        const PointModel model = expectedPoint(dB, length);
        // The floor at 0 only narrows the scatter, so the unclamped sd bounds it.
        EXPECT_NEAR(sums[i] / sweeps, expectedClamped(model), 5 * model.sd / std::sqrt(double(sweeps)))
            << dB << " dB, length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SweepStatistics, testing::Values(100, 800, 3200, 6400),
                         [](const auto &info) { return "lunghezza" + std::to_string(info.param); });

TEST(SweepModel, MatchesTheKnownMeansOfTheUniformModel)
{
    EXPECT_NEAR(expectedPoint(-24, 100).mean, 0.000664, 1e-6);
    EXPECT_NEAR(expectedPoint(-6, 100).mean, 0.041865, 1e-6);
    EXPECT_NEAR(expectedPoint(6, 100).mean, 0.332938, 1e-6);
    EXPECT_NEAR(expectedPoint(24, 100).mean, 0.478968, 1e-6);
    EXPECT_NEAR(expectedPoint(0, 6400).mean, 0.137, 1e-3);
    EXPECT_NEAR(expectedPoint(0, 100).sd, 0.033, 1e-3);
    EXPECT_NEAR(expectedPoint(0, 3200).sd, 0.0059, 1e-4);
}

} // namespace
