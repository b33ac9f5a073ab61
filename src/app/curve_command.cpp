#include "app/curve_command.h"

#include "app/command_line.h"
#include "app/options.h"
#include "core/campaign/campaign_csv.h"
#include "core/campaign/clock_seed.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace terna::campaign;

namespace {

// The program's lengths as --beta lists them: "100, 200, ..., 6400".
QString lengthsText()
{
    QStringList texts;
    for (const std::int16_t length : kLengths)
        texts << QString::number(length);
    return texts.join(QStringLiteral(", "));
}

// Each value once, in the order first given.
template <typename T>
void appendOnce(std::vector<T> &values, T value)
{
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

// Every option of the batch mode, each with a value except --lineare.
struct CurveOptions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    QCommandLineOption curve{QStringLiteral("curve"), QString(), QStringLiteral("FILE")};
    QCommandLineOption beta{QStringLiteral("beta"), QString(), QStringLiteral("L,...")};
    QCommandLineOption pfa{QStringLiteral("pfa"), QString(), QStringLiteral("P,...")};
    QCommandLineOption sini{QStringLiteral("sini"), QString(), QStringLiteral("DA:A:PASSO")};
    QCommandLineOption passi{QStringLiteral("passi"), QString(), QStringLiteral("N")};
    QCommandLineOption passiRumore{QStringLiteral("passi-rumore"), QString(), QStringLiteral("N")};
    QCommandLineOption seme{QStringLiteral("seme"), QString(), QStringLiteral("N")};
    QCommandLineOption thread{QStringLiteral("thread"), QString(), QStringLiteral("K")};
    QCommandLineOption linear{QStringLiteral("lineare"), QString()};
    QList<QCommandLineOption> all() const
    {
        return {help, curve, beta, pfa, sini, passi, passiRumore, seme, thread, linear};
    }
};

// The signal that stopped the campaign (SIGINT, SIGTERM or SIGHUP), 0 while none has.
std::atomic<int> g_stopSignal{0};

extern "C" void onStopSignal(int signal)
{
    g_stopSignal.store(signal);
}

// The file is written under a temporary name beside it and renamed over it once complete and on
// the disk, so FILE is never left half-written. The temporary file is made before the campaign
// runs, so that a path that cannot be written fails at once. A symbolic link is followed, so the
// file it names is replaced and the link stays; an existing file keeps its permissions, and one
// that may not be written is refused, as an editor would. A device or a pipe (/dev/stdout, a
// FIFO) is written as it is: it cannot be replaced.
class PendingFile {
public:
    explicit PendingFile(const QString &path) : m_target(QFile::encodeName(path))
    {
        mode_t mode = 0666 & ~currentUmask();
        struct stat existing = {};
        if (::stat(m_target.constData(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode)) {
                errno = EISDIR;
                return;
            }
            if (!S_ISREG(existing.st_mode)) {
                m_fd = ::open(m_target.constData(), O_WRONLY | O_CLOEXEC);
                m_direct = true;
                return;
            }
            if (::access(m_target.constData(), W_OK) != 0)
                return;
            if (char *resolved = ::realpath(m_target.constData(), nullptr)) {
                m_target = resolved;
                std::free(resolved);
            }
            mode = existing.st_mode & 07777;
        }
        m_temporary = m_target + ".XXXXXX";
        m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
        m_created = m_fd >= 0;
        if (m_created)
            ::fchmod(m_fd, mode);
    }
    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created && !m_committed)
            ::unlink(m_temporary.constData());
    }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool commit(const std::string &text)
    {
        const char *data = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, data, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            left -= std::size_t(written);
        }
        // A device or a pipe may not sync: what it was given is all there is to check.
        if (::fsync(m_fd) != 0 && !(m_direct && (errno == EINVAL || errno == EROFS)))
            return false;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return false;
        if (!m_direct && ::rename(m_temporary.constData(), m_target.constData()) != 0)
            return false;
        m_committed = true;
        return true;
    }

private:
    static mode_t currentUmask()
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_created = false;
    bool m_committed = false;
    bool m_direct = false;
};

// One line on standard error, rewritten in place: the predictions while they are computed, then
// the chains, with the time left once a rate of steps has been measured.
void showProgress(const Progress &p, std::chrono::steady_clock::time_point &chainsStarted)
{
    const auto now = std::chrono::steady_clock::now();
    if (p.stepsDone == 0) {
        chainsStarted = now;
        std::fprintf(stderr, "\rcurve: previsioni %lld/%lld   ", static_cast<long long>(p.predictionsDone),
                     static_cast<long long>(p.predictionsTotal));
        std::fflush(stderr);
        return;
    }
    const double seconds = std::chrono::duration<double>(now - chainsStarted).count();
    const double done = p.stepsTotal > 0 ? double(p.stepsDone) / double(p.stepsTotal) : 1;
    const double rate = seconds > 0 ? double(p.stepsDone) / seconds : 0;
    std::fprintf(stderr, "\rcurve: %5.1f %%  punti %lld/%lld  catene %lld/%lld  %.0f passi/s", 100 * done,
                 static_cast<long long>(p.pointsDone), static_cast<long long>(p.pointsTotal),
                 static_cast<long long>(p.chainsDone), static_cast<long long>(p.chainsTotal), rate);
    if (rate > 0)
        std::fprintf(stderr, "  mancano %.0f s", double(p.stepsTotal - p.stepsDone) / rate);
    std::fputs("   ", stderr);
    std::fflush(stderr);
}

} // namespace

bool isCurveCommand(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--curve") || argument.startsWith(QLatin1String("--curve=")))
            return true;
    }
    return false;
}

CurveCommand parseCurveCommand(const QStringList &arguments)
{
    const CurveOptions o;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(o.all());

    CurveCommand result;
    const auto fail = [&result](const QString &text) {
        result.action = CurveCommand::Action::Fail;
        result.text = text;
        return result;
    };
    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().constFirst();
            return fail(failure(QStringLiteral("opzione sconosciuta con --curve: ") + dashedName(name)));
        }
        return fail(failure(QStringLiteral("argomenti non validi (") + parser.errorText() + QLatin1Char(')')));
    }
    if (parser.isSet(o.help)) {
        result.action = CurveCommand::Action::ShowHelp;
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(failure(QStringLiteral("argomento inatteso «") + parser.positionalArguments().constFirst()
                            + QStringLiteral("»")));
    for (const QCommandLineOption &option : o.all()) {
        if (parser.values(option).size() > 1)
            return fail(failure(QStringLiteral("opzione --") + option.names().constLast() + QStringLiteral(" ripetuta")));
    }

    result.file = parser.value(o.curve);
    if (result.file.isEmpty())
        return fail(failure(QStringLiteral("manca il nome del file di --curve")));

    CampaignSettings &settings = result.settings;
    if (parser.isSet(o.beta)) {
        const auto values = unsignedList(parser.value(o.beta));
        const auto isLength = [](std::uint64_t value) {
            return std::find(kLengths.begin(), kLengths.end(), std::int64_t(value)) != kLengths.end();
        };
        if (!values || !std::all_of(values->begin(), values->end(), isLength))
            return fail(wrongValue(QStringLiteral("beta"), parser.value(o.beta),
                                   QStringLiteral("un elenco di lunghezze tra ") + lengthsText()));
        settings.lengths.clear();
        for (const std::uint64_t value : *values)
            appendOnce(settings.lengths, std::int16_t(value));
    }
    if (parser.isSet(o.pfa)) {
        const auto values = realList(parser.value(o.pfa));
        const auto isRate = [](double value) { return value >= kMinimumFalseAlarm && value <= kMaximumFalseAlarm; };
        if (!values || values->size() > std::size_t(kMaxTargets) || !std::all_of(values->begin(), values->end(), isRate))
            return fail(wrongValue(QStringLiteral("pfa"), parser.value(o.pfa),
                                   QStringLiteral("un elenco di probabilità da 1e-6 a 0.5 (al più 16)")));
        settings.falseAlarms.clear();
        for (const double value : *values)
            appendOnce(settings.falseAlarms, value);
    }
    if (parser.isSet(o.sini)) {
        const std::optional<RealRange> range = realRange(parser.value(o.sini));
        if (!range || range->from < kMinimumDb || range->to > kMaximumDb || range->to < range->from || !(range->step > 0))
            return fail(wrongValue(QStringLiteral("sini"), parser.value(o.sini),
                                   QStringLiteral("DA:A:PASSO in dB, da -30 a +30 con DA <= A e PASSO > 0")));
        settings.dbFrom = range->from;
        settings.dbTo = range->to;
        settings.dbStep = range->step;
    }
    if (parser.isSet(o.passi)) {
        const auto value = unsignedNumber(parser.value(o.passi));
        if (!value || *value < std::uint64_t(kMinimumSteps) || *value > std::uint64_t(kMaximumSteps))
            return fail(wrongValue(QStringLiteral("passi"), parser.value(o.passi),
                                   QStringLiteral("un intero da 1000 a 10000000")));
        settings.steps = std::int64_t(*value);
    }
    if (parser.isSet(o.passiRumore)) {
        const auto value = unsignedNumber(parser.value(o.passiRumore));
        if (!value || *value < std::uint64_t(kMinimumNoiseCap) || *value > std::uint64_t(kMaximumNoiseCap))
            return fail(wrongValue(QStringLiteral("passi-rumore"), parser.value(o.passiRumore),
                                   QStringLiteral("un intero da 1000 a 10000000000")));
        settings.noiseCap = std::int64_t(*value);
    }
    if (parser.isSet(o.seme)) {
        const auto value = unsignedNumber(parser.value(o.seme));
        if (!value)
            return fail(wrongValue(QStringLiteral("seme"), parser.value(o.seme),
                                   QStringLiteral("un intero senza segno fino a 18446744073709551615")));
        settings.seed = *value;
        result.seeded = true;
    }
    if (parser.isSet(o.thread)) {
        const auto value = unsignedNumber(parser.value(o.thread));
        if (!value || *value < 1 || *value > std::uint64_t(kMaximumThreads))
            return fail(wrongValue(QStringLiteral("thread"), parser.value(o.thread),
                                   QStringLiteral("un intero da 1 a 1024")));
        result.threads = int(*value);
    }
    settings.linear = parser.isSet(o.linear);
    const std::string error = settingsError(settings);
    if (!error.empty())
        return fail(failure(QString::fromStdString(error)));
    return result;
}

int runCurveCommand(const QStringList &arguments)
{
    CurveCommand command = parseCurveCommand(arguments);
    switch (command.action) {
    case CurveCommand::Action::Fail:
        std::fputs(qPrintable(command.text), stderr);
        return kExitUsage;
    case CurveCommand::Action::ShowHelp: {
        const QByteArray help = parseCommandLine({arguments.value(0), QStringLiteral("--help")}).text.toUtf8();
        std::fwrite(help.constData(), 1, std::size_t(help.size()), stdout);
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        std::fprintf(stderr, "%s: impossibile scrivere l'aiuto sullo standard output\n", qPrintable(kProgram));
        return kExitNotWritten;
    }
    case CurveCommand::Action::Run:
        break;
    }
    if (!command.seeded)
        command.settings.seed = seedFromClock();

    const bool toStdout = command.file == QLatin1String("-");
    std::optional<PendingFile> file;
    if (!toStdout) {
        file.emplace(command.file);
        if (!file->isOpen()) {
            std::fprintf(stderr, "%s: impossibile scrivere %s: %s\n", qPrintable(kProgram), qPrintable(command.file),
                         std::strerror(errno));
            return kExitNotWritten;
        }
    }

    // Ctrl+C (and a SIGTERM or SIGHUP) stops the workers: the handler only sets a flag, which a
    // watcher turns into a stop request within a few milliseconds. The handlers stay until the
    // file is in place, so a signal during the final write still removes the temporary file.
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous[std::size(kStopSignals)] = {};
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &previous[i]);
    std::stop_source stop;
    std::jthread watcher([&stop](std::stop_token done) {
        while (!done.stop_requested() && g_stopSignal.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (g_stopSignal.load() != 0)
            stop.request_stop();
    });

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    RunOptions options;
    options.threads = command.threads;
    auto chainsStarted = std::chrono::steady_clock::now();
    if (terminal)
        options.progress = [&chainsStarted](const Progress &p) { showProgress(p, chainsStarted); };
    Campaign campaign(command.settings, exactModel());
    const CampaignResult result = campaign.run(options, stop.get_token());
    watcher.request_stop();
    watcher.join();
    if (terminal)
        std::fputc('\n', stderr);

    const auto interrupted = [&] {
        if (terminal)
            std::fprintf(stderr, "%s: interrotto, nessun file scritto\n", qPrintable(kProgram));
        const int signal = g_stopSignal.load();
        return signal == SIGINT || signal == 0 ? kExitInterrupted : 128 + signal; // the pending file goes on the way out
    };
    if (result.partial || g_stopSignal.load() != 0)
        return interrupted();

    const std::string csv = campaignCsv(result);
    if (g_stopSignal.load() != 0)
        return interrupted();
    if (toStdout) {
        const bool written = std::fwrite(csv.data(), 1, csv.size(), stdout) == csv.size();
        if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "%s: impossibile scrivere lo standard output\n", qPrintable(kProgram));
            return kExitNotWritten;
        }
    } else {
        if (!file->commit(csv)) {
            std::fprintf(stderr, "%s: impossibile scrivere %s: %s\n", qPrintable(kProgram), qPrintable(command.file),
                         std::strerror(errno));
            return kExitNotWritten;
        }
    }
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &previous[i], nullptr);
    if (terminal) {
        // The seed, drawn from the clock when none was given, so that the campaign can be repeated.
        std::fprintf(stderr, "seme %llu\n", static_cast<unsigned long long>(command.settings.seed));
        for (const LengthResult &length : result.lengths) {
            for (std::size_t t = 0; t < length.targets.size(); ++t) {
                // What the file has no column for: where the predictions fall outside the
                // measured intervals, and the one-bit correlator's loss.
                const TargetResult &target = length.targets[t];
                int outside = 0;
                for (const PointResult &point : length.points[t])
                    outside += point.detection.outside();
                std::fprintf(stderr, "Beta %d, P(FA) %g: misurata %.3g [%.3g, %.3g]%s; P(D) prevista fuori "
                                     "dall'intervallo in %d dei %d punti",
                             int(length.length), target.falseAlarm, target.measured.value,
                             target.measured.interval.low, target.measured.interval.high,
                             target.measured.outside() ? " (la prevista è fuori)" : "", outside,
                             int(length.points[t].size()));
                if (target.loss50)
                    std::fprintf(stderr, ", perdita %.2f dB a P(D)=0.5", *target.loss50);
                if (target.loss90)
                    std::fprintf(stderr, ", %.2f dB a P(D)=0.9", *target.loss90);
                std::fputc('\n', stderr);
            }
        }
    }
    return 0;
}
