#pragma once

#include "core/campaign/campaign.h"

#include <QObject>
#include <QString>

#include <memory>
#include <atomic>
#include <optional>
#include <thread>

// Runs one campaign at a time on a worker thread of its own, never on the user interface's: the
// worker builds the campaign (its thresholds invert the exact predictions, which takes a while),
// runs it on its pool and hands progress and the result back to this object's thread through
// its event queue. A second thread takes the snapshots the window shows, at most ten a second
// and one at a time, since a snapshot computes the exact predictions of every point. Destroying
// the runner stops the campaign and waits for the worker.
class CampaignRunner : public QObject {
    Q_OBJECT

public:
    explicit CampaignRunner(QObject *parent = nullptr);
    ~CampaignRunner() override;

    // Starts a campaign on `threads` threads; false while one is running. The campaign must be one
    // settingsError accepts.
    bool start(const terna::campaign::CampaignSpec &spec, int threads);
    // Asks the campaign to stop; finished() follows with what it has, marked partial.
    void stop();
    bool isRunning() const { return m_running; }


    // The threads a campaign of the window runs on: every core but one, which the live window keeps.
    static int defaultThreads();

    // The snapshots' pace.
    static constexpr int kSnapshotIntervalMs = 100;

signals:
    void progressed(const terna::campaign::Progress &progress);
    // The counts of the chains completed so far, while the campaign runs.
    void snapshotTaken(const terna::campaign::CampaignResult &result);
    void finished(const terna::campaign::CampaignResult &result);
    // The campaign could not run: why, in the user's words.
    void failed(const QString &reason);

private:
    void work(std::stop_token stop, const terna::campaign::CampaignSpec &spec, int threads);

    bool m_running = false;
    // A snapshot is on its way to this object's thread: the next waits until it has been shown.
    std::atomic<bool> m_snapshotPending{false};
    std::jthread m_worker; // last, so that it is joined before the rest goes
};
