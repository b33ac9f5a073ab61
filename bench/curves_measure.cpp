// Measures the live window beside a campaign of the window of detection curves on its default
// threads: whole runs of 1000 steps alone and beside a running campaign, in turns, and their
// ratio (the goal: within 1.05); then what showing one snapshot costs the user interface's
// thread for small and large campaigns: the table's part, which must not grow with its rows,
// and the plot's. Run it on a display (bench/in_x_session.py, as scripts/bench.sh does), where
// the display server needs a core of its own too; exits with status 1 past the goal.

#include "window/detection/campaign_runner.h"
#include "window/detection/curves_plot.h"
#include "window/detection/curves_window.h"
#include "window/main/form1.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A whole run of the main window, driven by its own timer; its wall time in ms.
double wholeRun(Form1 &form)
{
    auto *box = form.findChild<QCheckBox *>("Check1");
    QEventLoop ended;
    const auto connection = QObject::connect(box, &QCheckBox::toggled, &ended, [&](bool ticked) {
        if (!ticked)
            ended.quit();
    });
    QElapsedTimer run;
    run.start();
    box->click();
    ended.exec();
    QObject::disconnect(connection);
    return double(run.nsecsElapsed()) / 1e6;
}

void waitForEnd(CurvesWindow &curves)
{
    QEventLoop ended;
    QObject::connect(&curves, &CurvesWindow::finished, &ended, &QEventLoop::quit);
    if (curves.isRunning())
        ended.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The window's controls set to a campaign: the first `lengths` Betas, the first `targets`
// targets, Si/Ni from `from` to `to` by `step`, `steps` a point.
void setCampaign(CurvesWindow &curves, std::size_t lengths, std::size_t targets, double from, double to, double step,
                 int steps, bool linear, int seed)
{
    // 100, 800, 6400 for three lengths: short and long averages.
    const std::size_t spread = lengths > 1 ? (terna::campaign::kLengths.size() - 1) / (lengths - 1) : 1;
    for (std::size_t i = 0; i < terna::campaign::kLengths.size(); ++i)
        curves.lengthBox(i)->setChecked(i % spread == 0 && i / spread < lengths);
    for (std::size_t i = 0; i < CurvesWindow::kFalseAlarms.size(); ++i)
        curves.falseAlarmBox(i)->setChecked(i < targets);
    curves.fromBox()->setValue(from);
    curves.toBox()->setValue(to);
    curves.stepBox()->setValue(step);
    curves.stepsBox()->setValue(steps);
    curves.linearBox()->setChecked(linear);
    curves.seedEdit()->setText(QString::number(seed));
}

// A run of 1000 steps beside a campaign that runs from before it starts to after it ends,
// started afresh for the run; nothing when the campaign ended first.
std::optional<double> runBeside(Form1 &form, CurvesWindow &curves, int steps, int seed)
{
    setCampaign(curves, 3, 3, -18, 6, 1, steps, false, seed);
    curves.start();
    // Past the thresholds and the predictions, into the chains.
    while (curves.isRunning() && !curves.progressBar()->text().contains(QStringLiteral("punti")))
        runEventsFor(50);
    runEventsFor(300);
    const double ms = wholeRun(form);
    // Chains still to run: the pool was busy all through the run.
    const bool ranThroughout = curves.isRunning() && curves.progressBar()->value() < curves.progressBar()->maximum();
    curves.stop();
    waitForEnd(curves);
    if (!ranThroughout)
        return std::nullopt;
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 form;
    form.showMaximized();
    runEventsFor(500);
    form.showCurvesWindow();
    CurvesWindow &curves = *form.curvesWindow();
    runEventsFor(500);
    wholeRun(form); // the first run warms the caches

    std::printf("the campaign's default threads: %d of %u cores\n", CampaignRunner::defaultThreads(),
                std::thread::hardware_concurrency());
    // Alone and beside, in turns, so that the machine's other load weighs on both alike.
    constexpr int kTurns = 7;
    struct Case {
        const char *what;
        int steps;
    };
    bool met = true;
    for (const Case &c : {Case{"3 Betas x 3 targets, 10^5 steps a point (a snapshot changes often)", 100'000},
                          Case{"3 Betas x 3 targets, 10^7 steps a point (a snapshot changes seldom)", 10'000'000}}) {
        std::vector<double> alone, beside, ratios;
        for (int turn = 0; turn < kTurns; ++turn) {
            const double before = wholeRun(form);
            const std::optional<double> with = runBeside(form, curves, c.steps, turn + 1);
            if (!with) {
                std::printf("  turn %d: the campaign ended before the run did; not counted\n", turn);
                continue;
            }
            alone.push_back(before);
            beside.push_back(*with);
            ratios.push_back(*with / before);
        }
        if (ratios.empty()) {
            std::printf("%s: no run beside a running campaign\n", c.what);
            met = false;
            continue;
        }
        const double ratio = median(beside) / median(alone);
        std::printf("%s\n  a run of 1000 steps alone %.1f ms, beside the campaign %.1f ms (medians of %zu): %.3f x; "
                    "turn by turn %.3f to %.3f x: %s\n",
                    c.what, median(alone), median(beside), ratios.size(), ratio,
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    ratio <= 1.05 ? "within 1.05" : "PAST 1.05");
        met = met && ratio <= 1.05;
    }

    // What showing one snapshot costs this thread, for tables of a few rows and of many: the
    // refresh (the table's rows compared, the plot drawn) and the table's painting.
    struct Size {
        const char *what;
        std::size_t lengths, targets;
        double step;
    };
    for (const Size &s : {Size{"1 Beta, 2 targets, 25 points", 1, 2, 1}, Size{"3 Betas, 4 targets, 25 points, linear", 3, 4, 1},
                          Size{"1 Beta, 1 target, 451 points", 1, 1, 0.1},
                          Size{"3 Betas, 1 target, 451 points each (1353 rows)", 3, 1, 0.1}}) {
        // Up to +15 dB: above +18 dB the exact law of Beta 100 takes long.
        setCampaign(curves, s.lengths, s.targets, -30, s.step < 1 ? 15 : -6, s.step, 1000, s.targets == 4, 1);
        QElapsedTimer whole;
        whole.start();
        curves.start();
        waitForEnd(curves);
        const double campaignMs = double(whole.nsecsElapsed()) / 1e6;
        constexpr int repeats = 20;
        QElapsedTimer refresh;
        refresh.start();
        for (int i = 0; i < repeats; ++i)
            curves.refresh();
        const double refreshMs = double(refresh.nsecsElapsed()) / 1e6 / repeats;
        QElapsedTimer painting;
        painting.start();
        for (int i = 0; i < repeats; ++i)
            curves.pointsTable()->viewport()->repaint();
        std::printf("%-52s %5d rows: a refresh %5.2f ms, the table painted %5.2f ms (campaign of 1000 steps a point: "
                    "%.0f ms)\n",
                    s.what, curves.pointsTable()->model()->rowCount(), refreshMs,
                    double(painting.nsecsElapsed()) / 1e6 / repeats, campaignMs);
    }
    return met ? 0 : 1;
}
