/*
 * Checks how command-line text becomes typed values and how refusals are worded, from the small
 * value parsers up to the two whole parsers, parseCommandLine and parseCurveCommand. The early
 * tests feed single strings to the list, range and number functions, where an empty optional means
 * the text was refused. The later ones pass full argument lists, program name first, and look at
 * the resulting action, text and settings. One test takes its cases from the program's own help,
 * so the wording and layout of that help are part of what it depends on.
 */
#include "app/command_line.h"
#include "app/curve_command.h"
#include "app/options.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(OptionValues, AFailureIsOneLineNamingTheProgramAndTheHelp)
{
    // The caller supplies only the middle of the message; the program name, the pointer to the
    // help and the final newline are added around it.
    EXPECT_EQ(failure(QStringLiteral("argomento inatteso «x»")),
              QStringLiteral("simulatore-terna: argomento inatteso «x» (--help per l'aiuto)\n"));
    EXPECT_EQ(wrongValue(QStringLiteral("passi"), QStringLiteral("999"), QStringLiteral("un intero da 1000 a 10000000")),
              QStringLiteral("simulatore-terna: valore non valido per --passi: «999», serve un intero da 1000 a "
                             "10000000 (--help per l'aiuto)\n"));
    // A one-letter name gets one dash and a longer one gets two, so callers pass names bare.
    EXPECT_EQ(dashedName(QStringLiteral("h")), QStringLiteral("-h"));
    EXPECT_EQ(dashedName(QStringLiteral("seme")), QStringLiteral("--seme"));
}

TEST(OptionValues, AListHasEveryItemAsTypedAndNoneThatIsNoNumber)
{
    using Unsigned = std::vector<std::uint64_t>;
    EXPECT_EQ(unsignedList(QStringLiteral("100")), Unsigned{100});
    EXPECT_EQ(unsignedList(QStringLiteral("100,3200,100")), (Unsigned{100, 3200, 100})) << "repeats kept";
    // A leading zero does not mean octal: 0100 is 100. The second item is 2^64 - 1, the largest
    // value the element type holds.
    EXPECT_EQ(unsignedList(QStringLiteral("0100,18446744073709551615")), (Unsigned{100, 18446744073709551615u}));
    // One bad item refuses the whole list rather than being dropped. Spaces, signs and exponents
    // are refused too, so 1e2 is not read as 100.
    for (const char *wrong : {"", ",", "100,", ",100", "100,,200", "100, 200", "100;200", "1e2", "+100", "-1"})
        EXPECT_EQ(unsignedList(QString::fromUtf8(wrong)), std::nullopt) << "[" << wrong << "]";

    using Reals = std::vector<double>;
    EXPECT_EQ(realList(QStringLiteral("0.01,1e-6,.5,+0.25")), (Reals{0.01, 1e-6, 0.5, 0.25}));
    EXPECT_EQ(realList(QStringLiteral("0,01")), (Reals{0, 1})) << "in a list the comma separates";
    // nan and inf are refused although common number parsers accept them.
    for (const char *wrong : {"", "0.01,", "0.01, 0.001", "0.01,nan", "0.01,inf", "0.01;0.001", "1e"})
        EXPECT_EQ(realList(QString::fromUtf8(wrong)), std::nullopt) << "[" << wrong << "]";
}

TEST(OptionValues, ARangeIsThreeRealNumbersWithACommaOrAPoint)
{
    // An empty optional marks text that must be refused. Colons separate the three numbers, which
    // leaves the comma free as a decimal mark: -18,5:6.5:0,25 reads as -18.5, 6.5 and 0.25.
    const struct {
        const char *text;
        std::optional<RealRange> range;
    } cases[] = {
        {"-18:6:1", RealRange{-18, 6, 1}},
        {"-18,5:6.5:0,25", RealRange{-18.5, 6.5, 0.25}},
        {"+1:2e1:5E-1", RealRange{1, 20, 0.5}},
        {"6:-18:-1", RealRange{6, -18, -1}}, // the order is the caller's to judge
        {"-18:6", std::nullopt},
        {"-18:6:1:1", std::nullopt},
        {"-18::1", std::nullopt},
        {"-18:6:1 ", std::nullopt},
        {"-18:6:inf", std::nullopt},
        {"a:b:c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<RealRange> range = realRange(QString::fromUtf8(c.text));
        // Must be an assertion that ends the test: the comparisons below dereference both
        // optionals after testing only one.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->from, c.range->from) << c.text;
            EXPECT_EQ(range->to, c.range->to) << c.text;
            EXPECT_EQ(range->step, c.range->step) << c.text;
        }
    }
}

TEST(OptionValues, AValueLooksLikeAnOptionWhenADashIsFollowedByALetterOrADash)
{
    // The character after the first dash decides. A digit, a point, a comma, a colon or a space
    // leaves a value, so -18:6:1 passes, while -inf counts as an option because a letter follows
    // the dash.
    const struct {
        const char *value;
        bool looksLikeOption;
    } cases[] = {
        {"--lineare", true}, {"--roc=1", true}, {"-h", true}, {"-x", true}, {"--", true}, {"---", true},
        {"--5", true},       {"-\xc3\xa8", true}, // a letter beyond ASCII
        {"-inf", true},      {"-", false},          {"", false},      {"-18:6:1", false}, {"-0,5", false},
        {"-.5", false},      {"-,5", false},        {"-1e-3", false}, {"curve.csv", false}, {"./-lineare", false},
        {"a-b", false},      {"- x", false},        {"-:", false},    {"1,5", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(looksLikeOption(QString::fromUtf8(c.value)), c.looksLikeOption) << "[" << c.value << "]";
}

// Both parsers refuse, for every option that takes a value, a value that looks like an option:
// with one line naming the option and the value, however the value was given. The options are
// read from the help, so that an option added to either parser is held to the rule too.
TEST(OptionValues, EveryOptionOfBothParsersRefusesAValueThatLooksLikeAnOption)
{
    const QString help = parseCommandLine({QStringLiteral("simulatore-terna"), QStringLiteral("--help")}).text;
    // This heading splits the help in two: options found after it are tried on parseCurveCommand,
    // those before it on parseCommandLine. If the heading were missing, indexOf would give -1 and
    // every option would be taken for a batch one, hence the assertion.
    const qsizetype batchPart = help.indexOf(QStringLiteral("Curve di rivelazione senza finestra"));
    ASSERT_GT(batchPart, 0) << qPrintable(help);
    // The two parsers return different types; this keeps the two facts the checks need from
    // either.
    struct Failed {
        bool failed;
        QString text;
    };
    const auto parse = [](bool batch, QStringList arguments) {
        arguments.prepend(QStringLiteral("simulatore-terna"));
        if (batch) {
            const CurveCommand command = parseCurveCommand(arguments);
            return Failed{command.action == CurveCommand::Action::Fail, command.text};
        }
        const CommandLine line = parseCommandLine(arguments);
        return Failed{line.action == CommandLine::Action::Fail, line.text};
    };
    int checked = 0;
    // Matches an option followed by a space and a placeholder in angle brackets, and captures the
    // option alone. Options shown without a placeholder take no value and are passed over.
    static const QRegularExpression valueOption(QStringLiteral("(--[a-z-]+) <[^>]+>"));
    for (auto match = valueOption.globalMatch(help); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString option = found.captured(1);
        const bool batch = found.capturedStart() > batchPart;
        // Batch options follow a valid --curve -, so the value under test is the one to be
        // refused. --curve itself gets no such prefix, being the option tried.
        const QStringList before = batch && option != QLatin1String("--curve") ? QStringList{"--curve", "-"} : QStringList{};
        for (const char *value : {"--lineare", "--roc", "-h", "--nessuna", "-x"}) {
            const QString shown = QString::fromUtf8(value);
            // Both spellings are tried: the value as the next argument, and joined to the option
            // by an equals sign.
            for (const QStringList &given : {QStringList{option, shown}, QStringList{option + '=' + shown}}) {
                const Failed result = parse(batch, before + given);
                const QString arguments = (before + given).join(' ');
                EXPECT_TRUE(result.failed) << qPrintable(arguments);
                EXPECT_TRUE(result.text.contains(QStringLiteral("il valore di ") + option + QStringLiteral(" sembra un'opzione: «")
                                                 + shown + QStringLiteral("»")))
                    << qPrintable(arguments) << ": " << qPrintable(result.text);
                EXPECT_EQ(result.text.count('\n'), 1) << qPrintable(result.text);
            }
        }
        ++checked;
    }
    // Guards the loop itself: if the help's layout changed and the expression matched nothing,
    // every check above would pass without running. Adding an option that takes a value means
    // updating this count.
    EXPECT_EQ(checked, 2 + 14) << "--seme and --scala, and the batch mode's fourteen";

    // The first such value, in the order given, is the one named.
    const Failed first = parse(true, {"--curve", "-", "--thread", "--x", "--seme", "--y"});
    EXPECT_TRUE(first.text.contains(QStringLiteral("--thread sembra un'opzione: «--x»"))) << qPrintable(first.text);
    const Failed second = parse(true, {"--seme", "--lineare", "--curve", "-h"});
    EXPECT_TRUE(second.text.contains(QStringLiteral("--seme sembra un'opzione: «--lineare»"))) << qPrintable(second.text);
}

// What is not an option is a value as before: standard output, negative numbers, a name with
// a dash inside or behind ./; a negative number out of range is a wrong value, not an option.
TEST(OptionValues, StandardOutputAndNegativeNumbersAreValues)
{
    const auto batch = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("simulatore-terna"));
        return parseCurveCommand(arguments);
    };
    const CurveCommand dash = batch({"--curve", "-"});
    EXPECT_EQ(dash.action, CurveCommand::Action::Run) << qPrintable(dash.text);
    EXPECT_EQ(dash.file, "-");
    // The --lineare after the file name must still be read as an option, which shows that --curve
    // takes exactly one argument.
    for (const char *file : {"./--lineare", "a--lineare", "-"}) {
        const CurveCommand named = batch({"--curve", file, "--lineare"});
        EXPECT_EQ(named.action, CurveCommand::Action::Run) << file << ": " << qPrintable(named.text);
        EXPECT_EQ(named.file, QString::fromUtf8(file));
        EXPECT_TRUE(named.settings.linear) << file;
    }
    const struct {
        QStringList range;
        double from, to, step;
    } ranges[] = {
        {{"--sini", "-18:6:1"}, -18, 6, 1},
        {{"--sini", "-18:-6:1,5"}, -18, -6, 1.5},
        {{"--sini=-0,5:0:0.5"}, -0.5, 0, 0.5},
        {{"--sini", "-.5:.5:.25"}, -0.5, 0.5, 0.25},
        {{"--sini", "-,5:,5:,25"}, -0.5, 0.5, 0.25},
    };
    for (const auto &r : ranges) {
        const CurveCommand command = batch(QStringList{"--curve", "-"} + r.range);
        ASSERT_EQ(command.action, CurveCommand::Action::Run) << qPrintable(r.range.join(' ')) << ": " << qPrintable(command.text);
        // Exact comparison is sound here because every number in the table, such as 0.25 or 1.5,
        // has an exact binary form.
        EXPECT_EQ(command.settings.dbFrom, r.from);
        EXPECT_EQ(command.settings.dbTo, r.to);
        EXPECT_EQ(command.settings.dbStep, r.step);
    }
    // A digit follows the dash, so -1 gets past the option check and is refused as a value
    // instead.
    for (const QStringList &wrong : {QStringList{"--scala", "-1"}, QStringList{"--seme", "-1"}}) {
        const CommandLine line = parseCommandLine(QStringList{"simulatore-terna"} + wrong);
        EXPECT_EQ(line.action, CommandLine::Action::Fail);
        EXPECT_TRUE(line.text.contains(QStringLiteral("valore non valido"))) << qPrintable(line.text);
    }
    const CurveCommand threads = batch({"--curve", "-", "--thread", "-1"});
    EXPECT_TRUE(threads.text.contains(QStringLiteral("valore non valido per --thread"))) << qPrintable(threads.text);
}

// The C library's locale has a decimal comma in Italian; a value reads the same.
TEST(OptionValues, ARealNumberIsTheSameInEveryLocale)
{
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "it_IT.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(realNumber(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(realNumber(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(realNumber(QStringLiteral("2,5e-3")), 0.0025);
    EXPECT_EQ(realNumber(QStringLiteral("1.000,5")), std::nullopt) << "no group separator";
    // The locale belongs to the whole process, so later tests would inherit the decimal comma. The
    // checks above do not end the test when they fail, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
