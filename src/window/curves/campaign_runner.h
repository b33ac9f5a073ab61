#pragma once

#include "core/campaign/campaign.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Runs one campaign at a time on a worker thread of its own, never on the user interface's: the
// worker builds the campaign (its thresholds invert the exact predictions, which takes a while),
// runs it on its pool and hands progress and the result back to this object's thread through
// its event queue. Destroying the runner stops the campaign and waits for the worker.
class CampaignRunner : public QObject {
    Q_OBJECT

public:
    explicit CampaignRunner(QObject *parent = nullptr);
    ~CampaignRunner() override;

    // Starts a campaign on `threads` threads; false while one is running. The spec must be one
    // specError accepts.
    bool start(const terna::campaign::CampaignSpec &spec, int threads);
    // Asks the campaign to stop; finished() follows with what it has, marked partial.
    void stop();
    bool isRunning() const { return m_running; }

    // The counts of the chains completed so far, from any thread; nothing until the worker has
    // built the campaign.
    std::optional<terna::campaign::CampaignResult> snapshot() const;

    // The threads a campaign of the window runs on: every core but one, which the live window keeps.
    static int defaultThreads();

signals:
    void progressed(const terna::campaign::Progress &progress);
    void finished(const terna::campaign::CampaignResult &result);
    // The campaign could not run: why, in the user's words.
    void failed(const QString &reason);

private:
    bool m_running = false;
    mutable std::mutex m_mutex;
    std::shared_ptr<terna::campaign::Campaign> m_campaign; // guarded by m_mutex
    std::jthread m_worker; // last, so that it is joined before the rest goes
};
