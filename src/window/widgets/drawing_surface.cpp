#include "window/widgets/drawing_surface.h"

#include "core/runtime/runtime_error.h"
#include "window/shared/twips.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace terna;

namespace {

// A logical rectangle widened or narrowed to the device pixels whose centres it holds.
QRectF onDevicePixels(const QRect &rect, qreal ratio)
{
    // Each edge rounded on its own, so that two rectangles meeting at a logical edge meet at one
    // device pixel too. At a fractional scale a logical edge falls inside a device pixel, and a
    // copy ending there leaves that row or column to neither rectangle: the surface paints
    // opaquely, so the row would show what the backing store held before, a stray line across
    // the window where the controls over the surface begin and end.
    const QRect device(QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
                       QPoint(qRound((rect.right() + 1) * ratio) - 1, qRound((rect.bottom() + 1) * ratio) - 1));
    return {QPointF(device.topLeft()) / ratio, QSizeF(device.size()) / ratio};
}

} // namespace

DrawingSurface::DrawingSurface(QSize size, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("Form1Surface");
    // Form1 describes what the plot shows as it changes.
    setAccessibleName(QStringLiteral("Grafico"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(size);
    const qreal ratio = devicePixelRatioF();
    m_image = QImage(size * ratio, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(background());
}

QColor DrawingSurface::foreground() const
{
    return palette().color(QPalette::ButtonText);
}

QColor DrawingSurface::background() const
{
    return palette().color(QPalette::Button);
}

void DrawingSurface::requireImage(const char *operation) const
{
    if (m_image.isNull())
        throw RuntimeError(operation, std::string("no drawing surface for ") + operation);
}

void DrawingSurface::clear()
{
    requireImage("clear drawing");
    m_image.fill(background());
    update();
}

void DrawingSurface::setPoint(float x, float y, const QColor &colour)
{
    requireImage("set point");
    const QPoint point(pixels(x), pixels(y));
    QPainter painter(&m_image);
    painter.setPen(QPen(colour, 0));
    painter.drawPoint(point);
    update(QRect(point, QSize(1, 1)));
}

void DrawingSurface::drawLine(float x1, float y1, float x2, float y2, const QColor &colour)
{
    requireImage("draw line");
    const QPoint from(pixels(x1), pixels(y1));
    const QPoint to(pixels(x2), pixels(y2));
    QPainter painter(&m_image);
    painter.setPen(QPen(colour, 0));
    painter.drawLine(from, to);
    update(QRect(from, to).normalized().adjusted(0, 0, 1, 1));
}

void DrawingSurface::drawCircle(float x, float y, float radius, const QColor &colour)
{
    requireImage("draw circle");
    // A circle of a few twips still shows as a ring at least one pixel out from its centre.
    const QPoint centre(pixels(x), pixels(y));
    const int r = std::max(1, pixels(radius));
    QPainter painter(&m_image);
    painter.setPen(QPen(colour, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, r, r);
    update(QRect(centre - QPoint(r, r), QSize(2 * r + 1, 2 * r + 1)));
}

void DrawingSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal deviceRatio = painter.device()->devicePixelRatioF();
    const qreal imageRatio = m_image.devicePixelRatio();
    const auto copy = [&](const QRectF &target) {
        painter.drawImage(target, m_image, QRectF(target.topLeft() * imageRatio, target.size() * imageRatio));
    };
    if (painter.paintEngine()->type() != QPaintEngine::Raster) {
        copy(event->rect()); // a picture being recorded: one copy, clipped as the engine clips
        return;
    }
    // On the screen, one copy for each rectangle of what is to be repainted: a copy clipped to one
    // rectangle is a plain copy of rows, while one clipped to several goes span by span, and the
    // raster engine hands a tall run of spans, a marker's column, to other threads at every step.
    for (const QRect &rect : event->region()) {
        const QRectF piece = onDevicePixels(rect, deviceRatio);
        painter.setClipRect(piece);
        copy(piece);
    }
}
