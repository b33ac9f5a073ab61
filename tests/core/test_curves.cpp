/*
 * Checks the two curves drawn on the plot. The computed one follows a formula and adds its points
 * to whatever is drawn; the simulated one clears the plot, draws the frame and then runs a block
 * of samples for each of 97 levels, using and changing the same state and random source as the
 * ordinary steps. Since those points are random, their averages over several sweeps are compared
 * with a statistical model, which has a test of its own.
 */
#include "core/curves/computed_curve.h"
#include "core/curves/experimental_curve.h"
#include "core/sim/sample_loop.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace terna;

namespace {

TEST(ComputedCurve, Draws480BluePointsEndingJustShortOfPlus24)
{
    RecordingForm form;
    Command1_Click(form);
    const auto &points = form.drawing.points;
    ASSERT_EQ(points.size(), 480u);
    for (const auto &point : points)
        EXPECT_EQ(point.colour, kBlue);

    // The 48 dB from -24 to +24 span 2760 to 6440, so a step of 0.1 dB is 7.667 twips. Point 240
    // lies at 0 dB, x 4600, and point 479 at 23.9 dB, one step short of the right edge.
    EXPECT_EQ(points[0].x, 2760.0f);
    EXPECT_NEAR(points[0].y, 3691.918, 1e-3);
    EXPECT_NEAR(points[240].x, 4600, 1e-3);
    EXPECT_NEAR(points[240].y, 2632.792, 1e-3);
    EXPECT_NEAR(points[479].x, 6432.333, 1e-3);
    EXPECT_NEAR(points[479].y, 682.043, 1e-3);
    EXPECT_FALSE(form.shapes[Control::Shape5].visible);
    EXPECT_EQ(form.clears, 0) << "the points are added to the drawing";
    EXPECT_TRUE(form.captions.empty());
}

TEST(ComputedCurve, UsesThreePointOneFourForPi)
{
    EXPECT_NEAR(crt(-24), 0.0025257, 1e-7);
    EXPECT_NEAR(crt(7.2e-14), 0.333502, 1e-6);
    EXPECT_NEAR(crt(23.9000000000001), 0.943111, 1e-6);
    // At 6 dB the correlation is 1 / (1 + 0.2512) = 0.7992. The last factor turns the exact 2/pi
    // into 2/3.14.
    const double rho = 1 / (1 + std::pow(10.0, -6 / 10.0));
    EXPECT_NEAR(crt(6), (2 / std::numbers::pi) * std::asin(rho) * std::numbers::pi / 3.14, 1e-12);
}

TEST(ComputedCurve, TwoClicksDrawTheSamePointsAgain)
{
    RecordingForm form;
    Command1_Click(form);
    Command1_Click(form);
    const auto &points = form.drawing.points;
    ASSERT_EQ(points.size(), 960u);
    for (std::size_t i = 0; i < 480; ++i) {
        EXPECT_EQ(points[i].x, points[i + 480].x);
        EXPECT_EQ(points[i].y, points[i + 480].y);
    }
}

struct Sweep : testing::Test {
    Simulation sim;
    void click() { Command2_Click(sim.form, sim.state, sim.source); }
};

TEST_F(Sweep, DrawsACleanFrameAnd97CirclesAcrossThePlot)
{
    // A stray point drawn beforehand, which the sweep has to clear away before it draws the frame.
    sim.form.setPoint(1, 1, kBlue);
    click();
    EXPECT_EQ(sim.form.clears, 1);
    EXPECT_EQ(sim.form.drawing.points.size(), 1411u);
    EXPECT_EQ(sim.form.drawing.lines.at(1).y2, 3500.0f) << "the frame as reticolo draws it";
    const auto &circles = sim.form.drawing.circles;
    ASSERT_EQ(circles.size(), 97u);
    for (std::size_t i = 0; i < circles.size(); ++i) {
        // 97 circles half a decibel apart leave 96 gaps over 3680 twips, 38.33 each.
        EXPECT_NEAR(circles[i].x, 2760 + 38.3333333 * double(i), 1e-3);
        EXPECT_EQ(circles[i].radius, 10.0f);
        EXPECT_EQ(circles[i].colour, kBlue);
        EXPECT_LE(circles[i].y, 3700.0f) << "a negative output lies on the zero line";
    }
    EXPECT_EQ(circles.back().x, 6440.0f);
    EXPECT_FALSE(sim.form.shapes[Control::Shape5].visible);
}

TEST_F(Sweep, LeavesTheStateAtItsLastPointAndTouchesNothingOfBeam348)
{
    sim.form.check1 = 1;
    sim.steps(3);
    sim.state.soglia = 0.25;
    const SimulationState before = sim.state;
    const auto captions = sim.form.captions;
    click();
    // The last point is at +24 dB, and 10^(24/20) is 15.849.
    EXPECT_NEAR(sim.state.ampiezza, 15.849, 1e-3);
    EXPECT_EQ(sim.state.lunghezza, 100);
    EXPECT_EQ(sim.state.media18, sim.state.somma18 / 100);
    EXPECT_EQ(sim.state.uscita18, sim.state.media18 - 0.5);
    // At +24 dB the output is near 0.479, well above the floor at zero, so the circle lies at the
    // unclamped height, around 635.
    EXPECT_EQ(sim.form.drawing.circles.back().y, float(3700 - sim.state.uscita18 * 6400));
    EXPECT_EQ(sim.state.somma348, before.somma348);
    EXPECT_EQ(sim.state.uscita348, before.uscita348);
    EXPECT_EQ(sim.state.ingresso348a, before.ingresso348a);
    EXPECT_EQ(sim.state.soglia, 0.25);
    EXPECT_EQ(sim.form.captions, captions);
    EXPECT_EQ(sim.step.conteggi(), 3);

    // The next step continues the beam-18 sum from where the sweep left it.
    SimulationState expected = sim.state;
    UniformSource replica = sim.source;
    sim.calcolo();
    // The step reads its amplitude from the Si/Ni bar again, so the one the sweep left must be
    // replaced before the replay.
    expected.ampiezza = sim.state.ampiezza;
    replica.reseed(sim.form.clock);
    sampleBlock<Beams::Both>(expected, replica);
    EXPECT_EQ(sim.state.somma18, expected.somma18);
    EXPECT_EQ(sim.form.caption(Control::Label12), "4");
}

TEST_F(Sweep, TakesTheLengthFromTheComboOnce)
{
    for (const auto &[text, length] : {std::pair{"6400", 6400}, {"100 ", 100}, {" 200", 100}, {"1e2", 100},
                                       {"", 100}, {"3200", 3200}}) {
        sim.form.comboText = text;
        sim.form.comboReads = 0;
        click();
        EXPECT_EQ(sim.state.lunghezza, length) << '"' << text << '"';
        // Seven comparisons make up one reading of the length; reading it for each of the 97
        // points would take 679.
        EXPECT_EQ(sim.form.comboReads, 7);
    }
}

TEST_F(Sweep, TwoClicksGiveDifferentPoints)
{
    click();
    // This has to be a copy, because the second click replaces the circles in the drawing.
    const auto first = sim.form.drawing.circles;
    click();
    int same = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        same += first[i].y == sim.form.drawing.circles[i].y;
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
    // The two branches meet at equal amplitudes, where both give 1/6.
    const double output = r <= 1 ? r * r / 6 : 0.5 - 1 / (3 * r);
    const double p = output + 0.5;
    const double keep = 1 - 1.0 / length;
    // The share of its final level that a sum started at 0 reaches in one block. It is practically
    // 1 for length 100 but only 0.956 for 6400, which lowers the mean at 0 dB from 0.167 to 0.137.
    const double filled = 1 - std::pow(keep, 20001);
    const double variance = p * (1 - p) * (1 - std::pow(keep, 2 * 20001)) / (1 - keep * keep);
    return {p * filled - 0.5, std::sqrt(variance) / length};
}

// E[max(X, 0)] for X normal with the model's mean and sd.
double expectedClamped(const PointModel &model)
{
    // The floor lifts the mean of weak signals: at -24 dB and length 100 a mean of 0.0007 with an
    // sd of 0.035 becomes about 0.014.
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
    // Averaging eight sweeps narrows the scatter by the square root of 8, which the tolerance
    // below takes into account.
    constexpr int sweeps = 8;
    std::vector<double> sums(97, 0.0);
    for (int k = 0; k < sweeps; ++k) {
        Command2_Click(sim.form, sim.state, sim.source);
        for (std::size_t i = 0; i < 97; ++i)
            sums[i] += (3700 - double(sim.form.drawing.circles[i].y)) / 6400;
    }
    for (std::size_t i = 0; i < 97; ++i) {
        const double dB = -24 + 0.5 * double(i);
        const PointModel model = expectedPoint(dB, length);
        // The floor at 0 only narrows the scatter, so the unclamped sd bounds it.
        EXPECT_NEAR(sums[i] / sweeps, expectedClamped(model), 5 * model.sd / std::sqrt(double(sweeps)))
            << dB << " dB, length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SweepStatistics, testing::Values(100, 800, 3200, 6400));

TEST(SweepModel, MatchesTheKnownMeansOfTheUniformModel)
{
    // Pins the model to fixed figures, as an error in it would otherwise shift the expectations of
    // the sweep statistics: at -24 dB the squared ratio 0.00398 over 6 gives 0.000664.
    EXPECT_NEAR(expectedPoint(-24, 100).mean, 0.000664, 1e-6);
    EXPECT_NEAR(expectedPoint(-6, 100).mean, 0.041865, 1e-6);
    EXPECT_NEAR(expectedPoint(6, 100).mean, 0.332938, 1e-6);
    EXPECT_NEAR(expectedPoint(24, 100).mean, 0.478968, 1e-6);
    EXPECT_NEAR(expectedPoint(0, 6400).mean, 0.137, 1e-3);
    EXPECT_NEAR(expectedPoint(0, 100).sd, 0.033, 1e-3);
    EXPECT_NEAR(expectedPoint(0, 3200).sd, 0.0059, 1e-4);
}

} // namespace
