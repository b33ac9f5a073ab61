#include "window/widgets/shape_widget.h"

#include "window/shared/twips.h"

#include <QPainter>

#include <algorithm>
#include <utility>

ShapeWidget::ShapeWidget(Form form, const QColor &fill, QWidget *parent)
    : QWidget(parent), m_form(form), m_fill(fill)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ShapeWidget::Hold::Hold(std::initializer_list<ShapeWidget *> shapes)
    : m_shapes(shapes)
{
    for (ShapeWidget *shape : m_shapes)
        ++shape->m_holds;
}

ShapeWidget::Hold::~Hold()
{
    for (ShapeWidget *shape : m_shapes) {
        if (--shape->m_holds > 0)
            continue;
        // Hidden where it was, or shown where it goes: never painted in a box it does not keep.
        const std::optional<bool> visible = std::exchange(shape->m_heldVisible, std::nullopt);
        if (visible == false)
            shape->QWidget::setVisible(false);
        shape->place();
        if (visible == true)
            shape->QWidget::setVisible(true);
    }
}

void ShapeWidget::setBox(float left, float top, float width, float height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    place();
}

void ShapeWidget::setLeft(float left)
{
    m_left = left;
    place();
}

void ShapeWidget::setTop(float top)
{
    m_top = top;
    place();
}

void ShapeWidget::setHeight(float height)
{
    m_height = height;
    place();
}

void ShapeWidget::setVisible(bool visible)
{
    if (m_holds > 0)
        m_heldVisible = visible;
    else
        QWidget::setVisible(visible);
}

void ShapeWidget::place()
{
    if (m_holds > 0)
        return;
    // A move or a resize repaints the old and the new box by itself.
    setGeometry(pixelRect(m_left, m_top, m_width, m_height));
}

void ShapeWidget::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    const QColor outline = palette().color(QPalette::WindowText);
    if (m_form == Form::Rectangle && width() > 2 && height() > 2) {
        // The pixels of a thin outline round a filled box, as two plain fills: the bar is
        // taller than the raster engine draws outlines on one thread, and it is painted at
        // every step.
        painter.fillRect(rect(), outline);
        painter.fillRect(rect().adjusted(1, 1, -1, -1), m_fill);
        return;
    }
    painter.setPen(QPen(outline, 0));
    painter.setBrush(m_fill);
    if (m_form == Form::Rectangle) {
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const int side = std::min(width(), height());
    QRect circle(0, 0, side, side);
    circle.moveCenter(rect().center());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawEllipse(QRectF(circle).adjusted(0.5, 0.5, -0.5, -0.5));
}
