#pragma once

#include "core/runtime/runtime_error.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace terna {

// 16-bit integer arithmetic with the run-time's overflow check.
inline std::int16_t checkedInt16(int value, const char *operation)
{
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw RuntimeError(operation, std::string("overflow in ") + operation);
    return static_cast<std::int16_t>(value);
}

inline std::int16_t subtract16(std::int16_t a, std::int16_t b, const char *operation)
{
    return checkedInt16(int(a) - int(b), operation);
}

inline std::int16_t add16(std::int16_t a, std::int16_t b, const char *operation)
{
    return checkedInt16(int(a) + int(b), operation);
}

// An invalid operation gives NaN, a division by zero or an overflow gives an infinity, and both
// propagate through every later operation; so checking what a computation stores catches the
// fault of any step that led to it.
inline double checkedResult(double value, const char *operation)
{
    if (std::isnan(value))
        throw RuntimeError(operation, std::string("invalid floating-point operation in ") + operation);
    if (std::isinf(value))
        throw RuntimeError(operation, std::string("floating-point overflow or division by zero in ") + operation);
    return value;
}

// A result handed to the run-time in single precision: it must be finite and within float's
// range, as converting anything else is no number at all.
inline float checkedFloat(double value, const char *operation)
{
    checkedResult(value, operation);
    if (std::abs(value) > std::numeric_limits<float>::max())
        throw RuntimeError(operation, std::string("floating-point overflow in ") + operation);
    return static_cast<float>(value);
}

} // namespace terna
