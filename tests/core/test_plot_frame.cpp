/*
 * Runs the two procedures that draw the plot's frame on a recording form and checks the order they
 * leave there: dotted grid first, then the axes, with no clear. One parameterised test serves
 * both, since they differ in where the vertical axis ends. Plain tests cover a drawing failure and
 * the scales from dB and values to plot coordinates.
 */
#include "core/handlers/plot_frame.h"
#include "core/plot_geometry.h"
#include "core/runtime/runtime_error.h"
#include "support/recording_form.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

struct FrameCase {
    const char *name;
    void (*draw)(FormRuntime &);
    // The y where the vertical axis ends; y grows downwards, so 3500 stops 200 above the baseline
    // at 3700.
    float axisEnd;
};

class Frame : public testing::TestWithParam<FrameCase> {};

TEST_P(Frame, DrawsTheDottedGridThenBothAxesInTheForegroundColour)
{
    RecordingForm form;
    GetParam().draw(form);
    const auto &points = form.drawing.points;
    // 9 columns of 81 points make 729, and 11 rows of 62 make 682, together 1411. The fixed
    // indices below rely on this size.
    ASSERT_EQ(points.size(), 1411u);
    for (const auto &point : points)
        EXPECT_FALSE(point.colour);

    // Columns first, each from the top down; then rows, each left to right ending at 6420.
    EXPECT_EQ(points[0].x, 2760.0f);
    EXPECT_EQ(points[0].y, 500.0f);
    EXPECT_EQ(points[80].y, 3700.0f);
    EXPECT_EQ(points[81].x, 3220.0f);
    EXPECT_EQ(points[728].x, 6440.0f);
    EXPECT_EQ(points[729].x, 2760.0f);
    EXPECT_EQ(points[729].y, 500.0f);
    EXPECT_EQ(points[729 + 61].x, 6420.0f);
    EXPECT_EQ(points.back().x, 6420.0f);
    EXPECT_EQ(points.back().y, 3700.0f);

    ASSERT_EQ(form.drawing.lines.size(), 2u);
    const auto &axis = form.drawing.lines[0];
    EXPECT_EQ(axis.x1, 2760.0f);
    EXPECT_EQ(axis.y1, 3700.0f);
    EXPECT_EQ(axis.x2, 6600.0f);
    EXPECT_EQ(axis.y2, 3700.0f);
    const auto &vertical = form.drawing.lines[1];
    EXPECT_EQ(vertical.x1, 4600.0f);
    EXPECT_EQ(vertical.y1, 500.0f);
    EXPECT_EQ(vertical.x2, 4600.0f);
    EXPECT_EQ(vertical.y2, GetParam().axisEnd);
    EXPECT_FALSE(axis.colour);
    EXPECT_FALSE(vertical.colour);
    EXPECT_EQ(form.clears, 0) << "the frame only adds to the drawing";
}

INSTANTIATE_TEST_SUITE_P(Procedures, Frame,
                         testing::Values(FrameCase{"Form_Paint", Form_Paint, 3700},
                                         FrameCase{"reticolo", reticolo, 3500}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Frame, AFailingDrawingStopsTheFrameThere)
{
    RecordingForm form;
    // The grid is complete before the first axis fails, so its points stay.
    form.failingOperation = "draw line";
    EXPECT_THROW(reticolo(form), RuntimeError);
    EXPECT_EQ(form.drawing.points.size(), 1411u);
    EXPECT_TRUE(form.drawing.lines.empty());
}

TEST(PlotScales, PlaceSiNiAndValuesOnTheGrid)
{
    EXPECT_EQ(plot::xFromDb(-24), 2760);
    EXPECT_EQ(plot::xFromDb(0), 4600);
    EXPECT_EQ(plot::xFromDb(24), 6440);
    EXPECT_EQ(plot::yFromValue(0), 3700);
    EXPECT_EQ(plot::yFromValue(1), 500);
}

} // namespace
