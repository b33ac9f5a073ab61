/*
 * Compares what the two frame procedures log on a recording form with frameOps, which is given the
 * y where the axis ends because the two differ there, then checks the plot's scales.
 */
#include "core/handlers/plot_frame.h"
#include "core/rules/plot_geometry.h"
#include "core/runtime/runtime_error.h"
#include "support/op_log.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

struct FrameCase {
    const char *name;
    void (*draw)(FormRuntime &);
    float axisEnd;
};

void PrintTo(const FrameCase &c, std::ostream *out) { *out << c.name; }

class PlotFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(PlotFrame, DrawsTheDottedGridThenBothAxesInTheForegroundColour)
{
    RecordingForm form;
    GetParam().draw(form);
    // Columns first, each from the top down; then rows, each left to right ending at 6420; the
    // frame only adds to the drawing.
    EXPECT_TRUE(sameOps(form.ops(), frameOps(GetParam().axisEnd)));
    const auto drawing = form.drawing();
    ASSERT_EQ(drawing.points.size(), 1411u);
    // The columns take indices 0 to 728, so index 790 is the 62nd dot of the rows, the right end
    // of the first one.
    EXPECT_EQ(drawing.points[729 + 61].x, 6420.0f);
    EXPECT_EQ(drawing.lines.at(1).y2, GetParam().axisEnd);
}

INSTANTIATE_TEST_SUITE_P(Procedures, PlotFrame,
                         testing::Values(FrameCase{"Form_Paint", Form_Paint, 3700},
                                         FrameCase{"reticolo", reticolo, 3500}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlotFrame, AFailingDrawingStopsTheFrameThere)
{
    RecordingForm form;
    form.failingOperation = "draw line";
    EXPECT_THROW(reticolo(form), RuntimeError);
    std::vector<Op> points = frameOps(3500);
    // frameOps lists its 1411 dots before the lines, so cutting there leaves what is logged when
    // the first line fails.
    points.erase(points.begin() + 1411, points.end());
    EXPECT_TRUE(sameOps(form.ops(), points)) << "every dot, then the failing line";
}

TEST(PlotScales, PlaceSiNiAndValuesOnTheGrid)
{
    // The scale spreads 120 dB from -60 over 9200 units: 36 * 9200 / 120 = 2760.
    EXPECT_EQ(plot::xFromDb(-24), 2760);
    EXPECT_EQ(plot::xFromDb(0), 4600);
    EXPECT_EQ(plot::xFromDb(24), 6440);
    EXPECT_EQ(plot::yFromValue(0), 3700);
    EXPECT_EQ(plot::yFromValue(1), 500);
}

} // namespace
