#include "core/theory/linear_correlator.h"
#include "core/theory/detection_theory.h"
#include "core/campaign/campaign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace terna;

namespace {

// The normal quantile against values of Q^-1 computed independently, and Q of it back to the
// probability over the whole range of the targets and beyond, each tail from its own side.
TEST(NormalQuantile, InvertsTheNormalTail)
{
    struct Known {
        double p, x;
    };
    for (const Known k : {Known{0.5, 0}, Known{0.1, -1.2815515655446004}, Known{0.01, -2.3263478740408408},
                          Known{0.9, 1.2815515655446004}, Known{1e-6, -4.753424308822899},
                          Known{0.975, 1.959963984540054}})
        EXPECT_NEAR(theory::normalQuantile(k.p), k.x, 4e-16 * std::max(1.0, std::abs(k.x))) << k.p;
    // A few units in the last place of x move Q(x) by about x^2 of them relatively.
    for (const double p : {1e-300, 1e-100, 1e-20, 1e-12, 1e-7, 0.001, 0.05, 0.3, 0.4999}) {
        const double x = theory::normalQuantile(p);
        EXPECT_NEAR(theory::normalTail(-x), p, 1e-14 * (1 + x * x) * p) << p;
    }
    for (const double p : {0.5001, 0.7, 0.99, 1 - 1e-12}) {
        const double x = theory::normalQuantile(p);
        EXPECT_NEAR(theory::normalTail(x), 1 - p, 1e-14 * (1 + x * x) * (1 - p)) << p;
        EXPECT_EQ(x, -theory::normalQuantile(1 - p)) << "each tail from its own side: " << p;
    }
    EXPECT_EQ(theory::normalQuantile(0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(theory::normalQuantile(1), std::numeric_limits<double>::infinity());
}

// Under uniform inputs the theory's linear correlator is the campaign's model to the last bit,
// and its threshold the campaign's to the rounding of the two inverses of Q (the campaign's
// bisection leaves 1e-18 about a threshold of 0); with noise alone both laws' products are alike.
TEST(LinearCorrelator, UniformLawIsTheCampaignsModel)
{
    for (const int length : {100, 800, 6400}) {
        for (const double pfa : {1e-6, 1e-3, 0.01, 0.1, 0.5}) {
            const double threshold = theory::linearThreshold(pfa, length);
            EXPECT_NEAR(threshold, campaign::linear::threshold(pfa, length), 1e-14 * std::abs(threshold) + 1e-17)
                << length << " " << pfa;
            EXPECT_NEAR(theory::linearFalseAlarm(threshold, length), pfa, 1e-14 * pfa);
            EXPECT_EQ(theory::linearFalseAlarm(threshold, length), campaign::linear::falseAlarm(threshold, length));
            for (const double dB : {-30.0, -12.0, -3.5, 0.0, 6.0, 30.0}) {
                EXPECT_EQ(theory::linearDetection(threshold, dB, length),
                          campaign::linear::detection(threshold, dB, length))
                    << length << " " << pfa << " " << dB;
            }
        }
    }
    const theory::ProductMoments uniform = theory::inputProduct(-std::numeric_limits<double>::infinity());
    const theory::ProductMoments gaussian =
        theory::inputProduct(-std::numeric_limits<double>::infinity(), InputLaw::gaussian);
    EXPECT_EQ(uniform.mean, 0);
    EXPECT_EQ(gaussian.mean, 0);
    EXPECT_EQ(uniform.variance, 1.0 / 144);
    EXPECT_EQ(gaussian.variance, 1.0 / 144);
}

// The moments written out: S^2 / 180 + S / 72 + 1/144 for uniform inputs, S^2 / 72 + S / 72 +
// 1/144 for Gaussian ones, both of mean S / 12; and the detection is Q of the threshold's
// distance from that mean in deviations of the average of length L.
TEST(LinearCorrelator, PredictsFromEachLawsProductMoments)
{
    for (const double dB : {-10.0, 0.0, 10.0}) {
        const double s = std::pow(10.0, dB / 10);
        const theory::ProductMoments uniform = theory::inputProduct(dB, InputLaw::uniform);
        const theory::ProductMoments gaussian = theory::inputProduct(dB, InputLaw::gaussian);
        EXPECT_NEAR(uniform.mean, s / 12, 1e-15 * s);
        EXPECT_NEAR(gaussian.mean, s / 12, 1e-15 * s);
        EXPECT_NEAR(uniform.variance, s * s / 180 + s / 72 + 1.0 / 144, 1e-15);
        EXPECT_NEAR(gaussian.variance, s * s / 72 + s / 72 + 1.0 / 144, 1e-15);
        for (const InputLaw law : kInputLaws) {
            const theory::ProductMoments m = theory::inputProduct(dB, law);
            const double deviation = std::sqrt(m.variance / (2.0 * 400 - 1));
            EXPECT_NEAR(theory::linearDetection(m.mean - 1.5 * deviation, dB, 400, law), theory::normalTail(-1.5), 1e-15);
        }
    }
}

} // namespace
