/*
 * A fake form that remembers: each run-time call becomes a small value describing it, appended to
 * one log that tests can compare, print or summarise. An overridden call first checks whether the
 * test wants it to fail, then logs itself, and then updates or gives back the control value, which
 * the test can also set directly. The views of drawing, captions, hints, shapes and counts hold no
 * state of their own; they replay the log at each call, so forgetting the log empties them while
 * the control values stay.
 */
#pragma once

#include "core/runtime/form_runtime.h"
#include "core/runtime/runtime_error.h"

#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace terna {

// What one call on the form run-time did, with the exact values it took or gave back.
namespace op {

// With no fields, any two clears are equal. The other records compare member by member, and Op,
// being a variant, also requires the same kind on both sides.
struct Clear {
    bool operator==(const Clear &) const = default;
};
// An absent colour is kept as absent, so it differs from every given colour, and it prints as
// "fore".
struct Point {
    float x, y;
    std::optional<Colour> colour;
    bool operator==(const Point &) const = default;
};
struct Line {
    float x1, y1, x2, y2;
    std::optional<Colour> colour;
    bool operator==(const Line &) const = default;
};
// The colour is not optional here, unlike that of points and lines, as drawCircle demands one.
struct Circle {
    float x, y, radius;
    Colour colour;
    bool operator==(const Circle &) const = default;
};
struct Caption {
    Control label;
    std::string text;
    bool operator==(const Caption &) const = default;
};
struct Hint {
    Control label;
    std::string text;
    bool operator==(const Hint &) const = default;
};
// Reads and writes are separate types, so reading 1 from a box and writing 1 to it are different
// entries in the log.
struct CheckRead {
    Control box;
    std::int16_t value;
    bool operator==(const CheckRead &) const = default;
};
struct CheckWrite {
    Control box;
    std::int16_t value;
    bool operator==(const CheckWrite &) const = default;
};
struct TimerEnabled {
    Control timer;
    bool enabled;
    bool operator==(const TimerEnabled &) const = default;
};
struct ScrollRead {
    Control bar;
    std::int16_t value;
    bool operator==(const ScrollRead &) const = default;
};
// One comparison and its answer. The combo box's own text is not recorded, only what it was
// compared with.
struct TextCompare {
    Control combo;
    std::string text;
    bool equal;
    bool operator==(const TextCompare &) const = default;
};
struct ShapeLeft {
    Control shape;
    float left;
    bool operator==(const ShapeLeft &) const = default;
};
struct ShapeTop {
    Control shape;
    float top;
    bool operator==(const ShapeTop &) const = default;
};
struct ShapeHeight {
    Control shape;
    float height;
    bool operator==(const ShapeHeight &) const = default;
};
struct ShapeVisible {
    Control shape;
    bool visible;
    bool operator==(const ShapeVisible &) const = default;
};
struct TimeRead {
    float seconds;
    bool operator==(const TimeRead &) const = default;
};
// The number is kept beside its text, so what rounding hides still shows: 0.1 + 0.2 logs its exact
// value next to the text 0.3.
struct NumberText {
    double value;
    std::string text;
    bool operator==(const NumberText &) const = default;
};
struct SeparatorRead {
    std::string text;
    bool operator==(const SeparatorRead &) const = default;
};

} // namespace op

using Op = std::variant<op::Clear, op::Point, op::Line, op::Circle, op::Caption, op::Hint, op::CheckRead,
                        op::CheckWrite, op::TimerEnabled, op::ScrollRead, op::TextCompare, op::ShapeLeft,
                        op::ShapeTop, op::ShapeHeight, op::ShapeVisible, op::TimeRead, op::NumberText,
                        op::SeparatorRead>;

// The printers in op reach this by argument-dependent lookup on Control, because their own
// operator<< overloads hide it from ordinary lookup.
inline std::ostream &operator<<(std::ostream &out, Control control) { return out << controlName(control); }

// Every value printed in full, so that two operations print alike only when they are equal.
namespace op {

// Nine significant digits tell every two floats apart, seventeen every two doubles.
inline std::string exact(float value)
{
    // The six digits %g gives by default would print 0.1f as 0.1; nine print 0.100000001, which no
    // other float shares.
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}
inline std::string exact(double value)
{
    // The longest finite text is a sign, 17 digits, a point and a five-character exponent: 24
    // characters and the terminator, well within 40.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}
inline std::string colourText(std::optional<Colour> colour)
{
    if (!colour)
        return "fore";
    char text[16];
    // Padded with zeros to six hexadecimal digits, so the value 255 prints as #0000FF.
    std::snprintf(text, sizeof text, "#%06X", unsigned(*colour));
    return text;
}

inline std::ostream &operator<<(std::ostream &out, const Clear &) { return out << "clear"; }
inline std::ostream &operator<<(std::ostream &out, const Point &o)
{
    return out << "point(" << exact(o.x) << ", " << exact(o.y) << ", " << colourText(o.colour) << ")";
}
inline std::ostream &operator<<(std::ostream &out, const Line &o)
{
    return out << "line(" << exact(o.x1) << ", " << exact(o.y1) << ", " << exact(o.x2) << ", " << exact(o.y2)
               << ", " << colourText(o.colour) << ")";
}
inline std::ostream &operator<<(std::ostream &out, const Circle &o)
{
    return out << "circle(" << exact(o.x) << ", " << exact(o.y) << ", " << exact(o.radius) << ", "
               << colourText(o.colour) << ")";
}
inline std::ostream &operator<<(std::ostream &out, const Caption &o)
{
    return out << o.label << ".caption = \"" << o.text << '"';
}
inline std::ostream &operator<<(std::ostream &out, const Hint &o)
{
    return out << o.label << ".hint = \"" << o.text << '"';
}
// An arrow marks a value the form gave back, an equals sign one that a caller set; the other
// printers keep to the same signs.
inline std::ostream &operator<<(std::ostream &out, const CheckRead &o)
{
    return out << o.box << ".value -> " << o.value;
}
inline std::ostream &operator<<(std::ostream &out, const CheckWrite &o)
{
    return out << o.box << ".value = " << o.value;
}
inline std::ostream &operator<<(std::ostream &out, const TimerEnabled &o)
{
    return out << o.timer << ".enabled = " << o.enabled;
}
inline std::ostream &operator<<(std::ostream &out, const ScrollRead &o)
{
    return out << o.bar << ".value -> " << o.value;
}
inline std::ostream &operator<<(std::ostream &out, const TextCompare &o)
{
    return out << o.combo << ".text == \"" << o.text << "\" -> " << o.equal;
}
inline std::ostream &operator<<(std::ostream &out, const ShapeLeft &o)
{
    return out << o.shape << ".left = " << exact(o.left);
}
inline std::ostream &operator<<(std::ostream &out, const ShapeTop &o)
{
    return out << o.shape << ".top = " << exact(o.top);
}
inline std::ostream &operator<<(std::ostream &out, const ShapeHeight &o)
{
    return out << o.shape << ".height = " << exact(o.height);
}
inline std::ostream &operator<<(std::ostream &out, const ShapeVisible &o)
{
    return out << o.shape << ".visible = " << o.visible;
}
inline std::ostream &operator<<(std::ostream &out, const TimeRead &o)
{
    return out << "time of day -> " << exact(o.seconds);
}
inline std::ostream &operator<<(std::ostream &out, const NumberText &o)
{
    return out << "text of " << exact(o.value) << " -> \"" << o.text << '"';
}
inline std::ostream &operator<<(std::ostream &out, const SeparatorRead &o)
{
    return out << "decimal separator -> \"" << o.text << '"';
}
// This has to stand in op: Op is only an alias of std::variant, and argument-dependent lookup
// finds the printer through the namespace of the variant's alternatives.
inline std::ostream &operator<<(std::ostream &out, const Op &operation)
{
    // Each alternative needs a printer of its own above. One without would convert to Op and call
    // this function again without end.
    std::visit([&out](const auto &o) { out << o; }, operation);
    return out;
}

} // namespace op

// A form run-time that logs every call the handlers make on it, in order and with exact values.
// A test sets the controls' values and can make any one operation fail; a failing call throws
// and is not logged.
class RecordingForm final : public FormRuntime {
public:
    // Controls as a test sets them.
    std::string comboText = "100";
    // A bar missing from this map makes scrollValue throw std::out_of_range, not RuntimeError, so
    // a test that reads another bar must add it first.
    std::map<Control, std::int16_t> scrollValues{{Control::HScroll1, 0}, {Control::VScroll1, 0}};
    // One value serves whatever box is asked for; setCheckValue changes it, so a later read sees
    // what was written.
    std::int16_t check1 = 0;
    bool timer1Enabled = true;
    // Seconds since midnight, here noon (12 x 3600). It stands still until a test moves it, so
    // repeated reads give the same time.
    float clock = 43200.0f;
    // What numberToText writes between the integer and the decimals, UTF-8.
    std::string separator = ".";
    // The operation that throws, by the name it reports.
    std::string failingOperation;

    // Every call since the form was made or the log last forgotten.
    const std::vector<Op> &ops() const { return m_ops; }
    // Only the log goes: the control values and the failing operation stay as they are. A test can
    // thus set a form up, forget the calls that took, and check just those that follow.
    void forgetOps() { m_ops.clear(); }

    // Views of the log.
    struct Drawing {
        std::vector<op::Point> points;
        std::vector<op::Line> lines;
        std::vector<op::Circle> circles;
    };
    // An empty coordinate means the log never set it. A shape that was only moved counts as
    // visible.
    struct Shape {
        std::optional<float> left, top, height;
        bool visible = true;
    };
    // What the drawing shows since the last clear, each kind in drawing order.
    Drawing drawing() const
    {
        Drawing result;
        for (const Op &o : m_ops) {
            // A clear discards what came before it: a point, a clear and a line leave one line and
            // no points. Captions and shapes are not part of the drawing and survive it.
            if (std::holds_alternative<op::Clear>(o))
                result = {};
            else if (const auto *p = std::get_if<op::Point>(&o))
                result.points.push_back(*p);
            else if (const auto *l = std::get_if<op::Line>(&o))
                result.lines.push_back(*l);
            else if (const auto *c = std::get_if<op::Circle>(&o))
                result.circles.push_back(*c);
        }
        return result;
    }
    // Counts over the whole log, so for points or lines it includes those that a later clear
    // removed from the drawing.
    template <typename Kind>
    int count() const
    {
        int n = 0;
        for (const Op &o : m_ops)
            n += std::holds_alternative<Kind>(o);
        return n;
    }
    int clears() const { return count<op::Clear>(); }
    // The last caption and hint given to each label.
    std::map<Control, std::string> captions() const { return lastTexts<op::Caption>(); }
    std::map<Control, std::string> hints() const { return lastTexts<op::Hint>(); }
    std::string caption(Control label) const
    {
        // A label that was never given a caption and one given an empty caption both yield an
        // empty string; captions() tells them apart, having no entry for the first.
        const auto all = captions();
        const auto found = all.find(label);
        return found == all.end() ? std::string() : found->second;
    }
    std::string hint(Control label) const
    {
        const auto all = hints();
        const auto found = all.find(label);
        return found == all.end() ? std::string() : found->second;
    }
    // The geometry the log gave each shape it touched.
    std::map<Control, Shape> shapes() const
    {
        std::map<Control, Shape> result;
        for (const Op &o : m_ops) {
            // The first touch of a shape makes its entry with the defaults, and later operations
            // overwrite only their own field, so each field ends with its last logged value.
            if (const auto *l = std::get_if<op::ShapeLeft>(&o))
                result[l->shape].left = l->left;
            else if (const auto *t = std::get_if<op::ShapeTop>(&o))
                result[t->shape].top = t->top;
            else if (const auto *h = std::get_if<op::ShapeHeight>(&o))
                result[h->shape].height = h->height;
            else if (const auto *v = std::get_if<op::ShapeVisible>(&o))
                result[v->shape].visible = v->visible;
        }
        return result;
    }
    // Counts comparisons, not whole look-ups: finding a length by trying seven texts in turn adds
    // seven.
    int comboReads() const { return count<op::TextCompare>(); }

    void clearDrawing() override
    {
        // The check comes before the log in each override, so a call that throws leaves neither an
        // entry nor a changed value behind.
        fail("clear drawing");
        m_ops.emplace_back(op::Clear{});
    }
    void setPoint(float x, float y, std::optional<Colour> colour) override
    {
        fail("set point");
        m_ops.emplace_back(op::Point{x, y, colour});
    }
    void drawLine(float x1, float y1, float x2, float y2, std::optional<Colour> colour) override
    {
        fail("draw line");
        m_ops.emplace_back(op::Line{x1, y1, x2, y2, colour});
    }
    void drawCircle(float x, float y, float radius, Colour colour) override
    {
        fail("draw circle");
        m_ops.emplace_back(op::Circle{x, y, radius, colour});
    }
    void setCaption(Control label, std::string_view text) override
    {
        fail("label caption");
        // The view is copied into a string, as the log outlives the caller's text.
        m_ops.emplace_back(op::Caption{label, std::string(text)});
    }
    void setHint(Control label, std::string_view text) override
    {
        fail("hint");
        m_ops.emplace_back(op::Hint{label, std::string(text)});
    }
    std::int16_t checkValue(Control box) const override
    {
        // Reading and writing a check box report the same name, so a test that makes one fail
        // makes the other fail too.
        fail("check box value");
        m_ops.emplace_back(op::CheckRead{box, check1});
        return check1;
    }
    void setCheckValue(Control box, std::int16_t value) override
    {
        fail("check box value");
        m_ops.emplace_back(op::CheckWrite{box, value});
        // Reached only when the call did not fail, so after a failed write check1 still holds the
        // old value.
        check1 = value;
    }
    void setTimerEnabled(Control timer, bool enabled) override
    {
        fail("timer enabled");
        m_ops.emplace_back(op::TimerEnabled{timer, enabled});
        timer1Enabled = enabled;
    }
    std::int16_t scrollValue(Control scrollBar) const override
    {
        fail("scroll bar value");
        const std::int16_t value = scrollValues.at(scrollBar);
        m_ops.emplace_back(op::ScrollRead{scrollBar, value});
        return value;
    }
    bool textEquals(Control combo, std::string_view text) const override
    {
        fail("compare texts");
        // An exact comparison, case and spaces included, against the one comboText whatever combo
        // is named.
        const bool equal = comboText == text;
        m_ops.emplace_back(op::TextCompare{combo, std::string(text), equal});
        return equal;
    }
    void setShapeLeft(Control shape, float left) override
    {
        fail("shape left");
        m_ops.emplace_back(op::ShapeLeft{shape, left});
    }
    void setShapeTop(Control shape, float top) override
    {
        fail("shape top");
        m_ops.emplace_back(op::ShapeTop{shape, top});
    }
    void setShapeHeight(Control shape, float height) override
    {
        fail("shape height");
        m_ops.emplace_back(op::ShapeHeight{shape, height});
    }
    void setShapeVisible(Control shape, bool visible) override
    {
        fail("shape visible");
        m_ops.emplace_back(op::ShapeVisible{shape, visible});
    }
    float timeOfDay() const override
    {
        fail("time of day");
        m_ops.emplace_back(op::TimeRead{clock});
        return clock;
    }
    std::string numberToText(double value) const override
    {
        fail("number to text");
        // The formatting is a function of its own so that a test can work out an expected text
        // without adding an entry to the log.
        const std::string result = formatNumber(value);
        m_ops.emplace_back(op::NumberText{value, result});
        return result;
    }
    std::string decimalSeparator() const override
    {
        fail("decimal separator");
        m_ops.emplace_back(op::SeparatorRead{separator});
        return separator;
    }

    // The fake's number to text, which logs nothing: up to 15 significant digits.
    std::string formatNumber(double value) const
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", value);
        std::string result = text;
        // A whole number has no point and stays as it is: 12 gives 12, while 0.5 with a comma as
        // separator gives 0,5. The separator may be several bytes long, since the replacement lets
        // the text grow.
        if (const std::size_t point = result.find('.'); point != std::string::npos)
            result.replace(point, 1, separator);
        return result;
    }

private:
    // Works for any record with a label and a text. The log is walked forwards, so a later text
    // for the same label replaces the earlier one.
    template <typename Kind>
    std::map<Control, std::string> lastTexts() const
    {
        std::map<Control, std::string> result;
        for (const Op &o : m_ops) {
            if (const auto *t = std::get_if<Kind>(&o))
                result[t->label] = t->text;
        }
        return result;
    }

    void fail(const char *operation) const
    {
        // The match is on the whole name, letter for letter, so a misspelt failingOperation makes
        // nothing fail. A matching one keeps failing at every call until the test changes it.
        if (failingOperation == operation)
            throw RuntimeError(operation, std::string(operation) + " failed");
    }

    // Mutable because the const reads of the interface are logged too.
    mutable std::vector<Op> m_ops;
};

} // namespace terna
