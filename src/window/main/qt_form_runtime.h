#pragma once

#include "core/runtime/form_runtime.h"
#include "window/main/form_controls.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

class QColor;
class QLabel;
class ShapeWidget;

// The form run-time operations carried out on the window's real widgets.
class QtFormRuntime final : public terna::FormRuntime {
public:
    // Where timeOfDay() reads its seconds: the wall clock, or a clock of steps that moves by one
    // each time it is read, so that a seeded run re-seeds the same way every time.
    enum class Clock { TimeOfDay, Steps };

    explicit QtFormRuntime(const FormControls &controls, Clock clock = Clock::TimeOfDay);

    void clearDrawing() override;
    void setPoint(float x, float y, std::optional<terna::Colour> colour) override;
    void drawLine(float x1, float y1, float x2, float y2, std::optional<terna::Colour> colour) override;
    void drawCircle(float x, float y, float radius, terna::Colour colour) override;

    void setCaption(terna::Control label, std::string_view text) override;
    void setHint(terna::Control label, std::string_view text) override;
    std::int16_t checkValue(terna::Control checkBox) const override;
    void setCheckValue(terna::Control checkBox, std::int16_t value) override;
    void setTimerEnabled(terna::Control timer, bool enabled) override;
    std::int16_t scrollValue(terna::Control scrollBar) const override;
    bool textEquals(terna::Control comboBox, std::string_view text) const override;

    void setShapeLeft(terna::Control shape, float left) override;
    void setShapeTop(terna::Control shape, float top) override;
    void setShapeHeight(terna::Control shape, float height) override;
    void setShapeVisible(terna::Control shape, bool visible) override;

    float timeOfDay() const override;
    std::string numberToText(double value) const override;
    std::string decimalSeparator() const override;

private:
    QLabel *label(terna::Control control) const;
    ShapeWidget *shape(terna::Control control) const;
    QColor colourOrForeground(std::optional<terna::Colour> colour) const;

    FormControls m_c;
    Clock m_clock;
    mutable std::uint32_t m_stepsRead = 0;
    // What the two percentage boxes are, ahead of their hints in the accessible description.
    QString m_describeFalseAlarms;
    QString m_describeDetections;
    // The last numbers written, each with its text and the locale it was written in: a run's
    // captions ask for the same percentages step after step, and writing one with 15 digits
    // is slow.
    struct WrittenNumber {
        std::uint64_t bits = 0;
        QLocale locale;
        std::string text;
    };
    mutable std::array<WrittenNumber, 4> m_written;
    mutable std::size_t m_nextWritten = 0;
};
