#include "core/handlers/threshold_control.h"

#include "core/handlers/plot_frame.h"
#include "core/plot_geometry.h"
#include "core/runtime/checked.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/simulation_state.h"

namespace terna {

void VScroll1_Change(FormRuntime &runtime, SimulationState &state)
{
    runtime.clearDrawing();
    Form_Paint(runtime);
    state.soglia = runtime.scrollValue(Control::VScroll1) / 1000.0;
    const float y = checkedFloat(plot::yFromValue(state.soglia), "threshold line");
    runtime.drawLine(plot::kLeft, y, plot::kRight, y, kRed);
    runtime.setCaption(Control::Label18, runtime.numberToText(state.soglia));
}

} // namespace terna
