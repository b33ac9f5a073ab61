#pragma once

#include <string>

namespace terna {

class FormRuntime;

// The number of a rate's percentage, as the tooltips, the table and the files write it: from
// 1 % up with one decimal, as the captions; below 1 % with two significant digits in plain
// decimals ("0,72", "0,055", "0,0012"), so that a small rate never reads 0; 0 only for 0; and
// below 10^-7 % (a rate of 10^-9, one step in a million runs) "< 0,0000001".
std::string percentNumber(double rate, char decimalSeparator);

// With the user's decimal separator, the one FormRuntime::numberToText writes.
std::string percentNumber(const FormRuntime &runtime, double rate);

// With a full stop, whatever the locale: for files read by scripts.
inline std::string percentNumberC(double rate) { return percentNumber(rate, '.'); }

} // namespace terna
