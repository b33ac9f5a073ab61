/*
 * Drives a run by clicks on the main window and reads its progress back from the labels. The steps
 * are taken while the waits turn the event loop, so a count is compared exactly once the run is
 * paused or over, and by bounds while it goes on.
 */
#include "window_fixture.h"

namespace {

// A text that is no number counts as 0, so a wait for a positive count goes on.
int count(const Window &window)
{
    return window.caption("Label12").toInt();
}

TEST_F(Window, TickingTheBoxRunsStepsAndClearingItPauses)
{
    auto *box = control<QCheckBox>("Check1");
    click("Check1");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(timer()->isTicking());
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 20; }));

    click("Check1");
    EXPECT_FALSE(timer()->isTicking()) << "a paused window sleeps";
    EXPECT_TRUE(timer()->isEnabled());
    const int paused = count(*this);
    const QString alarms = caption("Label11");
    QTest::qWait(50);
    EXPECT_EQ(count(*this), paused);
    EXPECT_EQ(caption("Label11"), alarms);

    click("Check1");
    ASSERT_TRUE(waitFor([&] { return count(*this) > paused; }));
    click("Check1");
    EXPECT_GT(count(*this), paused) << "the run resumed where it stopped";
    // The bound leaves room for the steps taken between the wait's last look at the label and the
    // click that pauses.
    EXPECT_LT(count(*this), paused + 200);
}

TEST_F(Window, ARunEndsByItselfAfterAThousandSteps)
{
    auto *box = control<QCheckBox>("Check1");
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return !box->isChecked(); }, 20000));
    EXPECT_EQ(caption("Label12"), "1000");
    EXPECT_FALSE(timer()->isEnabled());
    EXPECT_FALSE(timer()->isTicking());
    const double alarms = caption("Label11").toDouble();
    EXPECT_GT(alarms, 40) << "at threshold 0 about half the steps are false alarms";
    EXPECT_LT(alarms, 60);
    EXPECT_EQ(caption("Label13"), "100") << "+18 dB always clears a threshold of 0";

    click("Check1");
    // Both bounds are needed: the label still reads 1000 from the run that ended, which meets the
    // lower one before the new run has taken a step.
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 1 && count(*this) < 1000; }));
    click("Check1");
}

TEST_F(Window, ResetClearsTheDrawingRedrawsTheGridAndLeavesTheRun)
{
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 5; }));
    click("Check1");
    const int steps = count(*this);
    click("Command1");
    ASSERT_GT(countColour(screen(), kBluePixel, plot()), 300);

    click("Command3");
    const QImage image = screen();
    EXPECT_EQ(countColour(image, kBluePixel, plot()), 0);
    const QRgb foreground = control<DrawingSurface>("Form1Surface")->foreground().rgb();
    EXPECT_EQ(image.pixel(at(2760, 500)), foreground);
    EXPECT_EQ(image.pixel(at(4600, 3400)), foreground) << "the axis down to 3500";
    EXPECT_NE(image.pixel(at(4600, 3640)), foreground) << "then the dotted grid line";
    EXPECT_EQ(count(*this), steps);
    EXPECT_FALSE(control<QCheckBox>("Check1")->isChecked());
}

} // namespace
