#include "core/campaign/gaussian_draw.h"
#include "core/theory/detection_theory.h"
#include "core/theory/linear_correlator.h"
#include "core/sim/uniform_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace terna;
using namespace terna::campaign;

namespace {

using Scalar = gaussian::Lanes<1>;

Scalar::F root(Scalar::F w) { return Scalar::F{std::sqrt(w[0])}; }

// What the single-precision arithmetic may leave: ten roundings of a float, its fitted polynomials
// well within one each.
const double kTenRoundings = 10 * 0x1p-24;

// The radius of every one of the 2^23 draws against the logarithm in double precision:
// -ln(n / 2^24) / 12 for n = (a >> 8) | 1.
TEST(GaussianDraw, RadiusIsTheLogarithmWithinTenFloatRoundingsAtEveryDraw)
{
    double worst = 0;
    for (std::uint32_t k = 0; k < (1u << 23); ++k) {
        const Scalar::U a = {(k << 9) | 0x1FFu}; // the low bits play no part
        const float w = gaussian::radiusSquared<Scalar::U, Scalar::I, Scalar::F>(a)[0];
        const double exact = -std::log((2.0 * k + 1) / 16777216.0) / 12;
        worst = std::max(worst, std::abs(w - exact) / exact);
    }
    std::printf("worst relative error of -ln(u) / 12: %.3g\n", worst);
    EXPECT_LT(worst, kTenRoundings);
}

// The angle of every one of the 2^22 draws within a quadrant: each normal is the radius times
// cos x -+ sin x to within ten float roundings of the radius, never 0, and the angle's top two
// bits give the two signs.
TEST(GaussianDraw, AngleGivesCosineAndSineWithinTheirFitAndTheQuadrantTheSigns)
{
    const Scalar::U a = {0x9E3779B9u};
    const double radius = gaussian::radiusSquared<Scalar::U, Scalar::I, Scalar::F>(a)[0];
    const double r = std::sqrt(radius);
    double worst = 0;
    for (std::uint32_t j = 0; j < (1u << 22); ++j) {
        const Scalar::U b = {j << 8};
        Scalar::F first, second;
        gaussian::normalPair<Scalar::U, Scalar::I, Scalar::F>(a, b, first, second, root);
        const double x = M_PI * (2.0 * j + 1 - 4194304.0) / 16777216.0;
        worst = std::max({worst, std::abs(first[0] - r * (std::cos(x) - std::sin(x))) / r,
                          std::abs(second[0] - r * (std::cos(x) + std::sin(x))) / r});
        ASSERT_GT(first[0], 0) << j;
        ASSERT_GT(second[0], 0) << j;
    }
    std::printf("worst error over the radius: %.3g\n", worst);
    EXPECT_LT(worst, kTenRoundings);
    for (std::uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
        const Scalar::U b = {(quadrant << 30) | 0x12345600u};
        Scalar::F first, second, firstPositive, secondPositive;
        gaussian::normalPair<Scalar::U, Scalar::I, Scalar::F>(a, b, first, second, root);
        gaussian::normalPair<Scalar::U, Scalar::I, Scalar::F>(a, Scalar::U{0x12345600u}, firstPositive, secondPositive, root);
        EXPECT_EQ(first[0], (quadrant & 2) ? -firstPositive[0] : firstPositive[0]) << quadrant;
        EXPECT_EQ(second[0], (quadrant & 1) ? -secondPositive[0] : secondPositive[0]) << quadrant;
    }
}

// A million samples of the inputs from one source, at the amplitudes of -inf, -10, 0 and +10 dB:
// their variances (A^2 + 1) / 12, their covariance A^2 / 12, the sign of each a fair coin, the
// agreement of the signs 1/2 + arcsin(rho) / pi (the arcsine law, which only jointly normal inputs
// follow, and which at -10 and +10 dB lies far from the uniform inputs' coincidence), and the
// product's variance Isserlis' (a normal's fourth moment), each within 4 standard errors.
TEST(GaussianDraw, InputsFollowTheJointLawOfGaussianSignalAndNoises)
{
    constexpr int n = 1'000'000;
    for (const double dB : {-HUGE_VAL, -10.0, 0.0, 10.0}) {
        SCOPED_TRACE(testing::Message() << "dB " << dB);
        const double amplitude = std::isinf(dB) ? 0 : std::pow(10.0, dB / 20);
        const double s2 = amplitude * amplitude;
        const Scalar::F common = {gaussian::commonScale(amplitude)};
        UniformSource source(std::uint64_t(std::isinf(dB) ? 1 : 100 + dB));
        double aa = 0, bb = 0, ab = 0, abab = 0;
        std::int64_t positive = 0, agree = 0;
        for (int i = 0; i < n; ++i) {
            const Scalar::U u = {source.nextBits()}, v = {source.nextBits()};
            Scalar::F first, second, a, b;
            gaussian::normalPair<Scalar::U, Scalar::I, Scalar::F>(u, v, first, second, root);
            gaussian::inputs(first, second, common, a, b);
            const double x = a[0], y = b[0];
            aa += x * x;
            bb += y * y;
            ab += x * y;
            abab += x * y * x * y;
            positive += x > 0;
            agree += (x > 0) == (y > 0);
        }
        const double variance = (s2 + 1) / 12, covariance = s2 / 12;
        // Var(a^2) = 2 v^2 for a normal; Var(ab) = v^2 + c^2.
        EXPECT_NEAR(aa / n, variance, 4 * std::sqrt(2.0 / n) * variance);
        EXPECT_NEAR(bb / n, variance, 4 * std::sqrt(2.0 / n) * variance);
        EXPECT_NEAR(ab / n, covariance, 4 * std::sqrt((variance * variance + covariance * covariance) / n));
        EXPECT_NEAR(double(positive) / n, 0.5, 4 * std::sqrt(0.25 / n));
        const double rho = theory::inputCorrelation(amplitude);
        const double p = 0.5 + std::asin(rho) / M_PI;
        EXPECT_NEAR(double(agree) / n, p, 4 * std::sqrt(p * (1 - p) / n));
        // Where the uniform inputs' coincidence differs, it lies far outside.
        const double uniform = (1 + theory::meanDoubledOutput(amplitude, InputLaw::uniform)) / 2;
        if (std::abs(dB) == 10) {
            EXPECT_GT(std::abs(double(agree) / n - uniform), 4 * std::sqrt(p * (1 - p) / n));
        }
        // E (ab)^2 = Var(ab) + (E ab)^2, Var(ab) the linear correlator's Gaussian product; its own
        // spread from the eighth moments, bounded by a normal's 105 v^4 over n.
        const double product = theory::inputProduct(dB, InputLaw::gaussian).variance;
        EXPECT_NEAR(abab / n, product + covariance * covariance, 4 * std::sqrt(105.0 / n) * variance * variance);
    }
}

} // namespace
