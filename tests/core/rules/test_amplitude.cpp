#include "core/rules/amplitude.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace terna;

namespace {

TEST(Amplitude, TenDecibelsAreTenTimesThePowerAndTwentyTenTimesTheAmplitude)
{
    const struct {
        double dB;
        double amplitude;
        double power;
    } cases[] = {{0, 1, 1}, {20, 10, 100}, {-20, 0.1, 0.01}, {40, 100, 10000}, {10, std::sqrt(10.0), 10}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(amplitudeAtDb(c.dB), c.amplitude) << c.dB << " dB";
        EXPECT_DOUBLE_EQ(powerAtDb(c.dB), c.power) << c.dB << " dB";
    }
}

// The power is computed by its own power of ten, so that the linear correlator's predictions keep
// their digits, and is the square of the amplitude to within two units in the last place.
TEST(Amplitude, ThePowerIsTheSquareOfTheAmplitude)
{
    for (int hundredths = -6000; hundredths <= 6000; ++hundredths) {
        const double dB = hundredths / 100.0;
        const double power = powerAtDb(dB);
        const double amplitude = amplitudeAtDb(dB);
        const double ulp = std::nextafter(power, INFINITY) - power;
        ASSERT_LE(std::abs(amplitude * amplitude - power), 2 * ulp) << dB << " dB";
    }
}

} // namespace
