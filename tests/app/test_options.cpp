#include "app/options.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(OptionValues, AFailureIsOneLineNamingTheProgramAndTheHelp)
{
    EXPECT_EQ(failure(QStringLiteral("argomento inatteso «x»")),
              QStringLiteral("simulatore-terna: argomento inatteso «x» (--help per l'aiuto)\n"));
    EXPECT_EQ(wrongValue(QStringLiteral("passi"), QStringLiteral("999"), QStringLiteral("un intero da 1000 a 10000000")),
              QStringLiteral("simulatore-terna: valore non valido per --passi: «999», serve un intero da 1000 a "
                             "10000000 (--help per l'aiuto)\n"));
    EXPECT_EQ(dashedName(QStringLiteral("h")), QStringLiteral("-h"));
    EXPECT_EQ(dashedName(QStringLiteral("seme")), QStringLiteral("--seme"));
}

TEST(OptionValues, AListHasEveryItemAsTypedAndNoneThatIsNoNumber)
{
    using Unsigned = std::vector<std::uint64_t>;
    EXPECT_EQ(unsignedList(QStringLiteral("100")), Unsigned{100});
    EXPECT_EQ(unsignedList(QStringLiteral("100,3200,100")), (Unsigned{100, 3200, 100})) << "repeats kept";
    EXPECT_EQ(unsignedList(QStringLiteral("0100,18446744073709551615")), (Unsigned{100, 18446744073709551615u}));
    for (const char *wrong : {"", ",", "100,", ",100", "100,,200", "100, 200", "100;200", "1e2", "+100", "-1"})
        EXPECT_EQ(unsignedList(QString::fromUtf8(wrong)), std::nullopt) << "[" << wrong << "]";

    using Reals = std::vector<double>;
    EXPECT_EQ(realList(QStringLiteral("0.01,1e-6,.5,+0.25")), (Reals{0.01, 1e-6, 0.5, 0.25}));
    EXPECT_EQ(realList(QStringLiteral("0,01")), (Reals{0, 1})) << "in a list the comma separates";
    for (const char *wrong : {"", "0.01,", "0.01, 0.001", "0.01,nan", "0.01,inf", "0.01;0.001", "1e"})
        EXPECT_EQ(realList(QString::fromUtf8(wrong)), std::nullopt) << "[" << wrong << "]";
}

TEST(OptionValues, ARangeIsThreeRealNumbersWithACommaOrAPoint)
{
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
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->from, c.range->from) << c.text;
            EXPECT_EQ(range->to, c.range->to) << c.text;
            EXPECT_EQ(range->step, c.range->step) << c.text;
        }
    }
}

// The C library's locale has a decimal comma in Italian; a value reads the same.
TEST(OptionValues, ARealNumberIsTheSameInEveryLocale)
{
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "it_IT.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(realNumber(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(realNumber(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(realNumber(QStringLiteral("2,5e-3")), 0.0025);
    EXPECT_EQ(realNumber(QStringLiteral("1.000,5")), std::nullopt) << "no group separator";
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
