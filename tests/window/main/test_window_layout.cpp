/*
 * Checks the window as it opens: texts, ranges, places, stacking, focus order and accessible
 * names. Most of it is driven by the layout table, whose entries are looked up by name as widgets
 * of the fixture's form and compared field by field. Literal values stand beside the table's, so
 * that a wrong entry in the table cannot confirm itself everywhere. The scale captions are judged
 * by their pixels, since it is the blanks in their text that bring the numbers over the grid
 * lines.
 */
#include "support/window_fixture.h"
#include "window/main/layout/layout_table.h"

#include <QAccessible>
#include <QApplication>

#include <set>

using namespace terna;

namespace {

using layout::Kind;

// The length is passed along because a string_view need not end in a null. The bytes are read as
// UTF-8, which matters for characters such as the degree sign.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

TEST_F(MainWindow, OpensInItsStartState)
{
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_EQ(caption("Label3"), "18");
    EXPECT_EQ(caption("Label18"), "0");
    EXPECT_EQ(caption("Label11"), "");
    EXPECT_EQ(caption("Label12"), "");
    EXPECT_EQ(caption("Label13"), "");
    EXPECT_FALSE(control<QCheckBox>("Check1")->isChecked());
    // Enabled and ticking are separate states: the timer is switched on with its interval from the
    // start, yet does not tick until there is a run.
    EXPECT_TRUE(timer()->isEnabled());
    EXPECT_EQ(timer()->interval(), 1);
    EXPECT_FALSE(timer()->isTicking()) << "no run, so the real timer sleeps";

    auto *combo = control<QComboBox>("Combo1");
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), "100");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, QStringList({"100", "200", "400", "800", "1600", "3200"}));

    for (const auto &[name, maximum] : {std::pair{"HScroll1", 36}, {"VScroll1", 1000}}) {
        auto *bar = control<QScrollBar>(name);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), maximum);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), 1);
        EXPECT_EQ(bar->value(), 0);
        // Without tracking, a bar reports a new value when the thumb is let go, not at each point
        // of a drag.
        EXPECT_FALSE(bar->hasTracking()) << "no change while the thumb is dragged";
    }
    EXPECT_EQ(control<QScrollBar>("VScroll1")->orientation(), Qt::Vertical);

    auto *bar = control<ShapeWidget>("Shape5");
    EXPECT_TRUE(bar->isVisible());
    // At 15 twips to a pixel, 860 gives 57 and 3710 gives 247, hence a height of 190.
    EXPECT_EQ(bar->geometry(), QRect(398, 57, 4, 190)) << "a cyan bar from y 860 down to 3710";
    EXPECT_EQ(bar->fill(), QColor(0, 255, 255));
    EXPECT_EQ(control<ShapeWidget>("Shape3")->geometry(), QRect(242, 218, 7, 9));
}

TEST_F(MainWindow, EveryControlStandsWhereTheLayoutPutsIt)
{
    // These boxes are written out in pixels, because the loop below takes its expectations from
    // the table and would follow a mistake in it.
    EXPECT_EQ(control("Check1")->geometry(), QRect(296, 344, 129, 25));
    EXPECT_EQ(control("Picture1")->geometry(), QRect(488, 640, 345, 89));
    EXPECT_EQ(control("Command2")->geometry(), QRect(912, 136, 81, 33));

    for (const layout::ControlEntry &entry : layout::kControls) {
        // A timer has no widget to look up.
        if (entry.kind == Kind::Timer)
            continue;
        // The name is passed as a plain C string, so each name in the table must end in a null, as
        // a string literal does.
        QWidget *widget = control(entry.name.data());
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible()) << entry.name;
        const QRect box = pixelRect(entry.left, entry.top, entry.width, entry.height);
        EXPECT_EQ(widget->pos(), box.topLeft()) << entry.name;
        // A control that fits its text takes its size from the font, so only its position is
        // fixed, and it must merely have some width.
        if (!entry.fitsText)
            EXPECT_EQ(widget->size(), box.size()) << entry.name;
        else
            EXPECT_GT(widget->width(), 0) << entry.name;
        if (auto *label = qobject_cast<QLabel *>(widget); label && entry.kind == Kind::Label) {
            EXPECT_EQ(label->text().toStdString(), std::string(entry.caption)) << entry.name;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            EXPECT_EQ(button->text().toStdString(), std::string(entry.caption)) << entry.name;
        }
        // Fonts are checked only for the entries that name one.
        if (entry.font) {
            EXPECT_EQ(widget->font().pointSizeF(), entry.font->points) << entry.name;
            EXPECT_EQ(widget->font().bold(), entry.font->bold) << entry.name;
        }
    }
    // The sizes count blanks too, so a scale caption with trimmed or merged spaces is caught here.
    EXPECT_EQ(caption("Label10(1)").size(), 100);
    EXPECT_EQ(caption("Label10(0)").size(), 99);
    EXPECT_EQ(caption("Label1"), "SIMULATORE DINAMICO  DELLA TERNA  Si/Ni ; P(FA) ;  P(D)  ");
    EXPECT_EQ(caption("Label23"), "uscita correlatore del fascio 348° (solo disturbo) ");
}

TEST_F(MainWindow, WindowedControlsLieAboveLabelsAndEarlierControlsAboveLater)
{
    const QObjectList &children = form->children();
    // Only the order of the indices matters, not their values, since the form may have other
    // children in between.
    auto stackIndex = [&](const char *name) { return children.indexOf(control(name)); };
    // Later in the list of children is higher in the stack.
    EXPECT_LT(stackIndex("Form1Surface"), stackIndex("Label1"));
    EXPECT_GT(stackIndex("Label22"), stackIndex("Label10(1)")) << "the scale's title covers the ticks' blanks";
    EXPECT_GT(stackIndex("Shape5"), stackIndex("Label10(0)"));
    EXPECT_GT(stackIndex("Shape3"), stackIndex("Label1"));
    EXPECT_GT(stackIndex("Check1"), stackIndex("Label16"));
    EXPECT_GT(stackIndex("Combo1"), stackIndex("Label25"));
    EXPECT_GT(stackIndex("Check1"), stackIndex("VScroll1"));
}

TEST_F(MainWindow, FocusStartsOnCommand1AndTabFollowsTheLayoutsOrder)
{
    form->activateWindow();
    // Keyboard focus belongs to the active window, so the focus widget is read only once the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), control("Command1"));
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        QWidget *focused = QApplication::focusWidget();
        // The focus may sit on a part inside a control, such as the editor of the editable combo
        // box. The parent is then taken, so that the list holds the names of the controls
        // themselves.
        QWidget *owner = focused && focused->parentWidget() != form.get() ? focused->parentWidget() : focused;
        order << (owner ? owner->objectName() : QString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // Each name is noted before Tab is pressed, so the eighth press leads from Check1 back to the
    // start.
    EXPECT_EQ(order, QStringList({"Command1", "Command2", "Combo1", "Command3", "Picture1", "HScroll1",
                                  "VScroll1", "Check1"}));
    EXPECT_EQ(QApplication::focusWidget(), control("Command1")) << "the order wraps round";
}

// Each number of a scale caption stands centred on the grid line it names.
TEST_F(MainWindow, TickNumbersStandAtTheirGridLines)
{
    const QImage image = screen();
    for (const auto &[name, ticks] : {std::pair{"Label10(1)", std::span<const layout::TickAnchor>(layout::kSiNiTicks)},
                                      {"Label10(0)", std::span<const layout::TickAnchor>(layout::kBearingTicks)}}) {
        // The controls are children of the form, so their geometry is in the same coordinates as
        // the grabbed image.
        const QRect box = control(name)->geometry();
        const QColor background = control(name)->palette().color(QPalette::Window);
        std::vector<int> inked;
        // The search starts 20 pixels left of the first tick, enough for half a number, or at the
        // box's edge if that comes first.
        for (int x = std::max(box.left(), pixels(ticks[0].x) - 20); x <= box.right(); ++x) {
            // A column counts as inked when at least one pixel in it differs from the label's
            // background.
            bool ink = false;
            for (int y = box.top(); y <= box.bottom() && !ink; ++y)
                ink = image.pixelColor(x, y) != background;
            if (ink)
                inked.push_back(x);
        }
        // Runs of inked columns separated by at least 6 blank ones are the numbers.
        std::vector<std::pair<int, int>> runs;
        // Joins columns into numbers, so that the gaps between the digits of one number do not
        // split it. Columns 10 and 16 belong together, while 10 and 17, with six blank ones
        // between, start a new number.
        for (int x : inked) {
            if (runs.empty() || x - runs.back().second > 6)
                runs.emplace_back(x, x);
            else
                runs.back().second = x;
        }
        // Asserted, because the loop below uses the same index for the runs and the ticks.
        ASSERT_EQ(runs.size(), ticks.size()) << name;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // The middle of a run is the mean of its first and last column: 100 to 109 gives
            // 104.5. Two pixels of play allow for the shapes of the digits and for rounding.
            EXPECT_NEAR((runs[i].first + runs[i].second) / 2.0, pixels(ticks[i].x), 2.0)
                << name << " " << ticks[i].text;
        }
    }
}

} // namespace

namespace {

TEST_F(MainWindow, EveryControlHasAnAccessibleNameAndValueBoxesReadTheirValue)
{
    for (const layout::ControlEntry &entry : layout::kControls) {
        if (entry.kind == Kind::Timer)
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control(entry.name.data()));
        ASSERT_NE(accessible, nullptr) << entry.name;
        const QString name = accessible->text(QAccessible::Name);
        // A value box may be empty at the start, as Label11 is, so its name is compared with the
        // caption and not required to hold text. What the box means is in its description, which
        // may go on after the table's words, hence startsWith.
        if (entry.valueBox) {
            EXPECT_EQ(name, text(entry.caption)) << entry.name << ": a value box is read as its value";
            EXPECT_TRUE(accessible->text(QAccessible::Description).startsWith(text(entry.description))) << entry.name;
        } else {
            EXPECT_FALSE(name.trimmed().isEmpty()) << entry.name;
        }
    }
    // Moving the bar changes the box's name with its caption, 250 being read as 0.25, while the
    // description stays the same.
    control<QScrollBar>("VScroll1")->setValue(250);
    QAccessibleInterface *threshold = QAccessible::queryAccessibleInterface(control("Label18"));
    EXPECT_EQ(threshold->text(QAccessible::Name), "0.25");
    EXPECT_EQ(threshold->text(QAccessible::Description), "Soglia");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control("VScroll1"))->text(QAccessible::Name), "Soglia");
}

} // namespace
