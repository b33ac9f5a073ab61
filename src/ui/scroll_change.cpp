/*
 * Relays a value change at once unless the thumb is held; a drag emits at release, and only if the
 * value differs from the one saved at press.
 */
#include "scroll_change.h"

#include <QScrollBar>

ScrollChange::ScrollChange(QScrollBar *bar)
    : QObject(bar), m_bar(bar)
{
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_bar->isSliderDown())
            emit changed();
    });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { m_valueAtPress = m_bar->value(); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        if (m_bar->value() != m_valueAtPress)
            emit changed();
    });
}
