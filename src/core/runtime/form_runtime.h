#pragma once

#include "core/runtime/control.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace terna {

// What the handlers use of the form run-time: drawing on the window in twips, control
// properties, the clock and number to text. Every operation either succeeds or throws
// RuntimeError naming itself. The uniform source is not here: the sample loop draws from a
// concrete UniformSource so that it never goes through a virtual call.
class FormRuntime {
public:
    virtual ~FormRuntime() = default;

    virtual void clearDrawing() = 0;
    virtual void setPoint(float x, float y, std::optional<Colour> colour) = 0;
    virtual void drawLine(float x1, float y1, float x2, float y2, std::optional<Colour> colour) = 0;
    virtual void drawCircle(float x, float y, float radius, Colour colour) = 0;

    virtual void setCaption(Control label, std::string_view text) = 0;
    // A label's hint: its tooltip, and what assistive technology reads as its description.
    virtual void setHint(Control label, std::string_view text) = 0;
    virtual std::int16_t checkValue(Control checkBox) const = 0;
    virtual void setCheckValue(Control checkBox, std::int16_t value) = 0;
    virtual void setTimerEnabled(Control timer, bool enabled) = 0;
    virtual std::int16_t scrollValue(Control scrollBar) const = 0;
    // Compares the combo box's current text with a text, character by character.
    virtual bool textEquals(Control comboBox, std::string_view text) const = 0;

    virtual void setShapeLeft(Control shape, float left) = 0;
    virtual void setShapeTop(Control shape, float top) = 0;
    virtual void setShapeHeight(Control shape, float height) = 0;
    virtual void setShapeVisible(Control shape, bool visible) = 0;

    // Seconds since midnight.
    virtual float timeOfDay() const = 0;
    // Integers as plain digits; other numbers in their shortest form of at most 15 significant
    // digits, with the user's decimal separator.
    virtual std::string numberToText(double value) const = 0;
    // The decimal separator numberToText writes, as UTF-8 text: one byte or more (the Arabic
    // separator is two).
    virtual std::string decimalSeparator() const = 0;
};

} // namespace terna
