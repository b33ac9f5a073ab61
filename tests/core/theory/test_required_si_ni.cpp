#include "core/theory/required_si_ni.h"
#include "core/theory/exact_prediction.h"
#include "core/rules/lengths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace terna;
using exact::Correlator;
using exact::DetectionGoal;

namespace {

const char *lawName(InputLaw law) { return law == InputLaw::gaussian ? "gaussian" : "uniform"; }

// At the Si/Ni found, each correlator's P(D) under each law is the goal to 1e-9, at every Beta
// of the program and the targets of P(FA) from 10^-6 to 0.1.
TEST(RequiredSiNi, ReachesTheGoalAtEveryBeta)
{
    for (const InputLaw law : kInputLaws) {
        for (const Correlator correlator : {Correlator::oneBit, Correlator::linear}) {
            for (const std::int16_t length : kLengths) {
                for (const double pfa : {1e-6, 0.01, 0.1}) {
                    for (const double pd : {0.5, 0.9}) {
                        const DetectionGoal goal{length, pfa, pd};
                        SCOPED_TRACE(testing::Message() << lawName(law) << (correlator == Correlator::linear ? " linear" : " one-bit")
                                                        << ", Beta " << length << ", P(FA) " << pfa << ", P(D) " << pd);
                        const std::optional<double> dB = exact::requiredSiNi(goal, correlator, law);
                        ASSERT_TRUE(dB.has_value());
                        EXPECT_NEAR(exact::goalDetection(goal, *dB, correlator, law), pd, 1e-9);
                        // And the root is the one crossing: a hundredth of a dB either side is on either side.
                        EXPECT_LT(exact::goalDetection(goal, *dB - 0.01, correlator, law), pd);
                        EXPECT_GT(exact::goalDetection(goal, *dB + 0.01, correlator, law), pd);
                    }
                }
            }
        }
    }
}

// Uniform inputs at P(FA) 0.01 and P(D) 0.5: the required Si/Ni a campaign measured for Beta 100
// ... 6400 (read off one run of the detection curves' command), which the exact inverse must
// match within 0.05 dB; it falls by 1.50 +- 0.05 dB for each doubling of Beta, as it does at
// P(D) 0.9 and for the linear correlator at P(D) 0.5 (10 log10 sqrt 2 = 1.505 where the output's
// mean is proportional to the signal's power and its deviation fixed). Not the linear one at 0.9:
// there its deviation grows with the signal, as sqrt(1 + 2S + 0.8 S^2), and it gains 1.56 dB.
TEST(RequiredSiNi, FallsByOnePointFiveDecibelsForEachDoublingOfBeta)
{
    constexpr double kMeasured[] = {-3.08, -4.58, -6.08, -7.59, -9.09, -10.60, -12.10};
    static_assert(std::size(kMeasured) == kLengths.size());
    for (const double pd : {0.5, 0.9}) {
        for (const Correlator correlator : {Correlator::oneBit, Correlator::linear}) {
            if (correlator == Correlator::linear && pd == 0.9)
                continue;
            std::vector<theory::RequiredAtLength> required;
            for (std::size_t i = 0; i < kLengths.size(); ++i) {
                const std::optional<double> dB = exact::requiredSiNi({kLengths[i], 0.01, pd}, correlator);
                ASSERT_TRUE(dB.has_value());
                if (pd == 0.5 && correlator == Correlator::oneBit) {
                    EXPECT_NEAR(*dB, kMeasured[i], 0.05) << "Beta " << kLengths[i];
                }
                required.push_back({kLengths[i], *dB});
            }
            const std::optional<double> gain = theory::integrationGain(required);
            ASSERT_TRUE(gain.has_value());
            EXPECT_NEAR(*gain, 1.50, 0.05) << "P(D) " << pd << (correlator == Correlator::linear ? ", linear" : ", one-bit");
        }
    }
}

// The least-squares slope against log2 Beta: exact for points on a line, none without two
// distinct lengths.
TEST(IntegrationGain, IsTheSlopeAgainstTheDoublingsOfBeta)
{
    const theory::RequiredAtLength line[] = {{100, -3}, {200, -4.5}, {800, -7.5}, {6400, -12}};
    EXPECT_NEAR(*theory::integrationGain(line), 1.5, 1e-14);
    // Off the line by -0.1, +0.1, -0.1, +0.1 dB at log2 Beta 1.5, 0.5, 0.5 and 1.5 doublings
    // either side of their mean: the fitted slope moves by (0.15 - 0.05 - 0.05 + 0.15) / 5.
    const theory::RequiredAtLength scattered[] = {{100, -3.1}, {200, -4.4}, {400, -6.1}, {800, -7.4}};
    EXPECT_NEAR(*theory::integrationGain(scattered), 1.5 - 0.04, 1e-14);
    const theory::RequiredAtLength one[] = {{100, -3}, {100, -3.2}};
    EXPECT_FALSE(theory::integrationGain(one).has_value());
    EXPECT_FALSE(theory::integrationGain({}).has_value());
}

// The one-bit correlator's loss tends to its small-signal reference as Beta grows and the
// required Si/Ni falls: 10 log10 3 for uniform inputs, 10 log10 (pi / 2) for Gaussian ones, within
// 0.02 dB at Beta 10^6, nearer at each longer Beta. Where the signal is not small the Gaussian
// law's loss lies above its reference (rho = S / (1 + S) lags S), the uniform's below.
TEST(OneBitLoss, TendsToEachLawsReferenceAtLongBeta)
{
    EXPECT_NEAR(theory::oneBitLossReference(InputLaw::uniform), 4.7712125471966, 1e-12);
    EXPECT_NEAR(theory::oneBitLossReference(InputLaw::gaussian), 1.9611987703015, 1e-12);
    for (const InputLaw law : kInputLaws) {
        for (const double pd : {0.5, 0.9}) {
            SCOPED_TRACE(testing::Message() << lawName(law) << ", P(D) " << pd);
            const double reference = theory::oneBitLossReference(law);
            double previous = std::numeric_limits<double>::infinity();
            for (const int length : {100, 400, 1600, 6400, 100000, 1000000}) {
                const std::optional<double> loss = exact::oneBitLoss({length, 0.01, pd}, law);
                ASSERT_TRUE(loss.has_value());
                const double off = *loss - reference;
                EXPECT_LT(std::abs(off), previous) << "Beta " << length;
                EXPECT_TRUE(law == InputLaw::gaussian ? off > 0 : off < 0) << "Beta " << length << ": " << *loss;
                previous = std::abs(off);
            }
            EXPECT_LT(previous, 0.02);
        }
    }
}

// No Si/Ni where the goal is no detection goal: a P(D) not above the target P(FA), which any
// signal reaches, or a certain one.
TEST(RequiredSiNi, HasNoneForAGoalAnySignalOrNoneReaches)
{
    for (const InputLaw law : kInputLaws) {
        for (const Correlator correlator : {Correlator::oneBit, Correlator::linear}) {
            EXPECT_FALSE(exact::requiredSiNi({100, 0.5, 0.5}, correlator, law).has_value());
            EXPECT_FALSE(exact::requiredSiNi({100, 0.1, 0.05}, correlator, law).has_value());
            EXPECT_FALSE(exact::requiredSiNi({100, 0.01, 1}, correlator, law).has_value());
            EXPECT_FALSE(exact::oneBitLoss({6400, 0.5, 0.5}, law).has_value());
            // Just above the target: far down, and no lower than the search's floor.
            const std::optional<double> faint = exact::requiredSiNi({6400, 0.5, 0.5001}, correlator, law);
            ASSERT_TRUE(faint.has_value());
            EXPECT_LT(*faint, -30);
            EXPECT_GE(*faint, exact::kLowestRequiredDb);
        }
    }
}

} // namespace
