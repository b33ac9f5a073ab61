/*
 * Checks the conversions from scroll bar values to decibels and to a threshold, and from the
 * threshold back to its bar value.
 */
#include "core/rules/bar_readings.h"
#include "core/runtime/runtime_error.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

TEST(SiNiBar, ReadsEighteenDecibelsAtItsStartAndOneLessForEachStep)
{
    EXPECT_EQ(kSiNiBarEnd, 36);
    for (std::int16_t value = 0; value <= kSiNiBarEnd; ++value)
        EXPECT_EQ(dBFromBar(value), 18 - value) << value;
    EXPECT_EQ(dBFromBar(0), 18);
    EXPECT_EQ(dBFromBar(36), -18);
}

TEST(SiNiBar, AReadingBeyondSixteenBitsIsTheRunTimesOverflow)
{
    // 18 - (-32767) is 32785, just above 32767, the largest 16-bit value.
    EXPECT_THROW(dBFromBar(-32767), RuntimeError);
}

TEST(ThresholdBar, ReadsThousandthsFromZeroToOneAndBack)
{
    EXPECT_EQ(kBarSteps, 1000);
    for (int value = 0; value <= kBarSteps; ++value) {
        ASSERT_EQ(barThreshold(value), value / 1000.0) << value;
        // The division rounds, so the way back must still land on the same integer.
        ASSERT_EQ(barValue(barThreshold(value)), value) << value;
    }
    EXPECT_EQ(barThreshold(1000), 1);
}

} // namespace
