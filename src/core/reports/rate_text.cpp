#include "core/reports/rate_text.h"

#include "core/runtime/form_runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace terna {

namespace {

constexpr double kSmallestPercent = 1e-7;
// A rate not known yet (a campaign's prediction still being computed when it stopped).
constexpr const char *kUnknown = "\u2014";

// The percentage in units of its last decimal: 7.9 % with one decimal is 79. A percentage of
// one decimal is rounded as roundedPercent rounds it, round(rate * 1000).
long long inLastDecimals(double rate, int decimals)
{
    return std::llround(rate * std::pow(10.0, decimals + 2));
}

std::string withDecimals(double rate, std::string_view separator, int decimals)
{
    const long long units = std::max(0LL, inLastDecimals(rate, decimals));
    std::string digits = std::to_string(units);
    if (decimals == 0)
        return digits;
    if (digits.size() <= std::size_t(decimals))
        digits.insert(0, std::size_t(decimals) + 1 - digits.size(), '0');
    const std::size_t point = digits.size() - std::size_t(decimals);
    return digits.substr(0, point) + std::string(separator) + digits.substr(point);
}

bool belowSmallest(double rate)
{
    return rate * 100 < kSmallestPercent;
}

std::string bound(std::string_view separator)
{
    return "< 0" + std::string(separator) + "0000001";
}

} // namespace

int percentDecimals(double rate)
{
    if (!(rate > 0) || belowSmallest(rate) || !std::isfinite(rate))
        return 0;
    const double percent = rate * 100;
    // Below 1 %, two significant digits: d.d * 10^e, so 1 - e decimals, one fewer when they
    // round up to the next power of ten (0,0996 reads 0,10), and none of this once that is 1 %.
    const int exponent = int(std::floor(std::log10(percent)));
    if (exponent < 0) {
        int decimals = 1 - exponent;
        if (inLastDecimals(rate, decimals) >= 100)
            --decimals;
        if (decimals > 1)
            return decimals;
    }
    // From 1 % up, one decimal, left out when it is 0, as a caption writes 25.
    return inLastDecimals(rate, 1) % 10 == 0 ? 0 : 1;
}

std::string percentNumber(double rate, std::string_view decimalSeparator, int decimals)
{
    if (std::isnan(rate))
        return kUnknown;
    if (rate > 0 && belowSmallest(rate))
        return bound(decimalSeparator);
    return withDecimals(std::max(rate, 0.0), decimalSeparator, decimals);
}

std::string percentNumber(double rate, std::string_view decimalSeparator)
{
    if (std::isnan(rate))
        return kUnknown;
    if (rate <= 0)
        return "0";
    return percentNumber(rate, decimalSeparator, percentDecimals(rate));
}

std::pair<std::string, std::string> percentNumbersAlike(double measured, double predicted,
                                                        std::string_view decimalSeparator)
{
    const int decimals = std::max(percentDecimals(measured), percentDecimals(predicted));
    return {percentNumber(measured, decimalSeparator, decimals), percentNumber(predicted, decimalSeparator, decimals)};
}

std::string percentNumber(const FormRuntime &runtime, double rate)
{
    return percentNumber(rate, runtime.decimalSeparator());
}

} // namespace terna
