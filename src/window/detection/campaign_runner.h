#pragma once

#include "core/campaign/campaign.h"
#include "core/campaign/campaign_file.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

// Runs one campaign at a time on a worker thread of its own, never on the user interface's: the
// worker builds the campaign (its thresholds invert the exact predictions, which takes a while),
// runs it on its pool and hands progress and the result back to this object's thread through
// its event queue. The worker and every thread it starts run below the thread that started the
// campaign (kNicer nice values) and carry its name (kThreadName). A second thread takes the
// snapshots the window shows, one at a time: at most ten a second, and fewer when showing one
// takes longer than a fiftieth of the pause (kSnapshotShare), since the window draws every point
// of a snapshot: a live run's ticks, held back by more than a few milliseconds, are lost.
// Destroying the runner stops the campaign and waits for the worker.
class CampaignRunner : public QObject {
    Q_OBJECT

public:
    explicit CampaignRunner(QObject *parent = nullptr);
    ~CampaignRunner() override;

    // Starts a campaign on `threads` threads; false while one is running. The campaign must be one
    // settingsError accepts. Continuing a saved campaign (`from`, to settings continuationError
    // accepts), it runs only the chains `from` has not counted and computes only the predictions
    // it lacks.
    bool start(const terna::campaign::CampaignSettings &settings, int threads,
               std::shared_ptr<const terna::campaign::SavedCampaign> from = nullptr);
    // Asks the campaign to stop; finished() follows with what it has, marked partial.
    void stop();
    bool isRunning() const { return m_running; }

    // The threads a campaign of the window runs on: every core but two, one for the user
    // interface's thread and one for the display server that draws what it paints.
    static int defaultThreads();

    // How far below the thread that starts it a campaign runs, in nice values.
    static constexpr int kNicer = 10;
    // The name of a campaign's threads.
    static constexpr const char *kThreadName = "campagna";
    // The snapshots' pace: at least this long between two, and at least this many times what
    // showing the last one took.
    static constexpr int kSnapshotIntervalMs = 100;
    static constexpr int kSnapshotShare = 50;

signals:
    void progressed(const terna::campaign::Progress &progress);
    // The counts of the chains completed so far, while the campaign runs.
    void snapshotTaken(const terna::campaign::CampaignResult &result);
    void finished(const terna::campaign::CampaignResult &result);
    // The campaign could not run: why, in the user's words.
    void failed(const QString &reason);

private:
    void work(std::stop_token stop, const terna::campaign::CampaignSettings &settings, int threads,
              const std::shared_ptr<const terna::campaign::SavedCampaign> &from);
    // The snapshots' thread: one at a time, at the pace above, until `done`.
    void takeSnapshots(std::stop_token done, const terna::campaign::Campaign &campaign);
    // Runs `call` on this object's thread, through its event queue.
    template <typename Call>
    void post(Call &&call)
    {
        QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
    }

    bool m_running = false;
    // A snapshot is on its way to this object's thread: the next waits until it has been shown.
    std::atomic<bool> m_snapshotPending{false};
    std::atomic<int> m_snapshotPauseMs{kSnapshotIntervalMs};
    std::jthread m_worker; // last, so that it is joined before the rest goes
};
