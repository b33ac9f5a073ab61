/*
 * Ties a number box and a scroll bar together both ways: a change of the bar sets the box
 * silently, and a change of the box moves the bar.
 */
#include "window/roc/threshold_box.h"

#include "core/rules/bar_readings.h"

#include <QScrollBar>
#include <QSignalBlocker>

using namespace terna;

ThresholdBox::ThresholdBox(QScrollBar *bar, QWidget *parent) : TypedNumberBox(parent), m_bar(bar)
{
    setObjectName(QStringLiteral("Soglia"));
    setAccessibleName(QStringLiteral("Soglia"));
    setRange(0, 1);
    // Set before the first value, which the default of two decimals would round: 0.125 would not
    // stay 0.125.
    setDecimals(3);
    setSingleStep(0.001);
    // Typing 0,3 sets the bar once, when the text is complete.
    setKeyboardTracking(false);
    // Comes before the connections, so the starting value is not sent back to the bar.
    setValue(barThreshold(m_bar->value()));
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        const QSignalBlocker blocker(this);
        setValue(barThreshold(value));
    });
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // The bar holds whole numbers, so a new value in the box can fall on the position the bar
        // already has; then the bar is left alone.
        const int v = barValue(value);
        if (v != m_bar->value())
            m_bar->setValue(v);
    });
}
