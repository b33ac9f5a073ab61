#pragma once

class QCustomPlot;

// The legend in a column of its own right of the axes, at its top: wherever the data run, it
// covers none of them. The legend is shown, without border or fill, with icons wide enough for a
// dash and a marker.
void putLegendBesideTheAxes(QCustomPlot *plot);
