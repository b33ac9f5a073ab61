#pragma once

#include <qcustomplot.h>

#include <QPointF>
#include <QRectF>

#include <vector>

// What a plot draws, in its own pixels: each graph's points, the ends of each error bar, and
// its lines between them (every few pixels along each segment), through QCPAxis::coordToPixel.
struct PlottedPixels {
    std::vector<QPointF> points; // the graphs' points and the bars' ends
    std::vector<QPointF> lines;  // along the lines a graph draws between its points
};

inline PlottedPixels plottedPixels(QCustomPlot &plot)
{
    PlottedPixels drawn;
    for (int i = 0; i < plot.plottableCount(); ++i) {
        QCPAbstractPlottable *plottable = plot.plottable(i);
        const auto pixel = [plottable](double key, double value) {
            return QPointF(plottable->keyAxis()->coordToPixel(key), plottable->valueAxis()->coordToPixel(value));
        };
        if (auto *graph = qobject_cast<QCPGraph *>(plottable)) {
            const bool joined = graph->lineStyle() != QCPGraph::lsNone && graph->pen().style() != Qt::NoPen;
            std::optional<QPointF> last;
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
                const QPointF at = pixel(it->key, it->value);
                drawn.points.push_back(at);
                if (joined && last) {
                    const double length = QLineF(*last, at).length();
                    const int steps = std::max(1, int(length / 2));
                    for (int s = 1; s < steps; ++s)
                        drawn.lines.push_back(*last + (at - *last) * (double(s) / steps));
                }
                last = at;
            }
        } else if (auto *bars = qobject_cast<QCPErrorBars *>(plottable)) {
            auto *graph = qobject_cast<QCPGraph *>(bars->dataPlottable());
            if (!graph)
                continue;
            int n = 0;
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it, ++n) {
                const QCPErrorBarsData &error = bars->data()->at(n);
                drawn.points.push_back(pixel(it->key, it->value - error.errorMinus));
                drawn.points.push_back(pixel(it->key, it->value + error.errorPlus));
            }
        }
    }
    return drawn;
}

// The points within a box grown by a margin each side (a marker's half size).
inline std::vector<QPointF> pointsWithin(const QRectF &box, const std::vector<QPointF> &points, double margin)
{
    std::vector<QPointF> within;
    const QRectF grown = box.adjusted(-margin, -margin, margin, margin);
    for (const QPointF &p : points) {
        if (grown.contains(p))
            within.push_back(p);
    }
    return within;
}
