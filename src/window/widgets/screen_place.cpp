/*
 * Shrinks a window's inner rectangle until it fits the available area together with its frame,
 * then shifts it inside. fitToScreen measures the frame from the live window and moves the window
 * only if the result differs; fitToScreenAtFirstShow runs it at once and may repeat it 300 ms
 * later.
 */
#include "window/widgets/screen_place.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

QRect fittedGeometry(const QRect &geometry, const QMargins &frame, const QRect &available)
{
    const int width = std::min(geometry.width(), available.width() - frame.left() - frame.right());
    const int height = std::min(geometry.height(), available.height() - frame.top() - frame.bottom());
    // The width is cut first so that the upper bound cannot drop below the lower one, which
    // std::clamp requires: 1920 available from 0 with 8 of frame on each side leaves 1904, and
    // both bounds are 8.
    const int x = std::clamp(geometry.x(), available.left() + frame.left(), available.right() + 1 - frame.right() - width);
    const int y = std::clamp(geometry.y(), available.top() + frame.top(), available.bottom() + 1 - frame.bottom() - height);
    return {x, y, width, height};
}

void fitToScreen(QWidget *window)
{
    if (!window->screen())
        return;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame = outer != inner ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                     outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                          : QMargins(8, 32, 8, 8);
    const QRect fitted = fittedGeometry(inner, frame, window->screen()->availableGeometry());
    if (fitted != inner)
        window->setGeometry(fitted);
}

void fitToScreenAtFirstShow(QWidget *window)
{
    fitToScreen(window);
    // The timer goes with the window, so the call never outlives it.
    QTimer::singleShot(300, window, [window, fittedSize = window->size()] {
        if (window->frameGeometry() != window->geometry() && window->size() == fittedSize)
            fitToScreen(window);
    });
}
