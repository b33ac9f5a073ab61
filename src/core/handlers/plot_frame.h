#pragma once

namespace terna {

class FormRuntime;

// The dotted grid and both axes, with the vertical axis down to the horizontal one.
void Form_Paint(FormRuntime &runtime);

// The same frame with the vertical axis stopping at y 3500, as the plot's own redraw has it.
void reticolo(FormRuntime &runtime);

} // namespace terna
