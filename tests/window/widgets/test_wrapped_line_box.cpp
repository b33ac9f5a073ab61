#include "window/widgets/wrapped_line_box.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Delivers what is posted until nothing more is: a layout asked for posts its own requests.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
}

// Counts the window's layout passes: each one is a LayoutRequest delivered to the window.
class LayoutPasses : public QObject {
public:
    explicit LayoutPasses(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::LayoutRequest;
        return false;
    }
};

// A window as the second window lays its lines out: a stretching area above, a word-wrapped
// line, a second line under it; the lines either straight in the layout or each in a box.
struct LinesWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *above = new QWidget;
    QLabel *line = new QLabel;
    QLabel *second = new QLabel(QStringLiteral("la riga sotto"));

    explicit LinesWindow(bool boxed)
    {
        for (QLabel *label : {line, second}) {
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        auto *layout = new QVBoxLayout(window.get());
        above->setMinimumHeight(50);
        layout->addWidget(above, 1);
        layout->addWidget(boxed ? static_cast<QWidget *>(new WrappedLineBox(line)) : line);
        layout->addWidget(boxed ? static_cast<QWidget *>(new WrappedLineBox(second)) : second);
        window->resize(600, 300);
        window->show();
        settle();
    }

    // Where each part stands in the window.
    std::vector<QRect> places() const
    {
        std::vector<QRect> rects;
        for (const QWidget *part : {above, static_cast<QWidget *>(line), static_cast<QWidget *>(second)})
            rects.emplace_back(part->isVisible() ? QRect(part->mapTo(window.get(), QPoint()), part->size()) : QRect());
        return rects;
    }
};

const char *const kShort = "Corsa in corso";
const char *const kLong =
    "Corsa in corso (Si/Ni -6 dB, Beta 100, soglia 0.1), su 300 passi: P(FA) 1.2 %, previsto 1.1 %, dentro "
    "l'intervallo; P(D) 45.3 %, previsto 44.1 %, dentro l'intervallo. Separazione prevista d' 1.05, AUC "
    "prevista 0.771; deflessione d' misurata 1.10, AUC misurata 0.78 (0.74 - 0.82, 95 %).";

struct TextCase {
    const char *what;
    const char *text;
    int width;
};

TEST(WrappedLineBox, TheLineStandsWhereItWouldStandStraightInTheLayoutAtEveryTextAndWidth)
{
    LinesWindow straight(false), boxed(true);
    const TextCase cases[] = {
        {"a short text", kShort, 600},
        {"a long text, several lines", kLong, 600},
        {"the long text one digit longer", "1 Corsa in corso (Si/Ni -6 dB, Beta 100, soglia 0.1), su 301 passi", 600},
        {"narrower", kLong, 300},
        {"a short text, narrow", kShort, 300},
        {"wider again", kShort, 600},
        // At 600 both texts take one line: the window is not laid out again, and the width of 150
        // it laid itself out at before, with the short text, must not be taken back unchecked.
        {"narrow once", kShort, 150},
        {"wide", kShort, 600},
        {"one line wide, more lines narrow", "Corsa in corso su 300 passi di 1000", 600},
        {"narrow again", "Corsa in corso su 300 passi di 1000", 150},
        {"no text", "", 600},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (LinesWindow *w : {&straight, &boxed}) {
            w->line->setText(QString::fromUtf8(c.text));
            w->window->resize(c.width, 300);
            settle();
        }
        EXPECT_EQ(boxed.places(), straight.places());
        EXPECT_EQ(boxed.line->grab().toImage(), straight.line->grab().toImage()) << "the same text, drawn alike";
    }
}

TEST(WrappedLineBox, ANewTextLaysTheWindowOutOnlyWhenItChangesTheLinesHeight)
{
    LinesWindow boxed(true);
    boxed.line->setText(QString::fromUtf8(kLong));
    settle();
    const int height = boxed.line->height();
    LayoutPasses passes(boxed.window.get());
    for (int steps = 301; steps < 320; ++steps) {
        boxed.line->setText(QString::fromUtf8(kLong).replace(QStringLiteral("300"), QString::number(steps)));
        settle();
    }
    EXPECT_EQ(passes.count, 0) << "the same number of lines";
    EXPECT_EQ(boxed.line->height(), height);

    boxed.line->setText(QString::fromUtf8(kLong) + QString::fromUtf8(kLong));
    settle();
    EXPECT_GT(passes.count, 0);
    EXPECT_GT(boxed.line->height(), height) << "more lines, a taller line";
}

TEST(WrappedLineBox, TheBoxShowsAndHidesWithItsLine)
{
    LinesWindow straight(false), boxed(true);
    for (LinesWindow *w : {&straight, &boxed}) {
        w->line->setText(QString::fromUtf8(kLong));
        w->second->hide();
        settle();
    }
    EXPECT_TRUE(boxed.second->isHidden());
    EXPECT_FALSE(boxed.second->parentWidget()->isVisible()) << "a hidden line leaves no room";
    EXPECT_EQ(boxed.places(), straight.places());

    for (LinesWindow *w : {&straight, &boxed}) {
        w->second->show();
        settle();
    }
    EXPECT_TRUE(boxed.second->isVisible());
    EXPECT_EQ(boxed.places(), straight.places());
}

} // namespace
