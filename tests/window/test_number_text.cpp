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
    for (const NumberCase &n : {NumberCase{0, "0", "0"}, {1000, "1000", "1000"}, {-18, "-18", "-18"},
                                {0.001, "0.001", "0,001"}, {0.5, "0.5", "0,5"}, {0.999, "0.999", "0,999"},
                                {25.1, "25.1", "25,1"}, {12.3, "12.3", "12,3"}, {100, "100", "100"},
                                {0.1 + 0.2, "0.3", "0,3"}, {-0.25, "-0.25", "-0,25"},
                                {1.0 / 3, "0.333333333333333", "0,333333333333333"},
                                {12345.5, "12345.5", "12345,5"}}) {
        EXPECT_EQ(numberToText(n.value, c).toStdString(), n.point) << n.value;
        EXPECT_EQ(numberToText(n.value, italian).toStdString(), n.comma) << n.value;
    }
}

} // namespace
