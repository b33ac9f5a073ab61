#include "core/theory/coincidence.h"
#include "core/theory/detection_theory.h"
#include "core/theory/input_law.h"
#include "core/theory/linear_correlator.h"
#include "core/handlers/computed_curve.h"
#include "core/rules/amplitude.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace terna;

namespace {

const char *lawName(InputLaw law) { return law == InputLaw::gaussian ? "Gaussian" : "Uniform"; }

// One Si/Ni under one law, or the noise beam (no signal) under it.
struct DrawCase {
    InputLaw law;
    double dB;
    bool noiseOnly = false;
};

void PrintTo(const DrawCase &c, std::ostream *out)
{
    *out << lawName(c.law) << (c.noiseOnly ? std::string(" inputs, noise alone") : " inputs at " + std::to_string(c.dB) + " dB");
}

// Each of signal and noises drawn from the law with the variance 1/12 of both, from a seed of
// the case's own.
struct Draws {
    std::int64_t agreeing = 0;
    std::vector<double> products;
};

Draws drawPairs(const DrawCase &c, std::int64_t n)
{
    std::mt19937_64 engine(0x5eed0000u + std::uint64_t(c.law == InputLaw::gaussian) * 1000 + std::uint64_t(c.dB + 100) +
                           (c.noiseOnly ? 500u : 0u));
    std::normal_distribution<double> normal(0, std::sqrt(kInputVariance));
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    const auto draw = [&] { return c.law == InputLaw::gaussian ? normal(engine) : uniform(engine); };
    const double ampiezza = c.noiseOnly ? 0 : amplitudeAtDb(c.dB);
    Draws d;
    d.products.reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const double segnale = draw();
        const double a = segnale * ampiezza + draw();
        const double b = segnale * ampiezza + draw();
        d.agreeing += (a > 0) == (b > 0);
        d.products.push_back(a * b);
    }
    return d;
}

class InputLawDraws : public testing::TestWithParam<DrawCase> {};

constexpr std::int64_t kPairs = 2'000'000;
// Tolerances of 4.5 standard errors: a fixed seed fails by chance about once in 150 000 seeds.
constexpr double kDeviations = 4.5;

// The coincidence probability each law's theory gives, and the correlation coefficient
// 2P - 1 the one-bit correlator measures, against pairs drawn from that law: within the
// binomial standard error. At -10 and +10 dB the two laws' values lie 25 and 60 standard errors
// apart, so the other law's formula fails (at 0 dB both are exactly 2/3).
TEST_P(InputLawDraws, AgreeAsTheLawsCoincidenceProbabilitySays)
{
    const DrawCase c = GetParam();
    const Draws d = drawPairs(c, kPairs);
    const double measured = double(d.agreeing) / double(kPairs);
    const double p = c.noiseOnly ? exact::noiseCoincidence(c.law) : exact::signalCoincidence(c.dB, c.law);
    const double standardError = std::sqrt(p * (1 - p) / double(kPairs));
    EXPECT_NEAR(measured, p, kDeviations * standardError);
    if (!c.noiseOnly) {
        EXPECT_NEAR(2 * measured - 1, theory::meanDoubledOutputAtDb(c.dB, c.law), 2 * kDeviations * standardError);
    }
}

// The product a * b the linear correlator averages: its mean and variance against the same
// pairs, the variance within the standard error of a sample variance, sqrt((m4 - m2^2) / n)
// from the sample's own fourth moment. At 0 and +10 dB the laws' variances lie far apart.
TEST_P(InputLawDraws, MultiplyAsTheLawsProductMomentsSay)
{
    const DrawCase c = GetParam();
    const Draws d = drawPairs(c, kPairs);
    const double n = double(kPairs);
    double mean = 0;
    for (const double x : d.products)
        mean += x;
    mean /= n;
    double m2 = 0, m4 = 0;
    for (const double x : d.products) {
        const double e = (x - mean) * (x - mean);
        m2 += e;
        m4 += e * e;
    }
    m2 /= n;
    m4 /= n;
    const theory::ProductMoments expected = theory::inputProduct(c.noiseOnly ? -std::numeric_limits<double>::infinity() : c.dB, c.law);
    EXPECT_NEAR(mean, expected.mean, kDeviations * std::sqrt(m2 / n));
    EXPECT_NEAR(m2, expected.variance, kDeviations * std::sqrt((m4 - m2 * m2) / n));
}

INSTANTIATE_TEST_SUITE_P(LawsAndSiNi, InputLawDraws,
                         testing::Values(DrawCase{InputLaw::uniform, -10}, DrawCase{InputLaw::uniform, 0},
                                         DrawCase{InputLaw::uniform, 10}, DrawCase{InputLaw::uniform, 0, true},
                                         DrawCase{InputLaw::gaussian, -10}, DrawCase{InputLaw::gaussian, 0},
                                         DrawCase{InputLaw::gaussian, 10}, DrawCase{InputLaw::gaussian, 0, true}),
                         [](const auto &info) {
                             const DrawCase &c = info.param;
                             return lawName(c.law) + (c.noiseOnly ? std::string("NoiseAlone")
                                                                  : test_names::words(c.dB) + "Decibels");
                         });

// The coefficient's formulas written out: the uniform law's r^2 / 3 up to r = 1 and 1 - 2 / (3r)
// above, the arcsine formula with rho = S / (1 + S) for Gaussian inputs (at -10 dB 0.058 against
// the uniform 0.033), both 1/3 at 0 dB.
TEST(InputLaw, CorrelationCoefficientFollowsEachLawsFormula)
{
    for (const double dB : {-30.0, -10.0, -3.0, 0.0, 3.0, 10.0, 18.0, 30.0}) {
        SCOPED_TRACE(dB);
        const double r = std::pow(10.0, dB / 20);
        const double s = std::pow(10.0, dB / 10);
        const double rho = s / (1 + s);
        EXPECT_NEAR(theory::inputCorrelation(r), rho, 1e-15 * rho);
        EXPECT_NEAR(theory::meanDoubledOutputAtDb(dB, InputLaw::uniform), r <= 1 ? s / 3 : 1 - 2 / (3 * r), 1e-14);
        EXPECT_NEAR(theory::meanDoubledOutputAtDb(dB, InputLaw::gaussian), 2 / std::numbers::pi * std::asin(rho),
                    1e-14);
        EXPECT_NEAR(exact::signalCoincidence(dB, InputLaw::gaussian), 0.5 + std::asin(rho) / std::numbers::pi, 1e-15);
    }
    EXPECT_NEAR(theory::meanDoubledOutputAtDb(-10, InputLaw::gaussian), 0.058, 5e-4);
    EXPECT_NEAR(theory::meanDoubledOutputAtDb(-10, InputLaw::uniform), 0.033, 5e-4);
    EXPECT_NEAR(theory::meanDoubledOutputAtDb(0, InputLaw::gaussian), 1.0 / 3, 1e-15);
    EXPECT_EQ(exact::noiseCoincidence(InputLaw::gaussian), 0.5);
    EXPECT_EQ(exact::noiseCoincidence(InputLaw::uniform), 0.5 + 0x1p-47);
}

// The main window's "Crt" is the arcsine formula with pi written 3.14: the Gaussian inputs'
// coefficient, scaled by pi / 3.14, over the whole computed curve.
TEST(InputLaw, CrtIsTheGaussianCoefficientWithPiAsThreePointOneFour)
{
    for (double x = -24; x <= 24; x += 0.5)
        EXPECT_NEAR(crt(x) * 3.14 / std::numbers::pi, theory::meanDoubledOutputAtDb(x, InputLaw::gaussian),
                    1e-14 * crt(x))
            << x;
}

// The Gaussian approximation of the one-bit output under each law takes that law's mean.
TEST(InputLaw, GaussianApproximationTakesEachLawsMean)
{
    for (const InputLaw law : kInputLaws) {
        for (const double dB : {-12.0, -3.0, 6.0}) {
            const double mean = theory::meanDoubledOutputAtDb(dB, law);
            const double deviation = theory::doubledOutputDeviation(mean, 800);
            EXPECT_NEAR(theory::predictedDetection(mean + deviation, dB, 800, law), theory::normalTail(1), 1e-15)
                << lawName(law) << " " << dB;
        }
    }
}

} // namespace
