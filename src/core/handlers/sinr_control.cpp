/*
 * Shows the Si/Ni bar's position as dB, counting down from 18: position 20 reads -2.
 */
#include "core/handlers/sinr_control.h"

#include "core/runtime/checked.h"
#include "core/runtime/form_runtime.h"

namespace terna {

void HScroll1_Change(FormRuntime &runtime)
{
    const std::int16_t dB = subtract16(kDbAtBarStart, runtime.scrollValue(Control::HScroll1), "Si/Ni");
    runtime.setCaption(Control::Label3, runtime.numberToText(dB));
}

} // namespace terna
