/*
 * Feeds argument lists to parseCommandLine() and checks the action it chooses, the text it returns
 * and the options it reads. The cases stand in tables, and many checks print the arguments of
 * their case, so that a failure in a loop can be traced to its row. No program is launched: the
 * last test likewise passes the platform and the displays as plain arguments and leaves the
 * environment alone.
 */
#include "app/command_line.h"
#include "app/start_up.h"
#include "core/rules/typed_number.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Action = CommandLine::Action;

// The parser takes the list as a program receives it, its own name first, so a test writes only
// what follows the name.
CommandLine parsed(QStringList arguments)
{
    arguments.prepend(QStringLiteral("simulatore-terna"));
    return parseCommandLine(arguments);
}

TEST(CommandLine, HelpAndVersionAskForNothingElse)
{
    for (const QStringList &arguments : {QStringList{"--help"}, {"-h"}, {"--seme", "7", "-h"}, {"--help", "--xx"}}) {
        const CommandLine line = parsed(arguments);
        // Help wins over a seed read before it, but not over an option that does not exist:
        // "--help --xx" must fail, and the expected action is worked out from that one name.
        EXPECT_EQ(line.action, arguments.contains("--xx") ? Action::Fail : Action::ShowHelp) << qPrintable(arguments.join(' '));
    }
    const QString help = parsed({"--help"}).text;
    for (const char *listed : {"Uso: simulatore-terna [opzioni]", "-h, --help", "-v, --version", "--seme <N>", "--roc",
                               "--scala <F>", "da 1 a 4"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(listed))) << listed << "\n" << qPrintable(help);
    // 79 leaves a column free on a terminal of 80. size() counts UTF-16 units, one for a
    // precomposed accented letter.
    for (const QString &line : help.split('\n'))
        EXPECT_LE(line.size(), 79) << qPrintable(line);

    for (const char *option : {"--version", "-v"}) {
        const CommandLine line = parsed({option});
        EXPECT_EQ(line.action, Action::ShowVersion);
        // TERNA_VERSION has to be a string literal, since it is joined to its neighbours when
        // compiled.
        EXPECT_EQ(line.text, QStringLiteral("simulatore-terna " TERNA_VERSION "\n"));
    }
}

TEST(CommandLine, ReadsTheSeedTheRocWindowAndTheScale)
{
    const CommandLine nothing = parsed({});
    EXPECT_EQ(nothing.action, Action::Run);
    // No seed is nullopt, not 0: the case "--seme=0" below asks for seed 0 and must be told from
    // this.
    EXPECT_EQ(nothing.options.seed, std::nullopt);
    EXPECT_FALSE(nothing.options.roc);
    EXPECT_EQ(nothing.options.scale, std::nullopt);

    // 1 and 4 are the ends of the scale's range and both are accepted; 18446744073709551615 is
    // 2^64 - 1, the last seed that fits.
    const struct {
        QStringList arguments;
        std::optional<std::uint64_t> seed;
        bool roc;
        std::optional<double> scale;
    } cases[] = {
        {{"--seme", "7"}, 7, false, std::nullopt},
        {{"--seme=0"}, 0, false, std::nullopt},
        {{"--seme", "18446744073709551615"}, std::numeric_limits<std::uint64_t>::max(), false, std::nullopt},
        {{"--roc"}, std::nullopt, true, std::nullopt},
        {{"--scala", "2"}, std::nullopt, false, 2.0},
        {{"--scala", "1"}, std::nullopt, false, 1.0},
        {{"--scala=4"}, std::nullopt, false, 4.0},
        {{"--scala", "1,25"}, std::nullopt, false, 1.25},
        {{"--roc", "--scala", "1.5", "--seme", "42"}, 42, true, 1.5},
    };
    for (const auto &item : cases) {
        const CommandLine line = parsed(item.arguments);
        const QString shown = item.arguments.join(' ');
        EXPECT_EQ(line.action, Action::Run) << qPrintable(shown) << ": " << qPrintable(line.text);
        EXPECT_EQ(line.options.seed, item.seed) << qPrintable(shown);
        EXPECT_EQ(line.options.roc, item.roc) << qPrintable(shown);
        EXPECT_EQ(line.options.scale, item.scale) << qPrintable(shown);
    }
}

TEST(CommandLine, ASeedIsDecimalWithLeadingZerosAllowed)
{
    // Leading zeros never make a seed octal: 010 is ten, and 08, no octal number, is eight.
    const struct {
        const char *text;
        std::uint64_t seed;
    } cases[] = {{"010", 10}, {"0010", 10}, {"08", 8}, {"00", 0}, {"018446744073709551615", 18446744073709551615u}};
    // The last text has 21 digits and its value still fits 64 bits, so a limit on the number of
    // digits would wrongly refuse it.
    for (const auto &item : cases) {
        const CommandLine line = parsed({"--seme", item.text});
        EXPECT_EQ(line.action, Action::Run) << item.text << ": " << qPrintable(line.text);
        EXPECT_EQ(line.options.seed, item.seed) << item.text;
    }
    // A reader that guessed the base would take these for 16.
    for (const char *hexadecimal : {"0x10", "0X10"})
        EXPECT_EQ(parsed({"--seme", hexadecimal}).action, Action::Fail) << hexadecimal;
}

// --scala reads its factor by the program's one rule for a typed number, as --curve and the
// curves window do: a comma or a point, a sign, an exponent, and the value as it is, no blanks.
TEST(CommandLine, TheScaleIsReadByTheOneRuleOfTypedNumbers)
{
    const struct {
        const char *text;
        std::optional<double> scale;
    } cases[] = {
        {"1,5", 1.5}, {"1.5", 1.5}, {"+1,5", 1.5}, {"15e-1", 1.5}, {"1,5E0", 1.5}, {",15e1", 1.5}, {"2.", 2},
        {"2,", 2}, {"04", 4}, {" 2", std::nullopt}, {"2 ", std::nullopt}, {"1,5.0", std::nullopt},
        {"1..5", std::nullopt}, {"0x2", std::nullopt}, {"2e", std::nullopt}, {"1 5", std::nullopt},
        {"\xd9\xa2", std::nullopt},
    };
    for (const auto &c : cases) {
        // A wrong row stops the test here, before the parser can be blamed for it. The accepted
        // values all lie from 1 to 4, so a refusal below comes from how the text is written and
        // not from the range.
        ASSERT_EQ(terna::typedNumber(c.text), c.scale) << c.text << ": the case agrees with the rule";
        const CommandLine line = parsed({"--scala", QString::fromUtf8(c.text)});
        EXPECT_EQ(line.action, c.scale ? Action::Run : Action::Fail) << c.text << ": " << qPrintable(line.text);
        EXPECT_EQ(line.options.scale, c.scale) << c.text;
    }
}

TEST(CommandLine, AWrongOptionOrValueFailsWithOneLineNamingItAndWhatIsWrong)
{
    const char *unknown = "opzione sconosciuta";
    const char *missing = "manca il valore";
    const char *unexpected = "non accetta valori";
    const char *bad = "valore non valido";
    const char *positional = "argomento inatteso";
    const char *optionLike = "sembra un'opzione";
    // An error in how the options are laid out is reported before one in a value: "--seme --roc=1
    // --scala" names --scala, and only without --scala is the seed's value found to look like an
    // option. Of two layout errors the first is named, as in "--roc=1 --seme". "-1" does not count
    // as an option, only as a bad value, and an empty value after "=" is bad rather than missing.
    // 18446744073709551616 is 2^64, one too many.
    const struct {
        QStringList arguments;
        const char *named;
        const char *says;
    } cases[] = {
        {{"--seed", "7"}, "--seed", unknown},
        {{"--bogus"}, "--bogus", unknown},
        {{"-x"}, "-x", unknown},
        {{"--bogus", "--seme"}, "--bogus", unknown},
        {{"--seme"}, "--seme", missing},
        {{"--scala"}, "--scala", missing},
        {{"--roc", "--seme"}, "--seme", missing},
        {{"--roc=1"}, "--roc", unexpected},
        {{"--help=1"}, "--help", unexpected},
        {{"--version="}, "--version", unexpected},
        {{"--roc=1", "--seme"}, "--roc", unexpected},
        {{"--seme", "--roc=1", "--scala"}, "--scala", missing}, // --roc=1 is the seed, wrong only later
        {{"--seme", "sette"}, "--seme", bad},
        {{"--seme", "-1"}, "--seme", bad},
        {{"--seme", "+7"}, "--seme", bad},
        {{"--seme", " 7"}, "--seme", bad},
        {{"--seme", "7.5"}, "--seme", bad},
        {{"--seme", "18446744073709551616"}, "--seme", bad},
        {{"--seme="}, "--seme", bad},
        {{"--seme", "--roc=1"}, "--seme", optionLike}, // an option where --seme's value was due
        {{"--scala", "0.99"}, "--scala", bad},
        {{"--scala", "0,5"}, "--scala", bad},
        {{"--scala", "4.01"}, "--scala", bad},
        {{"--scala", "5"}, "--scala", bad},
        {{"--scala=abc"}, "--scala", bad},
        {{"--scala", "nan"}, "--scala", bad},
        {{"--scala", "inf"}, "--scala", bad},
        {{"--scala", "due"}, "--scala", bad},
        {{"--roc", "finestra"}, "finestra", positional},
        {{"--", "--roc=1"}, "--roc=1", positional},
    };
    for (const auto &item : cases) {
        const CommandLine line = parsed(item.arguments);
        const QString shown = item.arguments.join(' ');
        EXPECT_EQ(line.action, Action::Fail) << qPrintable(shown);
        EXPECT_TRUE(line.text.startsWith(QStringLiteral("simulatore-terna: "))) << qPrintable(line.text);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(item.named))) << qPrintable(shown) << ": " << qPrintable(line.text);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(item.says))) << qPrintable(shown) << ": " << qPrintable(line.text);
        // Each case must show its own reason and no other. Comparing pointers is enough, because
        // the table holds these same variables.
        for (const char *other : {unknown, missing, unexpected, bad, positional, optionLike}) {
            if (other != item.says) {
                EXPECT_FALSE(line.text.contains(QString::fromUtf8(other))) << qPrintable(shown) << ": " << qPrintable(line.text);
            }
        }
        EXPECT_TRUE(line.text.endsWith('\n'));
        EXPECT_EQ(line.text.count('\n'), 1) << qPrintable(line.text);
    }
}

TEST(StartUp, TheDefaultPlatformWithNoDisplayIsCaughtBeforeQtStarts)
{
    // A display or a Wayland name is enough alone, and so is a named platform with neither; it
    // takes all three empty to be lacking.
    const struct {
        const char *platform, *display, *wayland;
        bool lacks;
    } cases[] = {
        {"", "", "", true},
        {"", ":0", "", false},
        {"", "", "wayland-0", false},
        {"offscreen", "", "", false},
        {"xcb", "", "", false}, // a named platform is left to Qt, and a failure to the guard
    };
    for (const auto &item : cases)
        EXPECT_EQ(lacksDisplay(item.platform, item.display, item.wayland), item.lacks)
            << item.platform << " " << item.display << " " << item.wayland;

    const QString message = noDisplayMessage();
    EXPECT_EQ(message.count('\n'), 1);
    EXPECT_TRUE(message.endsWith('\n'));
    for (const char *part : {"impossibile aprire un display", "DISPLAY", "QT_QPA_PLATFORM=offscreen"})
        EXPECT_TRUE(message.contains(QString::fromLatin1(part))) << part;
}

} // namespace
