/*
 * Moves a plot's legend out of the axes into a narrow grid column of its own, above an empty
 * element that takes the spare height and keeps the legend at the top.
 */
#include "window/detection/side_legend.h"

#include <qcustomplot.h>

void putLegendBesideTheAxes(QCustomPlot *plot)
{
    auto *side = new QCPLayoutGrid;
    plot->plotLayout()->addElement(0, 1, side);
    plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    side->addElement(0, 0, plot->legend);
    side->addElement(1, 0, new QCPLayoutElement(plot));
    side->setRowStretchFactors({0.001, 1});
    plot->legend->setVisible(true);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setBrush(Qt::NoBrush);
    plot->legend->setIconSize(30, 14);
    plot->legend->setMargins(QMargins(8, 10, 6, 0));
}
