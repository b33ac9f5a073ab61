#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the command line asks for. It is read before any application object exists, so that
// --help and --version work with no display.
struct Options {
    std::optional<std::uint64_t> seed;
    bool roc = false;
    std::optional<double> scale;
};

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    Action action = Action::Run;
    Options options;
    // The help text or the version line for standard output, or the one-line error for
    // standard error; each ends with a newline.
    QString text;
};

// Qt 6.4 on X11 leaves widgets unpainted or cut off at a device pixel ratio below 1 (a plain
// label and button show it), so the factor only enlarges.
inline constexpr double kMinimumScale = 1.0;
inline constexpr double kMaximumScale = 4.0;

// The arguments as main() receives them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments);

// Exit statuses: 0 for a normal end, --help and --version, 1 when no display opens or the help
// or version cannot be written, 2 for a wrong option or value.
inline constexpr int kExitNoDisplay = 1;
inline constexpr int kExitNoOutput = 1;
inline constexpr int kExitUsage = 2;
