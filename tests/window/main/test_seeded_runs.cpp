#include "support/window_fixture.h"
#include "window/main/form_controls.h"
#include "window/main/qt_form_runtime.h"

#include <QTime>

#include <time.h>

#include <cmath>

using namespace terna;

namespace {

// A window that runs a whole run and then a sweep, from a seed, at 0 dB and a threshold where
// both percentages lie well inside (0, 100), so that equal captions mean something.
struct SeededRun {
    QString falseAlarms, detections;
    QImage afterRun, afterSweep;
};

SeededRun runFrom(std::optional<std::uint64_t> seed, int threshold)
{
    Form1 form(seed);
    form.resize(pixels(layout::kLayoutWidth), pixels(layout::kLayoutHeight));
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *box = form.findChild<QCheckBox *>("Check1");
    form.findChild<QScrollBar *>("HScroll1")->setValue(18);
    form.findChild<QScrollBar *>("VScroll1")->setValue(threshold);
    QTest::mouseClick(box, Qt::LeftButton);
    // A run is some 1000 ms of ticks; a loaded machine or the sanitizers stretch it many times over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isChecked(); }, 60000));
    EXPECT_EQ(form.findChild<QLabel *>("Label12")->text(), "1000");
    SeededRun run{form.findChild<QLabel *>("Label11")->text(), form.findChild<QLabel *>("Label13")->text(),
                  form.findChild<DrawingSurface *>("Form1Surface")->image(), {}};
    QTest::mouseClick(form.findChild<QPushButton *>("Command2"), Qt::LeftButton);
    run.afterSweep = form.findChild<DrawingSurface *>("Form1Surface")->image();
    return run;
}

// At 0 dB and a threshold of 0.15 both percentages are far from 0 and from 100.
constexpr int kThreshold = 150;

TEST(MainWindowSeed, TheSameSeedRepeatsTheRunAndTheSweepAndAnotherSeedDoesNot)
{
    const SeededRun first = runFrom(7, kThreshold);
    const SeededRun again = runFrom(7, kThreshold);
    const SeededRun other = runFrom(8, kThreshold);
    for (const SeededRun *run : {&first, &again, &other}) {
        for (const QString &percentage : {run->falseAlarms, run->detections}) {
            ASSERT_GT(percentage.toDouble(), 0.0) << qPrintable(percentage);
            ASSERT_LT(percentage.toDouble(), 100.0) << qPrintable(percentage);
        }
    }

    EXPECT_EQ(again.falseAlarms, first.falseAlarms);
    EXPECT_EQ(again.detections, first.detections);
    EXPECT_TRUE(again.afterSweep == first.afterSweep) << "the sweep draws the same rings";
    EXPECT_FALSE(first.afterSweep == first.afterRun) << "the sweep drew something";

    EXPECT_TRUE(other.falseAlarms != first.falseAlarms || other.detections != first.detections)
        << "seed 8 gives other counts";
    EXPECT_FALSE(other.afterSweep == first.afterSweep) << "and other rings";
}

TEST(MainWindowSeed, AWindowKeepsItsSeedOrHasNone)
{
    EXPECT_EQ(Form1(7).seed(), std::optional<std::uint64_t>(7));
    EXPECT_EQ(Form1(0).seed(), std::optional<std::uint64_t>(0));
    EXPECT_EQ(Form1().seed(), std::nullopt);
}

TEST(QtFormRuntime, TheClockOfStepsMovesByOneAtEachReadingAndTheWallClockKeepsTheTime)
{
    Form1 form;
    const QtFormRuntime steps(form.controls(), QtFormRuntime::Clock::Steps);
    for (float expected = 0; expected < 5; ++expected)
        EXPECT_EQ(steps.timeOfDay(), expected);

    // The wall clock, chosen or by default, reads the seconds since midnight; around midnight the
    // reading and the time may fall on either side of it.
    const QtFormRuntime wall(form.controls(), QtFormRuntime::Clock::TimeOfDay);
    const QtFormRuntime byDefault(form.controls());
    for (const QtFormRuntime *runtime : {&wall, &byDefault}) {
        const double now = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
        const double gap = std::abs(runtime->timeOfDay() - now);
        EXPECT_LT(std::min(gap, 86400 - gap), 1.0) << now;
    }
}

// The wall clock is the local time of day in every zone, those a half or three quarters of an
// hour off included, as Qt's own clock reads it.
TEST(QtFormRuntime, TheWallClockIsTheLocalTimeOfDayInEveryZone)
{
    Form1 form;
    const QtFormRuntime wall(form.controls(), QtFormRuntime::Clock::TimeOfDay);
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const char *zone : {"UTC0", "IST-5:30", "NPT-5:45", "HST10", "XYZ-13"}) {
        qputenv("TZ", zone);
        tzset();
        const double now = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
        const double gap = std::abs(wall.timeOfDay() - now);
        EXPECT_LT(std::min(gap, 86400 - gap), 1.0) << zone << " " << now;
    }
    if (hadZone)
        qputenv("TZ", zoneBefore);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace
