/*
 * Moves the two scroll bars on a recording form and checks their handlers. The threshold bar
 * stores its value in the simulation state, clears the plot, redraws the frame and adds a red
 * line, and later steps compare against that stored value. The Si/Ni bar just rewrites its label
 * and leaves the drawing alone.
 */
#include "core/handlers/sinr_control.h"
#include "core/handlers/threshold_control.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

struct ThresholdCase {
    // The bar counts thousandths: 123 is a threshold of 0.123, drawn at y = 3700 - 3200 * 0.123 =
    // 3306.4.
    std::int16_t value;
    float y;
    const char *caption;
    const char *italianCaption;
};

class Threshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(Threshold, DrawsACleanFrameAndTheRedLineAndShowsTheValue)
{
    for (char separator : {'.', ','}) {
        RecordingForm form;
        form.decimalSeparator = separator;
        // A curve's circle put there beforehand, so that an empty list afterwards proves the
        // erasing.
        form.drawCircle(1, 2, 10, kBlue);
        form.scrollValues[Control::VScroll1] = GetParam().value;
        SimulationState state;
        VScroll1_Change(form, state);

        EXPECT_EQ(state.soglia, GetParam().value / 1000.0);
        EXPECT_EQ(form.clears, 1);
        EXPECT_TRUE(form.drawing.circles.empty()) << "the curves are erased";
        EXPECT_EQ(form.drawing.points.size(), 1411u);
        // The frame's two axes come first, so the threshold line is the third, at index 2.
        ASSERT_EQ(form.drawing.lines.size(), 3u);
        EXPECT_EQ(form.drawing.lines[1].y2, 3700.0f) << "the frame as a repaint draws it";
        const auto &line = form.drawing.lines[2];
        EXPECT_EQ(line.x1, 2760.0f);
        EXPECT_EQ(line.x2, 6440.0f);
        EXPECT_FLOAT_EQ(line.y1, GetParam().y);
        EXPECT_EQ(line.y2, line.y1);
        EXPECT_EQ(line.colour, kRed);
        EXPECT_EQ(form.caption(Control::Label18), separator == '.' ? GetParam().caption : GetParam().italianCaption);
        EXPECT_TRUE(form.shapes.empty()) << "the markers stay";
    }
}

INSTANTIATE_TEST_SUITE_P(BarValues, Threshold,
                         testing::Values(ThresholdCase{0, 3700, "0", "0"}, ThresholdCase{1, 3696.8f, "0.001", "0,001"},
                                         ThresholdCase{500, 2100, "0.5", "0,5"},
                                         ThresholdCase{999, 503.2f, "0.999", "0,999"},
                                         ThresholdCase{1000, 500, "1", "1"},
                                         ThresholdCase{123, 3306.4f, "0.123", "0,123"}));

TEST(Threshold, TheNextStepComparesWithTheNewThreshold)
{
    Simulation sim;
    sim.form.scrollValues[Control::VScroll1] = 1000;
    VScroll1_Change(sim.form, sim.state);
    sim.steps(20);
    EXPECT_EQ(sim.step.rivelazioni(), 0) << "twice an output never exceeds 1";
    EXPECT_EQ(sim.step.allarmi(), 0);
    sim.form.scrollValues[Control::VScroll1] = 0;
    VScroll1_Change(sim.form, sim.state);
    sim.steps(20);
    // The first 20 steps added no detections and 40 steps do not complete a run of 1000, so the
    // count is that of the second batch alone.
    EXPECT_EQ(sim.step.rivelazioni(), 20) << "+18 dB always clears a threshold of 0";
}

struct SiNiCase {
    std::int16_t value;
    const char *caption;
};

class SiNi : public testing::TestWithParam<SiNiCase> {};

TEST_P(SiNi, ShowsEighteenMinusTheValueAndDrawsNothing)
{
    RecordingForm form;
    form.scrollValues[Control::HScroll1] = GetParam().value;
    HScroll1_Change(form);
    EXPECT_EQ(form.caption(Control::Label3), GetParam().caption);
    // One caption in all: no other label is touched.
    EXPECT_EQ(form.captions.size(), 1u);
    EXPECT_TRUE(form.drawing.points.empty());
    EXPECT_TRUE(form.drawing.lines.empty());
    EXPECT_EQ(form.clears, 0);
}

// The bar runs against the Si/Ni: its value 0 reads 18, and 36 reads 18 - 36 = -18.
INSTANTIATE_TEST_SUITE_P(BarValues, SiNi,
                         testing::Values(SiNiCase{0, "18"}, SiNiCase{17, "1"}, SiNiCase{18, "0"},
                                         SiNiCase{36, "-18"}));

} // namespace
