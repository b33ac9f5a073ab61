#include "core/sim/markers.h"

#include "core/rules/plot_geometry.h"
#include "core/runtime/checked.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/simulation_state.h"

namespace terna {

namespace {

using namespace plot;

constexpr double kCircleOffset = 100; // the circle's top sits this far above its level

} // namespace

void placeMarkers(FormRuntime &runtime, const SimulationState &state)
{
    runtime.setShapeTop(Control::Shape3,
                        checkedFloat(kBottom - (kOutputScale * state.uscita348 + kCircleOffset), "Shape3 top"));
    runtime.setShapeVisible(Control::Shape3, state.uscita348 >= 0);

    // A negative output hides the bar and leaves its last geometry.
    runtime.setShapeVisible(Control::Shape5, state.uscita18 >= 0);
    if (state.uscita18 >= 0) {
        runtime.setShapeTop(Control::Shape5, checkedFloat(kBottom - kOutputScale * state.uscita18, "Shape5 top"));
        runtime.setShapeLeft(Control::Shape5, float(kSignalBarLeft));
        runtime.setShapeHeight(Control::Shape5, checkedFloat(kOutputScale * state.uscita18, "Shape5 height"));
    }
}

} // namespace terna
