/*
 * Follows a campaign on a progress bar: begin() resets the state and starts the clock, each
 * progressed() stores the report and redraws through showReading(), and end() or clear() closes
 * with a fixed text. The m_running flag decides whether a report is drawn, so one that comes after
 * the end leaves the closing text in place.
 */
#include "window/detection/campaign_progress_bar.h"

#include "window/detection/campaign_progress.h"

using namespace terna::campaign;

namespace {

const QString kNoCampaign = QStringLiteral("Nessuna campagna");

} // namespace

CampaignProgressBar::CampaignProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setObjectName(QStringLiteral("Avanzamento"));
    setAccessibleName(QStringLiteral("Avanzamento della campagna"));
    setRange(0, 1);
    setValue(0);
    setTextVisible(true);
    setFormat(kNoCampaign);
    setAccessibleDescription(format());
    setMinimumWidth(240);
    setToolTip(QStringLiteral("Prima le previsioni di ogni punto, poi le catene di 1000 passi. Un punto \u00e8 "
                              "fatto quando lo sono tutte le sue catene; il rumore di ogni Beta, su cui si "
                              "misura P(FA), conta come un punto."));
}

void CampaignProgressBar::begin()
{
    m_running = true;
    m_lastProgress = {};
    m_chainsStart.reset();
    // With this timer invalid, the next reading sets the accessible description at once.
    m_described.invalidate();
    m_elapsed.start();
    showReading();
}

void CampaignProgressBar::progressed(const Progress &progress)
{
    m_lastProgress = progress;
    // Marked once, at the first report with all predictions done; the pace is measured from this
    // moment and this step count.
    if (!m_chainsStart && progress.predictionsDone >= progress.predictionsTotal)
        m_chainsStart.emplace(m_elapsed.elapsed(), progress.stepsDone);
    if (m_running)
        showReading();
}

void CampaignProgressBar::showReading()
{
    std::optional<ChainsPhase> chains;
    if (m_chainsStart)
        chains = ChainsPhase{double(m_elapsed.elapsed() - m_chainsStart->first) / 1000, m_chainsStart->second};
    const ProgressReading reading = progressReading(m_lastProgress, chains);
    // The range goes first, since QProgressBar ignores a value outside it.
    if (maximum() != reading.maximum)
        setRange(0, reading.maximum);
    setValue(reading.value);
    setFormat(reading.text);
    // A screen reader hears the text when it changes, so it changes once a second.
    if (!m_described.isValid() || m_described.elapsed() >= 1000) {
        setAccessibleDescription(reading.text);
        m_described.start();
    }
}

void CampaignProgressBar::end(const QString &text, bool completed)
{
    m_running = false;
    if (completed)
        setValue(maximum());
    describe(text);
}

void CampaignProgressBar::clear()
{
    m_running = false;
    setRange(0, 1);
    setValue(0);
    describe(kNoCampaign);
}

// Sets the description at once, past the once-a-second limit of showReading(), so that a closing
// text is not held back.
void CampaignProgressBar::describe(const QString &text)
{
    setFormat(text);
    setAccessibleDescription(text);
}
