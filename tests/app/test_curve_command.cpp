/*
 * Checks the batch mode from its arguments to its files. The earlier tests only parse: they look
 * at the settings a list of options gives, at the limits of each value, and at the single line
 * that refuses a wrong one. One test writes a result filled in by hand as CSV and compares it to
 * the digit, under two locales where it can. The last two run small campaigns through
 * runCurveCommand() in a temporary folder, then read the files back to check that a continued
 * campaign matches an unbroken one.
 */
#include "app/command_line.h"
#include "app/curve_command.h"
#include "app/options.h"
#include "core/campaign/campaign_csv.h"
#include "core/campaign/chain.h"
#include "core/rules/typed_number.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <clocale>

namespace {

using Action = CurveCommand::Action;

// Puts the program's name first, as the parser expects. On a failure the message is in `text`, so
// the tests print it when a case that should run does not.
CurveCommand parsed(QStringList arguments)
{
    arguments.prepend(QStringLiteral("simulatore-terna"));
    return parseCurveCommand(arguments);
}

TEST(CurveCommand, OnlyCurveAmongTheOptionsAsksForTheBatchMode)
{
    const auto with = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("simulatore-terna"));
        return isCurveCommand(arguments);
    };
    EXPECT_TRUE(with({"--curve", "-"}));
    EXPECT_TRUE(with({"--seme", "5", "--curve=x.csv"}));
    EXPECT_FALSE(with({}));
    EXPECT_FALSE(with({"--seme", "5"}));
    // After "--" the name is a plain argument, and "--curves" only begins like the option: neither
    // may start a batch.
    EXPECT_FALSE(with({"--", "--curve"}));
    EXPECT_FALSE(with({"--curves"}));
}

TEST(CurveCommand, DefaultsAreTheDefaultCampaign)
{
    const CurveCommand c = parsed({"--curve", "-"});
    ASSERT_EQ(c.action, Action::Run) << qPrintable(c.text);
    EXPECT_EQ(c.file, "-");
    EXPECT_EQ(c.settings.lengths, std::vector<std::int16_t>{100});
    EXPECT_EQ(c.settings.falseAlarms, (std::vector<double>{0.01, 0.001}));
    EXPECT_EQ(c.settings.dbPoints().size(), 25u);
    EXPECT_EQ(c.settings.steps, 10'000);
    EXPECT_EQ(c.settings.noiseCap, terna::campaign::kDefaultNoiseCap);
    // Each 64-bit value is a valid seed, so none can stand for "not given": this flag tells the
    // two apart.
    EXPECT_FALSE(c.seeded);
    EXPECT_FALSE(c.settings.linear);
    // 0 stands for no number asked for. It cannot be mistaken for a choice, since "--thread 0" is
    // refused.
    EXPECT_EQ(c.threads, 0);
}

TEST(CurveCommand, ReadsEveryOption)
{
    // Many of the values sit on a limit: 1e-6 and 0.5 for --pfa, -30 and 30 for --sini, the
    // greatest numbers of steps and the greatest seed. The decimal comma in 0,5 is read as a
    // point.
    const CurveCommand c = parsed({"--curve=out.csv", "--beta", "100,3200,6400", "--pfa", "0.01,1e-6,0.5", "--sini",
                                   "-30:30:0,5", "--passi", "10000000", "--passi-rumore", "10000000000", "--seme",
                                   "18446744073709551615", "--thread", "7", "--lineare"});
    ASSERT_EQ(c.action, Action::Run) << qPrintable(c.text);
    EXPECT_EQ(c.file, "out.csv");
    EXPECT_EQ(c.settings.lengths, (std::vector<std::int16_t>{100, 3200, 6400}));
    EXPECT_EQ(c.settings.falseAlarms, (std::vector<double>{0.01, 1e-6, 0.5}));
    EXPECT_EQ(c.settings.dbFrom, -30);
    EXPECT_EQ(c.settings.dbTo, 30);
    EXPECT_EQ(c.settings.dbStep, 0.5);
    // Both ends count: 60 dB in steps of 0.5 are 120 intervals and 121 points.
    EXPECT_EQ(c.settings.dbPoints().size(), 121u);
    EXPECT_EQ(c.settings.steps, 10'000'000);
    // Ten thousand million is past what 32 bits hold, so the cap must stay 64 bits wide all the
    // way from the text.
    EXPECT_EQ(c.settings.noiseCap, 10'000'000'000);
    EXPECT_EQ(c.settings.seed, 18446744073709551615ull);
    EXPECT_TRUE(c.seeded);
    EXPECT_EQ(c.threads, 7);
    EXPECT_TRUE(c.settings.linear);
    // Equal ends are a range of one point, whatever the step.
    EXPECT_EQ(parsed({"--curve", "-", "--sini", "-18.5:-18.5:1"}).settings.dbPoints(), std::vector<double>{-18.5});
    EXPECT_EQ(parsed({"--curve", "-", "--passi-rumore", "1000"}).settings.noiseCap, 1000);
    EXPECT_FALSE(c.settings.rareFalseAlarms);
    // --importanza asks for importance sampling and takes targets the count cannot reach.
    const CurveCommand rare = parsed({"--curve", "-", "--importanza", "--pfa", "1e-8,1e-10"});
    // Without --importanza the same 1e-8 is refused; 1e-10 is the lowest target taken with it, as
    // 9e-11 fails in the table of errors.
    ASSERT_EQ(rare.action, Action::Run) << qPrintable(rare.text);
    EXPECT_TRUE(rare.settings.rareFalseAlarms);
    EXPECT_EQ(rare.settings.falseAlarms, (std::vector<double>{1e-8, 1e-10}));
}

// The input law, the ROC family and its Si/Ni, the table of required Si/Ni: uniform inputs and no
// other file unless asked for.
TEST(CurveCommand, ReadsTheInputLawAndTheFilesBesideTheCurves)
{
    const CurveCommand plain = parsed({"--curve", "-"});
    EXPECT_EQ(plain.settings.law, terna::InputLaw::uniform);
    EXPECT_TRUE(plain.rocFile.isEmpty());
    EXPECT_TRUE(plain.rocDb.empty());
    EXPECT_TRUE(plain.requiredFile.isEmpty());
    EXPECT_EQ(parsed({"--curve", "-", "--ingressi", "uniformi"}).settings.law, terna::InputLaw::uniform);
    const CurveCommand c = parsed({"--curve", "c.csv", "--ingressi", "gaussiani", "--sini", "-1:1:0.1", "--famiglia-roc",
                                   "roc.csv", "--sini-roc", "-0.6,0.1,-0.6,1", "--sini-richiesta=richiesto.csv"});
    ASSERT_EQ(c.action, Action::Run) << qPrintable(c.text);
    EXPECT_EQ(c.settings.law, terna::InputLaw::gaussian);
    EXPECT_EQ(c.rocFile, "roc.csv");
    EXPECT_EQ(c.requiredFile, "richiesto.csv");
    // Each Si/Ni once, as the campaign's own point.
    ASSERT_EQ(c.rocDb.size(), 3u);
    // From -1 in steps of 0.1, -0.6 is point 4 and 0.1 is point 11. The comparison is exact, so a
    // value that differed from its point in the last bit would fail; the second -0.6 is dropped.
    EXPECT_EQ(c.rocDb, (std::vector<double>{c.settings.dbPoints()[4], c.settings.dbPoints()[11], 1}));
    EXPECT_EQ(c.rocDb[0], -0.6);
}

// A range whose quotient rounds just below a whole number keeps its end point.
TEST(CurveCommand, SiNiRangeKeepsItsEndPoint)
{
    // In doubles 0.3 / 0.1 is 2.9999999999999996, and cutting it to 2 would lose the point at 0.3.
    // The range to 0.35 shows the other side: its quotient is about 3.5, so it ends at 0.3 and is
    // not rounded up past its end. The points must equal the literals exactly, which plain
    // products do not give: 3 * 0.1 is 0.30000000000000004.
    const struct {
        const char *range;
        std::vector<double> points;
    } cases[] = {
        {"0:0.3:0.1", {0, 0.1, 0.2, 0.3}},
        {"0:0,6:0,2", {0, 0.2, 0.4, 0.6}},
        {"-0.3:0:0.1", {-0.3, -0.2, -0.1, 0}},
        {"0:0.35:0.1", {0, 0.1, 0.2, 0.3}},
    };
    for (const auto &c : cases) {
        const CurveCommand command = parsed({"--curve", "-", "--sini", c.range});
        ASSERT_EQ(command.action, Action::Run) << c.range << ": " << qPrintable(command.text);
        EXPECT_EQ(command.settings.dbPoints(), c.points) << c.range;
    }
}

TEST(CurveCommand, AWrongOptionOrValueFailsWithOneLineNamingIt)
{
    // Many rows stand one step outside a limit, such as 999 and 10000001 for --passi. "0,01" fails
    // for --pfa because its comma separates: it is the list of 0 and 1, both out of range. "100,"
    // leaves an empty item. A step of 0.000001 from -18 to 6 would give 24000001 points, so the
    // message speaks of points. Two outputs may not share one file, "-" is for the curves alone,
    // and --sini-roc without --famiglia-roc names the option it lacks.
    const struct {
        QStringList arguments;
        const char *named;
    } cases[] = {
        {{"--curve", "-", "--beta", "300"}, "--beta"},
        {{"--curve", "-", "--beta", "100,"}, "--beta"},
        {{"--curve", "-", "--beta", ""}, "--beta"},
        {{"--curve", "-", "--pfa", "0.50001"}, "--pfa"},
        {{"--curve", "-", "--pfa", "9e-7"}, "--pfa"},
        {{"--curve", "-", "--pfa", "1e-8"}, "--pfa"},
        {{"--curve", "-", "--importanza", "--pfa", "9e-11"}, "--pfa"},
        {{"--curve", "-", "--pfa", "0,01"}, "--pfa"},
        {{"--curve", "-", "--pfa", "nan"}, "--pfa"},
        {{"--curve", "-", "--sini", "-18:6"}, "--sini"},
        {{"--curve", "-", "--sini", "-31:6:1"}, "--sini"},
        {{"--curve", "-", "--sini", "-18:31:1"}, "--sini"},
        {{"--curve", "-", "--sini", "6:-18:1"}, "--sini"},
        {{"--curve", "-", "--sini", "-18:6:0"}, "--sini"},
        {{"--curve", "-", "--sini", "-18:6:-1"}, "--sini"},
        {{"--curve", "-", "--sini", "-18:6:inf"}, "--sini"},
        {{"--curve", "-", "--passi", "999"}, "--passi"},
        {{"--curve", "-", "--passi", "10000001"}, "--passi"},
        {{"--curve", "-", "--passi", "1e4"}, "--passi"},
        {{"--curve", "-", "--passi-rumore", "999"}, "--passi-rumore"},
        {{"--curve", "-", "--passi-rumore", "10000000001"}, "--passi-rumore"},
        {{"--curve", "-", "--passi-rumore", "-5"}, "--passi-rumore"},
        {{"--curve", "-", "--seme", "-1"}, "--seme"},
        {{"--curve", "-", "--seme", "18446744073709551616"}, "--seme"},
        {{"--curve", "-", "--thread", "0"}, "--thread"},
        {{"--curve", "-", "--thread", "1025"}, "--thread"},
        {{"--curve", "-", "--roc"}, "--roc"},
        {{"--curve", "-", "--passi", "1000", "--passi", "2000"}, "--passi"},
        {{"--curve", "-", "extra"}, "extra"},
        {{"--curve", ""}, "--curve"},
        {{"--curve"}, "manca il valore dell'opzione --curve"},
        {{"--curve", "-", "--seme"}, "manca il valore dell'opzione --seme"},
        {{"--curve", "-", "--lineare=1"}, "l'opzione --lineare non accetta valori"},
        {{"--curve", "--lineare"}, "il valore di --curve sembra un'opzione: «--lineare»"},
        {{"--curve", "-", "--pfa", "--lineare"}, "il valore di --pfa sembra un'opzione"},
        {{"--curve", "-", "--sini", "-18:6:0.000001"}, "punti"},
        {{"--curve", "-", "--ingressi", "normali"}, "--ingressi"},
        {{"--curve", "-", "--ingressi", ""}, "--ingressi"},
        {{"--curve", "-", "--famiglia-roc", "-"}, "--famiglia-roc"},
        {{"--curve", "-", "--famiglia-roc", ""}, "--famiglia-roc"},
        {{"--curve", "a.csv", "--famiglia-roc", "a.csv"}, "--famiglia-roc"},
        {{"--curve", "-", "--famiglia-roc", "r.csv", "--sini-richiesta", "r.csv"}, "--sini-richiesta"},
        {{"--curve", "-", "--sini-richiesta", "-"}, "--sini-richiesta"},
        {{"--curve", "-", "--sini-roc", "-6"}, "--famiglia-roc"},
        {{"--curve", "-", "--famiglia-roc", "r.csv", "--sini-roc", "-6.5"}, "--sini-roc"},
        {{"--curve", "-", "--famiglia-roc", "r.csv", "--sini-roc", "-6,x"}, "--sini-roc"},
    };
    for (const auto &item : cases) {
        const CurveCommand c = parsed(item.arguments);
        const QString shown = item.arguments.join(' ');
        EXPECT_EQ(c.action, Action::Fail) << qPrintable(shown);
        // What is named may be an option, a stray argument or a whole phrase; the phrases tell a
        // missing value from one that looks like an option.
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(item.named))) << qPrintable(shown) << ": " << qPrintable(c.text);
        EXPECT_TRUE(c.text.startsWith("simulatore-terna: ")) << qPrintable(c.text);
        EXPECT_EQ(c.text.count('\n'), 1) << qPrintable(c.text);
        // Qt's own reasons are English: none reaches the line.
        for (const char *english : {"Missing value", "Unexpected value", "Unknown option"})
            EXPECT_FALSE(c.text.contains(QString::fromUtf8(english))) << qPrintable(c.text);
    }
}

// --sini and --pfa read their numbers by the program's one rule for a typed number, as --scala
// and the curves window do; in --pfa's list the comma separates, so its numbers take a point.
TEST(CurveCommand, SiNiAndFalseAlarmsAreReadByTheOneRuleOfTypedNumbers)
{
    const struct {
        const char *text;
        std::optional<double> value;
    } siNi[] = {
        {"1,5", 1.5}, {"1.5", 1.5}, {"-1,5", -1.5}, {"+1.5", 1.5}, {"-15e-1", -1.5}, {"1,5E0", 1.5}, {",5", 0.5},
        {"-0", -0.0}, {"2.", 2}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5.0", std::nullopt},
        {"0x1", std::nullopt}, {"1e", std::nullopt}, {"+-1", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto &c : siNi) {
        // -0.0 and 0.0 compare equal, so the row "-0" checks that the text is read and not that
        // its sign is kept.
        ASSERT_EQ(terna::typedNumber(c.text), c.value) << c.text << ": the case agrees with the rule";
        const QString text = QString::fromUtf8(c.text);
        // The text stands at both ends, so a range that can be read is never reversed and has one
        // point: a failure can only come from reading the number.
        const CurveCommand command = parsed({"--curve", "-", "--sini", text + ':' + text + ":1"});
        EXPECT_EQ(command.action, c.value ? Action::Run : Action::Fail) << c.text << ": " << qPrintable(command.text);
        if (c.value) {
            EXPECT_EQ(command.settings.dbFrom, *c.value) << c.text;
            EXPECT_EQ(command.settings.dbTo, *c.value) << c.text;
        }
        const CurveCommand step = parsed({"--curve", "-", "--sini", "-18:6:" + text});
        // As a step the same number must also be above zero, so "-1,5" and "-0", good as ends, are
        // refused here.
        EXPECT_EQ(step.action, c.value && *c.value > 0 ? Action::Run : Action::Fail) << c.text;
    }

    const struct {
        const char *text;
        std::optional<double> value;
    } falseAlarms[] = {
        {"0.01", 0.01}, {"+0.01", 0.01}, {".01", 0.01}, {"1e-2", 0.01}, {"1E-2", 0.01}, {"10e-3", 0.01},
        {" 0.01", std::nullopt}, {"0.01 ", std::nullopt}, {"0.0.1", std::nullopt}, {"1e", std::nullopt},
    };
    for (const auto &c : falseAlarms) {
        ASSERT_EQ(terna::typedNumber(c.text), c.value) << c.text << ": the case agrees with the rule";
        // The tried text comes second in the list, after a 0.5 that is good by itself, so blanks
        // round an item are shown to be refused and not trimmed.
        const CurveCommand command = parsed({"--curve", "-", "--pfa", QStringLiteral("0.5,") + QString::fromUtf8(c.text)});
        EXPECT_EQ(command.action, c.value ? Action::Run : Action::Fail) << c.text << ": " << qPrintable(command.text);
        if (c.value) {
            EXPECT_EQ(command.settings.falseAlarms, (std::vector<double>{0.5, *c.value})) << c.text;
        }
    }
}

// --beta takes the program's lengths and no other, and its message lists them.
TEST(CurveCommand, BetaTakesTheProgramsLengths)
{
    QStringList all;
    std::vector<std::int16_t> lengths;
    // The lengths come from the program's own table, so one added there is tested with no change
    // here.
    for (const std::int16_t length : terna::kLengths) {
        const CurveCommand one = parsed({"--curve", "-", "--beta", QString::number(length)});
        ASSERT_EQ(one.action, Action::Run) << length << ": " << qPrintable(one.text);
        EXPECT_EQ(one.settings.lengths, std::vector<std::int16_t>{length});
        // This holds only while no two lengths of the table are consecutive numbers.
        EXPECT_EQ(parsed({"--curve", "-", "--beta", QString::number(length + 1)}).action, Action::Fail) << length + 1;
        all << QString::number(length);
        lengths.push_back(length);
    }
    // Each length is given twice over, and the result must keep one of each in the table's order.
    EXPECT_EQ(parsed({"--curve", "-", "--beta", all.join(',') + ',' + all.join(',')}).settings.lengths, lengths)
        << "each once";
    const QString message = parsed({"--curve", "-", "--beta", "300"}).text;
    EXPECT_TRUE(message.contains(QStringLiteral("lunghezze tra ") + all.join(QStringLiteral(", ")) + QStringLiteral(" (")))
        << qPrintable(message);
}

TEST(CurveCommand, HelpListsTheBatchModeWithAnExample)
{
    EXPECT_EQ(parsed({"--curve", "-", "--help"}).action, Action::ShowHelp);
    // The batch options have no help of their own: they are listed in the text the ordinary
    // command line returns.
    const QString help = parseCommandLine({"simulatore-terna", "--help"}).text;
    for (const char *listed : {"--curve <FILE>", "--beta <L,...>", "--pfa <P,...>", "--sini <DA:A:PASSO>",
                               "--passi <N>", "--passi-rumore <N>", "--thread <K>", "--lineare", "--ingressi <LEGGE>",
                               "gaussiani", "--famiglia-roc <FILE>", "--sini-roc <DB,...>", "--sini-richiesta <FILE>",
                               "Esempio:", "130"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(listed))) << listed;
    bool named = false;
    // Both texts must be on one line; looking for each in the whole help would also pass if they
    // stood in unrelated places.
    for (const QString &line : help.split(QLatin1Char('\n')))
        named = named || (line.contains(QStringLiteral("--importanza")) && line.contains(QStringLiteral("campionamento d'importanza")));
    EXPECT_TRUE(named) << "the --importanza line names importance sampling";
}

// The help gives every limit the parsers hold, each from the constant the parser checks, and the
// examples of the list and the range syntax say what the parser does with them.
TEST(CurveCommand, HelpGivesEveryLimitAndAnExampleOfEachSyntax)
{
    using namespace terna::campaign;
    const QString help = parseCommandLine({"simulatore-terna", "--help"}).text;
    // The 64-bit parameter takes the noise cap's limits as well as the smaller ones, with no loss.
    const auto number = [](std::int64_t value) { return QString::number(value); };
    // The phrases are built from the constants, so a limit changed in the parser and left as it
    // was in the help fails here.
    for (const QString &stated :
         {QStringLiteral("al più ") + number(kMaximumPoints) + QStringLiteral(" punti"),
          QStringLiteral("da 1 a ") + number(kMaximumThreads),
          QStringLiteral("da ") + number(kMinimumSteps) + QStringLiteral(" a ") + number(kMaximumSteps),
          QStringLiteral("da ") + number(kMinimumNoiseCap) + QStringLiteral(" a ") + number(kMaximumNoiseCap),
          QStringLiteral("al più ") + number(kMaxTargets), QStringLiteral("da 1e-6 a 0.5"),
          QStringLiteral("-30 <= DA <= A <= +30"), QStringLiteral("PASSO > 0"),
          QStringLiteral("da 0 a 18446744073709551615"), QStringLiteral("da 1 a 4"),
          QStringLiteral("--pfa 1,5 è l'elenco di 1 e 5"), QStringLiteral("--sini -18:6:1,5 va da -18 a 6 a passi di 1,5"),
          QStringLiteral("--beta 100,3200"), QStringLiteral("«Curve di rivelazione» (F3)"),
          QStringLiteral("«Distribuzioni e curva ROC» (F2)"), QStringLiteral("--curve --lineare"),
          QStringLiteral("Stato di uscita: 0"), QStringLiteral("2 per un'opzione o un valore errato"),
          QStringLiteral("130")}) {
        // simplified() turns line breaks and indentation into single blanks, so a phrase still
        // matches where the help wraps it.
        EXPECT_TRUE(help.simplified().contains(stated)) << qPrintable(stated);
    }
    // 6001 is the widest range, 60 dB, in steps of 0.01: 6000 intervals and one point more.
    EXPECT_EQ(kMaximumPoints, 6001);
    EXPECT_EQ(kMaximumThreads, 1024);

    // What the examples say: in a list the comma separates, in a range it is decimal.
    EXPECT_EQ(realList(QStringLiteral("1,5")), (std::vector<double>{1, 5}));
    // The comma makes two targets, 1 and 5, and both are above the limit of 0.5.
    EXPECT_EQ(parsed({"--curve", "-", "--pfa", "1,5"}).action, Action::Fail);
    const CurveCommand range = parsed({"--curve", "-", "--sini", "-18:6:1,5"});
    ASSERT_EQ(range.action, Action::Run) << qPrintable(range.text);
    EXPECT_EQ(range.settings.dbPoints().front(), -18);
    // The same "1,5" is one number in a range: -18 + 1.5 is -16.5, and 16 such steps end exactly
    // at 6.
    EXPECT_EQ(range.settings.dbPoints()[1], -16.5);
    EXPECT_EQ(range.settings.dbPoints().back(), 6);
    EXPECT_EQ(parsed({"--curve", "-", "--beta", "100,3200"}).settings.lengths, (std::vector<std::int16_t>{100, 3200}));
    // At the limits and one past them.
    EXPECT_EQ(parsed({"--curve", "-", "--thread", number(kMaximumThreads)}).action, Action::Run);
    EXPECT_EQ(parsed({"--curve", "-", "--thread", number(kMaximumThreads + 1)}).action, Action::Fail);
    EXPECT_EQ(parsed({"--curve", "-", "--sini", "-30:30:0.01"}).action, Action::Run) << "6001 points";
    // 30.01 is past +30, and it would also be point 6002.
    EXPECT_EQ(parsed({"--curve", "-", "--sini", "-30:30.01:0.01"}).action, Action::Fail);
    // Targets 0.01, 0.02 and so on, two digits each. They stay within the limit of 0.5 while
    // kMaxTargets is at most 50; a greater number would need finer steps.
    QStringList targets;
    for (int i = 1; i <= kMaxTargets; ++i)
        targets << QStringLiteral("0.%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(parsed({"--curve", "-", "--pfa", targets.join(',')}).action, Action::Run);
    // 0.5 is a valid target by itself, so only the length of the list can make this fail.
    EXPECT_EQ(parsed({"--curve", "-", "--pfa", targets.join(',') + ",0.5"}).action, Action::Fail);
}

// The file is for programs: a change of locale changes nothing in it.
TEST(CurveCommand, CsvIsTheSameInEveryLocale)
{
    using namespace terna::campaign;
    // The result is filled in by hand, with no campaign run, so that each number in the text below
    // is known beforehand.
    CampaignResult result;
    result.settings.linear = true;
    LengthResult length;
    length.length = 3200;
    TargetResult target;
    target.falseAlarm = 0.001;
    target.threshold = 0.1 + 0.2; // 0.30000000000000004: every digit it needs
    target.measured.value = 0.5;
    target.measured.interval = {0.25, 0.75};
    length.targets.push_back(target);
    PointResult point;
    point.dB = -17.5;
    point.detection.steps = 10000;
    point.detection.value = 1.0 / 3;
    point.detection.interval = {0, 1};
    // A very small number must keep its exponent and not be written as 0.
    point.detection.predicted = 1e-300;
    point.detectionLin.value = 2.0 / 3;
    length.points.push_back({point});
    result.lengths.push_back(length);

    // Each double is written with the fewest digits that read back to it: 1.0 / 3 needs sixteen
    // 3s. The last three fields, 0, 1 and 0, are the defaults of detectionLin, whose interval and
    // prediction are not set above.
    const std::string expected = campaignCsvHeader(true) + "\n"
                                 "-17.5,3200,10000,0.001,0.30000000000000004,0.5,0.25,0.75,0.3333333333333333,0,1,1e-300,"
                                 "0.6666666666666666,0,1,0\n";
    EXPECT_EQ(campaignCsv(result), expected);
    EXPECT_EQ(campaignCsvHeader(false),
              "sini_db,beta,passi,pfa_obiettivo,soglia,pfa,pfa_ic_inf,pfa_ic_sup,pd,pd_ic_inf,pd_ic_sup,pd_prevista");
    // Importance sampling's columns last, empty until it is measured.
    CampaignResult rare = result;
    // The setting alone adds the four columns. No target has an importance result yet, so the row
    // ends in four empty fields, and its number of fields still agrees with the header.
    rare.settings.rareFalseAlarms = true;
    const std::string before = campaignCsvHeader(true, true) + "\n"
                               "-17.5,3200,10000,0.001,0.30000000000000004,0.5,0.25,0.75,0.3333333333333333,0,1,1e-300,"
                               "0.6666666666666666,0,1,0,,,,\n";
    EXPECT_EQ(campaignCsv(rare), before);
    // The ends of the interval lie 1.96 standard errors from the estimate: 1.25e-8 less 0.196e-8
    // is 1.054e-8.
    RareFalseAlarmResult is;
    is.estimate = 1.25e-8;
    is.standardError = 1e-9;
    is.interval = {1.054e-8, 1.446e-8};
    rare.lengths[0].targets[0].importance = is;
    EXPECT_EQ(campaignCsv(rare), campaignCsvHeader(true, true) + "\n"
                                 "-17.5,3200,10000,0.001,0.30000000000000004,0.5,0.25,0.75,0.3333333333333333,0,1,1e-300,"
                                 "0.6666666666666666,0,1,0,1.25e-08,1e-09,1.054e-08,1.446e-08\n");
    EXPECT_TRUE(campaignCsvHeader(false, true).ends_with(
        ",pd_prevista,pfa_importanza,pfa_importanza_es,pfa_importanza_ic_inf,pfa_importanza_ic_sup"));

    const char *previous = std::setlocale(LC_ALL, nullptr);
    // A later setlocale() may overwrite the text this pointer leads to, so the name is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    // The German locale is tried only if the Italian one is not there. A call that fails leaves
    // the locale as it was, so skipping here has nothing to restore.
    if (!std::setlocale(LC_ALL, "it_IT.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // EXPECT and not ASSERT: a failure must still reach the next line, since the locale belongs to
    // the whole process and the tests that follow would inherit it.
    EXPECT_EQ(campaignCsv(result), expected);
    std::setlocale(LC_ALL, saved.c_str());
}

// A small campaign's file, as --salva-campagna writes it, in a folder of the test's own.
struct SavedCampaignFile {
    // The folder is deleted with this object, so it must live as long as its files are needed.
    QTemporaryDir folder;
    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    // One length, one target and two points keep the run short, and the fixed seed makes it
    // repeatable. The steps and the files are left to each test.
    static QStringList small() { return {"--beta", "100", "--pfa", "0.1", "--sini", "-6:-5:1", "--seme", "11"}; }

    QByteArray read(const char *name) const
    {
        QFile file(path(name));
        // A file that cannot be opened reads as empty, so two missing files would compare equal: a
        // test has to check that one of them holds something.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int run(QStringList arguments) const
    {
        arguments.prepend(QStringLiteral("simulatore-terna"));
        return runCurveCommand(arguments);
    }
};

// --salva-campagna writes the campaign file beside the CSV; --continua takes a campaign file's
// settings and seed, and only the steps --passi and --passi-rumore give.
TEST(CurveCommand, ContinuaTakesTheFilesSettingsAndTheStepsGiven)
{
    const SavedCampaignFile files;
    // The rest of the test reads a.json, so it stops here if the run does not end with 0.
    ASSERT_EQ(files.run(QStringList{"--curve", files.path("a.csv"), "--passi", "2000", "--salva-campagna", files.path("a.json")}
                        + SavedCampaignFile::small()),
              0);
    const QByteArray saved = files.read("a.json");
    // The view points into `saved`, which has to stay unchanged while the campaign is read.
    const auto read = terna::campaign::readCampaignFile(std::string_view(saved.constData(), std::size_t(saved.size())));
    ASSERT_TRUE(read.campaign) << read.error;
    EXPECT_FALSE(read.campaign->partial);

    // This is only parsed: a.json is read at once, but no step is run and b.json is not written.
    const CurveCommand c = parsed({"--curve", "-", "--continua", files.path("a.json"), "--passi", "3000", "--passi-rumore",
                                   "20000", "--salva-campagna", files.path("b.json")});
    ASSERT_EQ(c.action, Action::Run) << qPrintable(c.text);
    // The campaign is reached through a pointer, so the test must stop before the next line if
    // there is none.
    ASSERT_NE(c.continued, nullptr);
    EXPECT_TRUE(*c.continued == *read.campaign);
    EXPECT_EQ(c.settings.lengths, read.campaign->settings.lengths);
    EXPECT_EQ(c.settings.falseAlarms, read.campaign->settings.falseAlarms);
    EXPECT_EQ(c.settings.seed, 11u);
    // A seed taken from the file counts as given, though --seme is not among the options.
    EXPECT_TRUE(c.seeded);
    EXPECT_EQ(c.settings.steps, 3000);
    EXPECT_EQ(c.settings.noiseCap, 20'000);
    EXPECT_EQ(c.campaignFile, files.path("b.json"));

    std::string damaged = saved.toStdString();
    // The searched text is 10 characters long, so this is the first character inside the bracket.
    // Flipping its lowest bit keeps a digit a digit, 4 to 5 or 5 to 4, so a value is damaged and
    // not the punctuation. The test relies on the writer keeping this key and its spacing exactly.
    damaged[damaged.find("\"sopra\": [") + 10] ^= 1;
    QFile out(files.path("rotta.json"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(damaged.data(), qint64(damaged.size()));
    // Closing writes out what is still buffered; the parser opens the file by itself below.
    out.close();
    // The file fixes lengths, range, seed and the linear choice, so giving them again is refused.
    // 1000 steps are fewer than the 2000 already run, and there is no going back. The CSV is no
    // campaign file, and it fails at its very first character.
    const struct {
        QStringList arguments;
        const char *named;
    } refused[] = {
        {{"--continua", files.path("a.json"), "--beta", "400"}, "--beta non si d\u00e0"},
        {{"--continua", files.path("a.json"), "--seme", "3"}, "--seme non si d\u00e0"},
        {{"--continua", files.path("a.json"), "--lineare"}, "--lineare non si d\u00e0"},
        {{"--continua", files.path("a.json"), "--sini", "-6:-4:1"}, "--sini non si d\u00e0"},
        {{"--continua", files.path("nessuno.json")}, "impossibile leggere"},
        {{"--continua", files.path("rotta.json")}, "non \u00e8 una campagna leggibile: "},
        {{"--continua", files.path("a.csv")}, "riga 1, colonna 1"},
        {{"--continua", files.path("a.json"), "--passi", "1000"}, "non si continua"},
        {{"--continua", files.path("a.json"), "--passi", "10000000", "--passi", "2000"}, "ripetuta"},
    };
    for (const auto &item : refused) {
        const CurveCommand f = parsed(QStringList{"--curve", "-"} + item.arguments);
        EXPECT_EQ(f.action, Action::Fail) << qPrintable(item.arguments.join(' '));
        EXPECT_TRUE(f.text.contains(QString::fromUtf8(item.named))) << qPrintable(f.text);
        EXPECT_EQ(f.text.count('\n'), 1) << qPrintable(f.text);
    }
}

// A campaign saved by --salva-campagna and continued by --continua to twice its steps writes the
// CSV of one campaign of the total, byte for byte; continued again with nothing to add, the same
// CSV once more, and the campaign file it writes the one it read.
TEST(CurveCommand, ContinuedItWritesTheCsvOfOneCampaignOfTheTotal)
{
    const SavedCampaignFile files;
    ASSERT_EQ(files.run(QStringList{"--curve", files.path("mezza.csv"), "--passi", "10000", "--salva-campagna",
                                    files.path("mezza.json")}
                        + SavedCampaignFile::small()),
              0);
    // small() is not added here: the file gives those settings, and repeating them would be
    // refused. 20000 is the total and not an addition, so 10000 steps are left to run.
    ASSERT_EQ(files.run({"--curve", files.path("continuata.csv"), "--continua", files.path("mezza.json"), "--passi",
                         "20000", "--salva-campagna", files.path("intera.json")}),
              0);
    // The reference: the same seed and settings in one run of 20000 steps.
    ASSERT_EQ(files.run(QStringList{"--curve", files.path("intera.csv"), "--passi", "20000"} + SavedCampaignFile::small()), 0);
    // Without --passi the steps stay those of the file, so this run only writes again what it
    // read.
    ASSERT_EQ(files.run({"--curve", files.path("riletta.csv"), "--continua", files.path("intera.json"), "--salva-campagna",
                         files.path("riletta.json")}),
              0);
    const QByteArray total = files.read("intera.csv");
    // Without this check, files that were never written would all read as empty and pass as equal.
    ASSERT_FALSE(total.isEmpty());
    // Had the first half already given the final CSV, the equalities below would prove nothing
    // about continuing.
    EXPECT_NE(files.read("mezza.csv"), total);
    EXPECT_EQ(files.read("continuata.csv"), total);
    EXPECT_EQ(files.read("riletta.csv"), total);
    // The match is by bytes, so nothing that varies from run to run, such as a time, may enter the
    // campaign file.
    EXPECT_EQ(files.read("riletta.json"), files.read("intera.json"));
}

} // namespace
