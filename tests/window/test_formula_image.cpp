/*
 * Scans the formula picture pixel by pixel, requiring pure black or white and gathering the black
 * pixels into one bounding box to check against the margins.
 */
#include "window/widgets/formula_image.h"

#include <gtest/gtest.h>

namespace {

TEST(FormulaImage, IsBlackWritingOnWhiteWithinItsMargins)
{
    const QImage image = formulaImage();
    ASSERT_EQ(image.size(), QSize(342, 83));
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(pixel == 0 || pixel == 0xFFFFFF) << x << "," << y;
            if (pixel == 0)
                ink = ink.united(QRect(x, y, 1, 1));
        }
    }
    EXPECT_GE(ink.left(), 6);
    EXPECT_LE(ink.right(), 337);
    EXPECT_GE(ink.top(), 18);
    EXPECT_LE(ink.bottom(), 64);
    EXPECT_GT(ink.width(), 250) << "the formula spans most of the picture";
    // Rows 18 to 64 inclusive number 47, so with the bounds above this height fixes both the top
    // and the bottom row.
    EXPECT_EQ(ink.height(), 47) << "the brackets are as tall as the writing";
}

} // namespace
