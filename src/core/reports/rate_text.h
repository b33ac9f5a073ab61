#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace terna {

class FormRuntime;

// The number of a rate's percentage, as the tooltips, both windows' tables and the spreadsheet
// files write it: from 1 % up with one decimal, as the captions; below 1 % with two significant
// digits in plain decimals ("0,72", "0,055", "0,0012"), so that a small rate never reads 0; 0
// only for 0; and below 10^-7 % (a rate of 10^-9, one step in a million runs) "< 0,0000001".
// Digits are ASCII; the decimal separator is text, UTF-8, as long as the locale's is (the Arabic
// one, U+066B, is two bytes). A rate not known (NaN) reads "—".
std::string percentNumber(double rate, std::string_view decimalSeparator);
// One byte cannot hold every locale's separator: a char here is a mistake, not a conversion.
std::string percentNumber(double rate, char decimalSeparator) = delete;

// With the user's decimal separator, the one FormRuntime::numberToText writes.
std::string percentNumber(const FormRuntime &runtime, double rate);

// The decimals percentNumber writes for a rate: 0 for "50" and for 0, 1 for "7,9", 4 for
// "0,0012"; 0 below 10^-7 %, which reads as a bound, not as digits.
int percentDecimals(double rate);

// A measured rate and its prediction side by side, with the same decimals: the more that either
// needs, so that "1" never stands beside "0,98" but "1,00" does. A rate below 10^-7 % keeps its
// "< 0,0000001".
std::pair<std::string, std::string> percentNumbersAlike(double measured, double predicted,
                                                        std::string_view decimalSeparator);

// A rate's percentage with the decimals given (and rounded as the rule rounds), for a figure
// that must line up with another: "1,00".
std::string percentNumber(double rate, std::string_view decimalSeparator, int decimals);

} // namespace terna
