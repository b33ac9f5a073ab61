#include "core/theory/measured_crossing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using namespace terna;
using theory::MeasuredPoint;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The normal deviates of the rates below, Phi^-1(p), computed independently.
constexpr double z10 = -1.2815515655446004, z30 = -0.5244005127080407, z33 = -0.4399131656732338,
                 z35 = -0.3853204664075676, z40 = -0.2533471031357997, z47 = -0.0752698620998299,
                 z55 = 0.1256613468550741, z60 = 0.2533471031357997, z65 = 0.3853204664075676,
                 z74 = 0.6433454053929170, z80 = 0.8416212335729143, z85 = 1.0364333894937896,
                 z75 = 0.6744897501960817, z86 = 1.0803193408149565, z90 = 1.2815515655446004,
                 z95 = 1.6448536269514722, z98 = 2.0537489106318225;

// The Si/Ni at which the line from (dbA, a) to (dbB, b) reaches at: the crossing lies that far
// from the point below the level, not from the one above it.
double between(double dbA, double a, double dbB, double b, double at) { return dbA + (at - a) / (b - a) * (dbB - dbA); }

struct CrossingCase {
    const char *what;
    std::vector<MeasuredPoint> points;
    double level;
    double dB, low, high;
};

// Hand-made curves: each crossing a quarter of the way or less from the point below the level,
// so that one read from the wrong side (from the point above, or between the wrong pair) lies
// far from it.
TEST(MeasuredCrossing, InterpolatesTheDeviateFromThePointBelowTheLevel)
{
    const CrossingCase cases[] = {
        {"a rising curve at 0.5",
         {{-2, 0.2, 0.15, 0.26}, {-1, 0.4, 0.33, 0.47}, {0, 0.8, 0.74, 0.85}, {1, 0.95, 0.9, 0.98}},
         0.5,
         between(-1, z40, 0, z80, 0),
         between(-1, z47, 0, z85, 0),
         between(-1, z33, 0, z74, 0)},
        {"the same curve at 0.9",
         {{-2, 0.2, 0.15, 0.26}, {-1, 0.4, 0.33, 0.47}, {0, 0.8, 0.74, 0.85}, {1, 0.95, 0.9, 0.98}},
         0.9,
         between(0, z80, 1, z95, z90),
         between(0, z85, 1, z98, z90),
         between(0, z74, 1, z90, z90)},
        {"a point at 0 and one at 1: in P(D) itself there",
         {{0, 0.0, 0.0, 0.1}, {1, 0.75, 0.6, 0.86}, {2, 1.0, 0.9, 1.0}},
         0.5,
         between(0, 0, 1, 0.75, 0.5),
         between(0, z10, 1, z86, 0),
         between(0, 0, 1, 0.6, 0.5)},
        {"a noisy curve: its first rise, and the bounds' first and last",
         {{0, 0.3, 0.2, 0.4}, {1, 0.55, 0.45, 0.65}, {2, 0.45, 0.35, 0.56}, {3, 0.7, 0.6, 0.8}},
         0.5,
         between(0, z30, 1, z55, 0),
         between(0, z40, 1, z65, 0),
         between(2, z35, 3, z60, 0)},
        {"upper bounds at the level from the start, lower bounds reaching it at the last point",
         {{0, 0.3, 0.1, 0.55}, {1, 0.7, 0.5, 0.85}},
         0.5,
         between(0, z30, 1, -z30, 0),
         -kInfinity,
         1},
        {"lower bounds never at the level",
         {{0, 0.3, 0.2, 0.4}, {1, 0.6, 0.45, 0.75}},
         0.5,
         between(0, z30, 1, z60, 0),
         between(0, z40, 1, z75, 0),
         kInfinity},
    };
    for (const CrossingCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<theory::MeasuredCrossing> found = theory::measuredCrossing(c.points, c.level);
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(found->dB, c.dB, 1e-12);
        for (const auto &[end, expected] : {std::pair{found->low, c.low}, std::pair{found->high, c.high}}) {
            if (std::isinf(expected)) {
                EXPECT_EQ(end, expected);
            } else {
                EXPECT_NEAR(end, expected, 1e-12);
            }
        }
        EXPECT_LE(found->low, found->dB);
        EXPECT_GE(found->high, found->dB);
    }
}

// No crossing where the measured curve never rises through the level in the range, or starts at
// or above it (the crossing lies at or before the range's start), or has fewer than two points.
TEST(MeasuredCrossing, HasNoneWhereTheRangeDoesNotHoldIt)
{
    const std::vector<MeasuredPoint> below = {{0, 0.1, 0.05, 0.2}, {1, 0.2, 0.1, 0.3}, {2, 0.45, 0.35, 0.55}};
    const std::vector<MeasuredPoint> above = {{0, 0.5, 0.4, 0.6}, {1, 0.45, 0.35, 0.55}, {2, 0.8, 0.7, 0.9}};
    const std::vector<MeasuredPoint> one = {{0, 0.3, 0.2, 0.4}};
    EXPECT_FALSE(theory::measuredCrossing(below, 0.5).has_value());
    EXPECT_FALSE(theory::measuredCrossing(above, 0.5).has_value());
    EXPECT_FALSE(theory::measuredCrossing(one, 0.5).has_value());
    EXPECT_FALSE(theory::measuredCrossing({}, 0.5).has_value());
}

} // namespace
