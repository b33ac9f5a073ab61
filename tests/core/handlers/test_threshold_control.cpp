/*
 * Moves the VScroll1 bar on a recording form and checks both results of the handler: the
 * operations it performs, in order, and the threshold it leaves in the state. The table cases
 * compare the full operation list under two decimal separators, and a pass over 0 to 1000 compares
 * the line's height bit for bit. A last test lets simulation steps count against the threshold the
 * handler stored.
 */
#include "core/handlers/threshold_control.h"
#include "support/op_log.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

struct ThresholdCase {
    std::int16_t value;
    float y;
    const char *caption;
    const char *italianCaption;
};

void PrintTo(const ThresholdCase &c, std::ostream *out) { *out << "bar value " << c.value; }

class Threshold : public testing::TestWithParam<ThresholdCase> {};

// The threshold line's height: soglia = v / 1000 on the value scale, 3700 - 3200 soglia, in
// double precision until the drawing takes it.
float thresholdY(std::int16_t value) { return float(3700 - (value / 1000.0) * 3200); }

TEST_P(Threshold, DrawsACleanFrameAndTheRedLineAndShowsTheValue)
{
    for (char separator : {'.', ','}) {
        RecordingForm form;
        form.separator = separator;
        form.scrollValues[Control::VScroll1] = GetParam().value;
        SimulationState state;
        VScroll1_Change(form, state);

        // The curves are erased, the frame drawn as a repaint draws it, the markers stay.
        const char *caption = separator == '.' ? GetParam().caption : GetParam().italianCaption;
        // For 123 this is 3700 - 0.123 * 3200 = 3306.4. The table's own y, checked below, keeps a
        // mistake in thresholdY from hiding here.
        const float y = thresholdY(GetParam().value);
        // The order counts: the clear comes first, since after the drawing it would wipe the new
        // frame and line.
        std::vector<Op> expected{op::Clear{}};
        append(expected, frameOps(3700));
        expected.emplace_back(op::ScrollRead{Control::VScroll1, GetParam().value});
        expected.emplace_back(op::Line{2760, y, 6440, y, kRed});
        expected.emplace_back(op::NumberText{GetParam().value / 1000.0, caption});
        expected.emplace_back(op::Caption{Control::Label18, caption});
        EXPECT_TRUE(sameOps(form.ops(), expected)) << separator;
        EXPECT_FLOAT_EQ(y, GetParam().y);
        EXPECT_EQ(state.soglia, GetParam().value / 1000.0);
    }
}

// The parameterised suite is registered as BarValues/Threshold, so a plain TEST can use the name
// Threshold beside it.
TEST(Threshold, TheLineSitsAtTheThresholdToTheLastBitForEveryValue)
{
    RecordingForm form;
    SimulationState state;
    for (std::int16_t v = 0; v <= 1000; ++v) {
        form.scrollValues[Control::VScroll1] = v;
        form.forgetOps();
        VScroll1_Change(form, state);
        const auto lines = form.drawing().lines;
        // The frame gives the first two lines, so the threshold line is the third, at index 2.
        ASSERT_EQ(lines.size(), 3u);
        ASSERT_EQ(lines[2], (op::Line{2760, thresholdY(v), 6440, thresholdY(v), kRed})) << v;
    }
}

INSTANTIATE_TEST_SUITE_P(BarValues, Threshold,
                         testing::Values(ThresholdCase{0, 3700, "0", "0"}, ThresholdCase{1, 3696.8f, "0.001", "0,001"},
                                         ThresholdCase{500, 2100, "0.5", "0,5"},
                                         ThresholdCase{999, 503.2f, "0.999", "0,999"},
                                         ThresholdCase{1000, 500, "1", "1"},
                                         ThresholdCase{123, 3306.4f, "0.123", "0,123"}),
                         [](const auto &info) {
                             return std::string("value").append(std::to_string(info.param.value));
                         });

TEST(Threshold, TheNextStepComparesWithTheNewThreshold)
{
    Simulation sim;
    sim.form.scrollValues[Control::VScroll1] = 1000;
    VScroll1_Change(sim.form, sim.state);
    sim.steps(20);
    EXPECT_EQ(sim.step.rivelazioni(), 0) << "twice an output never exceeds 1";
    EXPECT_EQ(sim.step.allarmi(), 0);
    // The first 20 steps added no detection, so a count of 20 below means that each of the next 20
    // detected.
    sim.form.scrollValues[Control::VScroll1] = 0;
    VScroll1_Change(sim.form, sim.state);
    sim.steps(20);
    EXPECT_EQ(sim.step.rivelazioni(), 20) << "+18 dB always clears a threshold of 0";
}

} // namespace
