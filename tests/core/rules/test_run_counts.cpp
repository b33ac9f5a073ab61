/*
 * Checks how counts over a run become rates and percentages, and when a value counts as above the
 * threshold.
 */
#include "core/rules/run_counts.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

TEST(RunCounts, ARunIsAThousandStepsAndACountIsARateOfThem)
{
    EXPECT_EQ(kStepsPerRun, 1000);
    for (int count = 0; count <= kStepsPerRun; ++count)
        ASSERT_EQ(rateOverRun(count), count / 1000.0) << count;
}

TEST(RunCounts, ACaptionShowsACountAsATenthOfItInPercent)
{
    // Exactly the caption's division by 10, to the last bit, for every count a run can reach.
    for (int count = 0; count <= kStepsPerRun; ++count)
        ASSERT_EQ(percentOverRun(count), count / 10.0) << count;
    EXPECT_EQ(percentOverRun(25), 2.5);
    EXPECT_EQ(percentOverRun(1000), 100);
}

TEST(RunCounts, OnlyAValueStrictlyAboveTheThresholdCounts)
{
    // The left value is the next double above 0.5, the smallest excess there is.
    EXPECT_TRUE(exceedsThreshold(0.5000000000000001, 0.5));
    EXPECT_FALSE(exceedsThreshold(0.5, 0.5));
    // Negative zero compares equal to zero, so it is not above it.
    EXPECT_FALSE(exceedsThreshold(-0.0, 0.0));
    EXPECT_TRUE(exceedsThreshold(0.0, -0.001));
}

TEST(RunCounts, ARateIsWrittenAsAPercentageToOneDecimal)
{
    EXPECT_EQ(roundedPercent(0.07917043968), 7.9);
    // 0.0625 is 6.25 percent, halfway between 6.2 and 6.3.
    EXPECT_EQ(roundedPercent(0.0625), 6.3) << "62.5 per mille, exact in binary: halves away from zero";
    EXPECT_EQ(roundedPercent(0.025), 2.5);
    EXPECT_EQ(roundedPercent(1), 100);
}

} // namespace
