/*
 * Turns a CampaignResult into tables of text, and those into the window's cells or a CSV.
 * pointsTable and lossesTable declare their columns first and then append each row's fields in the
 * same order, two fields for an interval column and one for any other, so a change to one list
 * needs the same change in the other. cells() joins an interval's two fields for the screen, while
 * csvFields() hands the row over as stored. curvesCsv puts both tables after a short section on
 * the campaign itself.
 */
#include "window/curves/curves_table.h"

#include "window/export/spreadsheet_csv.h"
#include "window/number_text.h"

#include <cmath>

using namespace terna;
using namespace terna::campaign;

namespace {

// A threshold to five significant digits: enough to tell the targets apart, short enough to read.
QString thresholdText(double soglia)
{
    // The logarithm of 0 is minus infinity, so zero is answered before the scale is worked out.
    if (soglia == 0)
        return QStringLiteral("0");
    // The scale brings five digits in front of the decimal point: 123.456 has a logarithm of about
    // 2.09, so the scale is 10^2, and 12345.6 rounds to 12346 and comes back as 123.46.
    const double scale = std::pow(10.0, 4 - std::floor(std::log10(std::abs(soglia))));
    return numberToText(std::round(soglia * scale) / scale);
}

// A loss that is absent gives an empty cell rather than a number; one that is present is rounded
// to hundredths, 1.957 to 1.96.
QString lossText(const std::optional<double> &loss)
{
    return loss ? numberToText(std::round(*loss * 100) / 100) : QString();
}

// Adds a measured rate as three fields (percentage, interval from, to), empty before any step.
void addRate(QStringList &fields, const Rate &rate)
{
    // Three empty strings, not none, keep the fields that follow under their own columns.
    if (rate.steps == 0) {
        fields << QString() << QString() << QString();
        return;
    }
    fields << rateText(rate.value) << rateText(rate.interval.low) << rateText(rate.interval.high);
}

// The same, then the rate's prediction, the measured percentage and the predicted one with the
// same decimals: "1,00" beside "0,98", not "1".
void addRateAndPrediction(QStringList &fields, const Rate &rate)
{
    // Without steps there is no measured text to share decimals with, so the prediction is written
    // by itself after the three empty fields: four fields either way.
    if (rate.steps == 0) {
        addRate(fields, rate);
        fields << rateText(rate.predicted);
        return;
    }
    const auto [measured, predicted] = rateTextsAlike(rate.value, rate.predicted);
    fields << measured << rateText(rate.interval.low) << rateText(rate.interval.high) << predicted;
}


} // namespace

QString intervalText(const theory::Interval &interval)
{
    return rateText(interval.low) + QStringLiteral(" \u2013 ") + rateText(interval.high);
}

QStringList CurvesTable::headers() const
{
    QStringList list;
    for (const Column &column : columns)
        list << column.header;
    return list;
}

QStringList CurvesTable::csvHeaders() const
{
    QStringList list;
    // Gives one header for each stored field: "P(D) 95 %" becomes "P(D) 95 % da" and "P(D) 95 %
    // a".
    for (const Column &column : columns) {
        if (column.interval)
            list << column.header + QStringLiteral(" da") << column.header + QStringLiteral(" a");
        else
            list << column.header;
    }
    return list;
}

QStringList CurvesTable::cells(std::size_t row) const
{
    const QStringList &fields = rows[row];
    QStringList list;
    // The index into the stored fields runs ahead of the column by one for each interval already
    // passed: in the points table the seventh column, "P(D) %", is read from the eighth field.
    int i = 0;
    for (const Column &column : columns) {
        if (column.interval) {
            const QString &from = fields[i], &to = fields[i + 1];
            // An unmeasured interval has two empty ends, and testing the first avoids a cell with
            // nothing but a dash.
            list << (from.isEmpty() ? QString() : from + QStringLiteral(" \u2013 ") + to);
            i += 2;
        } else {
            list << fields[i++];
        }
    }
    return list;
}

QStringList CurvesTable::csvFields(std::size_t row) const
{
    return rows[row];
}

CurvesTable pointsTable(const CampaignResult &result)
{
    const bool linear = result.spec.linear;
    CurvesTable table;
    table.columns = {{QStringLiteral("Si/Ni (dB)")},
                     {QStringLiteral("Beta")},
                     {QStringLiteral("P(FA) obiettivo")},
                     {QStringLiteral("Soglia")},
                     {QStringLiteral("P(FA) %")},
                     {QStringLiteral("P(FA) 95 %"), true},
                     {QStringLiteral("P(D) %")},
                     {QStringLiteral("P(D) 95 %"), true},
                     {QStringLiteral("P(D) prevista %")},
                     {QStringLiteral("P(D) gaussiana %")}};
    // These columns must appear under the same condition as the linear fields appended in the loop
    // below, or the rows would slip sideways.
    if (linear) {
        table.columns.push_back({QStringLiteral("P(D) lineare %")});
        table.columns.push_back({QStringLiteral("P(D) lineare 95 %"), true});
        table.columns.push_back({QStringLiteral("P(D) lineare prevista %")});
    }
    // Added after the optional columns so that it is last with or without them; fillTable aligns
    // the last column to the left.
    table.columns.push_back({QStringLiteral("Fuori dall'intervallo")});

    for (const LengthResult &length : result.lengths) {
        // The same index serves both lists: points[t] holds the points of targets[t].
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            const TargetResult &target = length.targets[t];
            for (const PointResult &point : length.points[t]) {
                QStringList fields{numberToText(point.dB), QString::number(length.lunghezza),
                                   numberToText(target.falseAlarm), thresholdText(target.soglia)};
                // The false alarm rate belongs to the length and target, not to Si/Ni, so it is
                // repeated on each row of the target.
                addRate(fields, target.measured);
                addRateAndPrediction(fields, point.detection);
                fields << rateText(point.gaussianDetection);
                // Collects the names of the predictions whose rate reports itself outside; with
                // none the cell is empty. It is joined only after the linear rate has had its say,
                // which also puts it in the last field.
                QStringList outside;
                if (target.measured.outside())
                    outside << QStringLiteral("P(FA) prevista");
                if (point.detection.outside())
                    outside << QStringLiteral("P(D) prevista");
                if (linear) {
                    addRateAndPrediction(fields, point.detectionLin);
                    if (point.detectionLin.outside())
                        outside << QStringLiteral("P(D) lineare prevista");
                }
                fields << outside.join(QStringLiteral(", "));
                table.rows.push_back(fields);
            }
        }
    }
    return table;
}

CurvesTable lossesTable(const CampaignResult &result)
{
    const bool linear = result.spec.linear;
    CurvesTable table;
    table.columns = {{QStringLiteral("Beta")},
                     {QStringLiteral("P(FA) obiettivo")},
                     {QStringLiteral("Soglia")},
                     {QStringLiteral("P(FA) %")},
                     {QStringLiteral("P(FA) 95 %"), true},
                     {QStringLiteral("P(FA) prevista %")}};
    if (linear) {
        table.columns.push_back({QStringLiteral("Soglia lineare")});
        table.columns.push_back({QStringLiteral("P(FA) lineare %")});
        table.columns.push_back({QStringLiteral("P(FA) lineare 95 %"), true});
        table.columns.push_back({QStringLiteral("Perdita a P(D) 50 % (dB)")});
        table.columns.push_back({QStringLiteral("Perdita a P(D) 90 % (dB)")});
    }
    for (const LengthResult &length : result.lengths) {
        for (const TargetResult &target : length.targets) {
            QStringList fields{QString::number(length.lunghezza), numberToText(target.falseAlarm),
                               thresholdText(target.soglia)};
            addRateAndPrediction(fields, target.measured);
            // Six fields for the five columns added above, the interval taking two of them.
            if (linear) {
                fields << thresholdText(target.sogliaLin);
                addRate(fields, target.measuredLin);
                fields << lossText(target.loss50) << lossText(target.loss90);
            }
            table.rows.push_back(fields);
        }
    }
    return table;
}

int pointsDone(const CampaignResult &result)
{
    int done = 0;
    for (const LengthResult &length : result.lengths) {
        // front() needs at least one target's list, so a length without one counts as nothing
        // done.
        if (length.points.empty())
            continue;
        // Counts one target only, because the same Si/Ni values recur under each target: with
        // three targets a full count would be three times pointsTotal. The comparison adds 1 for a
        // point with all its steps and 0 for one still short.
        for (const PointResult &point : length.points.front())
            done += point.detection.steps >= result.spec.steps;
    }
    return done;
}

// Targets are left out here as in pointsDone: 2 lengths with 25 Si/Ni values make 50 points,
// however many false alarm targets there are.
int pointsTotal(const CampaignResult &result)
{
    return int(result.spec.lunghezze.size() * result.spec.dbPoints().size());
}

QString curvesCsv(const CampaignResult &result)
{
    QString text;
    text += spreadsheetCsvLine({QStringLiteral("Curve di rivelazione"),
                     result.partial ? QStringLiteral("interrotta: risultati parziali") : QStringLiteral("completa")});
    text += spreadsheetCsvLine({QStringLiteral("Catene completate"), QString::number(result.chainsDone),
                     QString::number(result.chainsTotal)});
    text += spreadsheetCsvLine({QStringLiteral("Seme"), QString::number(result.spec.seed)});
    text += spreadsheetCsvLine({QStringLiteral("Passi per punto"), QString::number(result.spec.steps)});
    text += QLatin1Char('\n');

    // A partial campaign writes the points it measured, no empty rows for the rest.
    const CurvesTable points = pointsTable(result);
    text += spreadsheetCsvLine(points.csvHeaders());
    // Follows the order in which pointsTable laid out its rows, so the loops below must nest in
    // the same way. It advances for skipped points too; otherwise the next measured point would be
    // written with another point's fields.
    std::size_t row = 0;
    for (const LengthResult &length : result.lengths) {
        for (const std::vector<PointResult> &target : length.points) {
            for (const PointResult &point : target) {
                if (point.detection.steps > 0)
                    text += spreadsheetCsvLine(points.csvFields(row));
                ++row;
            }
        }
    }
    text += QLatin1Char('\n');
    const CurvesTable losses = lossesTable(result);
    text += spreadsheetCsvLine(losses.csvHeaders());
    // Here the rows are not filtered: each length and target is written, with empty fields where
    // nothing was measured.
    for (std::size_t i = 0; i < losses.rows.size(); ++i)
        text += spreadsheetCsvLine(losses.csvFields(i));
    return text;
}
