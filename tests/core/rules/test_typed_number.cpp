#include "core/rules/typed_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace terna;

namespace {

TEST(TypedNumber, ReadsACommaOrAPointSignsAndExponentsToTheNearestDouble)
{
    const struct {
        const char *text;
        double value;
    } cases[] = {
        // Either separator, or none, at either end.
        {"1,5", 1.5}, {"1.5", 1.5}, {"0,1", 0.1}, {"0.1", 0.1}, {",5", 0.5}, {".5", 0.5}, {"2,", 2}, {"2.", 2},
        {"7", 7}, {"007", 7}, {"0", 0},
        // Signs.
        {"+1,5", 1.5}, {"-1,5", -1.5}, {"-,5", -0.5}, {"+.5", 0.5},
        // Exponents, either case, signed or not, with either separator before them.
        {"1e-6", 1e-6}, {"1E3", 1000}, {"2,5e+3", 2500}, {"2.5E-3", 0.0025}, {"-,5e1", -5}, {"1e0005", 1e5},
        {"0,000001", 1e-6}, {"15e-1", 1.5},
        // The double nearest the decimal: the digits it needs, the edges of the range, a tie to even.
        {"0.30000000000000004", 0.1 + 0.2},
        {"3,14159265358979323846264338327950288", 3.14159265358979323846},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4,9e-324", std::numeric_limits<double>::denorm_min()},
        {"9007199254740993", 9007199254740992.0},
    };
    for (const auto &c : cases) {
        const std::optional<double> read = typedNumber(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(*read, c.value) << c.text;
    }
    EXPECT_TRUE(std::signbit(*typedNumber("-0"))) << "-0 keeps its sign";
    EXPECT_FALSE(std::signbit(*typedNumber("+0")));
}

TEST(TypedNumber, RejectsAnyOtherText)
{
    for (const char *text : {
             "", " ", "1 ", " 1", "\t1", "1\n", "1 000", "1'000", "1_000",         // blanks and groups
             "1,5.0", "1.5,0", "1,,5", "1..5", "1,000.5", ".", ",", "+", "-",         // separators and signs
             "+-1", "--1", "++1", "1-", "1+",                                         //
             "e5", "1e", "1e+", "1e-", "1e5.0", "1e,5", "1e5e5", "1ee5", "1e 5",      // exponents
             "1.5x", "x1.5", "0x10", "0x1p3", "1d", "1f",                              // other characters
             "inf", "-inf", "infinity", "nan", "NaN", "nan(1)",                        // no finite number
             "1e400", "-1e400", "1e-400", "2.4703282292062327e-324",                   // beyond a double
             "\xd9\xa1", "\xef\xbc\x91", "\xc2\xbd", "1\xc2\xa0"                       // non-ASCII: ١, １, ½, no-break space
         }) {
        EXPECT_EQ(typedNumber(text), std::nullopt) << "[" << text << "]";
    }
    // The text's end is the view's end, not a terminating zero.
    EXPECT_EQ(typedNumber(std::string_view("1,5", 2)), 1.0);
    EXPECT_EQ(typedNumber(std::string("1\0" "5", 3)), std::nullopt);
}

} // namespace
