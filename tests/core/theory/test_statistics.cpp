#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace terna;

namespace {

// Blocks of 20001 samples with an average of memory 100 are independent from step to step, so
// the step outputs are independent draws of the steady distribution.
TEST(StepStatistics, Beam18OutputAtZeroDecibelsHasTheMeanAndSpreadOfTheUniformModel)
{
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = 18; // 0 dB
    constexpr int n = 2000;
    double sum = 0, sumSquares = 0;
    for (int i = 0; i < n; ++i) {
        sim.calcolo();
        sum += sim.state.uscita18;
        sumSquares += sim.state.uscita18 * sim.state.uscita18;
    }
    const double mean = sum / n;
    const double sd = std::sqrt((sumSquares - n * mean * mean) / (n - 1));

    // Coincidence rate P = 2/3; steady sd of the exponential average sqrt(P(1 - P) / (2L - 1)).
    const double p = 2.0 / 3;
    const double sigma = std::sqrt(p * (1 - p) / (2 * 100 - 1));
    EXPECT_NEAR(mean, 1.0 / 6, 4 * sigma / std::sqrt(n));
    EXPECT_NEAR(sd, sigma, 4 * sigma / std::sqrt(2.0 * n));
}

TEST(StepStatistics, AtThresholdZeroAboutHalfTheStepsAreFalseAlarms)
{
    Simulation sim;
    sim.steps(999);
    const double fraction = sim.step.allarmi() / 999.0;
    EXPECT_NEAR(fraction, 0.5, 4 * std::sqrt(0.25 / 999));
}

} // namespace
