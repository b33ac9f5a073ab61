#pragma once

#include "core/runtime/form_runtime.h"
#include "core/runtime/runtime_error.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace terna {

// A form run-time that records what the handlers do with it: every drawing in order, captions,
// shape geometry and the properties it is asked for. A test sets the controls' values and can
// make any one operation fail.
class RecordingForm final : public FormRuntime {
public:
    struct Point {
        float x, y;
        std::optional<Colour> colour;
    };
    struct Line {
        float x1, y1, x2, y2;
        std::optional<Colour> colour;
    };
    struct Circle {
        float x, y, radius;
        Colour colour;
    };
    struct Shape {
        std::optional<float> left, top, height;
        bool visible = true;
    };
    // What the drawing shows since the last clear, in drawing order.
    struct Drawing {
        std::vector<Point> points;
        std::vector<Line> lines;
        std::vector<Circle> circles;
    };

    // Controls as a test sets them.
    std::string comboText = "100";
    std::map<Control, std::int16_t> scrollValues{{Control::HScroll1, 0}, {Control::VScroll1, 0}};
    std::int16_t check1 = 0;
    bool timer1Enabled = true;
    float clock = 43200.0f;
    char decimalSeparator = '.';
    // The operation that throws, by the name it reports.
    std::string failingOperation;

    // What the handlers did.
    Drawing drawing;
    int clears = 0;
    std::map<Control, std::string> captions;
    std::map<Control, std::string> hints;
    std::map<Control, Shape> shapes;
    int comboReads = 0;

    void clearDrawing() override
    {
        fail("clear drawing");
        drawing = {};
        ++clears;
    }
    void setPoint(float x, float y, std::optional<Colour> colour) override
    {
        fail("set point");
        drawing.points.push_back({x, y, colour});
    }
    void drawLine(float x1, float y1, float x2, float y2, std::optional<Colour> colour) override
    {
        fail("draw line");
        drawing.lines.push_back({x1, y1, x2, y2, colour});
    }
    void drawCircle(float x, float y, float radius, Colour colour) override
    {
        fail("draw circle");
        drawing.circles.push_back({x, y, radius, colour});
    }
    void setCaption(Control label, std::string_view text) override
    {
        fail("label caption");
        captions[label] = std::string(text);
    }
    void setHint(Control label, std::string_view text) override
    {
        fail("hint");
        hints[label] = std::string(text);
    }
    std::int16_t checkValue(Control) const override
    {
        fail("check box value");
        return check1;
    }
    void setCheckValue(Control, std::int16_t value) override
    {
        fail("check box value");
        check1 = value;
    }
    void setTimerEnabled(Control, bool enabled) override
    {
        fail("timer enabled");
        timer1Enabled = enabled;
    }
    std::int16_t scrollValue(Control scrollBar) const override
    {
        fail("scroll bar value");
        return scrollValues.at(scrollBar);
    }
    bool textEquals(Control, std::string_view text) const override
    {
        fail("compare texts");
        ++const_cast<RecordingForm *>(this)->comboReads;
        return comboText == text;
    }
    void setShapeLeft(Control shape, float left) override
    {
        fail("shape left");
        shapes[shape].left = left;
    }
    void setShapeTop(Control shape, float top) override
    {
        fail("shape top");
        shapes[shape].top = top;
    }
    void setShapeHeight(Control shape, float height) override
    {
        fail("shape height");
        shapes[shape].height = height;
    }
    void setShapeVisible(Control shape, bool visible) override
    {
        fail("shape visible");
        shapes[shape].visible = visible;
    }
    float timeOfDay() const override
    {
        fail("time of day");
        return clock;
    }
    std::string numberToText(double value) const override
    {
        fail("number to text");
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", value);
        std::string result = text;
        for (char &c : result) {
            if (c == '.')
                c = decimalSeparator;
        }
        return result;
    }

    std::string caption(Control label) const
    {
        const auto found = captions.find(label);
        return found == captions.end() ? std::string() : found->second;
    }

private:
    void fail(const char *operation) const
    {
        if (failingOperation == operation)
            throw RuntimeError(operation, std::string(operation) + " failed");
    }
};

} // namespace terna
