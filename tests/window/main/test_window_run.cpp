/*
 * Drives the main window through its controls and checks what a user can read back: captions,
 * tooltips, accessible descriptions and pixels. Ticking Check1 starts the timer, whose steps
 * advance the count in Label12 and the percentages in Label11 and Label13; clearing it pauses, and
 * the 1000th step ends the run. Steps arrive through the event loop, so the tests poll with
 * waitFor and pause before comparing values that must hold still. The default QLocale belongs to
 * the whole process, so a test that replaces it puts the old one back.
 */
#include "support/window_fixture.h"

#include <QRegularExpression>

using namespace terna;

namespace {

// Reads the step count back from its caption. QString::toInt parses in the C locale and gives 0
// for text that is no number, so an empty caption counts as 0 and ASCII digits parse under an
// Arabic default locale too.
int count(const MainWindow &window)
{
    return window.caption("Label12").toInt();
}

TEST_F(MainWindow, TickingTheBoxRunsStepsAndClearingItPauses)
{
    auto *box = control<QCheckBox>("Check1");
    click("Check1");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(timer()->isTicking());
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 20; }));

    click("Check1");
    EXPECT_FALSE(timer()->isTicking()) << "a paused window sleeps";
    EXPECT_TRUE(timer()->isEnabled());
    // Read after the pausing click, so that no step can fall between reading and comparing. The
    // qWait below runs the event loop, which would deliver a timeout still pending.
    const int paused = count(*this);
    const QString alarms = caption("Label11");
    QTest::qWait(50);
    EXPECT_EQ(count(*this), paused);
    EXPECT_EQ(caption("Label11"), alarms);

    click("Check1");
    ASSERT_TRUE(waitFor([&] { return count(*this) > paused; }));
    click("Check1");
    EXPECT_GT(count(*this), paused) << "the run resumed where it stopped";
    // The margin of 200 covers the steps made between the poll that saw the count move and the
    // click that stops it.
    EXPECT_LT(count(*this), paused + 200);
}

TEST_F(MainWindow, AClickAnywhereInTheBoxTicksItAndRunsItsHandler)
{
    auto *box = control<QCheckBox>("Check1");
    ASSERT_EQ(box->geometry(), QRect(at(4440, 5160), QSize(pixels(1935), pixels(375))));
    const int right = box->width() - 1;
    const int bottom = box->height() - 1;
    // A stock QCheckBox reacts only where its style places the indicator and the text, so the
    // points along the right edge and in the corners show that the whole rectangle takes the
    // click.
    for (const QPoint place : {QPoint(right, bottom / 2), QPoint(right, 0), QPoint(right, bottom),
                               QPoint(right - 10, bottom / 2), QPoint(box->width() / 2, bottom / 2),
                               QPoint(0, 0)}) {
        // Two clicks at each place, the first ticking and the second clearing, leave the box
        // unticked for the next place.
        for (const bool ticked : {true, false}) {
            // Disabled by hand before each click, so that finding the timer enabled afterwards
            // proves the handler ran for this click and not for an earlier one.
            timer()->setEnabled(false);
            QTest::mouseClick(box, Qt::LeftButton, {}, place);
            EXPECT_EQ(box->isChecked(), ticked) << place.x() << "," << place.y();
            EXPECT_TRUE(timer()->isEnabled()) << "the click handler ran, at " << place.x() << "," << place.y();
        }
    }
}

TEST_F(MainWindow, ARunEndsByItselfAfterAThousandSteps)
{
    auto *box = control<QCheckBox>("Check1");
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return !box->isChecked(); }, 20000));
    EXPECT_EQ(caption("Label12"), "1000");
    // A pause stops the ticking but leaves the timer enabled; a finished run disables it as well.
    EXPECT_FALSE(timer()->isEnabled());
    EXPECT_FALSE(timer()->isTicking());
    const double alarms = caption("Label11").toDouble();
    // For 1000 independent steps at one half the standard deviation is about 1.6 points, so bounds
    // ten points away on either side hardly ever fail by chance.
    EXPECT_GT(alarms, 40) << "at threshold 0 about half the steps are false alarms";
    EXPECT_LT(alarms, 60);
    EXPECT_EQ(caption("Label13"), "100") << "+18 dB always clears a threshold of 0";

    click("Check1");
    // The caption may still read 1000 from the finished run, so the upper bound keeps that old
    // count from satisfying the wait.
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 1 && count(*this) < 1000; }));
    click("Check1");
}

TEST_F(MainWindow, CaptionsAreAsciiDigitsWithTheArabicSeparatorInAnArabicLocale)
{
    // The member previous is default-constructed, which copies the current default locale, before
    // the constructor's body installs the new one. The destructor restores it even when a failed
    // ASSERT leaves the test early.
    struct DefaultLocale {
        QLocale previous;
        explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
        ~DefaultLocale() { QLocale::setDefault(previous); }
    } arabic(QLocale(QLocale::Arabic, QLocale::Egypt));

    // Moved after the locale changes, so that the handler writes the caption under it: 7
    // thousandths become 0, U+066B, 007.
    control<QScrollBar>("VScroll1")->setValue(7);
    EXPECT_EQ(caption("Label18").toStdString(), QStringLiteral("0\u066B007").toStdString());
    control<QScrollBar>("HScroll1")->setValue(30);
    EXPECT_EQ(caption("Label3"), "-12");

    click("Check1");
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 30; }));
    click("Check1");
    // The anchors make a single foreign digit or a second separator fail the match. The fraction
    // is optional, because the step count and a round percentage have none.
    const QRegularExpression number(QStringLiteral("^[0-9]+(\u066B[0-9]+)?$"));
    for (const char *label : {"Label11", "Label12", "Label13"})
        EXPECT_TRUE(number.match(caption(label)).hasMatch()) << label << ": " << caption(label).toStdString();
    const QRegularExpression ownDigits(QStringLiteral("[\u0660-\u0669]"));
    EXPECT_FALSE(control<QLabel>("Label11")->toolTip().contains(ownDigits))
        << control<QLabel>("Label11")->toolTip().toStdString();
    // The hints' rates take the captions' separator, U+066B, never a full stop in its place.
    for (const char *label : {"Label11", "Label13"}) {
        const QString hint = control<QLabel>(label)->toolTip();
        EXPECT_TRUE(hint.contains(QRegularExpression(QStringLiteral("[0-9]\u066B[0-9]")))) << label << ": " << hint.toStdString();
        // The pattern wants a digit on both sides, so the comma before "95 %" in the hint, which a
        // space follows, is not taken for a decimal comma.
        EXPECT_FALSE(hint.contains(QRegularExpression(QStringLiteral("[0-9][.,][0-9]")))) << label << ": " << hint.toStdString();
        EXPECT_FALSE(hint.contains(QChar(0))) << label;
    }
}

TEST_F(MainWindow, ResetClearsTheDrawingRedrawsTheGridAndLeavesTheRun)
{
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 5; }));
    click("Check1");
    const int steps = count(*this);
    click("Command1");
    // Makes sure there is a curve to clear; without it, the count of 0 after the reset would prove
    // nothing.
    ASSERT_GT(countColour(screen(), kBluePixel, plot()), 300);

    click("Command3");
    const QImage image = screen();
    EXPECT_EQ(countColour(image, kBluePixel, plot()), 0);
    const QRgb foreground = control<DrawingSurface>("Form1Surface")->foreground().rgb();
    EXPECT_EQ(image.pixel(at(2760, 500)), foreground);
    EXPECT_EQ(image.pixel(at(4600, 3400)), foreground) << "the axis down to 3500";
    // 3640 lies past the end of the solid axis, in a gap between dots, so an axis drawn too long
    // would fail here.
    EXPECT_NE(image.pixel(at(4600, 3640)), foreground) << "then the dotted grid line";
    EXPECT_EQ(count(*this), steps);
    EXPECT_FALSE(control<QCheckBox>("Check1")->isChecked());
}

} // namespace

namespace {

TEST_F(MainWindow, PercentagesExplainThemselvesInTooltipsAndDescriptions)
{
    auto *falseAlarms = control<QLabel>("Label11");
    auto *detections = control<QLabel>("Label13");
    EXPECT_EQ(falseAlarms->toolTip(), "previsto 50 %") << "before the first step, the prediction alone";
    EXPECT_EQ(detections->toolTip(), "previsto 100 %");
    // Label14 repeats the hint of Label11, and Label15 that of Label13, so the two of a pair have
    // to be updated together.
    EXPECT_EQ(control<QLabel>("Label14")->toolTip(), falseAlarms->toolTip());

    click("Check1");
    ASSERT_TRUE(waitFor([&] { return count(*this) >= 10; }));
    click("Check1");
    const QString during = falseAlarms->toolTip();
    // The run is paused, so the count read now is the one the hint was written with.
    EXPECT_TRUE(during.startsWith(QStringLiteral("su %1 passi: ").arg(count(*this)))) << during.toStdString();
    EXPECT_TRUE(during.contains(QStringLiteral("%, 95 %) \u00B7 previsto 50 %"))) << during.toStdString();
    EXPECT_EQ(falseAlarms->accessibleDescription(), QStringLiteral("P(FA) % \u00B7 ") + during);
    EXPECT_EQ(detections->accessibleDescription(), QStringLiteral("P(D) % \u00B7 ") + detections->toolTip());
    EXPECT_EQ(control<QLabel>("Label15")->toolTip(), detections->toolTip());

    click("Check1");
    ASSERT_TRUE(waitFor([&] { return !control<QCheckBox>("Check1")->isChecked(); }, 20000));
    EXPECT_TRUE(falseAlarms->toolTip().startsWith("su 1000 passi: ")) << "after the run, its 1000 steps";

    const QLocale previous;
    // The Italian locale is in force only while the handler of the new threshold runs, since that
    // is when the hint is written. The text keeps its decimal comma after the old default is back.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    control<QScrollBar>("VScroll1")->setValue(100);
    QLocale::setDefault(previous);
    const QString italian = falseAlarms->toolTip();
    EXPECT_TRUE(italian.startsWith("su 1000 passi: ")) << italian.toStdString();
    // The run's verdict, whichever it is (the run is drawn from the clock, so it falls outside its
    // interval one time in twenty), stands between its prediction and the next run's.
    EXPECT_TRUE(italian.contains(QStringLiteral("\u00B7 previsto 50 %"))) << "the run's threshold 0: " << italian.toStdString();
    EXPECT_TRUE(italian.endsWith(QStringLiteral(" \u00B7 per la prossima corsa: previsto 7,9 %")))
        << "then the next run's 0.1: " << italian.toStdString();
    EXPECT_EQ(caption("Label12"), "1000") << "a hint changes no caption";
}

// A finished run keeps the verdict of the settings it ran with when Si/Ni moves: at +6 dB its
// P(D) of about 41 % would read "previsto 100 % · fuori dall'intervallo previsto".
TEST_F(MainWindow, AFinishedRunKeepsItsVerdictWhenTheControlsMove)
{
    // 18 - 24 = -6 dB and 100 / 1000 = 0.1, both set before the run starts so that all its steps
    // share one pair of settings.
    control<QScrollBar>("HScroll1")->setValue(24);
    control<QScrollBar>("VScroll1")->setValue(100);
    ASSERT_EQ(caption("Label3"), "-6");
    ASSERT_EQ(caption("Label18"), "0.1");
    auto *detections = control<QLabel>("Label13");
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return !control<QCheckBox>("Check1")->isChecked(); }, 60000));
    ASSERT_EQ(caption("Label12"), "1000");
    const QString run = detections->toolTip();
    EXPECT_TRUE(run.startsWith(QStringLiteral("su 1000 passi: ") + caption("Label13") + " %")) << run.toStdString();
    // Takes 40 or 41 with at most one decimal, so the exact rounding does not matter, yet the 100
    // % predicted for the later settings cannot match.
    const QRegularExpression predicted(QStringLiteral("\u00B7 previsto 4[01](\\.[0-9])? %"));
    EXPECT_TRUE(predicted.match(run).hasMatch()) << "the exact P(D) at -6 dB, about 41 %: " << run.toStdString();
    // While the controls still stand where the run had them, the hint adds no prediction for a
    // next run.
    EXPECT_FALSE(run.contains(QStringLiteral("prossima"))) << run.toStdString();

    control<QScrollBar>("HScroll1")->setValue(12);
    ASSERT_EQ(caption("Label3"), "6");
    // Building the expected text from the saved one shows that the run's own part is kept to the
    // letter and the new prediction, for 18 - 12 = 6 dB, is only appended.
    EXPECT_EQ(detections->toolTip().toStdString(),
              (run + QStringLiteral(" \u00B7 per la prossima corsa: previsto 100 %")).toStdString());
    EXPECT_EQ(detections->accessibleDescription(), QStringLiteral("P(D) % \u00B7 ") + detections->toolTip());
    EXPECT_EQ(control<QLabel>("Label15")->toolTip(), detections->toolTip());
}

} // namespace

namespace {

// Label3 shows 18 minus the bar's value, so the values 1, 2, 1 read 17, 16, 17. The large step is
// 1 on both bars, which is why a page key moves no further than an arrow; on VScroll1 the two keys
// add up to 2 thousandths.
TEST_F(MainWindow, BarsMoveByOneWithArrowsAndByTheLargeStepWithPageKeys)
{
    auto *bar = control<QScrollBar>("HScroll1");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(caption("Label3"), "17");
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(caption("Label3"), "16");
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(caption("Label3"), "17");
    auto *threshold = control<QScrollBar>("VScroll1");
    threshold->setFocus();
    QTest::keyClick(threshold, Qt::Key_Down);
    QTest::keyClick(threshold, Qt::Key_PageDown);
    EXPECT_EQ(caption("Label18"), "0.002");
}

// On both bars Left and Up lower the value, Right and Down raise it, each by one small step, and
// the change handler shows the new value.
TEST_F(MainWindow, ArrowKeysLowerOrRaiseEitherBarByOne)
{
    struct Case {
        const char *bar;
        Qt::Key key;
        int value;
        const char *label;
        const char *caption;
    };
    // From a value of 5, lowering gives 18 - 4 = 14 or 4 / 1000 = 0.004, and raising gives 18 - 6
    // = 12 or 0.006.
    const Case cases[] = {
        {"HScroll1", Qt::Key_Left, 4, "Label3", "14"},
        {"HScroll1", Qt::Key_Right, 6, "Label3", "12"},
        {"HScroll1", Qt::Key_Up, 4, "Label3", "14"},
        {"HScroll1", Qt::Key_Down, 6, "Label3", "12"},
        {"VScroll1", Qt::Key_Left, 4, "Label18", "0.004"},
        {"VScroll1", Qt::Key_Right, 6, "Label18", "0.006"},
        {"VScroll1", Qt::Key_Up, 4, "Label18", "0.004"},
        {"VScroll1", Qt::Key_Down, 6, "Label18", "0.006"},
    };
    for (const Case &c : cases) {
        auto *bar = control<QScrollBar>(c.bar);
        // Starting from 5 makes a case independent of the one before and leaves room to move
        // either way.
        bar->setValue(5);
        bar->setFocus();
        QTest::keyClick(bar, c.key);
        const std::string key = QKeySequence(c.key).toString().toStdString();
        EXPECT_EQ(bar->value(), c.value) << c.bar << " " << key;
        EXPECT_EQ(caption(c.label).toStdString(), c.caption) << c.bar << " " << key;
    }
}

// setSliderDown and setSliderPosition imitate a mouse drag. The slider's position moves at once,
// but its value, and with it the change handler, waits for the release: the stop at 10 never
// reaches the caption, and 20 gives 18 - 20 = -2.
TEST_F(MainWindow, ADraggedThumbChangesNothingUntilItIsReleased)
{
    auto *bar = control<QScrollBar>("HScroll1");
    bar->setSliderDown(true);
    bar->setSliderPosition(10);
    bar->setSliderPosition(20);
    EXPECT_EQ(caption("Label3"), "18");
    bar->setSliderDown(false);
    EXPECT_EQ(caption("Label3"), "-2");

    auto *threshold = control<QScrollBar>("VScroll1");
    threshold->setSliderDown(true);
    threshold->setSliderPosition(300);
    EXPECT_EQ(caption("Label18"), "0");
    const QImage &drawing = control<DrawingSurface>("Form1Surface")->image();
    // The threshold's line is red, so a red pixel here would mean that the handler ran before the
    // release.
    EXPECT_EQ(countColour(drawing, kRedPixel, drawing.rect()), 0) << "no line while dragging";
    threshold->setSliderDown(false);
    EXPECT_EQ(caption("Label18"), "0.3");
    threshold->setSliderDown(true);
    threshold->setSliderDown(false);
    EXPECT_EQ(caption("Label18"), "0.3") << "a release where it was pressed changes nothing";
}

} // namespace
