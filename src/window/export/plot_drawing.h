#pragma once

#include <qcustomplot.h>

#include <functional>

// Paints a plot onto an SVG or PDF device as a drawing: lines and text as such, nothing cached as
// pixels. False when the device could not be painted on or not finished.
inline bool paintPlotDrawing(QPaintDevice &device, const std::function<void(QCPPainter &)> &paint)
{
    QCPPainter painter(&device);
    const bool active = painter.isActive();
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    if (active)
        paint(painter);
    return painter.end() && active;
}
