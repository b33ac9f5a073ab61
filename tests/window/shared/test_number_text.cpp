/*
 * Checks how numbers and rates become text under different locales. The first two tests pass the
 * locale to numberToText, while the rates test relies on the default locale, which it changes for
 * each round. Expected texts are tables, and where the separator varies they hold a "|" that is
 * replaced before comparing. Texts are compared as UTF-8 standard strings in the table loops, so a
 * failure prints them readably.
 */
#include "support/locale_numbers.h"
#include "window/shared/number_text.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    double value;
    const char *point;
    const char *comma;
};

TEST(NumberText, WritesTheShortestFormWithTheLocalesSeparator)
{
    const QLocale c(QLocale::C);
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Thousands are never grouped, and at most 15 significant digits are written: 0.1 + 0.2 gives
    // 0.3 instead of showing its binary error, and 1/3 stops after fifteen threes. From 1e15 the
    // exponent form takes over.
    for (const NumberCase &n : {NumberCase{0, "0", "0"}, {1000, "1000", "1000"}, {-18, "-18", "-18"},
                                {0.001, "0.001", "0,001"}, {0.5, "0.5", "0,5"}, {0.999, "0.999", "0,999"},
                                {25.1, "25.1", "25,1"}, {12.3, "12.3", "12,3"}, {100, "100", "100"},
                                {0.1 + 0.2, "0.3", "0,3"}, {-0.25, "-0.25", "-0,25"},
                                {1.0 / 3, "0.333333333333333", "0,333333333333333"},
                                {12345.5, "12345.5", "12345,5"}, {1e15, "1e+15", "1e+15"},
                                {-2.5e20, "-2.5e+20", "-2,5e+20"}, {1.5e-5, "1.5e-05", "1,5e-05"}}) {
        EXPECT_EQ(numberToText(n.value, c).toStdString(), n.point) << n.value;
        EXPECT_EQ(numberToText(n.value, italian).toStdString(), n.comma) << n.value;
    }
}

// Where the locale has digits of its own, the digits stay ASCII and only the separator is the
// locale's: the Arabic decimal separator in Arabic and Persian, a point in the others.
TEST(NumberText, WritesAsciiDigitsWhereTheLocaleHasItsOwn)
{
    struct Locale {
        const char *name;
        QString separator;
    };
    struct Case {
        double value;
        QString text; // with "|" for the separator
    };
    const Locale locales[] = {{"ar_EG", QStringLiteral("\u066B")}, {"fa_IR", QStringLiteral("\u066B")},
                              {"bn_BD", "."}, {"ne_NP", "."}, {"my_MM", "."}};
    const Case cases[] = {{0, "0"}, {1000, "1000"}, {-18, "-18"}, {0.001, "0|001"}, {49.7, "49|7"},
                          {12.3, "12|3"}, {-0.25, "-0|25"}, {1.0 / 3, "0|333333333333333"},
                          {1e15, "1e+15"}, {-2.5e20, "-2|5e+20"}, {1.5e-5, "1|5e-05"}};
    for (const Locale &l : locales) {
        const QLocale locale(QString::fromLatin1(l.name));
        // Without this the case would prove nothing: a locale whose zero is already ASCII would
        // pass whatever digits were used.
        ASSERT_NE(locale.zeroDigit(), "0") << l.name << " writes digits of its own";
        for (const Case &c : cases) {
            // The replacement works on a copy, since replace() changes its string in place and the
            // same case serves the next locale.
            const QString expected = QString(c.text).replace('|', l.separator);
            EXPECT_EQ(numberToText(c.value, locale).toStdString(), expected.toStdString()) << l.name << " " << c.value;
        }
    }
}

// The rates' texts take the separator numberToText writes, as text: in Arabic two bytes of
// UTF-8, which one char would cut to a NUL.
TEST(NumberText, WritesRatesWithTheLocalesSeparatorAsText)
{
    struct Case {
        double rate;
        QString text; // with "|" for the separator
    };
    // Rates are fractions and their texts percentages with two significant figures: 0.07917 is
    // 7.917 %, written 7.9, and 0.001 keeps its zero as 0.10. A rate too small to show becomes a
    // bound, while an exact zero stays 0.
    const Case cases[] = {{0, "0"}, {0.07917, "7|9"}, {0.001, "0|10"}, {1.2e-5, "0|0012"}, {0.5, "50"},
                          {3.3e-9, "0|00000033"}, {9e-160, "< 0|0000001"}};
    for (const QLocale &locale : {QLocale(QLocale::C), italianLocale(), arabicLocale()}) {
        const DefaultLocale scoped(locale);
        const QString separator = locale.decimalPoint();
        EXPECT_EQ(decimalSeparator(), separator);
        EXPECT_EQ(numberToText(0.5), QStringLiteral("0") + separator + QStringLiteral("5"));
        for (const Case &c : cases) {
            EXPECT_EQ(rateText(c.rate).toStdString(), QString(c.text).replace('|', separator).toStdString())
                << locale.name().toStdString() << " " << c.rate;
            // Zero and the "<" bound are left out of the reading back; 3.3e-9 is the smallest rate
            // still checked.
            if (c.rate >= 1e-9) {
                EXPECT_TRUE(readsAsPercentage(locale, rateText(c.rate), c.rate));
            }
        }
        // The pair shares its number of decimals, so 0.98 stands beside 1.00.
        const auto [measured, predicted] = rateTextsAlike(0.0098, 0.01);
        EXPECT_EQ(measured, QStringLiteral("0") + separator + QStringLiteral("98"));
        EXPECT_EQ(predicted, QStringLiteral("1") + separator + QStringLiteral("00"));
        // 0.99996 % rounds up across the unit and still keeps two decimals.
        EXPECT_EQ(rateText(0.0099996, 2), QStringLiteral("1") + separator + QStringLiteral("00"));
        EXPECT_EQ(fixedText(0.87349, 3), QStringLiteral("0") + separator + QStringLiteral("873"));
        EXPECT_EQ(fixedText(-1.5, 2), QStringLiteral("-1") + separator + QStringLiteral("50"));
    }
    const DefaultLocale arabic(arabicLocale());
    // The NUL check below means something only if the separator takes more than one byte.
    ASSERT_EQ(decimalSeparator().toUtf8().size(), 2) << "the Arabic separator is two bytes";
    EXPECT_FALSE(rateText(0.001).toUtf8().contains('\0'));
}

} // namespace
