/*
 * Drives the simulation step on a recording form and checks each stage of it: amplitude from the
 * Si/Ni bar, samples added to two running sums, outputs from those sums, markers, threshold counts
 * and captions. The sums carry over from step to step and from run to run, while the counts
 * restart after 1000 steps. Several tests copy the whole simulation, or its random source, to
 * learn exactly what the next step will produce.
 */
#include "core/runtime/runtime_error.h"
#include "core/sim/markers.h"
#include "core/sim/sample_loop.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace terna;

namespace {

TEST(SimulationStep, AmplitudeFollowsTheSiNiBarAtBothEnds)
{
    Simulation sim;
    sim.calcolo();
    // The untouched bar stands at 0, which is +18 dB; the amplitude is 10^(dB / 20), so 36 gives
    // 10^(-18 / 20), about 0.126, and 18 gives exactly 1.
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
    // Copied before the first step, so that both sources start from the same state and can draw
    // the same samples.
    UniformSource replica = sim.source;
    for (const char *combo : {"100", "100", "6400", "200"}) {
        sim.form.comboText = combo;
        sim.calcolo();
        // The same block run by hand from the sums the previous step left, not rescaled.
        expected.lunghezza = std::int16_t(std::stoi(combo));
        expected.ampiezza = sim.state.ampiezza;
        // The replica is reseeded before every block, as the step does with its own source;
        // without this the exact comparisons below would not hold.
        replica.reseed(sim.form.clock);
        sampleBlock<Beams::Both>(expected, replica);
        EXPECT_EQ(sim.state.somma18, expected.somma18) << combo;
        EXPECT_EQ(sim.state.somma348, expected.somma348) << combo;
        EXPECT_EQ(sim.state.lunghezza, expected.lunghezza);
        // The divisor is the current step's length, even when the sum was carried over from a step
        // of another length, as when 200 follows 6400.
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
    // The test leaves the clock alone between the steps, so reseeding with it must not restart the
    // sequence. The sum would differ anyway, because it carries over.
    EXPECT_NE(sim.state.disturbo1, first.disturbo1);
    EXPECT_NE(sim.state.segnale, first.segnale);
    EXPECT_NE(sim.state.somma348, first.somma348);
}

struct MarkerCase {
    double uscita18;
    double uscita348;
};

class Markers : public testing::TestWithParam<MarkerCase> {};

TEST_P(Markers, FollowTheOutputsOnThePlotScale)
{
    RecordingForm form;
    // Known values, with the bar visible: a negative output must hide it and leave its left, top
    // and height as they are here.
    form.shapes[Control::Shape5] = {.left = 1.0f, .top = 2.0f, .height = 3.0f, .visible = true};
    SimulationState state;
    state.uscita18 = GetParam().uscita18;
    state.uscita348 = GetParam().uscita348;
    placeMarkers(form, state);

    const auto &circle = form.shapes[Control::Shape3];
    // An output of 0.1 gives 3700 - 740 = 2960; one of -0.05 gives 3920, below the baseline, where
    // the circle is hidden.
    EXPECT_EQ(circle.top, float(3700 - (6400 * state.uscita348 + 100))) << "the top moves even when hidden";
    EXPECT_EQ(circle.visible, state.uscita348 >= 0);
    EXPECT_FALSE(circle.left) << "the circle's left stays where the layout put it";

    const auto &bar = form.shapes[Control::Shape5];
    EXPECT_EQ(bar.visible, state.uscita18 >= 0);
    if (state.uscita18 >= 0) {
        // 6400 per unit of output is 3200 per unit of doubled output, the plot's own scale: 0.25
        // makes a bar 1600 high with its top at 2100.
        EXPECT_EQ(bar.top, float(3700 - 6400 * state.uscita18));
        EXPECT_EQ(bar.left, 5970.0f);
        EXPECT_EQ(bar.height, float(6400 * state.uscita18));
        EXPECT_FLOAT_EQ(*bar.top + *bar.height, 3700.0f) << "the bar stands on the baseline";
    } else {
        EXPECT_EQ(bar.left, 1.0f);
        EXPECT_EQ(bar.top, 2.0f);
        EXPECT_EQ(bar.height, 3.0f);
    }
}

// The zero case is the edge at which both markers are still visible; the last case shows the bar
// while hiding the circle.
INSTANTIATE_TEST_SUITE_P(Outputs, Markers,
                         testing::Values(MarkerCase{-0.1, -0.05}, MarkerCase{0.0, 0.0},
                                         MarkerCase{0.25, 0.1}, MarkerCase{0.5, -0.5}));

TEST(SimulationStep, TwiceAnOutputEqualToTheThresholdCountsNothing)
{
    // A replica of the step shows what the outputs will be; the threshold is then set to twice one.
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = 10;
    sim.steps(3);
    // The copy takes along the sums, the source and the counts, so its next step gives the outputs
    // that the original's next step will give.
    Simulation preview = sim;
    preview.calcolo();

    // Both halves of the test need this order: the tie on the larger output leaves the smaller one
    // below the threshold, and the tie on the smaller leaves the larger one above it.
    ASSERT_GT(preview.state.uscita18, preview.state.uscita348) << "at +8 dB the signal beam's output is the larger";

    // The comparison is strict, so the tied signal output is not counted; the noise output lies
    // lower and is not counted either.
    sim.state.soglia = 2 * preview.state.uscita18;
    Simulation equalSignal = sim;
    equalSignal.calcolo();
    EXPECT_EQ(equalSignal.state.uscita18, preview.state.uscita18);
    EXPECT_EQ(equalSignal.step.rivelazioni(), sim.step.rivelazioni());
    EXPECT_EQ(equalSignal.step.allarmi(), sim.step.allarmi());

    // Now the noise output ties and adds no false alarm, while the signal output exceeds the
    // threshold and adds one detection.
    sim.state.soglia = 2 * preview.state.uscita348;
    Simulation equalNoise = sim;
    equalNoise.calcolo();
    EXPECT_EQ(equalNoise.step.allarmi(), sim.step.allarmi());
    EXPECT_EQ(equalNoise.step.rivelazioni(), sim.step.rivelazioni() + 1);
}

TEST(SimulationStep, PercentagesDivideByTheRunLength)
{
    Simulation sim;
    // Doubled outputs lie between -1 and 1, so thresholds of -2 and 2 force the result of every
    // comparison.
    sim.state.soglia = -2; // every step counts
    sim.steps(250);
    sim.state.soglia = 2; // none does
    sim.steps(250);
    EXPECT_EQ(sim.form.caption(Control::Label12), "500");
    // 250 crossings over the run's 1000 steps, not over the 500 taken so far, which would read 50.
    // One more crossing gives 251 / 1000, or 25.1.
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
    // The captions keep the finished run's totals although the counters checked below are already
    // back at 0.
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

    sim.state.soglia = 2;
    sim.calcolo();
    EXPECT_EQ(sim.form.caption(Control::Label12), "1");
    EXPECT_EQ(sim.form.caption(Control::Label11), "0");
    EXPECT_EQ(sim.form.caption(Control::Label13), "0");
}

TEST(SimulationStep, CaptionsUseTheUsersDecimalSeparator)
{
    Simulation sim;
    sim.form.decimalSeparator = ',';
    sim.state.soglia = -2;
    sim.steps(3);
    // 3 crossings in 1000 steps are 0.3 percent, here written with a comma.
    EXPECT_EQ(sim.form.caption(Control::Label11), "0,3");
    EXPECT_EQ(sim.form.caption(Control::Label12), "3");
}

TEST(SimulationStep, FaultsRaiseTheRuntimeErrorAndStopTheStep)
{
    Simulation overflow;
    // 18 + 32767 = 32785 is above 32767, the largest 16-bit value, so the step stops before it has
    // an amplitude.
    overflow.form.scrollValues[Control::HScroll1] = -32767;
    try {
        overflow.calcolo();
        FAIL() << "18 - (-32767) overflows 16 bits";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.operation(), "Si/Ni");
    }
    EXPECT_TRUE(overflow.form.captions.empty()) << "nothing is counted";

    Simulation infinite;
    // 32018 still fits in 16 bits, so this passes the Si/Ni subtraction and fails at the
    // amplitude, before any marker is placed.
    infinite.form.scrollValues[Control::HScroll1] = -32000; // 10^(32018 / 20) overflows
    try {
        infinite.calcolo();
        FAIL() << "the amplitude is not finite";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.operation(), "ampiezza");
    }
    EXPECT_TRUE(infinite.form.shapes.empty());

    Simulation failing;
    failing.form.failingOperation = "label caption";
    EXPECT_THROW(failing.calcolo(), RuntimeError);
    EXPECT_TRUE(failing.form.timer1Enabled);
}

} // namespace
