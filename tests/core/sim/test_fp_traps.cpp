/*
 * Drives the form's handlers with floating-point traps switched on, so that an invalid operation,
 * a division by zero or an overflow kills the test process instead of passing on a NaN or an
 * infinity. The steps, the two curves and the threshold bar are swept over their ranges, and a
 * death test shows that the traps really fire.
 */
#include "core/handlers/computed_curve.h"
#include "core/handlers/experimental_curve.h"
#include "core/handlers/run_control.h"
#include "core/handlers/si_ni_control.h"
#include "core/handlers/threshold_control.h"
#include "core/sim/sample_loop.h"
#include "support/step_fixture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>

using namespace terna;

namespace {

// Invalid operation, division by zero and overflow stop the process while this lives.
struct TrappedFloatingPoint {
    // Underflow and inexact results stay untrapped, since ordinary rounding raises the latter all
    // the time.
    static constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    TrappedFloatingPoint()
    {
        // Flags left by earlier code are cleared first, as a pending one could trap once its trap
        // is enabled.
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(kTraps);
    }
    ~TrappedFloatingPoint() { fedisableexcept(kTraps); }
};

constexpr const char *kLengths[] = {"100", "200", "400", "800", "1600", "3200", "6400"};

TEST(TrappedFloatingPoint, StepsOverEveryLengthAndSiNiRaiseNoFault)
{
    // Declared before the simulation, so the traps are on while it is built and until it is
    // destroyed.
    TrappedFloatingPoint traps;
    Simulation sim;
    sim.form.check1 = 1;
    for (const char *length : kLengths) {
        sim.form.comboText = length;
        for (std::int16_t v = 0; v <= 36; ++v) {
            sim.form.scrollValues[Control::HScroll1] = v;
            HScroll1_Change(sim.form);
            Timer1_Timer(sim.form, sim.step, sim.state, sim.source);
            Timer1_Timer(sim.form, sim.step, sim.state, sim.source);
        }
    }
    // 7 lengths times 37 bar values times 2 steps is 518, short of the 1000 at which the count
    // starts again.
    EXPECT_EQ(sim.step.conteggi(), 7 * 37 * 2 % 1000);
}

TEST(TrappedFloatingPoint, CurvesAndTheThresholdRaiseNoFault)
{
    TrappedFloatingPoint traps;
    Simulation sim;
    for (const char *length : kLengths) {
        sim.form.comboText = length;
        Command2_Click(sim.form, sim.state, sim.source);
        EXPECT_EQ(sim.form.drawing().circles.size(), 97u);
    }
    Command1_Click(sim.form);
    for (std::int16_t v = 0; v <= 1000; ++v) {
        sim.form.scrollValues[Control::VScroll1] = v;
        VScroll1_Change(sim.form, sim.state);
    }
    EXPECT_EQ(sim.state.soglia, 1.0);
    sim.calcolo(); // a step after the sweep starts from the sum the sweep left
}

TEST(TrappedFloatingPointDeathTest, ALengthOfZeroWouldStopTheProcess)
{
    // The guard above is real: a division by a zero length traps.
    EXPECT_DEATH(
        {
            TrappedFloatingPoint traps;
            SimulationState state;
            state.somma18 = 1;
            UniformSource source(1);
            sampleBlock<Beams::Both>(state, source);
            std::printf("%g\n", state.somma18);
        },
        "");
}

} // namespace
