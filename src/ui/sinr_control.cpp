/*
 * Shows 18 minus the scroll position as the caption, so position 4 reads 14.
 */
#include "sinr_control.h"

#include "sim/checked.h"
#include "sim/form_runtime.h"

void HScroll1_Change(FormRuntime &runtime)
{
    const std::int16_t dB = subtract16(18, runtime.scrollValue(Control::HScroll1), "Si/Ni");
    runtime.setCaption(Control::Label3, runtime.numberToText(dB));
}
