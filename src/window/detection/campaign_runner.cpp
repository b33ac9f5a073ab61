#include "window/detection/campaign_runner.h"

#include "core/files/error_reason.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

using namespace terna::campaign;

namespace {

struct StoppedBeforeStart {};

// Says once, on the standard error, that the campaigns could not be put below the user
// interface: they run all the same.
void sayNotLowered(const char *what, int error)
{
    static std::once_flag said;
    std::call_once(said, [what, error] {
        std::fprintf(stderr, "simulatore-terna: le campagne non scendono sotto l'interfaccia (%s): %s\n", what,
                     terna::files::errorReason(error).c_str());
    });
}

// Puts the calling thread, and the threads it will start, which inherit it, below the thread
// that started it by CampaignRunner::kNicer nice values, at most to the lowest, 19.
void lowerThisThread()
{
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, id_t(gettid()));
    if (before == -1 && errno != 0)
        sayNotLowered("getpriority", errno);
    else if (setpriority(PRIO_PROCESS, id_t(gettid()), std::min(19, before + CampaignRunner::kNicer)) != 0)
        sayNotLowered("setpriority", errno);
}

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
    const int cores = int(std::thread::hardware_concurrency());
    return std::max(1, cores - 2);
}

bool CampaignRunner::start(const CampaignSettings &settings, int threads, std::shared_ptr<const SavedCampaign> from)
{
    if (m_running)
        return false;
    if (m_worker.joinable())
        m_worker.join(); // the last campaign's worker has posted its result and is ending
    m_running = true;
    m_snapshotPending = false;
    m_snapshotPauseMs = kSnapshotIntervalMs;
    m_worker = std::jthread(
        [this, settings, threads, from = std::move(from)](std::stop_token stop) { work(stop, settings, threads, from); });
    return true;
}

void CampaignRunner::work(std::stop_token stop, const CampaignSettings &settings, int threads,
                          const std::shared_ptr<const SavedCampaign> &from)
{
    // Below the user interface in the scheduler's eyes: on Linux the nice value is each thread's
    // and the threads this one starts inherit it, so that the live step on the user interface's
    // thread, bound by one chain of divisions, is not the one kept waiting for a core. Named,
    // as its threads are after it, so that a look at the process tells them apart.
    lowerThisThread();
    pthread_setname_np(pthread_self(), kThreadName);
    try {
        // Interrompi while the thresholds are computed takes effect between two of them.
        DetectionModel model = from ? savedModel(from, exactModel(settings.law)) : exactModel(settings.law);
        model.threshold = [threshold = model.threshold, stop](double pfa, int length) {
            if (stop.stop_requested())
                throw StoppedBeforeStart();
            return threshold(pfa, length);
        };
        Campaign campaign(settings, std::move(model), from ? countedCampaign(*from) : CountedCampaign{});
        std::jthread snapshots([this, &campaign](std::stop_token done) { takeSnapshots(done, campaign); });
        RunOptions options;
        options.threads = threads;
        options.progress = [this](const Progress &progress) { post([this, progress] { emit progressed(progress); }); };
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
        post([this, reason = QString::fromStdString(terna::files::exceptionReason(error))] {
            m_running = false;
            emit failed(reason);
        });
    }
}

void CampaignRunner::takeSnapshots(std::stop_token done, const Campaign &campaign)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait_for(lock, done, std::chrono::milliseconds(m_snapshotPauseMs.load()), [] { return false; });
        if (done.stop_requested())
            return;
        if (m_snapshotPending.exchange(true))
            continue;
        post([this, result = campaign.snapshot()] {
            if (m_running) {
                QElapsedTimer shown;
                shown.start();
                emit snapshotTaken(result);
                // A large campaign's plot takes longer to draw: the snapshots come more
                // seldom, so that showing them keeps to a small share of this thread.
                m_snapshotPauseMs = std::max<int>(kSnapshotIntervalMs, int(kSnapshotShare * shown.elapsed()));
            }
            m_snapshotPending = false;
        });
    }
}

void CampaignRunner::stop()
{
    m_worker.request_stop();
}
