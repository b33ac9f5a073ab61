/*
 * Moves the threshold: the bar's value goes into soglia, which then places the line and fills the
 * caption.
 */
#include "core/handlers/threshold_control.h"

#include "core/handlers/plot_frame.h"
#include "core/rules/bar_readings.h"
#include "core/rules/plot_geometry.h"
#include "core/runtime/checked.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/simulation_state.h"

namespace terna {

void VScroll1_Change(FormRuntime &runtime, SimulationState &state)
{
    // Clearing first removes the old line; a threshold of 0.25 draws the new one at 3700 - 800 =
    // 2900.
    runtime.clearDrawing();
    Form_Paint(runtime);
    state.soglia = barThreshold(runtime.scrollValue(Control::VScroll1));
    const float y = checkedFloat(plot::yFromValue(state.soglia), "threshold line");
    runtime.drawLine(plot::kLeft, y, plot::kRight, y, plot::kThresholdColour);
    runtime.setCaption(Control::Label18, runtime.numberToText(state.soglia));
}

} // namespace terna
