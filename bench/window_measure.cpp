// Measures the real window on the real widgets: the time from start to the first painted frame,
// a whole run of 1000 steps driven by Timer1, the CPU the window uses while idle, and the peak
// resident memory after a run and a sweep; then, with the second window open, one refresh of its
// two plots over a run of 1000 steps and a whole run again. Run it with QT_QPA_PLATFORM=offscreen (or on a display).

#include "core/sim/length_rule.h"
#include "window/form1.h"
#include "window/form_controls.h"
#include "window/qt_form_runtime.h"
#include "window/roc/roc_plots.h"
#include "window/roc/roc_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace terna;

namespace {

const auto kStart = std::chrono::steady_clock::now();

double millisecondsSinceStart()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
}

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits, running the event loop, for a first paint of the window.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && painted < 0) {
            QTimer::singleShot(0, [this] {
                painted = millisecondsSinceStart();
                loop.quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    double painted = -1;
    QEventLoop loop;
};

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 form;
    FirstPaint firstPaint;
    form.installEventFilter(&firstPaint);
    form.showMaximized();
    firstPaint.loop.exec();
    form.removeEventFilter(&firstPaint);
    std::printf("first frame painted          %8.1f ms after main() began\n", firstPaint.painted);

    auto *box = form.findChild<QCheckBox *>("Check1");
    QEventLoop runEnded;
    QObject::connect(box, &QCheckBox::toggled, &runEnded, [&](bool ticked) {
        if (!ticked)
            runEnded.quit();
    });
    QElapsedTimer run;
    run.start();
    box->click();
    runEnded.exec();
    const double runMs = double(run.nsecsElapsed()) / 1e6;
    std::printf("a run of 1000 steps          %8.1f ms  (%.3f x the 1000 ms of its ticks)\n", runMs, runMs / 1000);

    form.findChild<QPushButton *>("Command2")->click();
    runEventsFor(100);
    std::printf("peak resident memory         %8.1f MiB after a run and a sweep\n", statusKiB("VmHWM:") / 1024.0);

    // The length rule compares the Beta text with seven short texts; a megabyte pasted into the
    // box must cost no more than that.
    auto *combo = form.findChild<QComboBox *>("Combo1");
    const QtFormRuntime runtime(form.controls());
    for (const QString &text : {QStringLiteral("100"), QStringLiteral("6400") + QString(1 << 20, u'0')}) {
        combo->setEditText(text);
        QElapsedTimer rule;
        rule.start();
        constexpr int repeats = 10000;
        int sum = 0;
        for (int i = 0; i < repeats; ++i)
            sum += lengthFromCombo(runtime);
        std::printf("length rule on a %7lld-character Beta text %6.3f us (%d)\n", static_cast<long long>(text.size()),
                    double(rule.nsecsElapsed()) / 1e3 / repeats, sum / repeats);
    }
    combo->setEditText(QStringLiteral("100"));

    const double cpuBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    runEventsFor(5000);
    const double idleCpu = (cpuSeconds() - cpuBefore) / (double(idle.nsecsElapsed()) / 1e9);
    std::printf("CPU while idle for 5 s       %8.3f %% of one core\n", 100 * idleCpu);

    // What the coalescing timer does at most 30 times a second: the core's histograms and ROC
    // over the record, and both plots drawn.
    form.showRocWindow();
    RocWindow *roc = form.rocWindow();
    runEventsFor(300);
    // A whole redraw is queued to the next turn of the event loop: it counts until both plots
    // have replotted. Then both plots are painted on the screen, as the next paint event would.
    int replots = 0;
    for (QCustomPlot *plot : {static_cast<QCustomPlot *>(roc->distributionPlot()), static_cast<QCustomPlot *>(roc->rocPlot())})
        QObject::connect(plot, &QCustomPlot::afterReplot, [&] { ++replots; });
    const auto paintBoth = [roc] {
        roc->distributionPlot()->repaint();
        roc->rocPlot()->repaint();
    };
    constexpr int repeats = 100;
    QElapsedTimer refresh;
    refresh.start();
    for (int i = 0; i < repeats; ++i) {
        roc->distributionPlot()->invalidate();
        roc->rocPlot()->invalidate();
        replots = 0;
        roc->refresh();
        while (replots < 2)
            QApplication::processEvents();
        paintBoth();
    }
    std::printf("one whole refresh of both plots %5.3f ms at 1000 steps (axes, predictions, legend and data, painted)\n",
                double(refresh.nsecsElapsed()) / 1e6 / repeats);
    refresh.restart();
    for (int i = 0; i < repeats; ++i) {
        roc->refresh();
        paintBoth();
    }
    std::printf("one live refresh of both plots %6.3f ms at 1000 steps (the run's data, painted)\n",
                double(refresh.nsecsElapsed()) / 1e6 / repeats);
    QApplication::processEvents();

    int refreshes = 0;
    QObject::connect(roc, &RocWindow::refreshed, [&] { ++refreshes; });
    replots = 0;
    QElapsedTimer withRoc;
    withRoc.start();
    box->click();
    runEnded.exec();
    const double withRocMs = double(withRoc.nsecsElapsed()) / 1e6;
    std::printf("a run with the second window %8.1f ms  (%.3f x the run without it)\n", withRocMs, withRocMs / runMs);
    std::printf("  with %d refreshes of the second window during the run, %d whole replots of a plot\n", refreshes,
                replots);
    return 0;
}
