/*
 * Declares the implementation of the form run-time that acts on the window's widgets. Callers see
 * only the FormRuntime interface and name controls by their Control value; the private lookups
 * turn that name into a widget just before it is used, so no caller handles a widget itself.
 */
#pragma once

#include "core/runtime/form_runtime.h"
#include "window/form_controls.h"

#include <QString>

class QColor;
class QLabel;
class ShapeWidget;

// The form run-time operations carried out on the window's real widgets.
class QtFormRuntime final : public FormRuntime {
public:
    explicit QtFormRuntime(const FormControls &controls);

    void clearDrawing() override;
    void setPoint(float x, float y, std::optional<Colour> colour) override;
    void drawLine(float x1, float y1, float x2, float y2, std::optional<Colour> colour) override;
    void drawCircle(float x, float y, float radius, Colour colour) override;

    void setCaption(Control label, std::string_view text) override;
    void setHint(Control label, std::string_view text) override;
    std::int16_t checkValue(Control checkBox) const override;
    void setCheckValue(Control checkBox, std::int16_t value) override;
    void setTimerEnabled(Control timer, bool enabled) override;
    std::int16_t scrollValue(Control scrollBar) const override;
    bool textEquals(Control comboBox, std::string_view text) const override;

    void setShapeLeft(Control shape, float left) override;
    void setShapeTop(Control shape, float top) override;
    void setShapeHeight(Control shape, float height) override;
    void setShapeVisible(Control shape, bool visible) override;

    float timeOfDay() const override;
    std::string numberToText(double value) const override;

private:
    // This lookup and the next throw RuntimeError for a control of another kind, so callers use
    // the result without a check of their own.
    QLabel *label(Control control) const;
    ShapeWidget *shape(Control control) const;
    QColor colourOrForeground(std::optional<Colour> colour) const;

    // Held by value, but the widgets it points to are not owned here: they must exist for as long
    // as operations are called.
    FormControls m_c;
    // What the two percentage boxes are, ahead of their hints in the accessible description.
    QString m_describeFalseAlarms;
    QString m_describeDetections;
};
