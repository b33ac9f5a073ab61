// Measures the real window on the real widgets: the time from start to the first painted frame,
// a whole run of 1000 steps driven by Timer1, the CPU the window uses while idle, and the peak
// resident memory after a run and a sweep; then, with the second window open, one refresh of its
// two plots over a run of 1000 steps, and whole runs in turns with the sample loop alone, the
// bound each run's main-thread CPU is read against: first on an otherwise idle process, then
// beside a campaign of detection curves on its default threads, below this thread's priority,
// as the window of detection curves runs one. Both cases print the goal for the main thread
// with both windows open (at most kGoalStepMs of CPU a step, a run within kGoalRunMs) as met or
// missed, and how busy the machine's cores were meanwhile. Run it with
// QT_QPA_PLATFORM=offscreen or on a display (bench/in_x_session.py, as scripts/bench.sh does).

#include "core/sim/length_rule.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/uniform_source.h"
#include "window/detection/campaign_runner.h"
#include "window/main/form1.h"
#include "window/main/form_controls.h"
#include "window/main/qt_form_runtime.h"
#include "window/main/run_timer.h"
#include "window/roc/roc_plots.h"
#include "window/roc/roc_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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

// When each tick of Timer1 ended, on one clock.
class TickWatch {
public:
    explicit TickWatch(RunTimer *timer)
    {
        m_clock.start();
        QObject::connect(timer, &RunTimer::timeout, [this] { m_ends.push_back(m_clock.nsecsElapsed()); });
    }
    void clear()
    {
        m_ends.clear();
        m_ends.reserve(4096); // no allocation inside a run
    }
    // The gaps between two ticks longer than `ms`: how many, and the longest.
    std::pair<int, double> gapsOver(double ms) const
    {
        int count = 0;
        double longest = 0;
        for (std::size_t i = 1; i < m_ends.size(); ++i) {
            const double gap = double(m_ends[i] - m_ends[i - 1]) / 1e6;
            count += gap > ms;
            longest = std::max(longest, gap);
        }
        return {count, longest};
    }

private:
    QElapsedTimer m_clock;
    std::vector<qint64> m_ends;
};

TickWatch *g_ticks = nullptr;

// What a run costs: its wall time, the CPU of the main thread and of the whole process, how
// often the main thread slept and was woken, and the gaps between its ticks that put it behind
// its schedule for good (longer than the ticks that Timer1 makes up).
struct RunCost {
    double wallMs = 0;
    double mainCpuMs = 0;
    double processCpuMs = 0;
    long mainSwitches = 0;
    long processSwitches = 0;
    int longGaps = 0;
    double longestGapMs = 0;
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
    if (g_ticks)
        g_ticks->clear();
    QElapsedTimer wall;
    wall.start();
    run();
    RunCost cost{double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu, (cpuSeconds() - process) * 1e3,
                 switches(RUSAGE_THREAD) - mainSwitches, switches(RUSAGE_SELF) - processSwitches};
    if (g_ticks)
        std::tie(cost.longGaps, cost.longestGapMs) = g_ticks->gapsOver(RunTimer::kMostBehind);
    return cost;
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
                "process %.3f ms; %.2f context switches a step on the main thread, %.2f in all; %d gaps between "
                "ticks over %d ms, the longest %.1f ms\n",
                what, cost.mainCpuMs / steps, loop, cost.mainCpuMs / steps - loop, cost.processCpuMs / steps,
                double(cost.mainSwitches) / steps, double(cost.processSwitches) / steps, cost.longGaps,
                RunTimer::kMostBehind, cost.longestGapMs);
}

// The goal for the main thread with both windows open: its CPU a step, and a run's wall time.
constexpr double kGoalStepMs = 0.30;
constexpr double kGoalRunMs = 1030;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The machine's cores' busy and total time so far, from /proc/stat, in clock ticks.
struct CoreTimes {
    long long busy = 0;
    long long total = 0;
};

CoreTimes coreTimes()
{
    std::ifstream stat("/proc/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.find(' ')));
    CoreTimes times;
    long long value = 0;
    for (int i = 0; fields >> value; ++i) {
        times.total += value;
        if (i != 3 && i != 4) // idle and waiting for I/O
            times.busy += value;
    }
    return times;
}

// How many of the machine's cores were busy between two readings, and how many of them this
// process kept busy.
void printMachineLoad(const CoreTimes &from, double processCpuSecondsFrom, double wallSeconds)
{
    const CoreTimes to = coreTimes();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double busy = to.total > from.total ? cores * double(to.busy - from.busy) / double(to.total - from.total) : 0;
    const double own = (cpuSeconds() - processCpuSecondsFrom) / wallSeconds;
    double load[3] = {};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    std::printf("  the machine meanwhile: %.1f of %u cores busy, %.1f of them this process's; load average %.1f %.1f %.1f\n",
                busy, cores, own, load[0], load[1], load[2]);
}

// Whole runs, each between two measures of the sample loop alone: on a shared machine the loop's
// speed moves with its neighbours' load, and each run is read against the loop as it ran around
// it. Prints the medians and ranges and the goal met or missed.
void measureInTurns(const char *what, int turns, const std::function<void()> &wholeRun, int steps)
{
    std::vector<double> stepMs, loopMs, ratios, restMs, runMs, mainSwitches, longGaps, longestGaps;
    const CoreTimes machineFrom = coreTimes();
    const double processFrom = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int turn = 0; turn < turns; ++turn) {
        const double loopBefore = loopCpuMs(steps);
        const RunCost cost = measured(wholeRun);
        const double loop = (loopBefore + loopCpuMs(steps)) / 2;
        const double step = cost.mainCpuMs / steps;
        stepMs.push_back(step);
        loopMs.push_back(loop);
        ratios.push_back(step / loop);
        restMs.push_back(step - loop);
        runMs.push_back(cost.wallMs);
        mainSwitches.push_back(double(cost.mainSwitches) / steps);
        longGaps.push_back(cost.longGaps);
        longestGaps.push_back(cost.longestGapMs);
    }
    const auto range = [](const std::vector<double> &values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return std::pair(*low, *high);
    };
    const auto [stepLow, stepHigh] = range(stepMs);
    const auto [loopLow, loopHigh] = range(loopMs);
    const auto [ratioLow, ratioHigh] = range(ratios);
    const auto [runLow, runHigh] = range(runMs);
    std::printf("%s, %d runs in turns with the sample loop alone (medians, and the range turn by turn):\n"
                "  main thread %.3f ms CPU a step (%.3f to %.3f), the sample loop alone %.3f (%.3f to %.3f): "
                "%.2f x the loop (%.2f to %.2f), the rest %.3f ms; %.2f context switches a step\n"
                "  a run %.1f ms (%.1f to %.1f), with %.0f gaps between ticks over %d ms (the longest %.1f ms)\n",
                what, turns, median(stepMs), stepLow, stepHigh, median(loopMs), loopLow, loopHigh, median(ratios),
                ratioLow, ratioHigh, median(restMs), median(mainSwitches), median(runMs), runLow, runHigh,
                median(longGaps), RunTimer::kMostBehind, median(longestGaps));
    printMachineLoad(machineFrom, processFrom, double(wall.nsecsElapsed()) / 1e9);
    const bool cpuMet = median(stepMs) <= kGoalStepMs;
    const bool runMet = median(runMs) <= kGoalRunMs;
    std::printf("  goal, both windows open: at most %.2f ms of CPU a step: %s (%.3f); a run within %.0f ms: %s (%.1f)\n",
                kGoalStepMs, cpuMet ? "met" : "MISSED", median(stepMs), kGoalRunMs, runMet ? "met" : "MISSED",
                median(runMs));
}

// A campaign of detection curves that keeps every thread the window of detection curves gives
// one busy for minutes: three lengths, three targets, 25 points of 10^7 steps.
terna::campaign::CampaignSettings longCampaign()
{
    terna::campaign::CampaignSettings settings;
    settings.lengths = {100, 800, 6400};
    settings.falseAlarms = {0.1, 0.01, 0.001};
    settings.dbFrom = -18;
    settings.dbTo = 6;
    settings.dbStep = 1;
    settings.steps = 10'000'000;
    settings.seed = 1;
    return settings;
}

// A campaign running as the window of detection curves runs one, on its runner, while it lives;
// started at once, ready once the predictions are done and the chains have begun.
class RunningCampaign {
public:
    RunningCampaign()
    {
        QObject::connect(&m_runner, &CampaignRunner::progressed, [this](const terna::campaign::Progress &progress) {
            m_progress = progress;
        });
        m_runner.start(longCampaign(), CampaignRunner::defaultThreads());
    }
    ~RunningCampaign()
    {
        m_runner.stop();
        QEventLoop ended;
        QObject::connect(&m_runner, &CampaignRunner::finished, &ended, &QEventLoop::quit);
        QObject::connect(&m_runner, &CampaignRunner::failed, &ended, &QEventLoop::quit);
        if (m_runner.isRunning())
            ended.exec();
    }
    // Waits until the chains run, at most `ms`; false when they never did.
    bool waitForChains(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (m_runner.isRunning() && m_progress.chainsDone == 0 && !waited.hasExpired(ms)) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return chainsRunning();
    }
    bool chainsRunning() const
    {
        return m_runner.isRunning() && m_progress.chainsDone > 0 && m_progress.chainsDone < m_progress.chainsTotal;
    }

private:
    CampaignRunner m_runner;
    terna::campaign::Progress m_progress;
};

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

    TickWatch ticks(form.controls().timer1);
    g_ticks = &ticks;
    auto *box = form.findChild<QCheckBox *>("Check1");
    // The pointer rests on the box, where a click to start a run leaves it: with the pointer in
    // the window, Qt asks the display where it is at every marker shown, as it does for a user.
    QCursor::setPos(box->mapToGlobal(box->rect().center()));
    runEventsFor(200);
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
    // "--runs N [--campaign]": only N runs with both windows open, beside a running campaign
    // with --campaign, for a profiler to look at.
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--runs") {
        form.showRocWindow();
        std::optional<RunningCampaign> campaign;
        if (argc == 4 && std::string(argv[3]) == "--campaign") {
            campaign.emplace();
            campaign->waitForChains(300'000);
        }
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

    constexpr int kTurns = 7;
    measureInTurns("both windows open", kTurns, wholeRun, kSteps);
    std::printf("a campaign of detection curves on %d threads of %u cores, below this thread's priority:\n",
                CampaignRunner::defaultThreads(), std::thread::hardware_concurrency());
    RunningCampaign campaign;
    if (!campaign.waitForChains(300'000)) {
        std::printf("  its chains never ran\n");
        return 1;
    }
    runEventsFor(300);
    measureInTurns("both windows open beside the campaign", kTurns, wholeRun, kSteps);
    if (!campaign.chainsRunning()) {
        std::printf("  the campaign ended before the runs did: not beside a running campaign\n");
        return 1;
    }
    return 0;
}
