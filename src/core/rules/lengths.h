#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The averaging lengths Beta the program knows: Combo1's (its list stops at 3200, 6400 is
// typed), the campaign's, the curves window's boxes and --beta's.
namespace terna {

inline constexpr std::array<std::int16_t, 7> kLengths{100, 200, 400, 800, 1600, 3200, 6400};

// A length as Combo1 and the command line write it: its decimal digits, nothing else.
class LengthText {
public:
    constexpr explicit LengthText(std::int16_t length)
    {
        char reversed[sizeof m_digits] = {};
        for (int value = length; value > 0; value /= 10)
            reversed[m_size++] = char('0' + value % 10);
        for (std::size_t i = 0; i < m_size; ++i)
            m_digits[i] = reversed[m_size - 1 - i];
    }
    constexpr std::string_view view() const { return {m_digits, m_size}; }

private:
    char m_digits[5] = {}; // the largest std::int16_t, 32767, has five
    std::size_t m_size = 0;
};

static_assert(LengthText(100).view() == "100" && LengthText(6400).view() == "6400");

} // namespace terna
