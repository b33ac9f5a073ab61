#include "core/sim/length_rule.h"

#include "core/runtime/form_runtime.h"

#include <array>
#include <string_view>

namespace terna {

std::int16_t lengthFromCombo(const FormRuntime &runtime)
{
    struct Choice {
        std::string_view text;
        std::int16_t length;
    };
    static constexpr std::array<Choice, 7> choices{{
        {"100", 100}, {"200", 200}, {"400", 400}, {"800", 800},
        {"1600", 1600}, {"3200", 3200}, {"6400", 6400},
    }};

    std::int16_t lunghezza = 100;
    for (const Choice &choice : choices) {
        if (runtime.textEquals(Control::Combo1, choice.text))
            lunghezza = choice.length;
    }
    return lunghezza;
}

} // namespace terna
