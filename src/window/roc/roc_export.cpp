/*
 * Builds what the ROC window exports: a spreadsheet table, a picture of both plots, and a text of
 * the run's outputs for programs. Tables and texts are wrapped as formats whose functions produce
 * the bytes only when they are run, so they show the data of that moment. The picture borrows the
 * live plots, paints them at its own size and then has them laid out for the screen again.
 * Predictions are written only for a run whose settings did not change.
 */
#include "window/roc/roc_export.h"

#include "window/export/plot_drawing.h"
#include "window/export/spreadsheet_csv.h"
#include "window/roc/roc_plots.h"

#include <QFontMetrics>

#include <algorithm>
#include <charconv>

namespace roc_export {

namespace {

// The shortest text that reads back as the same double, with a full stop, whatever the locale.
QByteArray cNumber(double value)
{
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room and its error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(result.ptr - buffer));
}

QByteArray header(const char *key, const QByteArray &value)
{
    return QByteArray("# ") + key + ": " + value + '\n';
}

// The caption's band above the plots, in logical pixels.
constexpr int kCaptionHeight = 28;

} // namespace

QList<ExportFormat> tableFormats(std::function<QString()> csvText)
{
    // The callback is moved into the format and called when the bytes are wanted, so whatever it
    // reads must still exist then.
    return {ExportFormat::bytes(QStringLiteral("Testo CSV (*.csv)"), QStringLiteral("csv"),
                                [csvText = std::move(csvText)](QByteArray &bytes, QString &) {
                                    // A byte-order mark first: without it a spreadsheet may read
                                    // the UTF-8 of "n°" or "sì" as its own legacy code page.
                                    bytes = spreadsheetCsvBytes(csvText());
                                    return true;
                                })};
}

QList<ExportFormat> plotFormats(DistributionPlot *distributions, RocPlot *roc, const QString &caption,
                                const QString &title)
{
    // Both plots get the larger width and height, and at least 480 by 360, so that they match side
    // by side. Plots of 400 x 300 and 520 x 340 are each painted at 520 x 360, which makes a
    // picture of 1040 x 388 with the caption's band.
    const int width = std::max({distributions->width(), roc->width(), 480});
    const int height = std::max({distributions->height(), roc->height(), 360});
    // Sizes and caption are copied, so a later resize of the window does not disturb the picture's
    // layout. The plots are held by pointer and must be alive whenever the picture is painted.
    const auto paintBoth = [distributions, roc, width, height, caption](QCPPainter &painter) {
        QFont font = painter.font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(8, 0, 2 * width - 16, kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(caption, Qt::ElideRight, 2 * width - 16));
        // The shifts add up: the first plot starts at (0, 28), and the move by width below puts
        // the second at (width, 28), still under the caption.
        painter.translate(0, kCaptionHeight);
        distributions->toPainter(&painter, width, height);
        painter.translate(width, 0);
        roc->toPainter(&painter, width, height);
        // Painting lays each plot out at the picture's size; lay them out for the screen again,
        // or the next live redraw would draw the run on the picture's axes.
        for (LivePlot *plot : {static_cast<LivePlot *>(distributions), static_cast<LivePlot *>(roc)}) {
            plot->invalidate();
            plot->redraw();
        }
    };
    return plotPictureFormats(QSize(2 * width, height + kCaptionHeight), title, caption, paintBoth);
}

QByteArray outputsText(const RocView &view, const QString &seed)
{
    const auto number = [](double v) { return cNumber(v); };
    QByteArray text = "# Simulatore dinamico della terna Si/Ni, P(FA), P(D): le uscite di una corsa\n";
    // A finished run gives its number, as in "12 (completata)"; otherwise the step count tells a
    // run in progress from one not yet begun.
    text += header("corsa", view.finished ? QByteArray::number(view.number) + " (completata)"
                                          : QByteArray(view.steps ? "in corso" : "nessun passo"));
    text += header("passi", QByteArray::number(view.steps));
    text += header("si_ni_db", QByteArray::number(view.run.dB));
    text += header("beta", QByteArray::number(view.run.length));
    text += header("soglia", number(view.run.threshold));
    text += header("impostazioni_cambiate", view.judged ? "no" : "si (nessuna previsione per la corsa)");
    text += header("seme", seed.toUtf8());
    // The starting sums and, further down, the predictions are left out when there are none. A
    // reader should therefore find header lines by their key and not by their position.
    if (view.runStart) {
        text += header("somma18_iniziale", number(view.runStart->somma18));
        text += header("somma348_iniziale", number(view.runStart->somma348));
    }
    text += header("pfa_misurata", number(view.falseAlarm()));
    text += header("pd_misurata", number(view.detection()));
    if (view.judged) {
        text += header("pfa_prevista", number(view.predicted.falseAlarm));
        text += header("pd_prevista", number(view.predicted.detection));
        text += header("d_primo_previsto", number(view.predictedSeparation.dPrime));
        text += header("auc_prevista", number(view.predictedSeparation.auc));
    }
    text += header("d_primo_misurato", number(view.measuredSeparation.dPrime));
    text += header("auc_misurata", number(view.measuredSeparation.auc));
    text += header("auc_95_da", number(view.measuredSeparation.aucInterval.low));
    text += header("auc_95_a", number(view.measuredSeparation.aucInterval.high));
    text += "# i tassi sono frazioni (0 ... 1), le previsioni dalla legge esatta per le impostazioni e le somme\n"
            "# iniziali della corsa, sui suoi passi; un falso allarme e' doppia_uscita_348 > soglia, una\n"
            "# rivelazione doppia_uscita_18 > soglia; d_primo e' la deflessione d' = (media_18 - media_348) /\n"
            "# deviazione_348 del doppio delle uscite, auc l'area sotto la ROC\n";
    text += "# colonne: passo = il passo della corsa, da 1; doppia_uscita_18 = due volte l'uscita del fascio\n"
            "# 18 gradi (segnale + disturbo), il valore confrontato con la soglia; doppia_uscita_348 = lo\n"
            "# stesso del fascio 348 gradi (solo disturbo); numeri con il punto decimale, campi separati da ','\n";
    text += "passo,doppia_uscita_18,doppia_uscita_348\n";
    // The two series are read in step: the loop runs to the length of the first and uses the same
    // index in the second, which must be at least as long. Steps are numbered from 1, so index 0
    // is written as step 1.
    const auto x18 = view.record->doubled18();
    const auto x348 = view.record->doubled348();
    for (std::size_t i = 0; i < x18.size(); ++i)
        text += QByteArray::number(qulonglong(i + 1)) + ',' + cNumber(x18[i]) + ',' + cNumber(x348[i]) + '\n';
    return text;
}

// The bytes pass through unchanged, unlike the spreadsheet table, which gets its byte-order mark
// on the way.
QList<ExportFormat> outputFormats(std::function<QByteArray()> text)
{
    return {ExportFormat::bytes(QStringLiteral("Testo CSV per programmi (*.csv)"), QStringLiteral("csv"),
                                [text = std::move(text)](QByteArray &bytes, QString &) {
                                    bytes = text();
                                    return true;
                                })};
}

QString pictureCaption(const RocView &view, const QString &seed)
{
    QString caption = settingsText(view.run) + QStringLiteral(" \u00B7 %1 passi").arg(view.steps);
    if (view.finished)
        caption += QStringLiteral(" (corsa %1)").arg(view.number);
    if (!view.judged)
        caption += QStringLiteral(" \u00B7 impostazioni cambiate durante la corsa");
    return caption + QStringLiteral(" \u00B7 seme %1").arg(seed);
}

} // namespace roc_export
