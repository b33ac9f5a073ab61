#include "app/command_line.h"
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Action = CommandLine::Action;

CommandLine parsed(QStringList arguments)
{
    arguments.prepend(QStringLiteral("simulatore-terna"));
    return parseCommandLine(arguments);
}

TEST(CommandLine, HelpAndVersionAskForNothingElse)
{
    for (const QStringList &arguments : {QStringList{"--help"}, {"-h"}, {"--seme", "7", "-h"}, {"--help", "--xx"}}) {
        const CommandLine line = parsed(arguments);
        EXPECT_EQ(line.action, arguments.contains("--xx") ? Action::Fail : Action::ShowHelp) << qPrintable(arguments.join(' '));
    }
    const QString help = parsed({"--help"}).text;
    for (const char *listed : {"Uso: simulatore-terna [opzioni]", "-h, --help", "-v, --version", "--seme <N>", "--roc",
                               "--scala <F>", "0,5 a 4"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(listed))) << listed << "\n" << qPrintable(help);
    for (const QString &line : help.split('\n'))
        EXPECT_LE(line.size(), 79) << qPrintable(line);

    for (const char *option : {"--version", "-v"}) {
        const CommandLine line = parsed({option});
        EXPECT_EQ(line.action, Action::ShowVersion);
        EXPECT_EQ(line.text, QStringLiteral("simulatore-terna " TERNA_VERSION "\n"));
    }
}

TEST(CommandLine, ReadsTheSeedTheRocWindowAndTheScale)
{
    const CommandLine nothing = parsed({});
    EXPECT_EQ(nothing.action, Action::Run);
    EXPECT_EQ(nothing.options.seed, std::nullopt);
    EXPECT_FALSE(nothing.options.roc);
    EXPECT_EQ(nothing.options.scale, std::nullopt);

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
        {{"--scala", "0.5"}, std::nullopt, false, 0.5},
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

TEST(CommandLine, AWrongOptionOrValueFailsWithOneLineNamingIt)
{
    const struct {
        QStringList arguments;
        const char *named;
    } cases[] = {
        {{"--seed", "7"}, "--seed"},
        {{"-x"}, "-x"},
        {{"--seme"}, "--seme"},
        {{"--scala"}, "--scala"},
        {{"--seme", "sette"}, "--seme"},
        {{"--seme", "-1"}, "--seme"},
        {{"--seme", "+7"}, "--seme"},
        {{"--seme", " 7"}, "--seme"},
        {{"--seme", "7.5"}, "--seme"},
        {{"--seme", "18446744073709551616"}, "--seme"},
        {{"--seme="}, "--seme"},
        {{"--scala", "0.49"}, "--scala"},
        {{"--scala", "4.01"}, "--scala"},
        {{"--scala", "nan"}, "--scala"},
        {{"--scala", "inf"}, "--scala"},
        {{"--scala", "due"}, "--scala"},
        {{"--roc", "finestra"}, "finestra"},
    };
    for (const auto &item : cases) {
        const CommandLine line = parsed(item.arguments);
        const QString shown = item.arguments.join(' ');
        EXPECT_EQ(line.action, Action::Fail) << qPrintable(shown);
        EXPECT_TRUE(line.text.startsWith(QStringLiteral("simulatore-terna: "))) << qPrintable(line.text);
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(item.named))) << qPrintable(line.text);
        EXPECT_TRUE(line.text.endsWith('\n'));
        EXPECT_EQ(line.text.count('\n'), 1) << qPrintable(line.text);
    }
}

TEST(StartUp, TheDefaultPlatformWithNoDisplayIsCaughtBeforeQtStarts)
{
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
