/*
 * Checks what the main window draws by grabbing it and reading single pixels or counting those of
 * one colour. Positions are given in twips, the layout's unit, and at() turns them into pixels.
 * The curves and the threshold line share one scale, so expected points are worked out from
 * decibels and values rather than copied from a picture. Colours are masked to 24 bits where the
 * alpha byte would get in the way of the comparison.
 */
#include "core/handlers/computed_curve.h"
#include "support/window_fixture.h"

#include <QLocale>

using namespace terna;

namespace {

TEST_F(MainWindow, FirstPaintDrawsTheFrame)
{
    const QImage image = screen();
    const auto *surface = control<DrawingSurface>("Form1Surface");
    const QRgb foreground = surface->foreground().rgb();
    const QRgb background = surface->background().rgb();
    // The vertical grid lines stand 460 twips apart, which is 6 dB: 2760 is -24 dB, 4600 is 0 dB
    // and 6440 is +24 dB. The skipped 5980 is +18 dB.
    for (int x = 2760; x <= 6440; x += 460) {
        if (x != 5980) { // under the beam-18 bar
            EXPECT_EQ(image.pixel(at(x, 1140)), foreground) << x;
        }
    }
    for (int x = 2760; x <= 6420; x += 60)
        EXPECT_EQ(image.pixel(at(x, 820)), foreground) << x;
    EXPECT_EQ(image.pixel(at(2790, 820 + 160)), background) << "between the dots";
    EXPECT_EQ(image.pixel(at(6600, 3700)), foreground) << "the axis runs on to 6600";
    EXPECT_EQ(image.pixel(at(4600, 3640)), foreground) << "the vertical axis down to 3700";
    EXPECT_EQ(image.pixel(at(6700, 3700)), background);
}

TEST_F(MainWindow, ComputedCurveIsBlueWhereTheScalesPutIt)
{
    click("Command1");
    const QImage image = screen();
    EXPECT_FALSE(control("Shape5")->isVisible());
    for (double x : {-24.0, -12.0, 0.0, 6.0, 23.9}) {
        // Zero dB falls at 60 * 9200 / 120 = 4600, and a value of 0.5 at 3700 - 1600 = 2100.
        const QPoint point = at((x + 60) * 9200 / 120, 3700 - 3200 * crt(x));
        EXPECT_EQ(image.pixel(point) & 0xFFFFFF, kBluePixel) << x << " dB";
    }
    // Counts on the surface's own image, so that controls lying over it cannot hide a stray point.
    const QImage &kept = control<DrawingSurface>("Form1Surface")->image();
    EXPECT_EQ(countColour(kept, kBluePixel, kept.rect()), countColour(kept, kBluePixel, plot()))
        << "every blue point lies over the plot";
}

TEST_F(MainWindow, ExperimentalCurveDrawsRingsOnACleanFrame)
{
    // A seeded sweep draws the same rings every time: one from the clock could land on the pixel
    // of the computed curve that is checked to be erased.
    form = std::make_unique<Form1>(std::uint64_t{7});
    // The fixture has already prepared the form that was just replaced, so the new one needs the
    // same preparation by hand.
    SetUp();
    click("Command1");
    click("Command2");
    const QImage image = screen();
    // At +24 dB the output is about 0.479, so the ring sits about 3065 twips up.
    const QPoint last = at(6440, 3700 - 6400 * 0.479);
    // The box reaches 4 pixels to each side and 8 up and down, room for a ring whose height
    // depends on the sweep's random draws.
    EXPECT_GT(countColour(image, kBluePixel, QRect(last - QPoint(4, 8), QSize(9, 17))), 3);
    EXPECT_EQ(image.pixel(at(4600, 3640)), control<DrawingSurface>("Form1Surface")->background().rgb())
        << "the grid as reticolo draws it, its axis stopping at 3500";
    EXPECT_NE(image.pixel(at((-12.0 + 60) * 9200 / 120, 3700 - 3200 * crt(-12))) & 0xFFFFFF, kBluePixel)
        << "the computed curve is erased";
}

TEST_F(MainWindow, ThresholdBarDrawsTheRedLineAndKeepsTheMarkers)
{
    click("Command1");
    // Taken after the click, so that the comparison below shows only what the threshold bar does.
    const bool barShown = control("Shape3")->isVisible();
    control<QScrollBar>("VScroll1")->setValue(500);
    const QImage image = screen();
    EXPECT_EQ(caption("Label18"), "0.5");
    // A threshold of 0.5 lies at 3700 - 3200 * 0.5 = 2100. The step of 230 is half a grid square,
    // so points between the grid lines are checked too.
    for (int x = 2760; x <= 6440; x += 230)
        EXPECT_EQ(image.pixel(at(x, 2100)) & 0xFFFFFF, kRedPixel) << x;
    EXPECT_NE(image.pixel(at(6600, 2100)) & 0xFFFFFF, kRedPixel) << "the line spans the grid only";
    EXPECT_EQ(countColour(image, kBluePixel, plot()), 0) << "the curve is erased";
    EXPECT_EQ(control("Shape3")->isVisible(), barShown);
    EXPECT_TRUE(control("Shape2")->isVisible());

    control<QScrollBar>("VScroll1")->setValue(1000);
    EXPECT_EQ(countColour(screen(), kRedPixel, QRect(at(2760, 2100), QSize(246, 1))), 0) << "the old line is gone";
    // The full threshold of 1 lies at 3700 - 3200 = 500.
    EXPECT_EQ(screen().pixel(at(4000, 500)) & 0xFFFFFF, kRedPixel);
}

TEST_F(MainWindow, ThresholdCaptionUsesTheLocalesDecimalSeparator)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    control<QScrollBar>("VScroll1")->setValue(1);
    EXPECT_EQ(caption("Label18"), "0,001");
    QLocale::setDefault(previous);
}

TEST_F(MainWindow, SiNiBarShowsItsValueAndDrawsNothing)
{
    const QImage before = screen();
    auto *bar = control<QScrollBar>("HScroll1");
    bar->setValue(36);
    EXPECT_EQ(caption("Label3"), "-18");
    // The bar's position drops from 36 to 35, and because the scale runs backwards the reading
    // rises by one.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(caption("Label3"), "-17");
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), 34) << "a click in the track moves by 1";
    const QImage after = screen();
    EXPECT_EQ(before.copy(plot()), after.copy(plot()));
}

TEST_F(MainWindow, DrawingsSurviveARepaint)
{
    click("Command1");
    const int blue = countColour(screen(), kBluePixel, plot());
    // Without a real curve to begin with, the equal counts below could both be zero and prove
    // nothing.
    ASSERT_GT(blue, 300);
    form->hide();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->repaint();
    EXPECT_EQ(countColour(screen(), kBluePixel, plot()), blue);
}

} // namespace
