#include "window/widgets/formula_image.h"

#include <gtest/gtest.h>

namespace {

// Whatever the screen's density, the picture is the same 342 by 83 pixels of pure black writing
// on pure white, the writing filling columns 6 to 337 and rows 18 to 64.
class FormulaImage : public testing::TestWithParam<int> {};

TEST_P(FormulaImage, IsBlackWritingOnWhiteFillingItsBox)
{
    const int ratio = GetParam();
    const QImage image = formulaImage(ratio);
    ASSERT_EQ(image.size(), QSize(342, 83) * ratio);
    EXPECT_EQ(image.devicePixelRatio(), ratio);
    QRect ink;
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            if (pixel == 0)
                ink = ink.united(QRect(x, y, 1, 1));
            else if (pixel != 0xFFFFFF)
                ++stray;
        }
    }
    EXPECT_EQ(stray, 0) << "no grey levels, no colour";
    // In the picture's own pixels, whatever the density.
    const QRectF box(ink.x() / double(ratio), ink.y() / double(ratio), ink.width() / double(ratio),
                     ink.height() / double(ratio));
    EXPECT_GE(box.left(), 6);
    EXPECT_LE(box.right(), 338);
    EXPECT_GE(box.top(), 18);
    EXPECT_LE(box.bottom(), 65);
    EXPECT_GE(box.width(), 320) << "the writing fills the width";
    EXPECT_LE(box.width(), 335);
    EXPECT_GE(box.height(), 44) << "the brackets are as tall as the writing";
    EXPECT_LE(box.height(), 48);
}

// No two letters run into each other, so that "Crt" shows three letters: across the lead,
// "Crt = ( 2 / pi ) ArcSen", the columns with ink form one run per letter.
TEST_P(FormulaImage, KeepsTheLettersOfTheLeadApart)
{
    const int ratio = GetParam();
    const QImage image = formulaImage(ratio);
    auto inkInColumn = [&](int x) {
        for (int y = 0; y < image.height(); ++y) {
            if ((image.pixel(x, y) & 0xFFFFFF) == 0)
                return true;
        }
        return false;
    };
    int runs = 0;
    bool inRun = false;
    int x = 0;
    // The lead runs up to the opening bracket, the first column inked from top to bottom.
    for (; x < image.width(); ++x) {
        bool full = true;
        for (int y = 20 * ratio; y <= 62 * ratio && full; ++y)
            full = (image.pixel(x, y) & 0xFFFFFF) == 0;
        if (full)
            break;
        const bool ink = inkInColumn(x);
        runs += ink && !inRun;
        inRun = ink;
    }
    EXPECT_LT(x, 250 * ratio) << "an opening bracket after the lead";
    EXPECT_EQ(runs, QStringLiteral("Crt=(2/\u03C0)ArcSen").size()) << "one run of ink per letter";
}

INSTANTIATE_TEST_SUITE_P(AtDensities, FormulaImage, testing::Values(1, 2),
                         [](const auto &info) { return "pixelRatio" + std::to_string(info.param); });

} // namespace
