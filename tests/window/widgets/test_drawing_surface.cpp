#include "support/window_fixture.h"

#include <QRegion>

#include <cstdio>
#include <string>

namespace {

// The window at the scale the test runs at (QT_SCALE_FACTOR), its picture in device pixels. The
// suite bears the widget's name, so the widget itself is ::DrawingSurface here.
using DrawingSurface = MainWindow;

// The device pixels a widget may paint: its logical box times the ratio, widened by a pixel on
// every side, since at a fractional scale its edges fall inside device pixels.
QRect deviceBox(const QRect &logical, qreal ratio)
{
    const QRectF box(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio);
    return box.toAlignedRect().adjusted(-1, -1, 1, 1);
}

// Wherever no control lies over it, the window shows the drawing surface's own pixels: between
// the rectangles of a repaint, which begin and end where the controls do, no row or column is
// left unpainted at any scale.
TEST_F(DrawingSurface, TheWindowShowsTheSurfaceWhereNoControlCoversIt)
{
    const auto *surface = control<::DrawingSurface>("Form1Surface");
    const QImage &kept = surface->image();
    const qreal ratio = form->devicePixelRatioF();
    const QImage shot = screen();
    ASSERT_EQ(kept.devicePixelRatio(), ratio);
    std::printf("device pixel ratio %g, window %dx%d device pixels\n", ratio, shot.width(), shot.height());

    QRegion covered;
    for (QWidget *widget : surface->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (widget != surface && widget->isVisible())
            covered += deviceBox(widget->geometry(), ratio);
    }
    const QPoint origin(qRound(surface->x() * ratio), qRound(surface->y() * ratio));
    const QRect area = QRect(origin, kept.size()).intersected(shot.rect());

    int compared = 0;
    int wrong = 0;
    std::string rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int wrongInRow = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (covered.contains(QPoint(x, y)))
                continue;
            ++compared;
            wrongInRow += shot.pixel(x, y) != kept.pixel(x - origin.x(), y - origin.y());
        }
        if (wrongInRow > 0 && rows.size() < 200)
            rows.append(" ").append(std::to_string(y)).append(" (").append(std::to_string(wrongInRow)).append(" pixels)");
        wrong += wrongInRow;
    }
    EXPECT_GT(compared, area.width() * area.height() / 2) << "most of the surface lies uncovered";
    EXPECT_EQ(wrong, 0) << "pixels other than the surface's in the rows" << rows;
}

} // namespace
