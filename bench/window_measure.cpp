// Measures the real window on the real widgets: the time from start to the first painted frame,
// a whole run of 1000 steps driven by Timer1, the CPU the window uses while idle, and the peak
// resident memory after a run and a sweep; then, with the second window open, one refresh of its
// two plots over a run of 1000 steps and a whole run again. Run it with QT_QPA_PLATFORM=offscreen (or on a display).

#include "core/sim/length_rule.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/uniform_source.h"
#include "window/main/form1.h"
#include "window/main/form_controls.h"
#include "window/main/qt_form_runtime.h"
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
#include <time.h>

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

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What a run costs: its wall time, the CPU of the main thread and of the whole process, and how
// often the main thread slept and was woken.
struct RunCost {
    double wallMs = 0;
    double mainCpuMs = 0;
    double processCpuMs = 0;
    long mainSwitches = 0;
    long processSwitches = 0;
};

long switches(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

template <typename Run>
RunCost measured(Run &&run)
{
    const double cpu = threadCpuMs();
    const double process = cpuSeconds();
    const long mainSwitches = switches(RUSAGE_THREAD);
    const long processSwitches = switches(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    run();
    return {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu, (cpuSeconds() - process) * 1e3,
            switches(RUSAGE_THREAD) - mainSwitches, switches(RUSAGE_SELF) - processSwitches};
}

// The main thread's CPU a step for the sample loop alone, 20001 samples of both beams at Beta
// 100, measured right after a run: on a shared machine the loop's own speed varies, and the rest
// of a step is read against it.
double loopCpuMs(int steps)
{
    SimulationState state;
    state.lunghezza = 100;
    state.ampiezza = 1;
    UniformSource source(3);
    const double before = threadCpuMs();
    for (int i = 0; i < steps; ++i)
        sampleBlock<Beams::Both>(state, source);
    const double cpu = threadCpuMs() - before;
    // The sums are used, so the loop is not optimised away.
    volatile double sums = state.somma18 + state.somma348;
    (void)sums;
    return cpu / steps;
}

void printCost(const char *what, const RunCost &cost, int steps)
{
    const double loop = loopCpuMs(steps);
    std::printf("  %s: main thread %.3f ms CPU a step (the sample loop alone %.3f, the rest %.3f), the "
                "process %.3f ms; %.2f context switches a step on the main thread, %.2f in all\n",
                what, cost.mainCpuMs / steps, loop, cost.mainCpuMs / steps - loop, cost.processCpuMs / steps,
                double(cost.mainSwitches) / steps, double(cost.processSwitches) / steps);
}

// Waits, running the event loop, for a first paint of the window.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first paint of the window or of any control in it.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && painted < 0 && widget && widget->window() == window) {
            QTimer::singleShot(0, [this] {
                painted = millisecondsSinceStart();
                loop.quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    QWidget *window = nullptr;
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    std::printf("on Qt's %s platform\n", qPrintable(QGuiApplication::platformName()));
    Form1 form;
    FirstPaint firstPaint;
    firstPaint.window = &form;
    app.installEventFilter(&firstPaint);
    form.showMaximized();
    firstPaint.loop.exec();
    app.removeEventFilter(&firstPaint);
    std::printf("first frame painted          %8.1f ms after main() began\n", firstPaint.painted);

    auto *box = form.findChild<QCheckBox *>("Check1");
    QEventLoop runEnded;
    QObject::connect(box, &QCheckBox::toggled, &runEnded, [&](bool ticked) {
        if (!ticked)
            runEnded.quit();
    });
    constexpr int kSteps = 1000;
    const auto wholeRun = [&] {
        box->click();
        runEnded.exec();
    };
    // "--runs N": only N runs with both windows open, for a profiler to look at.
    if (argc == 3 && std::string(argv[1]) == "--runs") {
        form.showRocWindow();
        runEventsFor(300);
        for (int i = 0; i < std::stoi(argv[2]); ++i) {
            const RunCost cost = measured(wholeRun);
            std::printf("a run with the second window %8.1f ms\n", cost.wallMs);
            printCost("both windows", cost, kSteps);
        }
        return 0;
    }

    const RunCost alone = measured(wholeRun);
    const double runMs = alone.wallMs;
    std::printf("a run of 1000 steps          %8.1f ms  (%.3f x the 1000 ms of its ticks)\n", runMs, runMs / 1000);
    printCost("the main window alone", alone, kSteps);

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
    const RunCost both = measured(wholeRun);
    const double withRocMs = both.wallMs;
    std::printf("a run with the second window %8.1f ms  (%.3f x the run without it)\n", withRocMs, withRocMs / runMs);
    std::printf("  with %d refreshes of the second window during the run, %d whole replots of a plot\n", refreshes,
                replots);
    printCost("both windows", both, kSteps);
    return 0;
}
