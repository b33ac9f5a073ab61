#pragma once

#include <optional>
#include <string_view>

namespace terna {

// A real number as a user writes one, in a field or on the command line: an optional sign, digits
// with at most one decimal separator, a comma or a point ("1,5", "1.5", ",5", "2."), then an
// optional exponent ("1e-6", "2,5E+3"). Nothing for any other text: blanks, a second separator,
// a group separator, a hexadecimal or non-ASCII digit, "inf" or "nan", or a number beyond the
// range of a double (an overflow, or an underflow to 0). The value is the double nearest the
// decimal number, the same in every locale.
std::optional<double> typedNumber(std::string_view text);

} // namespace terna
