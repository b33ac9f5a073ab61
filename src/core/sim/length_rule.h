#pragma once

#include <cstdint>

namespace terna {

class FormRuntime;

// The averaging length chosen by the text of Combo1: one of the seven lengths when the text is
// exactly its digits, 100 for any other text.
std::int16_t lengthFromCombo(const FormRuntime &runtime);

} // namespace terna
