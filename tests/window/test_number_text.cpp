/*
 * Checks numberToText() against tables of values and expected texts, passing each locale
 * explicitly so that the machine's own plays no part. One test compares C with Italian, the other
 * takes locales that have their own digits.
 */
#include "window/number_text.h"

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
    // These texts follow 15 significant digits without trailing zeros: 0.1 + 0.2, stored as
    // 0.30000000000000004, gives 0.3. The exponent form starts at 1e15, which would need 16
    // digits, and serves 1.5e-5, while 0.001 stays plain. Thousands get no group separator, so
    // Italian has 1000 and not 1.000.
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
        // Guards the premise: with locale data whose zero is ASCII, the checks below would pass
        // without proving anything.
        ASSERT_NE(locale.zeroDigit(), "0") << l.name << " writes digits of its own";
        for (const Case &c : cases) {
            // Fills a copy, since replace() edits in place and each template serves every locale:
            // "49|7" becomes "49.7" for bn_BD.
            const QString expected = QString(c.text).replace('|', l.separator);
            EXPECT_EQ(numberToText(c.value, locale).toStdString(), expected.toStdString()) << l.name << " " << c.value;
        }
    }
}

} // namespace
