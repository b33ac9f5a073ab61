#include "core/sim/length_rule.h"

#include "core/rules/lengths.h"
#include "core/runtime/form_runtime.h"

namespace terna {

std::int16_t lengthFromCombo(const FormRuntime &runtime)
{
    // The text is compared with every length, the first one too, as the form's code does.
    std::int16_t chosen = kLengths.front();
    for (const std::int16_t length : kLengths) {
        if (runtime.textEquals(Control::Combo1, LengthText(length).view()))
            chosen = length;
    }
    return chosen;
}

} // namespace terna
