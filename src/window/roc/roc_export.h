#pragma once

#include "window/export/file_export.h"
#include "window/roc/roc_view.h"

#include <functional>

class DistributionPlot;
class RocPlot;

// What the second window writes, as formats for the export: every file goes through exportFile
// or writeExport with these.
namespace roc_export {

// The tables for a spreadsheet: UTF-8 with a byte-order mark, ';' between fields.
QList<ExportFormat> tableFormats(std::function<QString()> csvText);

// Both plots side by side as one picture, PNG, SVG or PDF, a caption line above them saying what
// they show (Si/Ni, Beta, Soglia, steps, seed).
QList<ExportFormat> plotFormats(DistributionPlot *distributions, RocPlot *roc, const QString &caption,
                                const QString &title);

// The run's pairs of outputs for scripts: '#'-prefixed header lines (the run's settings, its seed,
// the predictions, the columns), then "passo,doppia_uscita_18,doppia_uscita_348" and one line a
// step; numbers in the C locale's form whatever the user's, ',' between fields, no byte-order mark.
QByteArray outputsText(const RocView &view, const QString &seed);
QList<ExportFormat> outputFormats(std::function<QByteArray()> text);

// "Si/Ni -6 dB, Beta 100, soglia 0,1 · 1000 passi · seme 7": what a saved picture shows.
QString pictureCaption(const RocView &view, const QString &seed);

} // namespace roc_export
