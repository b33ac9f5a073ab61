/*
 * Sweeps Si/Ni across the plot and draws one measured output per step. The sweep fixes the block
 * length once; each point then reseeds the source, fills a fresh beam-18 sum and averages it. Both
 * functions work on the shared SimulationState, so a sweep overwrites its somma18, ampiezza and
 * lunghezza.
 */
#include "core/handlers/experimental_curve.h"

#include "core/handlers/plot_frame.h"
#include "core/rules/amplitude.h"
#include "core/rules/plot_geometry.h"
#include "core/runtime/checked.h"
#include "core/runtime/form_runtime.h"
#include "core/sim/length_rule.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"
#include "core/sim/uniform_source.h"

#include <cmath>

namespace terna {

double crsp(double x, FormRuntime &runtime, SimulationState &state, UniformSource &source)
{
    state.somma18 = 0;
    source.reseed(runtime.timeOfDay());
    state.ampiezza = checkedResult(amplitudeAtDb(x), "ampiezza");
    sampleBlock<Beams::Beam18>(state, source);
    state.media18 = checkedResult(state.somma18 / state.lunghezza, "media18");
    // An average of 0.5 is the zero of the output: 0.75 gives 0.25, while 0.45 would give -0.05
    // and is returned as 0.
    state.uscita18 = state.media18 - 0.5;
    if (state.uscita18 < 0)
        state.uscita18 = 0;
    return state.uscita18;
}

void Command2_Click(FormRuntime &runtime, SimulationState &state, UniformSource &source,
                    std::vector<SweepPoint> *points)
{
    if (points)
        points->clear();
    runtime.setShapeVisible(Control::Shape5, false);
    runtime.clearDrawing();
    reticolo(runtime);
    // Must be set before the first crsp call, which divides by it.
    state.lunghezza = lengthFromCombo(runtime);
    // Each circle is drawn before the next point begins.
    for (double x = -24; x <= 24; x += 0.5) {
        const double uscita = crsp(x, runtime, state, source);
        runtime.drawCircle(float(plot::xFromDb(x)), checkedFloat(plot::yFromOutput(uscita), "experimental curve"), 10,
                           plot::kCurveColour);
        if (points)
            points->push_back({x, uscita});
    }
}

} // namespace terna
