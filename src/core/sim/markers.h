#pragma once

namespace terna {

class FormRuntime;
struct SimulationState;

// Moves the two markers over the plot to the correlator outputs: the red circle Shape3 for
// beam 348, the cyan bar Shape5 standing on the baseline for beam 18.
void placeMarkers(FormRuntime &runtime, const SimulationState &state);

} // namespace terna
