/*
 * Checks the Gaussian theory of false alarm and detection rates in three ways: against reference
 * values, against simulated runs, and through the hints that show it to the user. The Wilson
 * interval gives the range of true rates that fits a measured count, while the expected interval
 * gives the range of measured rates that fits a prediction. The hints join both: steps counted,
 * estimate with its interval, prediction, and a note when the estimate falls outside the expected
 * range.
 */
#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/reports/rate_text.h"
#include "core/reports/statistics_hints.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace terna;

namespace {

struct TheoryCase {
    double threshold;
    int length;
    double falsoAllarme;
    double rivelazione[3]; // at -6, 0 and +6 dB
};

// Values of Q(T sqrt(2L - 1)) and Q((T - mu) / sigma) computed independently.
constexpr TheoryCase kTheory[] = {
    {0, 100, 0.5, {0.8820531087, 0.9999996941, 1}},
    {0, 800, 0.5, {0.9996101938, 1, 1}},
    {0, 6400, 0.5, {1, 1, 1}},
    {0.1, 100, 0.07917043968, {0.4089169834, 0.9997596071, 1}},
    {0.1, 800, 3.183897477e-05, {0.2569080043, 1, 1}},
    {0.1, 6400, 5.640496619e-30, {0.03235864002, 1, 1}},
    {0.2, 100, 0.002391120707, {0.04988430978, 0.9769782184, 1}},
    {0.2, 800, 6.348558889e-16, {1.537480486e-06, 0.9999999922, 1}},
    {0.2, 6400, 1.187808362e-113, {4.367057834e-40, 1, 1}},
};

TEST(DetectionTheory, PredictsTheRatesOfTheUniformModel)
{
    for (const TheoryCase &c : kTheory) {
        // The tolerance is relative, because the rates go down to 1e-113 and a fixed one would
        // accept any tiny number there. The 1e-300 keeps it above zero.
        EXPECT_NEAR(theory::predictedFalseAlarm(c.threshold, c.length), c.falsoAllarme, 1e-9 * c.falsoAllarme + 1e-300)
            << c.threshold << " " << c.length;
        for (int i = 0; i < 3; ++i) {
            const double dB = -6 + 6 * i;
            EXPECT_NEAR(theory::predictedDetection(c.threshold, dB, c.length), c.rivelazione[i],
                        1e-9 * c.rivelazione[i] + 1e-300)
                << c.threshold << " " << c.length << " " << dB;
        }
    }
    // These values follow A^2 / 3 for amplitudes A up to 1 and 1 - 2 / (3A) above: both give 1/3
    // at 1, and 2 gives 2/3. For the dB form, 20 dB is A = 10 and -20 dB is A = 0.1.
    EXPECT_DOUBLE_EQ(theory::meanDoubledOutput(1), 1.0 / 3);
    EXPECT_DOUBLE_EQ(theory::meanDoubledOutput(2), 2.0 / 3);
    EXPECT_DOUBLE_EQ(theory::meanDoubledOutputAtDb(0), 1.0 / 3);
    EXPECT_DOUBLE_EQ(theory::meanDoubledOutputAtDb(20), 1 - 2.0 / 30);
    EXPECT_DOUBLE_EQ(theory::meanDoubledOutputAtDb(-20), 0.01 / 3);
}

TEST(DetectionTheory, RoundsARateToAPercentageWithOneDecimal)
{
    EXPECT_EQ(theory::roundedPercent(0.07917043968), 7.9);
    EXPECT_EQ(theory::roundedPercent(0.0625), 6.3) << "62.5 per mille, exact in binary: halves away from zero";
    EXPECT_EQ(theory::roundedPercent(1), 100);
    EXPECT_EQ(theory::roundedPercent(0), 0);
}

// Control positions, not physical values: the Si/Ni is 18 - hScroll in dB and the threshold is
// vScroll / 1000. {24, 50, "800"} thus means -6 dB, 0.05 and length 800.
struct Setting {
    std::int16_t hScroll;
    std::int16_t vScroll;
    const char *combo;
};

// Twenty runs of the real step at each setting: the rates of a run fall in the range the
// prediction allows about 95 % of the time, so at least 16 of 20 (failing by chance once in
// about 60 000 tries).
TEST(DetectionTheory, RunsOfTheStepAgreeWithThePredictions)
{
    for (const Setting &setting : {Setting{18, 100, "100"}, Setting{18, 300, "100"}, Setting{24, 50, "800"}}) {
        Simulation sim;
        sim.form.scrollValues[Control::HScroll1] = setting.hScroll;
        sim.form.comboText = setting.combo;
        sim.state.soglia = setting.vScroll / 1000.0;
        const int length = std::stoi(setting.combo);
        const double dB = 18 - setting.hScroll;
        // The ranges of measured rates to expect over 1000 steps; the settings stay fixed, so one
        // computation serves all twenty runs.
        const auto falsoAllarme = theory::expectedInterval(theory::predictedFalseAlarm(sim.state.soglia, length), 1000);
        const auto rivelazione =
            theory::expectedInterval(theory::predictedDetection(sim.state.soglia, dB, length), 1000);
        sim.steps(50); // the sums settle from 0
        int agreeFalsoAllarme = 0, agreeRivelazione = 0;
        for (int run = 0; run < 20; ++run) {
            // The 50 settling steps have begun a run. Finishing it here lines up the following
            // 1000 steps with one whole run; on later passes the count is already 0 and the loop
            // does nothing.
            while (sim.step.conteggi() != 0)
                sim.calcolo();
            sim.steps(1000);
            // The counters are back at 0 once a run ends, so the rates come from the shown counts,
            // which keep the finished run's totals. Each true result adds 1.
            agreeFalsoAllarme += falsoAllarme.contains(sim.step.shown().allarmi / 1000.0);
            agreeRivelazione += rivelazione.contains(sim.step.shown().rivelazioni / 1000.0);
        }
        EXPECT_GE(agreeFalsoAllarme, 16) << setting.hScroll << " " << setting.vScroll << " " << setting.combo;
        EXPECT_GE(agreeRivelazione, 16) << setting.hScroll << " " << setting.vScroll << " " << setting.combo;
    }
}

TEST(DetectionTheory, TheWilsonIntervalCoversTheTrueRateAboutNinetyFivePercentOfTheTime)
{
    // A fixed seed makes the draws repeatable, so the result does not change from one execution to
    // the next.
    std::mt19937 random(5);
    // With this many draws the tolerance below is about 0.0103, so a coverage between roughly
    // 0.940 and 0.960 passes.
    constexpr int runs = 4000;
    for (double p : {0.079, 0.5, 0.97}) {
        std::binomial_distribution<int> counts(1000, p);
        int covered = 0;
        for (int i = 0; i < runs; ++i)
            covered += theory::wilsonInterval(counts(random), 1000).contains(p);
        // 3 standard deviations of a coverage of 0.95 over 4000 runs.
        EXPECT_NEAR(double(covered) / runs, 0.95, 3 * std::sqrt(0.95 * 0.05 / runs)) << p;
    }
}

// The interval's ends against the Wilson formula worked out to 40 digits, and the ends it must
// hold exactly: 0 for no count, 1 for every step counted, the estimate always inside.
TEST(DetectionTheory, TheWilsonIntervalHoldsItsEstimateAndEndsExactlyAtZeroAndOne)
{
    const struct {
        std::int64_t k, n;
        double low, high;
    } cases[] = {
        {0, 10, 0, 0.2775327998628892},
        {10, 10, 0.7224672001371108, 1},
        {5, 10, 0.236593090512564, 0.763406909487436},
        {1, 1, 0.20654931437723743, 1},
        {0, 1, 0, 0.79345068562276257},
        {41, 537, 0.056777197885961879, 0.10194114261972272},
        {19999, 20000, 0.99971680942977396, 0.99999117371772703},
        {1, 20000, 8.8262822729748511e-6, 0.00028319057022604022},
        {0, 20000, 0, 0.00019203605610462553},
        {20000, 20000, 0.99980796394389537, 1},
        // Beyond the range of an int: a noise beam of 10^10 steps.
        {3, 10'000'000'000, 1.0202707284155808e-10, 8.8211880884979884e-10},
        {9'999'999'999, 10'000'000'000, 0.99999999943350657, 0.99999999998234754},
        {10'000'000'000, 10'000'000'000, 0.99999999961585412, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " of " << c.n);
        const theory::Interval interval = theory::wilsonInterval(c.k, c.n);
        // The lower end can be 0, where a relative tolerance alone would demand exact equality, so
        // a small absolute part is added. The upper end is above 0 in every case and needs none.
        EXPECT_NEAR(interval.low, c.low, 1e-15 + 1e-12 * c.low);
        EXPECT_NEAR(interval.high, c.high, 1e-12 * c.high);
        EXPECT_TRUE(interval.contains(double(c.k) / double(c.n)));
    }
    // Every count of every n up to 3000: the estimate inside, the ends at 0 and n exact.
    int checked = 0;
    for (std::int64_t n = 1; n <= 3000; ++n) {
        // Starting n at 1 keeps each k between 0 and n. For small n some values repeat, as 0, 1,
        // 0, 0, 1 for n = 1, and each repeat is still counted, which gives the 5 per n expected
        // below.
        for (const std::int64_t k : {std::int64_t(0), std::int64_t(1), n / 3, n - 1, n}) {
            const theory::Interval interval = theory::wilsonInterval(k, n);
            const double p = double(k) / double(n);
            ASSERT_TRUE(interval.low <= p && p <= interval.high) << k << " of " << n;
            ASSERT_TRUE(interval.low >= 0 && interval.high <= 1) << k << " of " << n;
            if (k == 0) {
                // Exact equality on purpose: rounding must not leave a tiny nonzero lower end when
                // nothing was counted.
                ASSERT_EQ(interval.low, 0.0) << n;
            }
            if (k == n) {
                ASSERT_EQ(interval.high, 1.0) << n;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 * 3000);
    // With no steps, nothing is known.
    EXPECT_EQ(theory::wilsonInterval(0, 0).low, 0.0);
    EXPECT_EQ(theory::wilsonInterval(0, 0).high, 1.0);
}

TEST(StatisticsHints, ReadTheEstimateItsIntervalAndThePrediction)
{
    RecordingForm form;
    form.separator = ",";
    // 41 / 537 is 7.64 percent, shown as 7,6; its interval is the one in the Wilson table above,
    // 0.0568 to 0.1019. The prediction lies in agreement, so no note follows.
    EXPECT_EQ(hintText(form, 41, 537, 0.07917), "su 537 passi: 7,6 % (5,7 \u2013 10,2 %, 95 %) \u00B7 previsto 7,9 %");
    // Without steps there is no estimate to show, so the prediction stands alone.
    EXPECT_EQ(hintText(form, 0, 0, 0.07917), "previsto 7,9 %");
    // An estimate of 0 lies far from the predicted 50 percent. The range in the note is 0.5 plus
    // or minus 1.96 * sqrt(0.25 / 537), about 4.2 points each way.
    EXPECT_EQ(hintText(form, 0, 537, 0.5),
              "su 537 passi: 0 % (0 \u2013 0,71 %, 95 %) \u00B7 previsto 50 % \u00B7 fuori dall'intervallo previsto "
              "(45,8 \u2013 54,2 %)");
}

TEST(StatisticsHints, FollowTheStepsWithoutChangingAnythingElse)
{
    Simulation sim;
    updateHints(sim.form, sim.state, sim.step);
    // The initial threshold is 0, which noise alone exceeds half the time.
    EXPECT_EQ(sim.form.hint(Control::Label11), "previsto 50 %");
    EXPECT_EQ(sim.form.hint(Control::Label13), "previsto 100 %");
    EXPECT_TRUE(sim.form.captions().empty());

    sim.steps(3);
    // Captions and state are copied before the update, so that the comparisons below show it
    // writes hints and leaves these as they were.
    const auto captions = sim.form.captions();
    const SimulationState state = sim.state;
    updateHints(sim.form, sim.state, sim.step);
    // A result of 0 from this search means that the hint begins with the text; the rest depends on
    // the samples.
    EXPECT_EQ(sim.form.hint(Control::Label11).rfind("su 3 passi: ", 0), 0u) << sim.form.hint(Control::Label11);
    EXPECT_EQ(sim.form.hint(Control::Label14), sim.form.hint(Control::Label11));
    EXPECT_EQ(sim.form.hint(Control::Label15), sim.form.hint(Control::Label13));
    EXPECT_EQ(sim.form.captions(), captions);
    EXPECT_EQ(sim.state.somma18, state.somma18);
    EXPECT_EQ(sim.state.lunghezza, state.lunghezza);
    EXPECT_TRUE(sim.form.drawing().points.empty());
    EXPECT_TRUE(sim.form.timer1Enabled);

    // After a run the hints keep its 1000 steps until the next run starts.
    sim.steps(997);
    // 3 + 997 steps complete the run, so the counters have restarted, yet the hint must still
    // speak of 1000 steps.
    updateHints(sim.form, sim.state, sim.step);
    EXPECT_EQ(sim.form.hint(Control::Label13).rfind("su 1000 passi: 100 %", 0), 0u)
        << sim.form.hint(Control::Label13);
}

// The P(D) the hints predict before any step, at the Si/Ni the bar shows written out, 18 - the
// bar's value: the exact prediction for a run from the window's zero sums. Thresholds near the
// mean, where an error in the Si/Ni moves the prediction by many tenths of a percent.
struct DetectionHintCase {
    std::int16_t hScroll;
    std::int16_t vScroll;
    const char *combo;
};

TEST(StatisticsHints, PredictTheDetectionRateAtTheSiNiTheBarShows)
{
    // Each threshold is near the mean doubled output: at 0 dB that is 1/3 against 0.3, and at -6
    // dB about 0.084 against 0.08.
    for (const DetectionHintCase &c : {DetectionHintCase{18, 300, "100"}, DetectionHintCase{18, 340, "800"},
                                       DetectionHintCase{12, 600, "100"}, DetectionHintCase{24, 80, "200"},
                                       DetectionHintCase{17, 380, "100"}}) {
        Simulation sim;
        sim.form.scrollValues[Control::HScroll1] = c.hScroll;
        sim.form.comboText = c.combo;
        sim.state.soglia = c.vScroll / 1000.0;
        updateHints(sim.form, sim.state, sim.step);

        const int dB = 18 - c.hScroll;
        // The default start sums are zero, matching a simulation that has not taken a step.
        const double detection =
            exact::predictedRates({dB, std::stoi(c.combo), sim.state.soglia}, StartSums{}).detection;
        // Near 0 or 1 neighbouring Si/Ni values could round to the same text, and the test would
        // then pass with a wrong dB.
        ASSERT_GT(detection, 0.05) << "a case where the prediction tells Si/Ni values apart";
        ASSERT_LT(detection, 0.95);
        ASSERT_NE(percentNumber(detection, "."),
                  percentNumber(exact::predictedRates({dB + 1, std::stoi(c.combo), sim.state.soglia}).detection, "."))
            << "one decibel more reads otherwise";
        // Formatted through the same form, so the expected text uses the decimal separator of the
        // hint.
        const std::string expected = "previsto " + percentNumber(sim.form, detection) + " %";
        EXPECT_EQ(sim.form.hint(Control::Label13), expected) << dB << " dB";
        EXPECT_EQ(sim.form.hint(Control::Label15), expected) << dB << " dB";
    }
}

} // namespace
