#include "support/window_fixture.h"
#include "window/main/frame_pacer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPaintEvent>
#include <QPainter>

#include <map>

namespace {

// Every paint of the window's widgets, in the window's coordinates, and how often the window
// was painted and sent to the screen.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    QRegion painted;
    std::map<QString, QRegion> byWidget;
    QStringList label12Painted; // Label12's text at each of its paints
    int windowPaints = 0;

    void reset()
    {
        painted = {};
        byWidget.clear();
        label12Painted.clear();
        windowPaints = 0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        if (event->type() == QEvent::Paint) {
            QRegion inWindow = static_cast<QPaintEvent *>(event)->region();
            inWindow.translate(widget->mapTo(m_window, QPoint()));
            painted += inWindow;
            byWidget[widget->objectName()] += inWindow;
            if (widget->objectName() == "Label12")
                label12Painted << static_cast<QLabel *>(widget)->text();
            if (!m_counting.contains(m_paintPass)) {
                m_counting.insert(m_paintPass);
                ++windowPaints;
            }
        } else if (event->type() == QEvent::UpdateRequest && widget == m_window) {
            ++m_paintPass; // the paints that follow belong to one pass
        }
        return false;
    }

private:
    QWidget *m_window;
    int m_paintPass = 0;
    QSet<int> m_counting;
};

// The window with a seed, its timer held so that the test takes each step itself.
struct MainWindowStepPainting : MainWindow {
    void SetUp() override
    {
        form = std::make_unique<Form1>(20250101);
        MainWindow::SetUp();
        control<QCheckBox>("Check1")->setChecked(true);
        timer()->halt();
        settle();
    }

    // Runs the event loop until what is pending has been painted.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(2);
        }
    }

    void step() const { emit timer()->timeout(); }
};

// What a shape covers on the screen, nothing when it is hidden.
QRegion covered(const QWidget *shape)
{
    return shape->isVisible() ? QRegion(shape->geometry()) : QRegion();
}

TEST_F(MainWindowStepPainting, AStepRepaintsOnlyTheMarkersOldAndNewBoxesAndTheCaptionsThatChanged)
{
    const char *const markers[] = {"Shape3", "Shape5"};
    const char *const counts[] = {"Label11", "Label12", "Label13"};
    PaintRecorder recorder(form.get());
    int captionsChanged = 0;
    int markersMoved = 0;
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        QRegion allowed;
        std::map<const char *, QRegion> before;
        for (const char *marker : markers)
            before[marker] = covered(control(marker));
        std::map<const char *, QString> captions;
        for (const char *label : counts)
            captions[label] = caption(label);

        recorder.reset();
        step();
        settle();

        ASSERT_EQ(caption("Label12").toInt(), n);
        for (const char *marker : markers) {
            const QRegion after = covered(control(marker));
            allowed += before[marker] + after;
            if (after != before[marker]) {
                ++markersMoved;
                EXPECT_TRUE((after - recorder.painted).isEmpty()) << marker << " is not painted where it went";
            }
        }
        for (const char *label : counts) {
            if (caption(label) == captions[label]) {
                EXPECT_FALSE(recorder.byWidget.contains(label)) << label << " is repainted with the same text";
                continue;
            }
            ++captionsChanged;
            allowed += control(label)->geometry();
            EXPECT_TRUE(recorder.byWidget.contains(label)) << label << " changed but was not painted";
        }
        const QRegion beyond = recorder.painted - allowed;
        EXPECT_TRUE(beyond.isEmpty()) << "painted beyond what changed: " << beyond.boundingRect().x() << ","
                                      << beyond.boundingRect().y() << " " << beyond.boundingRect().width() << "x"
                                      << beyond.boundingRect().height();
        EXPECT_EQ(recorder.windowPaints, 1) << "the step is painted in one pass";
    }
    // The steps moved the markers and changed the captions, so the paints above were watched.
    EXPECT_GT(markersMoved, 20);
    EXPECT_GT(captionsChanged, 40);
}

TEST_F(MainWindowStepPainting, AMarkerThatChangesItsTopAndHeightInAStepNeverPassesThroughTheBoxBetween)
{
    // The bar changes its top, then its height: placed at each, a shrinking bar would stand for
    // a moment with its new top and its old height, below the axis.
    auto *bar = control<ShapeWidget>("Shape5");
    PaintRecorder recorder(form.get());
    int shrinks = 0;
    for (int n = 0; n < 60 && shrinks < 5; ++n) {
        const QRect before = bar->geometry();
        recorder.reset();
        step();
        settle();
        const QRect after = bar->geometry();
        if (!bar->isVisible() || after.top() <= before.top())
            continue;
        ++shrinks;
        EXPECT_EQ(after.bottom(), before.bottom());
        const QRect column(before.left(), 0, before.width(), form->height());
        EXPECT_LE(recorder.painted.intersected(column).boundingRect().bottom(), before.bottom())
            << "painted below the bar";
    }
    EXPECT_EQ(shrinks, 5);
}

// The bar is painted with plain fills; its pixels are those of a rectangle outlined with a thin
// pen and filled with its colour, at every size.
TEST(ShapeWidget, TheBarIsTheOutlinedFilledRectangleAtEverySize)
{
    const QColor fill(0xFF, 0x00, 0x00);
    const QColor background(0x80, 0x80, 0x80);
    for (const QSize size : {QSize(1, 1), QSize(2, 1), QSize(1, 5), QSize(2, 2), QSize(3, 3), QSize(4, 96),
                             QSize(4, 97), QSize(4, 200), QSize(5, 300), QSize(60, 2), QSize(60, 40)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, background);
        parent.setPalette(palette);
        parent.resize(size + QSize(6, 6));
        ShapeWidget bar(ShapeWidget::Form::Rectangle, fill, &parent);
        bar.setGeometry(QRect(QPoint(3, 3), size));
        const QImage shown = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage expected(parent.size(), QImage::Format_RGB32);
        expected.fill(background);
        QPainter painter(&expected);
        painter.setPen(QPen(bar.palette().color(QPalette::WindowText), 0));
        painter.setBrush(fill);
        painter.drawRect(QRect(QPoint(3, 3), size).adjusted(0, 0, -1, -1));
        painter.end();
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(MainWindow, ARunIsPaintedOnceAFrameAndItsLastFrameShowsTheEnd)
{
    PaintRecorder recorder(form.get());
    auto *box = control<QCheckBox>("Check1");
    // The run at its own pace, in an event loop that does nothing else.
    QEventLoop ended;
    QObject::connect(box, &QCheckBox::toggled, &ended, [&](bool ticked) {
        if (!ticked)
            ended.quit();
    });
    QTimer::singleShot(60000, &ended, &QEventLoop::quit);
    QElapsedTimer run;
    run.start();
    QTest::mouseClick(box, Qt::LeftButton);
    ended.exec();
    ASSERT_FALSE(box->isChecked()) << "the run did not end within a minute";
    const qint64 elapsed = run.elapsed();
    QTest::qWait(3 * form->framePacer().frameMs());
    std::printf("a run of %lld ms painted %d times\n", static_cast<long long>(elapsed), recorder.windowPaints);

    // Not a step painted each: at most one paint a frame, and the click's, the first step's and the
    // last frame's.
    const int frames = int(elapsed / form->framePacer().frameMs()) + 1;
    EXPECT_LE(recorder.windowPaints, frames + 3);
    EXPECT_GT(form->framePacer().deferred(), 0);
    // The run is seen as it goes, and the last paint shows where it ended.
    EXPECT_GE(recorder.label12Painted.size(), 3);
    ASSERT_FALSE(recorder.label12Painted.isEmpty());
    EXPECT_EQ(recorder.label12Painted.back(), "1000");
}

TEST_F(MainWindow, OutsideARunEveryChangeIsPaintedAtOnce)
{
    PaintRecorder recorder(form.get());
    for (const char *button : {"Command1", "Command3", "Command1"}) {
        SCOPED_TRACE(button);
        recorder.reset();
        QTest::mouseClick(control(button), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(recorder.byWidget.contains("Form1Surface")) << "the drawing waited";
    }
    EXPECT_EQ(form->framePacer().deferred(), 0);
}

} // namespace
