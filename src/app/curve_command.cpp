/*
 * Runs a measurement campaign in batch mode, from the arguments that carry --curve to CSV files
 * and an exit status. parseCurveCommand() passes one CurveCommand through a chain of readers that
 * fill it in; the first to return a text ends the chain, and that text becomes the error shown.
 * runCurveCommand() then opens every output, runs the campaign on worker threads while StopSignals
 * turns a signal into a stop request, builds the texts and commits them one after another. The
 * order matters in both halves: later readers use settings that earlier ones have checked, and
 * outputs are opened before the long computation but committed after it. The signal handler and
 * the rest of the code share one atomic, g_stopSignal.
 */
#include "app/curve_command.h"

#include "app/command_line.h"
#include "app/options.h"
#include "app/standard_output.h"
#include "core/campaign/campaign_csv.h"
#include "core/campaign/clock_seed.h"
#include "core/files/error_reason.h"
#include "core/files/file_replacement.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace terna::campaign;
using terna::files::FileReplacement;

namespace {

// The program's lengths as --beta lists them: "100, 200, ..., 6400".
QString lengthsText()
{
    // The list comes from the table readLists() checks against, so this message follows a change
    // of kLengths by itself; the ranges spelled out in the other messages must be edited by hand.
    QStringList texts;
    for (const std::int16_t length : kLengths)
        texts << QString::number(length);
    return texts.join(QStringLiteral(", "));
}

// Each value once, in the order first given.
template <typename T>
void appendOnce(std::vector<T> &values, T value)
{
    // A linear search is enough for lists as short as these. With 100,200,100 the third value is
    // found and dropped, leaving 100, 200.
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

// Every option of the batch mode, each with a value except --lineare and --importanza.
struct CurveOptions {
    // The long name stands last because messages that put "--" before a name take
    // names().constLast(); for this option that gives --help and not --h.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    // In Qt a non-empty value name, here FILE, is what makes an option take a value; without one
    // it is a flag. The descriptions are empty because the help text comes from parseCommandLine()
    // and not from this parser.
    QCommandLineOption curve{QStringLiteral("curve"), QString(), QStringLiteral("FILE")};
    QCommandLineOption beta{QStringLiteral("beta"), QString(), QStringLiteral("L,...")};
    QCommandLineOption pfa{QStringLiteral("pfa"), QString(), QStringLiteral("P,...")};
    QCommandLineOption sini{QStringLiteral("sini"), QString(), QStringLiteral("DA:A:PASSO")};
    QCommandLineOption passi{QStringLiteral("passi"), QString(), QStringLiteral("N")};
    QCommandLineOption passiRumore{QStringLiteral("passi-rumore"), QString(), QStringLiteral("N")};
    QCommandLineOption seme{QStringLiteral("seme"), QString(), QStringLiteral("N")};
    QCommandLineOption thread{QStringLiteral("thread"), QString(), QStringLiteral("K")};
    QCommandLineOption linear{QStringLiteral("lineare"), QString()};
    QCommandLineOption importance{QStringLiteral("importanza"), QString()};
    QCommandLineOption inputs{QStringLiteral("ingressi"), QString(), QStringLiteral("LEGGE")};
    QCommandLineOption rocFamily{QStringLiteral("famiglia-roc"), QString(), QStringLiteral("FILE")};
    QCommandLineOption rocSiNi{QStringLiteral("sini-roc"), QString(), QStringLiteral("DB,...")};
    QCommandLineOption required{QStringLiteral("sini-richiesta"), QString(), QStringLiteral("FILE")};
    QCommandLineOption saveCampaign{QStringLiteral("salva-campagna"), QString(), QStringLiteral("FILE")};
    QCommandLineOption continued{QStringLiteral("continua"), QString(), QStringLiteral("FILE")};
    QList<QCommandLineOption> all() const
    {
        // A new option must be added here as well as declared: this list is what the parser
        // accepts and what the check for repeated options goes through.
        return {help,   curve,     beta,       pfa,    sini,      passi,   passiRumore,  seme,
                thread, linear,    importance, inputs, rocFamily, rocSiNi, required, saveCampaign, continued};
    }
};

// The readers of the options, each for a few of them, in the order the checks are made: each
// fills in what it reads and gives the one line of the first wrong value, an empty text when
// every value is right.

// What makes the command line unreadable: an unknown option or a wrong form.
QString unreadable(QCommandLineParser &parser, const QStringList &arguments)
{
    // parse() reports a failure through its return value, whereas process() would print a message
    // of its own and end the program.
    if (parser.parse(arguments))
        return QString();
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        return failure(QStringLiteral("opzione sconosciuta con --curve: ") + dashedName(name));
    }
    // No name is unknown at this point, so the fault lies in how a known option was written, such
    // as a missing value.
    return misusedOption(arguments, CurveOptions().all(), parser.errorText());
}

// An argument that is no option, an option given twice, no file named.
QString readFileName(const QCommandLineParser &parser, const CurveOptions &o, CurveCommand &command)
{
    // Every value of this mode belongs to an option, so a stray word is an error, as in "--beta
    // 100 200", where 200 is left over.
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("argomento inatteso «") + parser.positionalArguments().constFirst()
                       + QStringLiteral("»"));
    // The check counts values, so it bears on the options that take one. Without it the parser's
    // value() would silently use the last one given.
    for (const QCommandLineOption &option : o.all()) {
        if (parser.values(option).size() > 1)
            return failure(QStringLiteral("opzione --") + option.names().constLast() + QStringLiteral(" ripetuta"));
    }
    // Empty for "--curve=". A "-" is kept as it stands and later selects standard output.
    command.file = parser.value(o.curve);
    if (command.file.isEmpty())
        return failure(QStringLiteral("manca il nome del file di --curve"));
    return QString();
}

// --beta and --pfa: the lengths and the targets, each once in the order given.
QString readLists(const QCommandLineParser &parser, const CurveOptions &o, CampaignSettings &settings)
{
    if (parser.isSet(o.beta)) {
        const auto values = unsignedList(parser.value(o.beta));
        const auto isLength = [](std::uint64_t value) {
            // The comparison is made at 64 bits, before the narrowing to int16_t below: 65636
            // would wrap to 100 there and pass for a length.
            return std::find(kLengths.begin(), kLengths.end(), std::int64_t(value)) != kLengths.end();
        };
        if (!values || !std::all_of(values->begin(), values->end(), isLength))
            return wrongValue(QStringLiteral("beta"), parser.value(o.beta),
                              QStringLiteral("un elenco di lunghezze tra ") + lengthsText());
        // The list replaces the lengths the settings start with instead of adding to them; without
        // --beta those stay.
        settings.lengths.clear();
        for (const std::uint64_t value : *values)
            appendOnce(settings.lengths, std::int16_t(value));
    }
    if (parser.isSet(o.pfa)) {
        const auto values = realList(parser.value(o.pfa));
        // Importance sampling reaches targets the count does not.
        const bool rare = parser.isSet(o.importance);
        // The lower bound depends on another option: 1e-8 is accepted with --importanza and
        // refused without it. The two messages below repeat the bounds in words and must change
        // with the constants.
        const double smallest = rare ? kMinimumRareFalseAlarm : kMinimumFalseAlarm;
        // Written as what must hold, so a NaN, which fails every comparison, is refused.
        const auto isRate = [smallest](double value) { return value >= smallest && value <= kMaximumFalseAlarm; };
        // The size is that of the list as typed, before repeated values are dropped, so a list
        // over the limit is refused even when its distinct values would fit.
        if (!values || values->size() > std::size_t(kMaxTargets) || !std::all_of(values->begin(), values->end(), isRate))
            return wrongValue(QStringLiteral("pfa"), parser.value(o.pfa),
                              rare ? QStringLiteral("un elenco di probabilità da 1e-10 a 0.5 (al più 16)")
                                   : QStringLiteral("un elenco di probabilità da 1e-6 a 0.5 (al più 16)"));
        settings.falseAlarms.clear();
        for (const double value : *values)
            appendOnce(settings.falseAlarms, value);
    }
    return QString();
}

// --sini: the range of Si/Ni, its end point kept.
QString readSiNi(const QCommandLineParser &parser, const CurveOptions &o, CampaignSettings &settings)
{
    if (!parser.isSet(o.sini))
        return QString();
    const std::optional<RealRange> range = realRange(parser.value(o.sini));
    // DA may equal A, but PASSO must still be positive: 5:5:1 passes here and 5:5:0 does not. The
    // form !(step > 0) also refuses a NaN.
    if (!range || range->from < kMinimumDb || range->to > kMaximumDb || range->to < range->from || !(range->step > 0))
        return wrongValue(QStringLiteral("sini"), parser.value(o.sini),
                          QStringLiteral("DA:A:PASSO in dB, da -30 a +30 con DA <= A e PASSO > 0"));
    settings.dbFrom = range->from;
    settings.dbTo = range->to;
    settings.dbStep = range->step;
    return QString();
}

// The counts: --passi, --passi-rumore, --seme and --thread.
QString readCounts(const QCommandLineParser &parser, const CurveOptions &o, CurveCommand &command)
{
    // Each count is compared as an unsigned 64-bit number and converted only once it is within its
    // range, so no conversion below can overflow or change sign.
    CampaignSettings &settings = command.settings;
    if (parser.isSet(o.passi)) {
        const auto value = unsignedNumber(parser.value(o.passi));
        if (!value || *value < std::uint64_t(kMinimumSteps) || *value > std::uint64_t(kMaximumSteps))
            return wrongValue(QStringLiteral("passi"), parser.value(o.passi), QStringLiteral("un intero da 1000 a 10000000"));
        settings.steps = std::int64_t(*value);
    }
    if (parser.isSet(o.passiRumore)) {
        const auto value = unsignedNumber(parser.value(o.passiRumore));
        if (!value || *value < std::uint64_t(kMinimumNoiseCap) || *value > std::uint64_t(kMaximumNoiseCap))
            return wrongValue(QStringLiteral("passi-rumore"), parser.value(o.passiRumore),
                              QStringLiteral("un intero da 1000 a 10000000000"));
        settings.noiseCap = std::int64_t(*value);
    }
    if (parser.isSet(o.seme)) {
        const auto value = unsignedNumber(parser.value(o.seme));
        if (!value)
            return wrongValue(QStringLiteral("seme"), parser.value(o.seme),
                              QStringLiteral("un intero senza segno fino a 18446744073709551615"));
        settings.seed = *value;
        // A separate flag is needed because the whole 64-bit range is open to seeds and no value
        // is left to mean "not given". runCurveCommand() draws a seed from the clock only while
        // this is false.
        command.seeded = true;
    }
    if (parser.isSet(o.thread)) {
        const auto value = unsignedNumber(parser.value(o.thread));
        if (!value || *value < 1 || *value > std::uint64_t(kMaximumThreads))
            return wrongValue(QStringLiteral("thread"), parser.value(o.thread), QStringLiteral("un intero da 1 a 1024"));
        // Kept outside the settings, so it is not replaced by those of a file read with --continua
        // and may be given together with that option.
        command.threads = int(*value);
    }
    return QString();
}

// --continua: the campaign the file holds, every field checked, to the steps given; the other
// settings are the file's and are not given again.
QString readContinued(const QCommandLineParser &parser, const CurveOptions &o, CurveCommand &command)
{
    const QString name = parser.value(o.continued);
    // Options missing from this list stay allowed: --passi and --passi-rumore, which set how far
    // to go on, and --thread, which is no part of the settings.
    for (const QCommandLineOption *own : {&o.beta, &o.pfa, &o.sini, &o.seme, &o.linear, &o.importance, &o.inputs}) {
        if (parser.isSet(*own))
            return failure(QStringLiteral("con --continua le impostazioni sono quelle del file: --")
                           + own->names().constLast() + QStringLiteral(" non si d\u00e0"));
    }
    QFile in(name);
    // open() can fail without a system call having set errno. Clearing it first keeps a stale
    // number from an earlier call out of the message; 0 then selects the general text.
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        const int number = errno;
        return failure(QStringLiteral("impossibile leggere ") + name + QStringLiteral(": ")
                       + (number ? QString::fromStdString(terna::files::errorReason(number)) : QStringLiteral("errore di lettura")));
    }
    const QByteArray bytes = in.readAll();
    // The view points into bytes, which must therefore outlive the reading.
    const CampaignFileReading read = readCampaignFile(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!read.campaign)
        return failure(name + QStringLiteral(" non \u00e8 una campagna leggibile: ") + QString::fromStdString(read.error));
    // Starts from the file's settings and takes from the command line just the two limits, and
    // those only if given. readCounts() has already checked their ranges, which is why it runs
    // before this function.
    CampaignSettings settings = read.campaign->settings;
    if (parser.isSet(o.passi))
        settings.steps = command.settings.steps;
    if (parser.isSet(o.passiRumore))
        settings.noiseCap = command.settings.noiseCap;
    // An empty text means that the campaign can go on with these settings; otherwise it is the
    // reason, shown to the user.
    if (const std::string why = continuationError(*read.campaign, settings); !why.empty())
        return failure(QStringLiteral("la campagna di ") + name + QStringLiteral(" non si continua: ")
                       + QString::fromStdString(why));
    command.settings = settings;
    // The seed came with the file's settings. Without this, runCurveCommand() would overwrite it
    // with one from the clock, and the new chains would not belong to the saved campaign.
    command.seeded = true;
    // A copy of its own, since the reading ends with this function while runCampaign() needs the
    // campaign later. A null pointer there means a fresh start.
    command.continued = std::make_shared<const SavedCampaign>(*read.campaign);
    return QString();
}

// --ingressi: the law of the signal and the noises.
QString readInputs(const QCommandLineParser &parser, const CurveOptions &o, CampaignSettings &settings)
{
    if (!parser.isSet(o.inputs))
        return QString();
    // The two words must match exactly, case included; without the option the law in the settings
    // stays as it is.
    const QString value = parser.value(o.inputs);
    if (value == QLatin1String("uniformi"))
        settings.law = terna::InputLaw::uniform;
    else if (value == QLatin1String("gaussiani"))
        settings.law = terna::InputLaw::gaussian;
    else
        return wrongValue(QStringLiteral("ingressi"), value, QStringLiteral("uniformi o gaussiani"));
    return QString();
}

// --famiglia-roc, --sini-roc and --sini-richiesta: the files beside the curves, each a path of its
// own, and the Si/Ni of the ROC curves, each one of the campaign's points.
QString readOtherFiles(const QCommandLineParser &parser, const CurveOptions &o, CurveCommand &command)
{
    // value() gives an empty string for an option that is not set, and runCurveCommand() takes an
    // empty name to mean that the file is not wanted.
    command.rocFile = parser.value(o.rocFamily);
    command.requiredFile = parser.value(o.required);
    const std::pair<const QCommandLineOption *, const QString *> files[] = {{&o.rocFamily, &command.rocFile},
                                                                           {&o.required, &command.requiredFile}};
    for (const auto &[option, file] : files) {
        if (!parser.isSet(*option))
            continue;
        const QString name = option->names().constFirst();
        if (file->isEmpty() || *file == QLatin1String("-"))
            return wrongValue(name, *file, QStringLiteral("il nome di un file (lo standard output è di --curve)"));
        // Each name is compared with those before it. The pointer test keeps rocFile from being
        // compared with itself, so when --famiglia-roc and --sini-richiesta name the same file,
        // the error falls on --sini-richiesta.
        if (*file == command.file || (file != &command.rocFile && *file == command.rocFile))
            return failure(QStringLiteral("--") + name + QStringLiteral(" nomina un file già scritto da un'altra opzione"));
    }
    if (!parser.isSet(o.rocSiNi))
        return QString();
    if (!parser.isSet(o.rocFamily))
        return failure(QStringLiteral("--sini-roc sceglie le curve di --famiglia-roc, che manca"));
    const auto values = realList(parser.value(o.rocSiNi));
    // These are the points of the final settings, the file's own under --continua, so this
    // function must run after readSiNi() and readContinued().
    const std::vector<double> points = command.settings.dbPoints();
    const auto isPoint = [&points](double dB) {
        // A typed decimal and a point computed from start and step may differ in their last bits,
        // so they are matched within 1e-9 dB and not by equality.
        return std::any_of(points.begin(), points.end(), [dB](double p) { return std::abs(p - dB) < 1e-9; });
    };
    if (!values || !std::all_of(values->begin(), values->end(), isPoint))
        return wrongValue(QStringLiteral("sini-roc"), parser.value(o.rocSiNi),
                          QStringLiteral("un elenco di Si/Ni in dB tra i punti di --sini"));
    for (const double value : *values) {
        // As the campaign's own points are written, on their grid of 10^-9 dB.
        const auto at = std::find_if(points.begin(), points.end(), [value](double p) { return std::abs(p - value) < 1e-9; });
        // Stores the campaign's point and not the typed number, so later code can look for exact
        // equality, and two inputs that match the same point give one curve. The search cannot
        // fail, because every value matched a point above.
        appendOnce(command.rocDb, *at);
    }
    return QString();
}

// --salva-campagna: a file of its own, no other option's.
QString readCampaignFileName(const QCommandLineParser &parser, const CurveOptions &o, CurveCommand &command)
{
    if (!parser.isSet(o.saveCampaign))
        return QString();
    command.campaignFile = parser.value(o.saveCampaign);
    if (command.campaignFile.isEmpty() || command.campaignFile == QLatin1String("-"))
        return wrongValue(QStringLiteral("salva-campagna"), command.campaignFile,
                          QStringLiteral("il nome di un file (lo standard output è di --curve)"));
    // Options not given have empty names here, which cannot equal campaignFile, already known not
    // to be empty. The file of --continua is not compared, so a campaign may be saved over the one
    // it continues: that one has been read in full by then.
    for (const QString *other : {&command.file, &command.rocFile, &command.requiredFile}) {
        if (command.campaignFile == *other)
            return failure(QStringLiteral("--salva-campagna nomina un file già scritto da un'altra opzione"));
    }
    return QString();
}

// Every value of the campaign, then the campaign as a whole, then the files beside it.
QString readCampaign(const QCommandLineParser &parser, const CurveOptions &o, CurveCommand &command)
{
    // Each step runs only if those before it gave no error, so the user sees one message, the
    // first in this order.
    QString error = readLists(parser, o, command.settings);
    if (error.isEmpty())
        error = readSiNi(parser, o, command.settings);
    if (error.isEmpty())
        error = readCounts(parser, o, command);
    if (error.isEmpty())
        error = readInputs(parser, o, command.settings);
    if (!error.isEmpty())
        return error;
    if (parser.isSet(o.continued)) {
        error = readContinued(parser, o, command);
    } else {
        // The two flags are set only on this branch; under --continua they come from the file, and
        // readContinued() refuses them on the command line.
        command.settings.linear = parser.isSet(o.linear);
        command.settings.rareFalseAlarms = parser.isSet(o.importance);
        if (const std::string wrong = settingsError(command.settings); !wrong.empty())
            error = failure(QString::fromStdString(wrong));
    }
    // Left until the settings are final, since --sini-roc is checked against their points.
    if (error.isEmpty())
        error = readOtherFiles(parser, o, command);
    if (error.isEmpty())
        error = readCampaignFileName(parser, o, command);
    return error;
}

// The signal that stopped the campaign (SIGINT, SIGTERM or SIGHUP), 0 while none has.
std::atomic<int> g_stopSignal{0};

// It has C linkage, as sigaction() expects, and does nothing but an atomic store, because little
// else may be done inside a signal handler. A second signal overwrites the first, so the exit
// status follows the last one received.
extern "C" void onStopSignal(int signal)
{
    g_stopSignal.store(signal);
}

// Ctrl+C (and a SIGTERM or SIGHUP) stops the workers: the handler only sets a flag, which a
// watcher turns into a stop request within a few milliseconds. The handlers stay until the
// file is in place (restore()), and to the end when it is not, so that a signal during the
// final write or on the way out still lets the temporary file go.
class StopSignals {
public:
    StopSignals()
    {
        // Zeroed flags mean that the handler is not reset after its first signal, so a second
        // Ctrl+C does not kill the program either.
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &m_previous[i]);
        // Two stop requests meet here: done is the thread's own and ends the watch, while m_stop
        // is the one the campaign listens to. The handlers are installed before the thread starts.
        m_watcher = std::jthread([this](std::stop_token done) {
            while (!done.stop_requested() && g_stopSignal.load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The loop ends for either reason, so the flag is read again; a signal that arrives
            // just as the watch is ended still requests the stop.
            if (g_stopSignal.load() != 0)
                m_stop.request_stop();
        });
    }
    // The watcher's lambda holds this, so the object must stay where it was built.
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    std::stop_token token() const { return m_stop.get_token(); }
    void endWatch()
    {
        // Waits for the watcher, up to about one sleep of 5 ms. From then on a signal no longer
        // requests a stop and shows only through received(). Call it once: join() throws on a
        // thread already joined.
        m_watcher.request_stop();
        m_watcher.join();
    }
    void restore()
    {
        // Not called from a destructor: a return before this call leaves the handlers installed on
        // purpose.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    static int received() { return g_stopSignal.load(); }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[std::size(kSignals)] = {};
    std::stop_source m_stop;
    // Declared last so that it is destroyed first: its destructor stops and joins the thread,
    // which uses m_stop until then.
    std::jthread m_watcher;
};

// One line on standard error, rewritten in place: the predictions while they are computed, then
// the chains, with the time left once a rate of steps has been measured.
void showProgress(const Progress &p, std::chrono::steady_clock::time_point &chainsStarted)
{
    const auto now = std::chrono::steady_clock::now();
    if (p.stepsDone == 0) {
        // Restarted at each report until the first step is counted, so the time spent on
        // predictions does not lower the measured rate.
        chainsStarted = now;
        std::fprintf(stderr, "\rcurve: previsioni %lld/%lld   ", static_cast<long long>(p.predictionsDone),
                     static_cast<long long>(p.predictionsTotal));
        std::fflush(stderr);
        return;
    }
    const double seconds = std::chrono::duration<double>(now - chainsStarted).count();
    const double done = p.stepsTotal > 0 ? double(p.stepsDone) / double(p.stepsTotal) : 1;
    // With 2000000 of 8000000 steps done after 10 s, the line shows 25.0 %, 200000 steps per
    // second and 6000000 / 200000 = 30 s left. A rate of 0, when no time has passed yet, drops the
    // time left and avoids dividing by zero.
    const double rate = seconds > 0 ? double(p.stepsDone) / seconds : 0;
    std::fprintf(stderr, "\rcurve: %5.1f %%  punti %lld/%lld  catene %lld/%lld  %.0f passi/s", 100 * done,
                 static_cast<long long>(p.pointsDone), static_cast<long long>(p.pointsTotal),
                 static_cast<long long>(p.chainsDone), static_cast<long long>(p.chainsTotal), rate);
    if (rate > 0)
        std::fprintf(stderr, "  mancano %.0f s", double(p.stepsTotal - p.stepsDone) / rate);
    // The spaces cover what a longer previous line leaves behind, as "\r" goes back to the start
    // without erasing.
    std::fputs("   ", stderr);
    std::fflush(stderr);
}

// What the command line asks for besides a campaign: a failure's line or the help.
int answerWithoutRunning(const CurveCommand &command, const QStringList &arguments)
{
    if (command.action == CurveCommand::Action::Fail) {
        std::fputs(qPrintable(command.text), stderr);
        return kExitUsage;
    }
    // The help is that of the general command line, obtained by parsing a made-up one that holds
    // just --help. value(0) gives an empty name when there are no arguments, where an index would
    // be out of range.
    const QByteArray help = parseCommandLine({arguments.value(0), QStringLiteral("--help")}).text.toUtf8();
    return writeStandardOutput(help) ? 0 : kExitNotWritten;
}

// Call it after a failed open or commit and while the object still exists, since the reason is
// read from its error(). Standard output has a message of its own because "-" would mean nothing
// to the user as a file name.
void reportNotWritten(const QString &name, const FileReplacement &file)
{
    if (name == QLatin1String("-"))
        std::fputs(qPrintable(standardOutputFailure(file.error().number)), stderr);
    else
        std::fprintf(stderr, "%s: impossibile scrivere %s: %s\n", qPrintable(kProgram), qPrintable(name),
                     terna::files::writeErrorReason(file.error()).c_str());
}

// Blocks until the campaign ends or stop is requested. The progress callback refers to a local
// variable here, which is valid because run() returns before this function does. Progress is set
// only for a terminal, so a redirected standard error does not fill with rewritten lines.
CampaignResult runCampaign(const CurveCommand &command, std::stop_token stop, bool terminal)
{
    RunOptions options;
    options.threads = command.threads;
    auto chainsStarted = std::chrono::steady_clock::now();
    if (terminal)
        options.progress = [&chainsStarted](const Progress &p) { showProgress(p, chainsStarted); };
    // Continued, only the chains, importance sampling and predictions the file lacks are run.
    const std::shared_ptr<const SavedCampaign> &from = command.continued;
    const DetectionModel exact = exactModel(command.settings.law);
    // A fresh campaign gets the exact model and empty counts; a continued one gets both from the
    // saved campaign, with the exact model still passed along to savedModel().
    Campaign campaign(command.settings, from ? savedModel(from, exact) : exact, from ? countedCampaign(*from) : CountedCampaign{});
    return campaign.run(options, stop);
}

// The status of a campaign stopped by a signal; the pending file goes on the way out, and the
// campaign file, when asked for, keeps what was measured.
int interrupted(bool terminal, bool campaignKept)
{
    if (terminal)
        std::fprintf(stderr, campaignKept ? "%s: interrotto, la campagna fin qui \u00e8 salvata per --continua\n"
                                          : "%s: interrotto, nessun file scritto\n",
                     qPrintable(kProgram));
    const int signal = StopSignals::received();
    // SIGINT has a status of its own, and the others follow the shell's convention: SIGTERM, 15,
    // gives 143 and SIGHUP, 1, gives 129. The 0 covers a partial result for which no signal was
    // recorded.
    return signal == SIGINT || signal == 0 ? kExitInterrupted : 128 + signal;
}

// On a terminal, what the file has no column for: the seed, drawn from the clock when none was
// given, so that the campaign can be repeated; where the predictions fall outside the measured
// intervals; and the one-bit correlator's loss.
void reportOnTerminal(const CurveCommand &command, const CampaignResult &result)
{
    std::fprintf(stderr, "seme %llu\n", static_cast<unsigned long long>(command.settings.seed));
    for (const LengthResult &length : result.lengths) {
        // The index t runs over two parallel lists: points[t] holds the measurements made for
        // targets[t].
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            const TargetResult &target = length.targets[t];
            int outside = 0;
            for (const PointResult &point : length.points[t])
                outside += point.detection.outside();
            std::fprintf(stderr, "Beta %d, P(FA) %g: misurata %.3g [%.3g, %.3g]%s; P(D) prevista fuori "
                                 "dall'intervallo in %d dei %d punti",
                         int(length.length), target.falseAlarm, target.measured.value, target.measured.interval.low,
                         target.measured.interval.high, target.measured.outside() ? " (la prevista è fuori)" : "",
                         outside, int(length.points[t].size()));
            if (const auto &is = target.importance)
                std::fprintf(stderr, "; per campionamento d'importanza %.3g [%.3g, %.3g]", is->estimate,
                             is->interval.low, is->interval.high);
            if (target.loss50)
                std::fprintf(stderr, ", perdita %.2f dB a P(D)=0.5", *target.loss50);
            if (target.loss90)
                std::fprintf(stderr, ", %.2f dB a P(D)=0.9", *target.loss90);
            std::fputc('\n', stderr);
            for (const RequiredSiNi &required : target.required) {
                std::fprintf(stderr, "  Si/Ni richiesto a P(D)=%g:", required.detection);
                // Both values are optional and independent: a missing measurement is stated in
                // words, a missing prediction is left out of the line.
                if (required.measured)
                    std::fprintf(stderr, " misurato %.2f dB", required.measured->dB);
                else
                    std::fputs(" misurato fuori dall'intervallo di Si/Ni", stderr);
                if (required.predicted)
                    std::fprintf(stderr, ", previsto %.2f dB", *required.predicted);
                if (const std::optional<double> loss = required.predictedLoss())
                    std::fprintf(stderr, "; perdita prevista %.2f dB (riferimento %.2f dB)", *loss, result.lossReference);
                std::fputc('\n', stderr);
            }
        }
    }
}

} // namespace

bool isCurveCommand(const QStringList &arguments)
{
    // Starts after the program's name and stops at "--", after which nothing is an option.
    // "--curve" and "--curve=x" match, "--curves" does not.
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
    // A single dash introduces one-letter options: -help is read as -h -e -l -p and fails on e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(o.all());

    CurveCommand result;
    QString error = unreadable(parser, arguments);
    // Help comes after the parser's check but before those of the values: --help beside a wrong
    // --pfa still shows the help, while beside an unknown option it gives the error.
    if (error.isEmpty() && parser.isSet(o.help)) {
        result.action = CurveCommand::Action::ShowHelp;
        return result;
    }
    if (error.isEmpty())
        error = optionLikeValue(parser);
    if (error.isEmpty())
        error = readFileName(parser, o, result);
    if (error.isEmpty())
        error = readCampaign(parser, o, result);
    if (!error.isEmpty()) {
        // The readers may have filled in part of the result by now; with Fail, action and text are
        // the fields to use.
        result.action = CurveCommand::Action::Fail;
        result.text = error;
    }
    return result;
}

int runCurveCommand(const QStringList &arguments)
{
    // Its file may be standard output or a pipe whose reader goes away.
    ignoreClosedPipes();
    CurveCommand command = parseCurveCommand(arguments);
    if (command.action != CurveCommand::Action::Run)
        return answerWithoutRunning(command, arguments);
    // Stored in the settings before the campaign starts, so the run uses the same seed that
    // reportOnTerminal() prints.
    if (!command.seeded)
        command.settings.seed = seedFromClock();

    // Made before the campaign runs, so that a path that cannot be written fails at once.
    std::optional<FileReplacement> file, rocFile, requiredFile;
    if (command.file == QLatin1String("-"))
        file.emplace(FileReplacement::StandardOutput{});
    else
        file.emplace(QFile::encodeName(command.file).toStdString());
    if (!file->isOpen()) {
        reportNotWritten(command.file, *file);
        return kExitNotWritten;
    }
    for (auto &[name, other] : {std::pair{&command.rocFile, &rocFile}, std::pair{&command.requiredFile, &requiredFile}}) {
        // A file not asked for leaves its optional empty, and the steps after the campaign test
        // that to skip it.
        if (name->isEmpty())
            continue;
        other->emplace(QFile::encodeName(*name).toStdString());
        if (!(*other)->isOpen()) {
            reportNotWritten(*name, **other);
            return kExitNotWritten;
        }
    }

    std::optional<FileReplacement> campaignFile;
    if (!command.campaignFile.isEmpty()) {
        campaignFile.emplace(QFile::encodeName(command.campaignFile).toStdString());
        if (!campaignFile->isOpen()) {
            reportNotWritten(command.campaignFile, *campaignFile);
            return kExitNotWritten;
        }
    }
    // Returns false only after a failed commit, which it has then reported itself. With no
    // campaign file it returns true, since nothing went wrong, so true alone does not mean that
    // something was saved.
    const auto keepCampaign = [&](const CampaignResult &result) {
        if (!campaignFile)
            return true;
        if (campaignFile->commit(campaignFileText(savedCampaign(result))))
            return true;
        reportNotWritten(command.campaignFile, *campaignFile);
        return false;
    };

    StopSignals stopSignals;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const CampaignResult result = runCampaign(command, stopSignals.token(), terminal);
    stopSignals.endWatch();
    if (terminal)
        std::fputc('\n', stderr);
    // The flag is tested as well because a signal may come after the last chain, with the result
    // already complete. campaignFile is tested before keepCampaign(), whose true without a file
    // would make interrupted() announce a saved campaign.
    if (result.partial || StopSignals::received() != 0)
        return interrupted(terminal, campaignFile && keepCampaign(result));

    // All the texts are built before the first commit, so a signal during this work is still
    // caught below with nothing written.
    const std::string csv = campaignCsv(result);
    const std::string rocCsv = rocFile ? rocFamilyCsv(result, exactModel(command.settings.law), command.rocDb) : std::string();
    const std::string requiredCsv = requiredFile ? requiredSiNiCsv(result) : std::string();
    // The last look at the flag: a signal after this no longer turns the outcome into an
    // interruption. The argument is false because the campaign file has not been committed yet.
    if (StopSignals::received() != 0)
        return interrupted(terminal, false);
    // The commits are separate steps: if a later one fails, the status is an error, but the files
    // already committed stay in place.
    if (!file->commit(csv)) {
        reportNotWritten(command.file, *file);
        return kExitNotWritten;
    }
    if (rocFile && !rocFile->commit(rocCsv)) {
        reportNotWritten(command.rocFile, *rocFile);
        return kExitNotWritten;
    }
    if (requiredFile && !requiredFile->commit(requiredCsv)) {
        reportNotWritten(command.requiredFile, *requiredFile);
        return kExitNotWritten;
    }
    if (!keepCampaign(result))
        return kExitNotWritten;
    // With everything in place there is nothing left to protect, so a Ctrl+C during the report
    // acts again as it did before the campaign.
    stopSignals.restore();
    if (terminal)
        reportOnTerminal(command, result);
    return 0;
}
