#pragma once

#include <QColor>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <vector>

// A shape control: a rectangle, or a circle whose diameter is its box's smaller side, filled
// with its colour and outlined thinly. Its box is kept in twips so that it moves exactly as set.
class ShapeWidget : public QWidget {
    Q_OBJECT

public:
    enum class Form { Rectangle, Circle };

    ShapeWidget(Form form, const QColor &fill, QWidget *parent = nullptr);

    // While a hold lives, the shapes it holds keep their place on the screen and take the box
    // set meanwhile once it ends: a marker whose top and height change in one step repaints
    // only its old and its new box, never the box in between.
    class Hold {
    public:
        explicit Hold(std::initializer_list<ShapeWidget *> shapes);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        std::vector<ShapeWidget *> m_shapes;
    };

    void setBox(float left, float top, float width, float height);
    void setLeft(float left);
    void setTop(float top);
    void setHeight(float height);
    // Shown or hidden, once any hold has ended.
    void setVisible(bool visible) override;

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
    int m_holds = 0;
    std::optional<bool> m_heldVisible;
    QColor m_fill;
    float m_left = 0;
    float m_top = 0;
    float m_width = 0;
    float m_height = 0;
};
