// Measures the live window while the window of detection curves runs a campaign on its default
// threads (every core but one): the wall time of a whole run of 1000 steps without a campaign,
// with one, and without again; and what one refresh of the curves' window costs on the user
// interface's thread (a snapshot of the counts, the plot and the tables), for the default
// campaign and for the largest set of lengths and targets. Run it with QT_QPA_PLATFORM=offscreen.

#include "window/curves/campaign_runner.h"
#include "window/curves/curves_plot.h"
#include "window/curves/curves_window.h"
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <thread>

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 form;
    form.showMaximized();
    runEventsFor(500);
    form.showCurvesWindow();
    CurvesWindow &curves = *form.curvesWindow();
    runEventsFor(300);

    const double before = wholeRun(form);
    std::printf("a run of 1000 steps, no campaign          %8.1f ms\n", before);

    // A campaign far longer than a run: 25 points of 10^7 steps.
    curves.stepsBox()->setValue(10'000'000);
    curves.seedEdit()->setText(QStringLiteral("1"));
    curves.start();
    runEventsFor(500); // past the thresholds, into the chains
    int refreshes = 0;
    const auto counted = QObject::connect(&curves, &CurvesWindow::refreshed, [&] { ++refreshes; });
    const double during = wholeRun(form);
    QObject::disconnect(counted);
    curves.stop();
    waitForEnd(curves);
    std::printf("a run of 1000 steps, campaign on %2d threads %7.1f ms  (%.3f x without; %d refreshes of the curves)\n",
                CampaignRunner::defaultThreads(), during, during / before, refreshes);

    // The same with a campaign on half the cores, straight on the engine at normal priority: how
    // the slowdown grows with the threads busy.
    for (const int threads : {7, 14}) {
        terna::campaign::CampaignSpec spec;
        spec.steps = 10'000'000;
        terna::campaign::Campaign campaign(spec, terna::campaign::exactModel());
        std::jthread worker([&](std::stop_token stop) { campaign.run({threads, {}}, stop); });
        runEventsFor(300);
        const double beside = wholeRun(form);
        worker.request_stop();
        worker.join();
        std::printf("a run of 1000 steps, engine on %2d threads at normal priority %7.1f ms  (%.3f x without)\n", threads,
                    beside, beside / before);
    }

    const double after = wholeRun(form);
    std::printf("a run of 1000 steps, no campaign again    %8.1f ms\n", after);

    // One refresh of the curves' window, as its timer does ten times a second.
    struct Case {
        const char *what;
        std::size_t lengths, targets;
    };
    for (const Case &c : {Case{"1 Beta, 2 targets, 25 points", 1, 2}, Case{"3 Betas, 4 targets, 25 points, linear", 3, 4}}) {
        for (std::size_t i = 0; i < terna::campaign::kLengths.size(); ++i)
            curves.lengthBox(i)->setChecked(i < c.lengths);
        for (std::size_t i = 0; i < CurvesWindow::kFalseAlarms.size(); ++i)
            curves.falseAlarmBox(i)->setChecked(c.targets == 4 || i == 1 || i == 2);
        curves.linearBox()->setChecked(c.lengths > 1);
        curves.stepsBox()->setValue(1000);
        QElapsedTimer whole;
        whole.start();
        curves.start();
        waitForEnd(curves);
        const double campaignMs = double(whole.nsecsElapsed()) / 1e6;
        constexpr int repeats = 20;
        QElapsedTimer refresh;
        refresh.start();
        for (int i = 0; i < repeats; ++i) {
            curves.refresh();
            curves.plot()->repaint();
        }
        std::printf("one refresh of the curves, %-38s %7.2f ms (campaign of 1000 steps a point: %.0f ms)\n", c.what,
                    double(refresh.nsecsElapsed()) / 1e6 / repeats, campaignMs);
    }
    return 0;
}
