#pragma once

#include <QColor>
#include <QWidget>

// A shape control: a rectangle, or a circle whose diameter is its box's smaller side, filled
// with its colour and outlined thinly. Its box is kept in twips so that it moves exactly as set.
class ShapeWidget : public QWidget {
    Q_OBJECT

public:
    enum class Form { Rectangle, Circle };

    ShapeWidget(Form form, const QColor &fill, QWidget *parent = nullptr);

    void setBox(float left, float top, float width, float height);
    void setLeft(float left);
    void setTop(float top);
    void setHeight(float height);

    float left() const { return m_left; }
    float top() const { return m_top; }
    float boxWidth() const { return m_width; }
    float boxHeight() const { return m_height; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    Form m_form;
    QColor m_fill;
    float m_left = 0;
    float m_top = 0;
    float m_width = 0;
    float m_height = 0;
};
