#include "window/detection/curves_export.h"

#include "window/detection/curves_plot.h"
#include "window/detection/curves_table.h"
#include "window/export/plot_drawing.h"
#include "window/export/spreadsheet_csv.h"

#include <algorithm>

namespace curves_export {

QList<ExportFormat> tableFormats(ShownResult result)
{
    return {ExportFormat::bytes(QStringLiteral("Testo CSV (*.csv)"), QStringLiteral("csv"),
                                [result = std::move(result)](QByteArray &bytes, QString &reason) {
        const std::shared_ptr<const terna::campaign::CampaignResult> shown = result();
        if (!shown) {
            reason = QStringLiteral("nessuna campagna da esportare");
            return false;
        }
        // A byte-order mark first, so that a spreadsheet reads the UTF-8 as such.
        bytes = spreadsheetCsvBytes(curvesCsv(*shown));
        return true;
    })};
}

QList<ExportFormat> plotFormats(CurvesPlot *plot, const QString &title)
{
    const int width = std::max(plot->width(), 640);
    const int height = std::max(plot->height(), 420);
    const auto paint = [plot, width, height](QCPPainter &painter) {
        plot->toPainter(&painter, width, height);
        // Painting laid the plot out at the picture's size; lay it out for the screen again.
        plot->replot(QCustomPlot::rpQueuedReplot);
    };
    return plotPictureFormats(QSize(width, height), title, plot->summary(), paint);
}

} // namespace curves_export
