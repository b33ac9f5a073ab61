#include "window/curves/campaign_runner.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

using namespace terna::campaign;

namespace {

constexpr int kNice = 10;

struct StoppedBeforeStart {};

} // namespace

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
    m_running = true;
    m_snapshotPending = false;
    m_worker = std::jthread([this, spec, threads](std::stop_token stop) { work(stop, spec, threads); });
    return true;
}

void CampaignRunner::work(std::stop_token stop, const CampaignSpec &spec, int threads)
{
    // Below the user interface in the scheduler's eyes: on Linux the nice value is each thread's
    // and the threads this one starts inherit it, so that the live step on the user interface's
    // thread, bound by one chain of divisions, is not the one kept waiting for a core.
    setpriority(PRIO_PROCESS, id_t(gettid()), kNice);
    const auto post = [this](auto &&call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); };
    try {
        // Interrompi while the thresholds are computed takes effect between two of them.
        DetectionModel model = exactModel();
        model.threshold = [threshold = model.threshold, stop](double pfa, int length) {
            if (stop.stop_requested())
                throw StoppedBeforeStart();
            return threshold(pfa, length);
        };
        Campaign campaign(spec, std::move(model));
        std::jthread snapshots([this, &campaign, post](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait_for(lock, done, std::chrono::milliseconds(kSnapshotIntervalMs), [] { return false; });
                if (done.stop_requested())
                    return;
                if (m_snapshotPending.exchange(true))
                    continue;
                post([this, result = campaign.snapshot()] {
                    m_snapshotPending = false;
                    if (m_running)
                        emit snapshotTaken(result);
                });
            }
        });
        RunOptions options;
        options.threads = threads;
        options.progress = [this, post](const Progress &progress) {
            post([this, progress] { emit progressed(progress); });
        };
        CampaignResult result = campaign.run(options, stop);
        snapshots.request_stop();
        snapshots.join();
        post([this, result = std::move(result)] {
            m_running = false;
            emit finished(result);
        });
    } catch (const StoppedBeforeStart &) {
        post([this] {
            m_running = false;
            emit failed(QStringLiteral("interrotta mentre calcolava le soglie"));
        });
    } catch (const std::exception &error) {
        post([this, reason = QString::fromStdString(error.what())] {
            m_running = false;
            emit failed(reason);
        });
    }
}

void CampaignRunner::stop()
{
    m_worker.request_stop();
}
