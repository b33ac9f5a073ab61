#include "window/widgets/shape_widget.h"

#include "window/twips.h"

#include <QPainter>

#include <algorithm>

ShapeWidget::ShapeWidget(Form form, const QColor &fill, QWidget *parent)
    : QWidget(parent), m_form(form), m_fill(fill)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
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

void ShapeWidget::place()
{
    setGeometry(pixelRect(m_left, m_top, m_width, m_height));
    update();
}

void ShapeWidget::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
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
