#pragma once

namespace terna {

class FormRuntime;

// A change of the Si/Ni bar shows Si/Ni in dB (dBFromBar); the step reads the bar itself.
void HScroll1_Change(FormRuntime &runtime);

} // namespace terna
