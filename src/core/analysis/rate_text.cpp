#include "core/analysis/rate_text.h"

#include "core/analysis/detection_theory.h"
#include "core/runtime/form_runtime.h"

#include <charconv>
#include <cmath>

namespace terna {

namespace {

constexpr double kSmallestPercent = 1e-7;

std::string shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// With a full stop.
std::string plainPercentNumber(double rate)
{
    const double percent = rate * 100;
    if (percent <= 0)
        return std::string(1, '0');
    if (percent < kSmallestPercent)
        return std::string("< 0.0000001");
    // Two significant digits: d.d * 10^e with e < 0, unless they round up to 1 %.
    int exponent = int(std::floor(std::log10(percent)));
    long digits = std::lround(percent * std::pow(10.0, 1 - exponent));
    if (digits >= 100) {
        digits /= 10;
        ++exponent;
    }
    if (exponent >= 0)
        return shortest(theory::roundedPercent(rate));
    std::string text(std::size_t(1 - exponent), '0'); // "0." and the zeros after it
    text[1] = '.';
    return text + std::to_string(digits);
}

} // namespace

std::string percentNumber(double rate, char decimalSeparator)
{
    std::string text = plainPercentNumber(rate);
    for (char &c : text) {
        if (c == '.')
            c = decimalSeparator;
    }
    return text;
}

std::string percentNumber(const FormRuntime &runtime, double rate)
{
    // The separator numberToText writes between the digits of one half.
    const std::string half = runtime.numberToText(0.5);
    return percentNumber(rate, half.size() == 3 ? half[1] : '.');
}

} // namespace terna
