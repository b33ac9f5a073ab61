#include "core/campaign/output_histogram.h"
#include "core/campaign/campaign.h"
#include "core/sim/uniform_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace terna;
using namespace terna::campaign;

namespace {

// Values that sit on the grid's thresholds, just beside them and between them, at both ends of
// the range, as twice an output takes them.
std::vector<double> valuesOnAndBesideTheGrid(int bits, std::uint64_t seed)
{
    const OutputHistogram grid(bits);
    UniformSource source(seed);
    std::vector<double> values{-1.0, 1.0, std::nextafter(-1.0, 0.0), std::nextafter(1.0, 0.0)};
    for (int i = 0; i < 3000; ++i) {
        const double x = 0.2 * (double(source.next()) - 0.5) + 0.1;
        const double t = grid.threshold(grid.binOf(x));
        values.insert(values.end(), {x, t, std::nextafter(t, 2.0), std::nextafter(t, -2.0)});
    }
    return values;
}

// Each value falls in the bin whose thresholds hold it, t_j < x <= t_(j+1): a value on a threshold
// belongs to the bin below it, since a step counts only what lies strictly above.
TEST(OutputHistogram, BinHoldsTheValuesAboveItsThresholdUpToTheNext)
{
    for (const int bits : {9, 12}) {
        const OutputHistogram grid(bits);
        for (const double x : valuesOnAndBesideTheGrid(bits, 5)) {
            const std::int64_t j = grid.binOf(x);
            EXPECT_GT(x, grid.threshold(j)) << x;
            EXPECT_LE(x, grid.threshold(j + 1)) << x;
        }
        for (const std::int64_t j : {std::int64_t(0), std::int64_t(1) << bits, (std::int64_t(1) << (bits + 1)) - 1}) {
            EXPECT_EQ(grid.binOf(grid.threshold(j)), j - 1);
            EXPECT_EQ(grid.binOf(std::nextafter(grid.threshold(j), 2.0)), j);
        }
        EXPECT_EQ(grid.threshold(std::int64_t(1) << bits), 0.0);
        EXPECT_EQ(grid.threshold(0), -1.0);
        EXPECT_EQ(grid.threshold(1), -1 + std::ldexp(1.0, -bits));
    }
}

// The steps strictly above each threshold of the grid, counted one value at a time against it,
// are what the bins say; and the histogram of all the values is the same however they are split
// and added back together.
TEST(OutputHistogram, AboveEachThresholdIsTheDirectCountAndAddingInAnyOrderGivesTheSameBins)
{
    const int bits = 11;
    const std::vector<double> values = valuesOnAndBesideTheGrid(bits, 9);
    OutputHistogram all(bits), first(bits), second(bits), third(bits);
    for (std::size_t i = 0; i < values.size(); ++i) {
        all.add(values[i]);
        (i % 3 == 0 ? first : i % 3 == 1 ? second : third).add(values[i]);
    }
    EXPECT_EQ(all.total(), std::int64_t(values.size()));
    for (std::int64_t j = all.first() - 2; j <= all.last() + 2; ++j) {
        const double t = all.threshold(j);
        const auto direct = std::count_if(values.begin(), values.end(), [t](double x) { return x > t; });
        ASSERT_EQ(all.above(j), direct) << "threshold " << j;
    }
    // The range from -1 to 1: bins -1 (the value -1 itself) up to the last below 1.
    EXPECT_EQ(all.first(), -1);
    EXPECT_EQ(all.last(), (std::int64_t(1) << (bits + 1)) - 1);
    OutputHistogram forward, backward;
    forward += first;
    forward += second;
    forward += third;
    backward += third;
    backward += first;
    backward += second;
    EXPECT_EQ(forward, all);
    EXPECT_EQ(backward, all);
    EXPECT_EQ(forward.binBits(), bits);
}

// The sums of outputs are integers: the same in any order of adding, the mean exact to 2^-50.
TEST(OutputHistogram, SumsOfOutputsAreTheSameInAnyOrder)
{
    UniformSource source(3);
    std::vector<double> values;
    for (int i = 0; i < 10000; ++i)
        values.push_back(0.01 * (double(source.next()) - 0.3) * (i % 7 == 0 ? 1e4 : 1));
    OutputSums forward, backward, halves, secondHalf;
    for (std::size_t i = 0; i < values.size(); ++i) {
        forward.add(values[i]);
        backward.add(values[values.size() - 1 - i]);
        (i < values.size() / 2 ? halves : secondHalf).add(values[i]);
    }
    halves += secondHalf;
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward, halves);
    // Against the mean and variance in long double, two passes.
    long double mean = 0;
    for (const double x : values)
        mean += x;
    mean /= values.size();
    long double squares = 0;
    for (const double x : values)
        squares += (x - mean) * (x - mean);
    const auto n = std::int64_t(values.size());
    EXPECT_NEAR(forward.mean(n), double(mean), 1e-14);
    EXPECT_NEAR(forward.variance(n) / double(squares / (n - 1)), 1, 1e-12);
}

// The grid of each length: at most a 32nd of the noise's deviation, the coarsest such power of two.
TEST(OutputHistogram, GridOfEachLengthIsAtMostAThirtySecondOfTheNoisesDeviation)
{
    for (const std::int16_t length : kLengths) {
        const double deviation = 1 / std::sqrt(2.0 * length - 1);
        const double width = std::ldexp(1.0, -histogramBits(length));
        EXPECT_LE(width, deviation / 32) << length;
        EXPECT_GT(2 * width, deviation / 32) << length;
    }
    EXPECT_EQ(histogramBits(100), 9);
    EXPECT_EQ(histogramBits(6400), 12);
}

} // namespace
