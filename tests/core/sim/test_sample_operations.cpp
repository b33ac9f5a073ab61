/*
 * Checks the parts a simulation step is built from, going from the length read off the combo box
 * to one sample, its coincidence bit, the running sum and the whole block of samples. Expected
 * values come from a copy of the random source taken beforehand: the copy makes the same draws by
 * hand, and comparing the two sources afterwards shows that equally many were used. The last tests
 * cover the source itself, its range, its distribution and its re-seeding.
 */
#include "core/sim/length_rule.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/uniform_source.h"
#include "support/op_log.h"
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace terna;

namespace {

struct LengthCase {
    const char *text;
    std::int16_t length;
};

void PrintTo(const LengthCase &c, std::ostream *out) { *out << "text \"" << test_names::words(c.text) << "\""; }

class LengthRule : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthRule, TakesOnlyTheSevenExactTexts)
{
    RecordingForm form;
    form.comboText = GetParam().text;
    EXPECT_EQ(lengthFromCombo(form), GetParam().length);
    // The text is compared afresh with each of the seven lengths, in order.
    std::vector<Op> expected;
    for (const char *length : {"100", "200", "400", "800", "1600", "3200", "6400"})
        expected.emplace_back(op::TextCompare{Control::Combo1, length, GetParam().text == std::string(length)});
    EXPECT_TRUE(sameOps(form.ops(), expected));
}

// A text that matches none of the seven falls back to 100, even when it reads as another length: "
// 200" and "06400" both give 100.
INSTANTIATE_TEST_SUITE_P(ComboTexts, LengthRule,
                         testing::Values(LengthCase{"100", 100}, LengthCase{"200", 200}, LengthCase{"400", 400},
                                         LengthCase{"800", 800}, LengthCase{"1600", 1600},
                                         LengthCase{"3200", 3200}, LengthCase{"6400", 6400},
                                         LengthCase{"500", 100}, LengthCase{" 100", 100},
                                         LengthCase{"100 ", 100}, LengthCase{" 200", 100},
                                         LengthCase{"1e2", 100}, LengthCase{"", 100},
                                         LengthCase{"6400\n", 100}, LengthCase{"06400", 100}),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name and wants each name unique, so texts with blanks or a newline
                             // go through words().
                             return "text" + test_names::words(info.param.text) + "_gives" +
                                    std::to_string(info.param.length);
                         });

TEST(Coincidence, ClipsZeroAndNegativeInputsAlikeToBitZero)
{
    EXPECT_EQ(coincidenza(0.0, -0.3), 1.0);
    EXPECT_EQ(coincidenza(0.0, 0.0), 1.0);
    // An input has bit 1 only when strictly above zero, and the result is 1 when both bits agree.
    // So 0.0 and -0.3 agree, while 0.0 and the tiny 1e-300 do not.
    EXPECT_EQ(coincidenza(0.0, 1e-300), 0.0);
    EXPECT_EQ(coincidenza(0.2, 0.4), 1.0);
    EXPECT_EQ(coincidenza(-0.2, 0.4), 0.0);
}

TEST(Coincidence, SumUpdateKeepsItsOrderOfOperations)
{
    // (c + sum) - sum / L rounds differently from the regrouped forms for this sum.
    const double somma = 3.0589983033553536;
    // 1 + 3.05899830 is 4.05899830, and taking off a hundredth of the old sum, 0.03058998, leaves
    // 4.02840832.
    EXPECT_EQ(updatedSum(1, somma, 100), 4.028408320321801);
    EXPECT_NE(updatedSum(1, somma, 100), 1 + somma * (1 - 1.0 / 100));
    EXPECT_NE(updatedSum(1, somma, 100), 1 + (somma - somma / 100));
}

TEST(Sample, DrawsNoiseThenSignalAndBuildsTheBeam18Inputs)
{
    UniformSource source(7);
    UniformSource replica = source;
    SimulationState state;
    state.ampiezza = 2.5;
    campione(state, source);

    // The declarators are evaluated from left to right, so u1 and u2 are the two noises and u3 the
    // signal.
    const double u1 = replica.next(), u2 = replica.next(), u3 = replica.next();
    EXPECT_EQ(state.disturbo1, u1 - 0.5);
    EXPECT_EQ(state.disturbo2, u2 - 0.5);
    EXPECT_EQ(state.segnale, u3 - 0.5);
    EXPECT_EQ(state.ingresso18a, state.segnale * 2.5 + state.disturbo1);
    EXPECT_EQ(state.ingresso18b, state.segnale * 2.5 + state.disturbo2);
    // A fourth draw, or a missing one, would leave the sources unequal.
    EXPECT_EQ(source, replica);
}

TEST(SampleLoop, RunsTwentyThousandAndOneSamplesFromTheSumItFinds)
{
    SimulationState state;
    state.lunghezza = 100;
    state.ampiezza = 1;
    // Sums other than zero would expose a block that cleared them before its first sample.
    state.somma18 = 37.5;
    state.somma348 = 12.25;
    UniformSource source(11);

    SimulationState expected = state;
    UniformSource replica = source;
    for (int i = 0; i < 20001; ++i) {
        campione(expected, replica);
        expected.somma18 = updatedSum(coincidenza(expected.ingresso18a, expected.ingresso18b),
                                           expected.somma18, 100);
        expected.somma348 = updatedSum(coincidenza(expected.disturbo1, expected.disturbo2),
                                            expected.somma348, 100);
    }
    sampleBlock<Beams::Both>(state, source);
    EXPECT_EQ(state.somma18, expected.somma18);
    EXPECT_EQ(state.somma348, expected.somma348);
    EXPECT_EQ(state.ingresso348a, expected.disturbo1);
    EXPECT_EQ(state.ingresso348b, expected.disturbo2);
    EXPECT_EQ(source, replica);

    // The same block is run again for beam 18 alone, from the same sum and seed. Its sum must come
    // out equal, so leaving out beam 348 must not change which draws beam 18 gets; the -1 would
    // show any write to the other sum.
    SimulationState only18 = expected;
    only18.somma348 = -1;
    UniformSource again(11);
    only18.somma18 = 37.5;
    sampleBlock<Beams::Beam18>(only18, again);
    EXPECT_EQ(only18.somma18, expected.somma18);
    EXPECT_EQ(only18.somma348, -1) << "beam 348 is not simulated";
}

TEST(UniformSource, TheLargestDrawStaysBelowOne)
{
    // Converted to float, 4294967295 rounds up to 2^32, so simply scaling it by 2^32 would give
    // exactly 1.
    EXPECT_LT(UniformSource::toUnit(std::numeric_limits<std::uint32_t>::max()), 1.0f);
    EXPECT_EQ(UniformSource::toUnit(0), 0.0f);
    EXPECT_EQ(UniformSource::toUnit(0x80000000u), 0.5f);
}

TEST(UniformSource, CentredDrawsEqualTheDrawsLessOneHalf)
{
    UniformSource a(9), b(9);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(a.nextCentred(), double(b.next()) - 0.5);
}

TEST(UniformSource, DrawsAreUniformOnTheUnitInterval)
{
    // The fixed seed gives the same draws on every run, and the bounds are five standard
    // deviations wide: about 0.0014 for the mean of a million draws.
    UniformSource source(1);
    constexpr int n = 1'000'000;
    double sum = 0, sumSquares = 0;
    int below = 0;
    for (int i = 0; i < n; ++i) {
        const double u = source.next();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        sumSquares += u * u;
        below += u < 0.25;
    }
    // Mean 1/2 (sd 1/sqrt(12 n)), second moment 1/3 (sd sqrt(4/45 / n)), quarter 1/4 (binomial).
    EXPECT_NEAR(sum / n, 0.5, 5 / std::sqrt(12.0 * n));
    EXPECT_NEAR(sumSquares / n, 1.0 / 3, 5 * std::sqrt(4.0 / 45 / n));
    EXPECT_NEAR(double(below) / n, 0.25, 5 * std::sqrt(0.25 * 0.75 / n));
}

TEST(UniformSource, ReseedingWithTheSameClockNeverReplays)
{
    UniformSource source(3);
    source.reseed(43200.5f);
    const float first = source.next();
    const UniformSource afterFirst = source;
    source.reseed(43200.5f);
    EXPECT_NE(source, afterFirst);
    std::vector<float> a, b;
    UniformSource other(3);
    other.reseed(43200.5f);
    for (int i = 0; i < 8; ++i)
        a.push_back(other.next());
    other.reseed(43200.5f);
    for (int i = 0; i < 8; ++i)
        b.push_back(other.next());
    // Seeding from the clock alone would make these two series equal, so the re-seed has to mix in
    // the state the source already has.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.front(), first) << "a source's draws follow from its seed and its history";
}

TEST(UniformSource, TwoReseedsWithTheSameClockAndNoDrawBetweenDoNotCancel)
{
    // A step after a sweep, or two clicks, may re-seed twice with the same clock and no draw.
    const auto draws = [](UniformSource source) {
        // The source is taken by value, so drawing from it does not advance the caller's copy.
        std::vector<std::uint32_t> bits;
        for (int i = 0; i < 8; ++i)
            bits.push_back(source.nextBits());
        return bits;
    };
    const UniformSource none(3);
    UniformSource once = none;
    once.reseed(43200.5f);
    UniformSource twice = once;
    twice.reseed(43200.5f);
    UniformSource thrice = twice;
    thrice.reseed(43200.5f);
    // If the clock were merely XORed into the state, a second re-seed would undo the first: twice
    // would equal none, and thrice would equal once.
    EXPECT_NE(draws(twice), draws(none));
    EXPECT_NE(draws(twice), draws(once));
    EXPECT_NE(draws(thrice), draws(once));
    EXPECT_NE(draws(thrice), draws(twice));
}

} // namespace
