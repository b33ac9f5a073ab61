#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the command line's two parsers share, the program's own and the batch mode's: the name in
// their messages, the one-line failure, and the reading of the values their options take.

inline const QString kProgram = QStringLiteral("simulatore-terna");

// The most threads --curve may be given: --thread's limit in its parser and in the help.
inline constexpr int kMaximumThreads = 1024;

// An option's name as typed: "-h", "--seme".
QString dashedName(const QString &name);

// The one line on standard error for a wrong command line, with where the help is; it ends with
// a newline.
QString failure(const QString &what);
// The failure for a value an option does not take, saying what it takes:
// "valore non valido per --passi: «999», serve un intero da 1000 a 10000000".
QString wrongValue(const QString &option, const QString &value, const QString &wanted);

// Why QCommandLineParser refused the arguments, in Italian, when no option was unknown: a value
// given to an option that takes none (--roc=1) or a value option given last, with nothing after
// it (--seme). The parser's own text, English, does not say which; the arguments are walked as
// the parser reads them and the first misuse is named. A failure line, ending with a newline.
QString misusedOption(const QStringList &arguments, const QList<QCommandLineOption> &options, const QString &qtError);

// Whether an option's value looks like an option instead: a dash followed by a letter or by a
// second dash ("--lineare", "-h"). "-" alone (standard output) and a negative number ("-18:6:1",
// "-0,5", "-.5") are values. QCommandLineParser takes whatever follows a value option as its
// value, so `--curve --lineare` would otherwise write a file named "--lineare".
bool looksLikeOption(const QString &value);
// The failure for the first value, in the order given, that looks like an option, however it
// was given (--curve --lineare or --curve=--lineare); empty when none does. For a file whose
// name starts with a dash, ./-name.
QString optionLikeValue(const QCommandLineParser &parser);

// An unsigned decimal integer written in digits only (leading zeros allowed: 010 is 10), as every
// count and seed of the command line is; nothing when the text has a sign, blanks or too many digits.
std::optional<std::uint64_t> unsignedNumber(const QString &text);

// A real number with a comma or a point, by the program's one rule (core/rules/typed_number.h);
// a value typed on the command line is read as it is, blanks and all.
std::optional<double> realNumber(const QString &text);

// Values separated by commas, "100,3200", each read as above; nothing when any is not one. Every
// item as typed, repeats too, so that a limit counts what was typed; an empty text is one empty
// item, which is no number. In a list a comma separates, so its real numbers take a point.
std::optional<std::vector<std::uint64_t>> unsignedList(const QString &text);
std::optional<std::vector<double>> realList(const QString &text);

// FROM:TO:STEP, three real numbers, each with a comma or a point; nothing when not exactly three.
struct RealRange {
    double from = 0;
    double to = 0;
    double step = 0;
};
std::optional<RealRange> realRange(const QString &text);
