#pragma once

#include "core/campaign/campaign.h"
#include "window/export/file_export.h"

#include <functional>
#include <memory>

class CurvesPlot;

// What the window of detection curves writes, as formats for the export: every file goes
// through exportFile or writeExport with these.
namespace curves_export {

// The campaign shown, when there is one.
using ShownResult = std::function<std::shared_ptr<const terna::campaign::CampaignResult>()>;

// The campaign for a spreadsheet (curvesCsv): UTF-8 with a byte-order mark, ';' between fields;
// it fails, saying so, while no campaign is shown.
QList<ExportFormat> tableFormats(ShownResult result);

// The plot as one picture, PNG, SVG or PDF, at least 640 by 420 logical pixels; the SVG
// described as the plot is for assistive technology.
QList<ExportFormat> plotFormats(CurvesPlot *plot, const QString &title);

} // namespace curves_export
