/*
 * Checks how the tick box, the timer and the reset button act on a run, by calling their handlers
 * directly and reading the step count or its caption. A test sets check1 before it calls
 * Check1_Click, which is given only the form. Steps add up through a test, so each expected count
 * includes the earlier ticks.
 */
#include "core/handlers/run_control.h"
#include "support/op_log.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

using namespace terna;

namespace {

struct RunControl : testing::Test {
    Simulation sim;
    // Calls the handler whatever timer1Enabled says, so a test has to check that flag itself.
    void tick() { Timer1_Timer(sim.form, sim.step, sim.state, sim.source); }
};

TEST_F(RunControl, TicksRunStepsOnlyWhileTheBoxIsTicked)
{
    tick();
    EXPECT_EQ(sim.step.conteggi(), 0);
    EXPECT_TRUE(sameOps(sim.form.ops(), {op::CheckRead{Control::Check1, 0}})) << "an unticked box stops the tick there";

    sim.form.check1 = 1;
    tick();
    tick();
    EXPECT_EQ(sim.form.caption(Control::Label12), "2");

    sim.form.check1 = 0;
    Check1_Click(sim.form);
    tick();
    EXPECT_EQ(sim.form.caption(Control::Label12), "2") << "paused";
    EXPECT_TRUE(sim.form.timer1Enabled) << "clearing the box leaves the timer running";

    sim.form.check1 = 1;
    Check1_Click(sim.form);
    tick();
    EXPECT_EQ(sim.form.caption(Control::Label12), "3") << "resumed where it stopped";
}

TEST_F(RunControl, TickingTheBoxAfterARunEnablesTheTimerAgain)
{
    sim.form.check1 = 1;
    for (int i = 0; i < 1000; ++i)
        tick();
    EXPECT_FALSE(sim.form.timer1Enabled);
    // The 1000th step has cleared the box, so it is ticked again before its click handler runs.
    sim.form.check1 = 1;
    Check1_Click(sim.form);
    EXPECT_TRUE(sim.form.timer1Enabled);
    tick();
    EXPECT_EQ(sim.form.caption(Control::Label12), "1");
}

TEST_F(RunControl, ResetRedrawsTheGridAndLeavesTheRunAlone)
{
    sim.form.check1 = 1;
    for (int i = 0; i < 5; ++i)
        tick();
    const SimulationState before = sim.state;

    // Drops what the five ticks logged, so that the comparison sees the button's operations alone.
    sim.form.forgetOps();
    Command3_Click(sim.form);
    std::vector<Op> expected{op::Clear{}};
    append(expected, frameOps(3500));
    EXPECT_TRUE(sameOps(sim.form.ops(), expected)) << "a clean frame as reticolo draws it, and nothing else";
    EXPECT_EQ(sim.state.somma18, before.somma18);
    EXPECT_EQ(sim.state.somma348, before.somma348);
    EXPECT_EQ(sim.step.conteggi(), 5);

    tick();
    EXPECT_EQ(sim.form.caption(Control::Label12), "6");
}

} // namespace
