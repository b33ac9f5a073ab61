#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The window's drawing surface. It paints every point, line and circle into an image it keeps,
// so a repaint shows again everything drawn since the last clear; paintEvent only copies.
// Positions are twips of the window.
class DrawingSurface : public QWidget {
    Q_OBJECT

public:
    // Of the size of the area it draws on, in logical pixels.
    explicit DrawingSurface(QSize size, QWidget *parent = nullptr);

    void clear();
    void setPoint(float x, float y, const QColor &colour);
    void drawLine(float x1, float y1, float x2, float y2, const QColor &colour);
    void drawCircle(float x, float y, float radius, const QColor &colour);

    QColor foreground() const;
    QColor background() const;
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void requireImage(const char *operation) const;

    QImage m_image;
};
