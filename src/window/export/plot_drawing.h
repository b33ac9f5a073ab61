#pragma once

#include "window/export/file_export.h"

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

// A plot's picture of this size in the formats every picture is saved in (pictureFormats): the
// PNG painted on white, SVG and PDF as drawings; `paint` paints the picture from its top left.
inline QList<ExportFormat> plotPictureFormats(QSize size, const QString &title, const QString &description,
                                              std::function<void(QCPPainter &)> paint)
{
    const auto image = [paint, size] {
        QImage picture(size, QImage::Format_ARGB32);
        if (picture.isNull())
            return picture;
        picture.fill(Qt::white);
        QCPPainter painter(&picture);
        if (!painter.isActive())
            return QImage();
        paint(painter);
        return picture;
    };
    const auto drawing = [paint](QPaintDevice &device) { return paintPlotDrawing(device, paint); };
    return pictureFormats(size, title, description, image, drawing);
}
