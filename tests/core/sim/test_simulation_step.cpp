/*
 * Runs whole simulation steps against a recording form and checks what they compute, draw and
 * count. A step reads the length and the Si/Ni bar, re-seeds the source from the clock, runs a
 * block of samples on the sums it finds, turns the sums into two outputs, places the markers and
 * updates three captions. State, source and counters live on between steps, so many tests copy the
 * simulation or its source before a step and replay it from there. The form's log of operations
 * fixes their order, also when an error cuts a step short.
 */
#include "core/runtime/runtime_error.h"
#include "core/sim/markers.h"
#include "support/op_log.h"
#include "support/step_fixture.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace terna;

namespace {

TEST(SimulationStep, AmplitudeFollowsTheSiNiBarAtBothEnds)
{
    Simulation sim;
    sim.calcolo();
    // The bar at 0 stands for 18 dB, an amplitude of 10^0.9 or 7.943; at 36 it stands for -18 dB,
    // or 0.1259, and at 18 for 0 dB, which must give exactly 1.
    EXPECT_DOUBLE_EQ(sim.state.ampiezza, std::pow(10.0, 18 / 20.0));
    EXPECT_NEAR(sim.state.ampiezza, 7.943, 0.001);
    sim.form.scrollValues[Control::HScroll1] = 36;
    sim.calcolo();
    EXPECT_NEAR(sim.state.ampiezza, 0.1259, 0.0001);
    sim.form.scrollValues[Control::HScroll1] = 18;
    sim.calcolo();
    EXPECT_EQ(sim.state.ampiezza, 1.0);
}

TEST(SimulationStep, FirstStepStartsBothSumsAtZeroAndLaterStepsCarryThemOn)
{
    Simulation sim;
    SimulationState expected;
    // Copied before the first step, so that it goes through the same re-seeds and draws as the
    // simulation's own source.
    UniformSource replica = sim.source;
    // The repeated 100 shows the sums carried on at one length; the jumps to 6400 and down to 200
    // show them carried across a change of length.
    for (const char *combo : {"100", "100", "6400", "200"}) {
        sim.form.comboText = combo;
        sim.calcolo();
        // The same block run by hand from the sums the previous step left, not rescaled.
        expected.lunghezza = std::int16_t(std::stoi(combo));
        expected.ampiezza = sim.state.ampiezza;
        // The step re-seeds before it draws; without the same call here the samples would differ
        // from the first one on.
        replica.reseed(sim.form.clock);
        plainBlock(expected, replica, true);
        EXPECT_EQ(sim.state.somma18, expected.somma18) << combo;
        EXPECT_EQ(sim.state.somma348, expected.somma348) << combo;
        EXPECT_EQ(sim.state.lunghezza, expected.lunghezza);
        EXPECT_EQ(sim.state.media18, sim.state.somma18 / expected.lunghezza);
        EXPECT_EQ(sim.state.uscita18, sim.state.media18 - 0.5);
        EXPECT_EQ(sim.state.uscita348, sim.state.somma348 / expected.lunghezza - 0.5);
    }
}

TEST(SimulationStep, StepsReseededWithTheSameClockDrawDifferentSamples)
{
    Simulation sim;
    sim.calcolo();
    const SimulationState first = sim.state;
    sim.calcolo();
    // After a step these fields hold the values of its last sample, so they stand for the whole
    // block.
    EXPECT_NE(sim.state.disturbo1, first.disturbo1);
    EXPECT_NE(sim.state.segnale, first.segnale);
    EXPECT_NE(sim.state.somma348, first.somma348);
}

// What the markers log for the outputs of a step: the circle's top 100 twips above its level,
// then the bar standing on the baseline up to its level, or hidden with its last geometry.
std::vector<Op> markerOps(double uscita18, double uscita348)
{
    // Vertical positions grow downwards from the top, with the baseline at 3700 and 6400 twips to
    // one unit of output. An output of 0.1 puts the circle's top at 3700 - 740 = 2960.
    std::vector<Op> ops{op::ShapeTop{Control::Shape3, float(3700 - (6400 * uscita348 + 100))},
                        op::ShapeVisible{Control::Shape3, uscita348 >= 0},
                        op::ShapeVisible{Control::Shape5, uscita18 >= 0}};
    if (uscita18 >= 0) {
        // For an output of 0.25 the top is 3700 - 1600 = 2100 and the height 1600, which add up to
        // the baseline again.
        ops.emplace_back(op::ShapeTop{Control::Shape5, float(3700 - 6400 * uscita18)});
        ops.emplace_back(op::ShapeLeft{Control::Shape5, 5970});
        ops.emplace_back(op::ShapeHeight{Control::Shape5, float(6400 * uscita18)});
    }
    return ops;
}

struct MarkerCase {
    double uscita18;
    double uscita348;
};

void PrintTo(const MarkerCase &c, std::ostream *out) { *out << "uscita18 " << c.uscita18 << ", uscita348 " << c.uscita348; }

class Markers : public testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, FollowTheOutputsOnThePlotScale)
{
    RecordingForm form;
    SimulationState state;
    state.uscita18 = GetParam().uscita18;
    state.uscita348 = GetParam().uscita348;
    placeMarkers(form, state);
    // The circle's top moves even when it is hidden, and its left stays where the layout put it.
    EXPECT_TRUE(sameOps(form.ops(), markerOps(state.uscita18, state.uscita348)));
    // Top and height are optional and are set only for a bar that is shown, so they may be read
    // only in this case.
    if (state.uscita18 >= 0) {
        const auto bar = form.shapes()[Control::Shape5];
        // Both were rounded to single precision separately, so their sum may miss 3700 by a few
        // units in the last place.
        EXPECT_FLOAT_EQ(*bar.top + *bar.height, 3700.0f) << "the bar stands on the baseline";
    }
}

// Zero is the edge at which a marker is still shown, and {0.5, -0.5} shows one marker while hiding
// the other.
INSTANTIATE_TEST_SUITE_P(Outputs, Markers,
                         testing::Values(MarkerCase{-0.1, -0.05}, MarkerCase{0.0, 0.0},
                                         MarkerCase{0.25, 0.1}, MarkerCase{0.5, -0.5},
                                         MarkerCase{0.123456789, 0.0123456789}),
                         [](const auto &info) {
                             return "uscita18_" + test_names::words(info.param.uscita18) + "_uscita348_" +
                                    test_names::words(info.param.uscita348);
                         });

// A geometry that single precision cannot hold raises the run-time error at the operation it
// would have set, after the operations before it.
struct UnrepresentableCase {
    double uscita18;
    double uscita348;
    const char *operation;
    // Shape3's top comes first, so nothing precedes it; Shape5's top follows that and the two
    // visibility settings, which makes three.
    std::size_t opsBefore;
};

TEST(Markers, AGeometryOutsideSinglePrecisionRaisesTheRuntimeError)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e300 times 6400 is still finite as a double but far beyond the largest float, about 3.4e38,
    // so a check for infinity before the conversion would not be enough.
    for (const UnrepresentableCase &c : {UnrepresentableCase{inf, 0.1, "Shape5 top", 3},
                                         UnrepresentableCase{1e300, 0.1, "Shape5 top", 3},
                                         UnrepresentableCase{0.1, 1e300, "Shape3 top", 0},
                                         UnrepresentableCase{0.1, -inf, "Shape3 top", 0},
                                         UnrepresentableCase{0.1, nan, "Shape3 top", 0}}) {
        RecordingForm form;
        SimulationState state;
        state.uscita18 = c.uscita18;
        state.uscita348 = c.uscita348;
        try {
            placeMarkers(form, state);
            // This records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.uscita18 << " " << c.uscita348 << " placed";
        } catch (const RuntimeError &error) {
            EXPECT_EQ(error.operation(), c.operation) << c.uscita18 << " " << c.uscita348;
        }
        EXPECT_EQ(form.ops().size(), c.opsBefore) << c.uscita18 << " " << c.uscita348;
    }
    // The largest output whose geometry still fits is placed as usual.
    RecordingForm form;
    SimulationState state;
    // 6400 times 1e34 is 6.4e37, which a float still holds.
    state.uscita18 = 1e34;
    state.uscita348 = -1e34;
    placeMarkers(form, state);
    EXPECT_TRUE(sameOps(form.ops(), markerOps(state.uscita18, state.uscita348)));
}

// A step logs the length read from the combo box, the Si/Ni bar, the clock for its seed, the
// markers, the three counts, and after the thousandth step the box cleared before the timer stops.
TEST(SimulationStep, DoesItsOperationsInOrder)
{
    Simulation sim;
    sim.form.comboText = "800";
    sim.form.scrollValues[Control::HScroll1] = 15;
    sim.form.check1 = 1;
    sim.state.soglia = -2; // every step counts twice
    // The run is brought to just before its end, so that the four logged steps cover two ordinary
    // ones, the thousandth and the first of the next run.
    sim.steps(997);
    for (int step = 998; step <= 1001; ++step) {
        sim.form.forgetOps();
        sim.calcolo();
        // The count starts again after 1000, so step 1001 is shown as 1.
        const int shown = step > 1000 ? step - 1000 : step;
        std::vector<Op> expected = lengthReadOps("800");
        expected.emplace_back(op::ScrollRead{Control::HScroll1, 15});
        expected.emplace_back(op::TimeRead{sim.form.clock});
        append(expected, markerOps(sim.state.uscita18, sim.state.uscita348));
        // With every step counted by both beams, the two percentages are equal: 998 counts in a
        // run of 1000 show as 99.8.
        for (const auto &[label, value] : {std::pair{Control::Label12, double(shown)},
                                           {Control::Label11, shown / 10.0}, {Control::Label13, shown / 10.0}}) {
            const std::string text = sim.form.formatNumber(value);
            expected.emplace_back(op::NumberText{value, text});
            expected.emplace_back(op::Caption{label, text});
        }
        if (step == 1000) {
            expected.emplace_back(op::CheckWrite{Control::Check1, 0});
            expected.emplace_back(op::TimerEnabled{Control::Timer1, false});
        }
        EXPECT_TRUE(sameOps(sim.form.ops(), expected)) << "step " << step;
    }
}

TEST(SimulationStep, TwiceAnOutputEqualToTheThresholdCountsNothing)
{
    // A replica of the step shows what the outputs will be; the threshold is then set to twice one.
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = 10;
    sim.steps(3);
    // The copy takes along the sums, the counts and the source, so its step gives the outputs that
    // the copies below will give.
    Simulation preview = sim;
    preview.calcolo();

    // The order of the outputs matters below: a threshold at twice the larger one leaves both
    // counts alone, while one at twice the smaller still lets the signal count.
    ASSERT_GT(preview.state.uscita18, preview.state.uscita348) << "at +8 dB the signal beam's output is the larger";

    // Doubling a double is exact, so the comparison in the step meets true equality and not a near
    // miss.
    sim.state.soglia = 2 * preview.state.uscita18;
    Simulation equalSignal = sim;
    equalSignal.calcolo();
    EXPECT_EQ(equalSignal.state.uscita18, preview.state.uscita18);
    EXPECT_EQ(equalSignal.step.rivelazioni(), sim.step.rivelazioni());
    EXPECT_EQ(equalSignal.step.allarmi(), sim.step.allarmi());

    sim.state.soglia = 2 * preview.state.uscita348;
    Simulation equalNoise = sim;
    equalNoise.calcolo();
    EXPECT_EQ(equalNoise.step.allarmi(), sim.step.allarmi());
    EXPECT_EQ(equalNoise.step.rivelazioni(), sim.step.rivelazioni() + 1);
}

TEST(SimulationStep, PercentagesDivideByTheRunLength)
{
    Simulation sim;
    // The means lie between 0 and 1 here, so twice an output lies between -1 and 1. A threshold of
    // -2 is therefore exceeded at every step and one of 2 at none.
    sim.state.soglia = -2; // every step counts
    sim.steps(250);
    sim.state.soglia = 2; // none does
    sim.steps(250);
    EXPECT_EQ(sim.form.caption(Control::Label12), "500");
    // 250 counts show as 25 percent of the 1000 steps in a run, not as 50 percent of the 500 done
    // so far.
    EXPECT_EQ(sim.form.caption(Control::Label13), "25");
    EXPECT_EQ(sim.form.caption(Control::Label11), "25");
    sim.state.soglia = -2;
    sim.calcolo();
    EXPECT_EQ(sim.form.caption(Control::Label13), "25.1");
}

TEST(SimulationStep, TheThousandthStepEndsTheRunAndTheNextStartsAnother)
{
    Simulation sim;
    sim.form.check1 = 1;
    sim.state.soglia = -2;
    sim.steps(999);
    EXPECT_EQ(sim.form.check1, 1);
    EXPECT_TRUE(sim.form.timer1Enabled);
    EXPECT_EQ(sim.step.conteggi(), 999);

    sim.calcolo();
    // The captions keep the finished run's figures although the counters behind them are already
    // back at zero.
    EXPECT_EQ(sim.form.caption(Control::Label12), "1000");
    EXPECT_EQ(sim.form.caption(Control::Label11), "100");
    EXPECT_EQ(sim.form.caption(Control::Label13), "100");
    EXPECT_EQ(sim.form.check1, 0);
    EXPECT_FALSE(sim.form.timer1Enabled);
    EXPECT_EQ(sim.step.conteggi(), 0);
    EXPECT_EQ(sim.step.allarmi(), 0);
    EXPECT_EQ(sim.step.rivelazioni(), 0);
    EXPECT_NE(sim.state.somma18, 0) << "the run's end leaves the sums";
    EXPECT_NE(sim.state.somma348, 0);

    // A threshold that no output exceeds makes the next captions read 0, which they could not do
    // if the old counts were still there.
    sim.state.soglia = 2;
    sim.calcolo();
    EXPECT_EQ(sim.form.caption(Control::Label12), "1");
    EXPECT_EQ(sim.form.caption(Control::Label11), "0");
    EXPECT_EQ(sim.form.caption(Control::Label13), "0");
}

TEST(SimulationStep, CaptionsUseTheUsersDecimalSeparator)
{
    Simulation sim;
    sim.form.separator = ",";
    sim.state.soglia = -2;
    sim.steps(3);
    // Three counts in a run of 1000 are 0.3 percent.
    EXPECT_EQ(sim.form.caption(Control::Label11), "0,3");
    EXPECT_EQ(sim.form.caption(Control::Label12), "3");
}

TEST(SimulationStep, FaultsRaiseTheRuntimeErrorAndStopTheStep)
{
    Simulation overflow;
    // The value is 32785, which no 16-bit integer holds, so the step fails right after reading the
    // bar.
    overflow.form.scrollValues[Control::HScroll1] = -32767;
    try {
        overflow.calcolo();
        FAIL() << "18 - (-32767) overflows 16 bits";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.operation(), "Si/Ni");
    }
    std::vector<Op> readsOnly = lengthReadOps("100");
    readsOnly.emplace_back(op::ScrollRead{Control::HScroll1, -32767});
    EXPECT_TRUE(sameOps(overflow.form.ops(), readsOnly)) << "nothing is drawn or counted";

    Simulation infinite;
    // 18 + 32000 is 32018, which still fits 16 bits, so this case gets past the Si/Ni reading and
    // fails one stage later.
    infinite.form.scrollValues[Control::HScroll1] = -32000; // 10^(32018 / 20) overflows
    try {
        infinite.calcolo();
        FAIL() << "the amplitude is not finite";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.operation(), "ampiezza");
    }
    EXPECT_TRUE(infinite.form.shapes().empty());

    Simulation failing;
    failing.form.failingOperation = "label caption";
    EXPECT_THROW(failing.calcolo(), RuntimeError);
    // The error leaves the step without switching the timer off.
    EXPECT_TRUE(failing.form.timer1Enabled);
}

} // namespace
