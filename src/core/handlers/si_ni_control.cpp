/*
 * Keeps the Si/Ni caption in step with its bar, converting the bar's position to dB first.
 */
#include "core/handlers/si_ni_control.h"

#include "core/rules/bar_readings.h"
#include "core/runtime/form_runtime.h"

namespace terna {

void HScroll1_Change(FormRuntime &runtime)
{
    const std::int16_t dB = dBFromBar(runtime.scrollValue(Control::HScroll1));
    runtime.setCaption(Control::Label3, runtime.numberToText(dB));
}

} // namespace terna
