/*
 * Checks the decimal text of a length and the doubling series of lengths.
 */
#include "core/rules/lengths.h"

#include <gtest/gtest.h>

#include <string>

using namespace terna;

namespace {

TEST(Lengths, EachLengthIsWrittenInItsDecimalDigits)
{
    // 32767 is the largest std::int16_t; the int counter can pass it and end the loop.
    for (int length = 1; length <= 32767; ++length)
        ASSERT_EQ(LengthText(std::int16_t(length)).view(), std::to_string(length)) << length;
}

TEST(Lengths, TheLengthsRiseEachTwiceTheOneBefore)
{
    EXPECT_EQ(kLengths.front(), 100);
    for (std::size_t i = 1; i < kLengths.size(); ++i)
        EXPECT_EQ(kLengths[i], 2 * kLengths[i - 1]) << i;
}

} // namespace
