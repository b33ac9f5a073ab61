#include "window/curves/campaign_runner.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

using namespace terna::campaign;

CampaignRunner::CampaignRunner(QObject *parent) : QObject(parent) {}

CampaignRunner::~CampaignRunner()
{
    // The worker's last posts to this object are dropped with it once the worker is joined.
    m_worker.request_stop();
    if (m_worker.joinable())
        m_worker.join();
}

int CampaignRunner::defaultThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::max(1u, cores - 1));
}

bool CampaignRunner::start(const CampaignSpec &spec, int threads)
{
    if (m_running)
        return false;
    if (m_worker.joinable())
        m_worker.join(); // the last campaign's worker has posted its result and is ending
    {
        const std::lock_guard lock(m_mutex);
        m_campaign.reset();
    }
    m_running = true;
    m_worker = std::jthread([this, spec, threads](std::stop_token stop) {
        try {
            auto campaign = std::make_shared<Campaign>(spec, exactModel());
            {
                const std::lock_guard lock(m_mutex);
                m_campaign = campaign;
            }
            RunOptions options;
            options.threads = threads;
            options.progress = [this](const Progress &progress) {
                QMetaObject::invokeMethod(this, [this, progress] { emit progressed(progress); }, Qt::QueuedConnection);
            };
            CampaignResult result = campaign->run(options, stop);
            QMetaObject::invokeMethod(
                this,
                [this, result = std::move(result)] {
                    m_running = false;
                    emit finished(result);
                },
                Qt::QueuedConnection);
        } catch (const std::exception &error) {
            const QString reason = QString::fromStdString(error.what());
            QMetaObject::invokeMethod(
                this,
                [this, reason] {
                    m_running = false;
                    emit failed(reason);
                },
                Qt::QueuedConnection);
        }
    });
    return true;
}

void CampaignRunner::stop()
{
    m_worker.request_stop();
}

std::optional<CampaignResult> CampaignRunner::snapshot() const
{
    std::shared_ptr<Campaign> campaign;
    {
        const std::lock_guard lock(m_mutex);
        campaign = m_campaign;
    }
    if (!campaign)
        return std::nullopt;
    return campaign->snapshot();
}
