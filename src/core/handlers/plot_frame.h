#pragma once

class FormRuntime;

// The plot's scales, in twips of the window: Si/Ni in dB across, a value from 0 to 1 upwards.
inline constexpr double xDaSiNi(double dB) { return (dB + 60) * 9200 / 120; }
inline constexpr double yDaValore(double valore) { return 3700 - 3200 * valore; }

// The dotted grid and both axes, with the vertical axis down to the horizontal one.
void Form_Paint(FormRuntime &runtime);

// The same frame with the vertical axis stopping at y 3500, as the plot's own redraw has it.
void reticolo(FormRuntime &runtime);
