#pragma once

#include "core/campaign/campaign.h"

#include <QElapsedTimer>
#include <QProgressBar>

#include <cstdint>
#include <optional>
#include <utility>

// "Avanzamento della campagna": the bar that follows a campaign from its start to its end, its
// text and range what progressReading says of the engine's last progress. Its accessible
// description is its text, changed at most once a second while the campaign runs, since a
// screen reader hears every change.
class CampaignProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit CampaignProgressBar(QWidget *parent = nullptr);

    // A campaign starts: its clock from now, nothing of it done.
    void begin();
    // The engine's progress: shown while the campaign runs.
    void progressed(const terna::campaign::Progress &progress);
    // The campaign ended with this text: full when it completed, as it is when it was stopped.
    void end(const QString &text, bool completed);
    // No campaign: the campaign could not run.
    void clear();

    // The last progress of the campaign, and the seconds since it began.
    const terna::campaign::Progress &lastProgress() const { return m_lastProgress; }
    double seconds() const { return double(m_elapsed.elapsed()) / 1000; }

private:
    void showReading();
    void describe(const QString &text);

    bool m_running = false;
    QElapsedTimer m_elapsed;
    terna::campaign::Progress m_lastProgress;
    // When the chains began, in m_elapsed's milliseconds, and the steps done then.
    std::optional<std::pair<qint64, std::int64_t>> m_chainsStart;
    // When the description last changed while the campaign ran.
    QElapsedTimer m_described;
};
