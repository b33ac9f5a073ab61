#include "core/sim/markers.h"

#include "core/runtime/form_runtime.h"
#include "core/sim/simulation_state.h"

namespace {

constexpr double kBase = 3700;  // y of output 0
constexpr double kScala = 6400; // twips per unit of output
constexpr double kScarto = 100; // the circle's top sits this far above its level
constexpr float kSinistraBarra = 5970;

} // namespace

void posizionaMarcatori(FormRuntime &runtime, const SimulationState &state)
{
    runtime.setShapeTop(Control::Shape3, float(kBase - (kScala * state.uscita348 + kScarto)));
    runtime.setShapeVisible(Control::Shape3, state.uscita348 >= 0);

    // A negative output hides the bar and leaves its last geometry.
    runtime.setShapeVisible(Control::Shape5, state.uscita18 >= 0);
    if (state.uscita18 >= 0) {
        runtime.setShapeTop(Control::Shape5, float(kBase - kScala * state.uscita18));
        runtime.setShapeLeft(Control::Shape5, kSinistraBarra);
        runtime.setShapeHeight(Control::Shape5, float(kScala * state.uscita18));
    }
}
