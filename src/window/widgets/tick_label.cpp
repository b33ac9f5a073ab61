/*
 * Paints each tick's text centred on its grid line. tickRect() turns a tick into a box in the
 * label's own coordinates, and sizeHint() and paintEvent() both use it, so the size asked for fits
 * what is drawn.
 */
#include "window/widgets/tick_label.h"

#include "window/shared/qt_conversions.h"
#include "window/shared/twips.h"

#include <QPainter>

using namespace terna;

// The ticks are viewed, not copied: their array must outlive the label.
TickLabel::TickLabel(std::span<const TickAnchor> ticks, QWidget *parent)
    : QLabel(parent), m_ticks(ticks)
{
}

QRect TickLabel::tickRect(const TickAnchor &tick) const
{
    const QString text = toQString(tick.text);
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(text);
    const int centre = pixels(tick.x) - x();
    return {centre - width / 2, 0, width, metrics.height()};
}

QSize TickLabel::sizeHint() const
{
    QRect all;
    for (const TickAnchor &tick : m_ticks)
        all = all.united(tickRect(tick));
    return {all.right() + 1, all.bottom() + 1};
}

void TickLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (const TickAnchor &tick : m_ticks) {
        painter.drawText(tickRect(tick), Qt::AlignCenter,
                         toQString(tick.text));
    }
}
