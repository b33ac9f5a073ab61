#pragma once

namespace terna {

class FormRuntime;

// The correlation coefficient of the clipped correlator at Si/Ni x dB, by the arcsine formula
// with 3.14 in place of pi.
double crt(double x);

// "Crt = f(Si/Ni)": the computed curve as blue points from -24 dB in accumulated steps of 0.1 dB.
void Command1_Click(FormRuntime &runtime);

} // namespace terna
