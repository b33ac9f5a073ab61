#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Names for the cases of parameterised suites: made of the case's values in words, so that a
// test's name reads the same in every build and can be picked out with a filter.
namespace test_names {

// A text as letters and digits only: blanks, signs and points spelled out, an empty text "Empty".
inline std::string words(std::string_view text)
{
    if (text.empty())
        return "Empty";
    std::string name;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            name += c;
        else if (c == ' ')
            name += "Blank";
        else if (c == '\n')
            name += "Newline";
        else if (c == '-')
            name += "Minus";
        else if (c == '+')
            name += "Plus";
        else if (c == '.')
            name += "Point";
        else
            name += "Char" + std::to_string(int(static_cast<unsigned char>(c)));
    }
    return name;
}

// A number in its shortest form up to ten digits, spelled out as words() does.
inline std::string words(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return words(std::string_view(text));
}

} // namespace test_names
