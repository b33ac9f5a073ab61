#include "core/theory/coincidence.h"
#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/reports/rate_text.h"
#include "core/reports/statistics_hints.h"
#include "core/rules/bar_readings.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace terna;

namespace {

const std::string kSeparator = " \u00B7 ";
const std::string kChanged = "impostazioni cambiate durante la corsa: nessun confronto con la previsione";

// The window's simulation at these settings, as the bars and the box set them.
Simulation at(int dB, const char *beta, double threshold)
{
    Simulation sim;
    sim.form.separator = ",";
    sim.form.scrollValues[Control::HScroll1] = std::int16_t(18 - dB);
    sim.form.comboText = beta;
    sim.state.soglia = threshold;
    return sim;
}

std::string previsto(const FormRuntime &form, double rate)
{
    return "previsto " + percentNumber(form, rate) + " %";
}

std::string hint(Simulation &sim, Control label)
{
    updateHints(sim.form, sim.state, sim.step);
    return sim.form.hint(label);
}

// A move of the controls after a run.
struct ControlMove {
    const char *what;
    int dB;
    const char *beta;
    double threshold;
};

// A finished run keeps its verdict, from the settings it ran with, whatever the controls say
// now; the prediction for their settings follows apart. At +6 dB the run's P(D) of about 41 %
// would read "previsto 100 % · fuori dall'intervallo previsto", at Beta 3200 its P(FA) of about
// 8 % "previsto 0 % · fuori …".
TEST(StatisticsHints, JudgeAFinishedRunWithItsOwnSettingsAfterTheControlsMove)
{
    for (const ControlMove &move : {ControlMove{"Si/Ni +6 dB", 6, "100", 0.1}, ControlMove{"Beta 3200", -6, "3200", 0.1},
                                    ControlMove{"Soglia 0.3", -6, "100", 0.3}}) {
        Simulation sim = at(-6, "100", 0.1);
        sim.steps(1000);
        ASSERT_EQ(sim.step.shown().conteggi, 1000);
        const RunSettings ran{-6, 100, 0.1};
        const exact::RatePrediction run = exact::predictedRates(ran, sim.step.record().startSums());
        const std::string falseAlarms = hint(sim, Control::Label11);
        const std::string detections = hint(sim, Control::Label13);
        EXPECT_NE(falseAlarms.find(kSeparator + previsto(sim.form, run.falseAlarm)), std::string::npos) << falseAlarms;
        EXPECT_NE(detections.find(kSeparator + previsto(sim.form, run.detection)), std::string::npos) << detections;
        EXPECT_EQ(detections.find("prossima"), std::string::npos) << "the controls still hold the run's settings";

        Simulation moved = sim;
        moved.form.scrollValues[Control::HScroll1] = std::int16_t(18 - move.dB);
        moved.form.comboText = move.beta;
        moved.state.soglia = move.threshold;
        const exact::RatePrediction next = exact::predictedRates(
            {move.dB, std::stoi(move.beta), move.threshold}, StartSums{sim.state.somma18, sim.state.somma348});
        EXPECT_EQ(hint(moved, Control::Label11),
                  falseAlarms + kSeparator + "per la prossima corsa: " + previsto(moved.form, next.falseAlarm))
            << move.what;
        EXPECT_EQ(hint(moved, Control::Label13),
                  detections + kSeparator + "per la prossima corsa: " + previsto(moved.form, next.detection))
            << move.what;
        EXPECT_EQ(moved.form.hint(Control::Label15), moved.form.hint(Control::Label13));
    }
}

// The run's verdict is the table's, from the same exact prediction and interval; and where the
// Gaussian is biased (+18 dB, Soglia 0.916, Beta 100: 50.1 % against about 53 %) it marks
// runs outside about as often as chance does. Each run's 1000 steps are independent at Beta 100
// and the interval holds 95 %, so 4 or more of 16 fall outside with probability 0.7 %; the
// Gaussian's interval misses about 10 of 16.
TEST(StatisticsHints, MarkFinishedRunsOutsideTheirIntervalAsOftenAsChanceDoes)
{
    int outside = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        Simulation sim = at(18, "100", 0.916);
        sim.source = UniformSource(seed);
        sim.steps(1000);
        const exact::RunJudgement judgement = exact::judgeRun(sim.step.record().completedRuns().back());
        ASSERT_TRUE(judgement.judged);
        const std::string detections = hint(sim, Control::Label13);
        const bool marked = detections.find("fuori dall'intervallo previsto") != std::string::npos;
        EXPECT_EQ(marked, !judgement.detectionInside) << detections;
        outside += marked;
    }
    std::printf("  %d of 16 runs at +18 dB, Soglia 0.916 outside their interval\n", outside);
    EXPECT_LE(outside, 3);
}

// A run whose settings changed while it went on is compared with no prediction: from the
// moment the controls move, since its next steps take their settings, to its end.
TEST(StatisticsHints, JudgeARunWhoseSettingsChangedForNone)
{
    Simulation sim = at(-6, "100", 0.1);
    sim.steps(400);
    const std::string before = hint(sim, Control::Label13);
    EXPECT_EQ(before.rfind("su 400 passi: ", 0), 0u) << before;
    EXPECT_EQ(before.find(kChanged), std::string::npos) << before;

    sim.state.soglia = 0.2;
    const exact::RatePrediction next =
        exact::predictedRates({-6, 100, 0.2}, StartSums{sim.state.somma18, sim.state.somma348});
    const std::string moved = hint(sim, Control::Label13);
    EXPECT_EQ(moved.rfind("su 400 passi: ", 0), 0u) << moved;
    const std::string tail = kSeparator + kChanged + kSeparator + "per la prossima corsa: ";
    EXPECT_NE(moved.find(tail + previsto(sim.form, next.detection)), std::string::npos) << moved;

    sim.steps(600);
    ASSERT_TRUE(sim.step.record().completedRuns().back().settingsChanged);
    for (const Control label : {Control::Label11, Control::Label13}) {
        const std::string text = hint(sim, label);
        EXPECT_EQ(text.rfind("su 1000 passi: ", 0), 0u) << text;
        const std::size_t changed = text.find(kSeparator + kChanged + kSeparator + "per la prossima corsa: previsto ");
        EXPECT_NE(changed, std::string::npos) << text;
        EXPECT_EQ(text.find("previsto"), changed + kSeparator.size() + kChanged.size() + kSeparator.size() +
                                             std::string("per la prossima corsa: ").size())
            << "the only prediction is the next run's: " << text;
        EXPECT_EQ(text.find("fuori"), std::string::npos) << text;
    }
    // Moved back the controls hold the run's first settings, but the run stays changed.
    sim.state.soglia = 0.1;
    EXPECT_NE(hint(sim, Control::Label13).find(kChanged), std::string::npos);
}

// During a run the estimate is over the steps done so far, and so is the prediction: at Beta
// 6400 the sums fill from the window's zero over the first steps, whose outputs lie below the
// settled ones, and the prediction for them is theirs, not the whole run's.
TEST(StatisticsHints, PredictForTheStepsDoneSoFarDuringARun)
{
    Simulation sim = at(-12, "6400", 0.02);
    sim.steps(3);
    const RunSettings settings{-12, 6400, 0.02};
    const StartSums zero{};
    const exact::RatePrediction soFar = predictedRatesOverSteps(settings, zero, 3);
    const exact::RatePrediction whole = exact::predictedRates(settings, zero);
    ASSERT_NE(percentNumber(soFar.detection, ","), percentNumber(whole.detection, ","))
        << "a case where the first steps differ";
    const std::string text = hint(sim, Control::Label13);
    EXPECT_EQ(text.rfind("su 3 passi: ", 0), 0u) << text;
    EXPECT_NE(text.find(kSeparator + previsto(sim.form, soFar.detection)), std::string::npos) << text;

    // The steps' own laws, built here from the sum's definition: each step's twice-output from
    // the sum of 20001 samples more than the last, from 0.
    double total = 0;
    for (int step = 1; step <= 3; ++step)
        total += exact::distribution({exact::signalCoincidence(-12), 6400, std::int64_t(step) * 20001, 0})->tail(0.02);
    EXPECT_NEAR(soFar.detection, total / 3, 1e-12);
    const exact::RatePrediction all = predictedRatesOverSteps(settings, zero, 1000);
    EXPECT_EQ(all.detection, whole.detection);
    EXPECT_EQ(all.falseAlarm, whole.falseAlarm);
}

// Where the output is skewed, the Gaussian is biased: at +18 dB, Soglia 0.916, Beta 100 it
// predicts P(D) = 50.1 % where the leaky sum's own law gives about 53 % (16 seeded runs average
// 53.8 %). The hints show the exact rate, before a run and for the run.
TEST(StatisticsHints, PredictTheExactRateWhereTheGaussianIsBiased)
{
    Simulation sim = at(18, "100", 0.916);
    const double exactRate = exact::predictedDetection(0.916, 18, 100);
    const double gaussian = theory::predictedDetection(0.916, 18, 100);
    EXPECT_NEAR(gaussian, 0.501, 0.001);
    EXPECT_GT(exactRate, 0.52);
    EXPECT_LT(exactRate, 0.54);
    std::printf("  +18 dB, Soglia 0.916, Beta 100: exact P(D) %.4f, Gaussian %.4f\n", exactRate, gaussian);

    EXPECT_EQ(hint(sim, Control::Label13), previsto(sim.form, exactRate));
    sim.steps(1000);
    const std::string run = hint(sim, Control::Label13);
    EXPECT_NE(run.find(kSeparator + previsto(sim.form, exactRate)), std::string::npos) << run;
    EXPECT_EQ(run.find(percentNumber(sim.form, gaussian) + " %"), std::string::npos) << run;
}

// Before a run, the hints predict both rates at the controls' settings, exactly, where the
// Gaussian model holds and where it is weakest (long Beta, a threshold in the tail).
TEST(StatisticsHints, PredictBothRatesForTheControlsBeforeARun)
{
    struct Case {
        int dB;
        const char *beta;
        int v;
    };
    for (const Case c : {Case{-6, "100", 100}, Case{0, "400", 50}, Case{18, "100", 900}, Case{-12, "6400", 3}}) {
        Simulation sim = at(c.dB, c.beta, barThreshold(c.v));
        const exact::RatePrediction p =
            exact::predictedRates({c.dB, std::stoi(c.beta), sim.state.soglia}, StartSums{});
        EXPECT_EQ(hint(sim, Control::Label11), previsto(sim.form, p.falseAlarm)) << c.dB << " dB, " << c.v;
        EXPECT_EQ(hint(sim, Control::Label13), previsto(sim.form, p.detection)) << c.dB << " dB, " << c.v;
        EXPECT_EQ(sim.form.hint(Control::Label14), sim.form.hint(Control::Label11));
    }
}

// A rate far below 1 % keeps two significant digits, in the prediction and in the intervals:
// at Soglia 0.3 (Beta 100) P(FA) is about 1.2e-5, which one decimal would write as 0.
TEST(StatisticsHints, WriteASmallPredictedRateWithTwoSignificantDigits)
{
    Simulation sim = at(18, "100", 0.3);
    const double falseAlarm = exact::predictedFalseAlarm(0.3, 100);
    EXPECT_GT(falseAlarm, 0.5e-5);
    EXPECT_LT(falseAlarm, 2e-5);
    const std::string before = hint(sim, Control::Label11);
    EXPECT_EQ(before, "previsto " + percentNumber(falseAlarm, ",") + " %");
    EXPECT_EQ(before.rfind("previsto 0,00", 0), 0u) << before;
    EXPECT_NE(before, "previsto 0 %");

    sim.steps(1000);
    const std::string run = hint(sim, Control::Label11);
    EXPECT_NE(run.find(kSeparator + "previsto 0,00"), std::string::npos) << run;
    EXPECT_EQ(run.find(kSeparator + "previsto 0 %"), std::string::npos) << run;
}

} // namespace
