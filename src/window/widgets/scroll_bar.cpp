/*
 * A scroll bar whose integer value also reads as a number with a unit. The BarReading given to
 * setReading drives shown and its inverse valueShowing, and both valueText and the accessible
 * interface build on them. The first bar constructed installs the factory that makes this
 * interface, and a change of value can announce a new description.
 */
#include "window/widgets/scroll_bar.h"

#include "window/shared/number_text.h"
#include "window/shared/qt_conversions.h"
#include "window/widgets/device_pixel_accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

void ScrollBar::keyPressEvent(QKeyEvent *event)
{
    // On both bars Left lowers the value and Right raises it, as Up and Down do on the vertical one.
    if (event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Left) {
            triggerAction(SliderSingleStepSub);
            return;
        }
        if (event->key() == Qt::Key_Right) {
            triggerAction(SliderSingleStepAdd);
            return;
        }
    }
    QScrollBar::keyPressEvent(event);
}

namespace {

// The bar as assistive technology sees it: its value is the number its caption shows, and its
// description says it with the unit, which is what a screen reader speaks after the name.
class ScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ScrollBarAccessible(ScrollBar *bar)
        : QAccessibleWidget(bar, QAccessible::ScrollBar)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is the second base class, so the cast shifts the pointer to that
        // part of the object; the void pointer must hold that address.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        // A description set on the widget wins over the reading; sliderChange makes the same test
        // before it announces a change.
        if (kind == QAccessible::Value || (kind == QAccessible::Description && bar()->accessibleDescription().isEmpty()))
            return bar()->valueText();
        return QAccessibleWidget::text(kind);
    }

    QRect rect() const override { return toDevicePixels(bar(), QAccessibleWidget::rect()); }

    QVariant currentValue() const override { return bar()->shown(bar()->value()); }
    void setCurrentValue(const QVariant &value) override { bar()->setValue(bar()->valueShowing(value.toDouble())); }
    QVariant maximumValue() const override
    {
        // With a negative sign the bar's minimum shows the largest number: offset 100, sign -1 and
        // divisor 1 over 0 to 100 show 100 down to 0. Hence both ends are compared.
        return std::max(bar()->shown(bar()->minimum()), bar()->shown(bar()->maximum()));
    }
    QVariant minimumValue() const override
    {
        return std::min(bar()->shown(bar()->minimum()), bar()->shown(bar()->maximum()));
    }
    QVariant minimumStepSize() const override
    {
        // Subtracting shown(0) cancels the offset, and the absolute value drops the sign: a single
        // step of 5 with divisor 10 gives 0.5.
        return std::abs(bar()->shown(bar()->singleStep()) - bar()->shown(0));
    }

private:
    ScrollBar *bar() const { return static_cast<ScrollBar *>(widget()); }
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String("ScrollBar")) {
        if (auto *bar = qobject_cast<ScrollBar *>(object))
            return new ScrollBarAccessible(bar);
    }
    // Null leaves the object to the other factories.
    return nullptr;
}

} // namespace

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // The initialiser of a local static runs once, however many bars are built, so the factory is
    // not installed again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

void ScrollBar::setReading(const BarReading &reading)
{
    m_reading = reading;
}

double ScrollBar::shown(int value) const
{
    return m_reading.offset + m_reading.sign * value / m_reading.divisor;
}

int ScrollBar::valueShowing(double shown) const
{
    // Solves shown for the value and rounds to the nearest step, so sign and divisor must not be
    // zero: with offset 0, sign -1 and divisor 10, a shown -2.54 gives 25, which itself shows
    // -2.5.
    return int(std::lround((shown - m_reading.offset) * m_reading.divisor / m_reading.sign));
}

QString ScrollBar::valueText() const
{
    return numberToText(shown(value())) + toQString(m_reading.unit);
}

void ScrollBar::paintEvent(QPaintEvent *event)
{
    // The bar is painted first so that the focus frame lies over it.
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    const QColor mark = palette().color(QPalette::Highlight);
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, kFocusMarkWidth, mark);
    painter.fillRect(0, h - kFocusMarkWidth, w, kFocusMarkWidth, mark);
    painter.fillRect(0, 0, kFocusMarkWidth, h, mark);
    painter.fillRect(w - kFocusMarkWidth, 0, kFocusMarkWidth, h, mark);
}

void ScrollBar::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    // The description is the value with its unit, so it changes with the value.
    if (change == SliderValueChange && accessibleDescription().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}
