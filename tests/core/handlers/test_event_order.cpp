/*
 * Drives one simulation per seed through 6000 pseudo-random events and checks it after each
 * against a small model kept beside it. An event sets a control's value, calls a handler or does
 * both. The model is the step count of the current run and the last somma18, updated from what the
 * event was and then compared with the simulation. Nothing is reset between events, so a failure
 * can depend on all those before it.
 */
#include "core/handlers/computed_curve.h"
#include "core/handlers/experimental_curve.h"
#include "core/handlers/plot_frame.h"
#include "core/handlers/run_control.h"
#include "core/handlers/si_ni_control.h"
#include "core/handlers/threshold_control.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace terna;

namespace {

// Clicks on the buttons, the box and both bars, and combo texts, between ticks in random orders.
// After every event the simulation's invariants hold, and every run ends after exactly 1000 steps.
class EventOrder : public testing::TestWithParam<unsigned> {};

TEST_P(EventOrder, InvariantsHoldAfterEveryEvent)
{
    Simulation sim;
    std::mt19937 random(GetParam());
    // The standard fixes the output of mt19937 and the remainder is plain arithmetic, so a seed
    // gives the same events with any library.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    constexpr const char *texts[] = {"100", "200", "6400", "", "abc", "3200 "};

    int stepsThisRun = 0;
    int runsEnded = 0;
    double somma18 = 0;
    for (int event = 0; event < 6000; ++event) {
        sim.form.forgetOps();
        const int kind = pick(100);
        bool stepped = false;
        bool swept = false;
        if (kind < 80) {
            // A disabled timer delivers no ticks.
            if (sim.form.timer1Enabled) {
                // Read before the tick, because the step that ends a run clears the box: read
                // afterwards, the 1000th step would not be counted.
                stepped = sim.form.check1 == 1;
                Timer1_Timer(sim.form, sim.step, sim.state, sim.source);
            }
        } else if (kind < 88) {
            sim.form.check1 = sim.form.check1 == 1 ? 0 : 1;
            Check1_Click(sim.form);
        } else if (kind < 90) {
            Command1_Click(sim.form);
        } else if (kind < 91) {
            Command2_Click(sim.form, sim.state, sim.source);
            swept = true;
        } else if (kind < 93) {
            Command3_Click(sim.form);
        } else if (kind < 95) {
            sim.form.scrollValues[Control::HScroll1] = std::int16_t(pick(37));
            HScroll1_Change(sim.form);
        } else if (kind < 97) {
            // Positions 0 to 1000, so soglia runs from 0 to 1: position 250 must give 0.25 in the
            // check below.
            sim.form.scrollValues[Control::VScroll1] = std::int16_t(pick(1001));
            VScroll1_Change(sim.form, sim.state);
        } else {
            sim.form.comboText = texts[pick(6)];
        }

        if (stepped) {
            ++stepsThisRun;
            // The 1000th step brings the count back to 0 where the others raise it, so 0 right
            // after a step marks the end of a run.
            if (sim.step.conteggi() == 0) {
                EXPECT_EQ(stepsThisRun, 1000) << "a run ends after exactly 1000 steps";
                EXPECT_FALSE(sim.form.timer1Enabled);
                EXPECT_EQ(sim.form.check1, 0);
                stepsThisRun = 0;
                ++runsEnded;
            }
        }
        if (!stepped && !swept) {
            EXPECT_EQ(sim.state.somma18, somma18) << "only a step or a sweep moves the sums";
        }
        if (stepped) {
            EXPECT_GT(sim.state.somma348, 0) << "the sums are never cleared";
        }
        somma18 = sim.state.somma18;

        EXPECT_GE(sim.step.conteggi(), 0);
        EXPECT_LE(sim.step.conteggi(), 999);
        EXPECT_LE(sim.step.allarmi(), sim.step.conteggi());
        EXPECT_LE(sim.step.rivelazioni(), sim.step.conteggi());
        EXPECT_EQ(sim.step.conteggi(), stepsThisRun);
        EXPECT_EQ(sim.state.soglia, sim.form.scrollValues[Control::VScroll1] / 1000.0);
        // EXPECT lets the loop go on, so this stops it at the first event that broke an invariant.
        if (HasFailure())
            FAIL() << "after event " << event << " of kind " << kind;
    }
    EXPECT_GT(runsEnded, 0) << "the seed must let at least one run finish";
}

INSTANTIATE_TEST_SUITE_P(Seeds, EventOrder, testing::Values(1u, 2u, 3u),
                         [](const auto &info) { return "seed" + std::to_string(info.param); });

} // namespace
