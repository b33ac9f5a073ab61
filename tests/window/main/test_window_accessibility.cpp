/*
 * Reads the main window much as a screen reader would, through Qt's accessibility interfaces, and
 * compares the answers with what the window shows. The tests move a bar or click a button of the
 * fixture's form, then ask the matching interface for its name, description or value. The focus
 * mark is checked on grabbed pixels instead, and the hints by watching tooltip events while a run
 * is going. The default locale is shared by the whole process, so the test that changes it puts it
 * back.
 */
#include "support/window_fixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QElapsedTimer>

#include <algorithm>
#include <map>

namespace {

// Qt keeps the interface in its own cache and owns it, so callers must not delete it. The
// expectation only records a failure; the pointer is returned all the same.
QAccessibleInterface *accessible(QWidget *widget)
{
    QAccessibleInterface *found = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(found, nullptr);
    return found;
}

// One position of a bar and what must be read there. HScroll1 runs backwards, its reading being 18
// minus the position, so 7 gives 11 and 36 gives -18. VScroll1 counts thousandths, so 100 gives
// 0.1.
struct BarReading {
    const char *bar;
    int value;
    const char *caption; // of the box beside the bar
    QString description;
    double shown;
};

// A screen reader speaks a bar's description after its name, and reads its value for a number.
TEST_F(MainWindow, BarsReadInTheUnitsTheirCaptionsShow)
{
    // The first row sets the position the bar already opens with, so no change is signalled and
    // the starting texts are checked. The last row brings VScroll1 back from 1000, so its zero is
    // one that the handler wrote.
    for (const BarReading &c : {BarReading{"HScroll1", 0, "Label3", "18 dB", 18},
                                {"HScroll1", 36, "Label3", "-18 dB", -18},
                                {"HScroll1", 18, "Label3", "0 dB", 0},
                                {"HScroll1", 7, "Label3", "11 dB", 11},
                                {"VScroll1", 100, "Label18", "0.1", 0.1},
                                {"VScroll1", 1, "Label18", "0.001", 0.001},
                                {"VScroll1", 1000, "Label18", "1", 1},
                                {"VScroll1", 0, "Label18", "0", 0}}) {
        auto *bar = control<QScrollBar>(c.bar);
        bar->setValue(c.value);
        QAccessibleInterface *reading = accessible(bar);
        EXPECT_EQ(reading->role(), QAccessible::ScrollBar);
        EXPECT_EQ(reading->text(QAccessible::Description).toStdString(), c.description.toStdString()) << c.bar << " " << c.value;
        EXPECT_EQ(reading->text(QAccessible::Value).toStdString(), c.description.toStdString()) << c.bar << " " << c.value;
        EXPECT_TRUE(c.description.startsWith(caption(c.caption))) << "the same number as " << c.caption;
        QAccessibleValueInterface *value = reading->valueInterface();
        ASSERT_NE(value, nullptr) << c.bar;
        // The comparison is exact. A reading that passed through a float on its way would fail at
        // 0.1 and 0.001, which a float rounds differently from a double.
        EXPECT_EQ(value->currentValue().toDouble(), c.shown) << c.bar << " " << c.value;
    }
    EXPECT_EQ(accessible(control("HScroll1"))->text(QAccessible::Name), "Si/Ni (db)");

    // The limits are in the units shown, not in positions. For HScroll1 the minimum of -18 is
    // position 36, the bar's far end, and the step is still positive.
    for (const auto &[name, minimum, maximum, step] : {std::tuple{"HScroll1", -18.0, 18.0, 1.0},
                                                        {"VScroll1", 0.0, 1.0, 0.001}}) {
        QAccessibleValueInterface *value = accessible(control(name))->valueInterface();
        EXPECT_EQ(value->minimumValue().toDouble(), minimum) << name;
        EXPECT_EQ(value->maximumValue().toDouble(), maximum) << name;
        EXPECT_EQ(value->minimumStepSize().toDouble(), step) << name;
    }

    // Setting the value from outside goes through the same units, and the bar's handler runs.
    accessible(control("HScroll1"))->valueInterface()->setCurrentValue(-6.0);
    // The value is turned back into a position: 18 - (-6) = 24.
    EXPECT_EQ(control<QScrollBar>("HScroll1")->value(), 24);
    EXPECT_EQ(caption("Label3"), "-6");
    accessible(control("VScroll1"))->valueInterface()->setCurrentValue(0.25);
    // Here the way back is times a thousand: 0.25 becomes position 250.
    EXPECT_EQ(control<QScrollBar>("VScroll1")->value(), 250);
    EXPECT_EQ(caption("Label18"), "0.25");

    // A default-constructed QLocale copies the default of this moment, which is what gets restored
    // below.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Position 100 differs from the 250 left above, so the bar signals a change and the caption is
    // written again, now with a comma. The caption can be checked after the locale is restored
    // because its text was fixed when it was written.
    control<QScrollBar>("VScroll1")->setValue(100);
    const QString italian = accessible(control("VScroll1"))->text(QAccessible::Description);
    QLocale::setDefault(previous);
    EXPECT_EQ(italian, "0,1");
    EXPECT_EQ(caption("Label18"), "0,1");
}

TEST_F(MainWindow, AFocusedBarShowsAMarkRoundItself)
{
    for (const char *name : {"HScroll1", "VScroll1"}) {
        auto *bar = control<QScrollBar>(name);
        const QRgb mark = bar->palette().color(QPalette::Highlight).rgb();
        // Grabs the bar anew at each call, so it sees the state of the focus at that moment. The
        // side strips leave out the top and bottom two rows, so no corner pixel is counted twice.
        auto marked = [&] {
            const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int w = image.width();
            const int h = image.height();
            // The two outer rings of pixels.
            return countColour(image, mark, QRect(0, 0, w, 2)) + countColour(image, mark, QRect(0, h - 2, w, 2)) +
                   countColour(image, mark, QRect(0, 2, 2, h - 4)) + countColour(image, mark, QRect(w - 2, 2, 2, h - 4));
        };
        // The whole ring, two pixels thick: two full-width strips and two sides shortened by 4. A
        // bar of 100 by 20 would give 400 + 64 = 464. It matches the count above as long as one
        // widget pixel is one image pixel.
        const int ring = 2 * 2 * bar->width() + 2 * 2 * (bar->height() - 4);
        // The focus is parked on a button first, since on the second turn it is still on the other
        // bar.
        control("Command1")->setFocus();
        EXPECT_EQ(marked(), 0) << name << " without the focus";
        bar->setFocus();
        ASSERT_TRUE(bar->hasFocus());
        EXPECT_EQ(marked(), ring) << name << " with the focus";
    }
}

TEST_F(MainWindow, ThePlotDescribesWhatItShows)
{
    auto *plot = control<DrawingSurface>("Form1Surface");
    QAccessibleInterface *reading = accessible(plot);
    EXPECT_EQ(reading->text(QAccessible::Name), "Grafico");
    auto description = [&] { return reading->text(QAccessible::Description).toStdString(); };
    EXPECT_EQ(description(), "uscita correlatore del fascio 18°: 0 \u00B7 uscita correlatore del fascio 348°: 0 "
                             "\u00B7 Soglia: 0 \u00B7 tracciati: griglia");
    // The sweep moves the outputs; what follows them says what is drawn.
    auto drawn = [&] { return reading->text(QAccessible::Description).section(QStringLiteral(" \u00B7 "), 2).toStdString(); };

    // These steps share one window, and each list depends on the clicks before it, so a step
    // cannot be moved or dropped alone.
    click("Command1");
    EXPECT_EQ(drawn(), "Soglia: 0 \u00B7 tracciati: griglia, Crt = f(Si/Ni)");
    click("Command2");
    EXPECT_EQ(drawn(), "Soglia: 0 \u00B7 tracciati: griglia, Crt = f(Si/Ni), Crsp = f(Si/Ni)");
    control<QScrollBar>("VScroll1")->setValue(300);
    EXPECT_EQ(drawn(), "Soglia: 0.3 \u00B7 tracciati: griglia, linea di soglia") << "the new line erases the curves";
    click("Command2");
    EXPECT_EQ(drawn(), "Soglia: 0.3 \u00B7 tracciati: griglia, linea di soglia, Crsp = f(Si/Ni)");
    click("Command3");
    EXPECT_EQ(drawn(), "Soglia: 0.3 \u00B7 tracciati: griglia") << "Reset erases the line too";

    // After a run the markers stand at the outputs, on the axis's scale of 0 to +1: at +18 dB the
    // 18° beam's average of coincidences lies near 1 and the 348° beam's near one half.
    control<QScrollBar>("VScroll1")->setValue(0);
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return !control<QCheckBox>("Check1")->isChecked(); }, 30000));
    // The text splits into two outputs, the threshold and the list of what is drawn. The count is
    // asserted because the parts are indexed next; each number is what follows the colon in its
    // part.
    const QStringList parts = reading->text(QAccessible::Description).split(QStringLiteral(" \u00B7 "));
    ASSERT_EQ(parts.size(), 4) << description();
    const double beam18 = parts[0].section(QStringLiteral(": "), 1).toDouble();
    const double beam348 = parts[1].section(QStringLiteral(": "), 1).toDouble();
    EXPECT_GT(beam18, 0.5) << description();
    EXPECT_LT(std::abs(beam348), 0.5) << description();
}

// Counts the hint changes of some labels. A hint goes to a box's tooltip and accessible
// description together, and the tooltip's change is an event the test can see: with no screen
// reader attached, Qt sends no accessibility events to see.
struct HintChanges : QObject {
    // A label whose hint never changed has no entry, and reading it with [] gives 0.
    std::map<QObject *, int> counts;

    explicit HintChanges(std::initializer_list<QObject *> watched)
    {
        for (QObject *object : watched)
            object->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange)
            ++counts[watched];
        // False lets the event go on to the label, so watching changes nothing.
        return false;
    }
};

TEST_F(MainWindow, HintsFollowARunAFewTimesASecondAndExactlyAtItsEnd)
{
    auto *falseAlarms = control<QLabel>("Label11");
    auto *detections = control<QLabel>("Label13");
    HintChanges changes{falseAlarms, detections};
    QElapsedTimer run;
    run.start();
    click("Check1");
    // Waits until the run is well under way, so that the bar moves in the middle of it.
    ASSERT_TRUE(waitFor([&] { return caption("Label12").toInt() >= 200; }, 30000));

    // A change of a setting shows in the hints at once, even during a run.
    const QString at18 = QStringLiteral("previsto 100 %");
    ASSERT_TRUE(detections->toolTip().contains(at18)) << detections->toolTip().toStdString();
    control<QScrollBar>("HScroll1")->setValue(36);
    EXPECT_FALSE(detections->toolTip().contains(at18)) << "-18 dB: " << detections->toolTip().toStdString();

    ASSERT_TRUE(waitFor([&] { return !control<QCheckBox>("Check1")->isChecked(); }, 30000));
    const double seconds = double(run.elapsed()) / 1000;
    // The bound grows with the time the run really took, so a slow machine does not fail it. With
    // an interval of 250 ms, a run of 2 s would allow 8 + 3 = 11 changes.
    const int allowed = int(seconds * 1000 / Form1::kHintIntervalMs) + 3; // the click, the bar, the end
    for (QLabel *box : {falseAlarms, detections}) {
        EXPECT_GE(changes.counts[box], 2) << box->objectName().toStdString();
        EXPECT_LE(changes.counts[box], allowed) << box->objectName().toStdString() << " over a run of " << seconds << " s";
    }

    // The hints left are those of the whole run, as its captions are.
    EXPECT_EQ(caption("Label12"), "1000");
    // The hint is held to the final caption, so a last update lost to the interval would leave an
    // older count of steps here and fail.
    EXPECT_TRUE(falseAlarms->toolTip().startsWith(QStringLiteral("su 1000 passi: ") + caption("Label11") + " %"))
        << falseAlarms->toolTip().toStdString() << " against " << caption("Label11").toStdString();
    EXPECT_TRUE(detections->toolTip().startsWith(QStringLiteral("su 1000 passi: ") + caption("Label13") + " %"))
        << detections->toolTip().toStdString() << " against " << caption("Label13").toStdString();
    EXPECT_EQ(falseAlarms->accessibleDescription(), QStringLiteral("P(FA) % \u00B7 ") + falseAlarms->toolTip());
    EXPECT_EQ(control<QLabel>("Label15")->toolTip(), detections->toolTip());
}

TEST_F(MainWindow, CaptionsNameTheControlsTheyStandOver)
{
    // The link is checked from both ends: the buddy set on the caption, and the label relation
    // that the control reports. Inside the loop the name caption hides the fixture's method.
    for (const auto &[caption, named] : {std::pair{"Label6", "Combo1"}, {"Label17", "VScroll1"}, {"Label2", "HScroll1"}}) {
        EXPECT_EQ(control<QLabel>(caption)->buddy(), control(named)) << caption;
        const auto labels = accessible(control(named))->relations(QAccessible::Label);
        const bool labelled = std::any_of(labels.begin(), labels.end(), [&](const auto &relation) {
            return relation.first->object() == control(caption);
        });
        EXPECT_TRUE(labelled) << named << " is labelled by " << caption;
    }
}

} // namespace
