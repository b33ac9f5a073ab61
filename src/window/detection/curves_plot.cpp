#include "window/detection/curves_plot.h"

#include "window/detection/required_si_ni_table.h"

#include "window/detection/curves_table.h"
#include "window/shared/number_text.h"

#include <array>
#include <cmath>

using namespace terna::campaign;

namespace {

// One colour a target, distinct on white and for the common colour blindnesses.
const std::array<QColor, 6> kTargetColours{QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115),
                                           QColor(204, 121, 167), QColor(86, 180, 233), QColor(120, 90, 20)};
// One marker and one line style a Beta; the linear correlator's lines are always dashed.
const std::array<QCPScatterStyle::ScatterShape, 7> kLengthMarkers{
    QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare, QCPScatterStyle::ssTriangle, QCPScatterStyle::ssDiamond,
    QCPScatterStyle::ssTriangleInverted, QCPScatterStyle::ssCrossSquare, QCPScatterStyle::ssStar};
const std::array<Qt::PenStyle, 4> kLengthLines{Qt::SolidLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};

QColor targetColour(std::size_t t) { return kTargetColours[t % kTargetColours.size()]; }

QCPErrorBars *errorBars(QCPGraph *graph, const QColor &colour)
{
    auto *bars = new QCPErrorBars(graph->keyAxis(), graph->valueAxis());
    bars->setDataPlottable(graph);
    bars->setErrorType(QCPErrorBars::etValueError);
    bars->setPen(QPen(colour, 1));
    bars->setWhiskerWidth(6);
    bars->removeFromLegend();
    return bars;
}

// Where a measured curve first reaches a level, interpolated between its points.
std::optional<double> crossing(const std::vector<PointResult> &points, double level)
{
    const PointResult *previous = nullptr;
    for (const PointResult &point : points) {
        if (point.detection.steps == 0)
            continue;
        if (previous && previous->detection.value < level && point.detection.value >= level) {
            const double a = previous->detection.value, b = point.detection.value;
            return previous->dB + (level - a) / (b - a) * (point.dB - previous->dB);
        }
        previous = &point;
    }
    return std::nullopt;
}

// A target's measured P(FA) as the legend gives it, with the digits that tell its interval's ends apart.
QString falseAlarmText(const Rate &measured)
{
    if (measured.steps == 0)
        return QStringLiteral("misurata: \u2014");
    const RateTexts texts = measuredTexts(measured);
    return QStringLiteral("misurata %1 % (%2 %)").arg(texts.value, texts.interval());
}

const QString kNoCampaign = QStringLiteral("Nessuna campagna: scegliere Beta e P(FA) e premere Avvia.");

} // namespace

CurvesPlot::CurvesPlot(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Grafico delle curve"));
    setAccessibleName(QStringLiteral("Curve di rivelazione"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(480, 320);
    setPlottingHint(QCP::phFastPolylines, true);
    xAxis->setLabel(QStringLiteral("Si/Ni (dB)"));
    yAxis->setLabel(QStringLiteral("P(D)"));
    yAxis->setRange(0, 1);
    xAxis->setRange(-18, 6);
    legend->setVisible(true);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    legend->setFont(small);
    // Bottom right, where every curve has reached P(D) = 1 and none passes.
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignRight | Qt::AlignBottom);
    m_summary = kNoCampaign;
    setAccessibleDescription(m_summary);
}

void CurvesPlot::clear(const QString &summary)
{
    clearPlottables();
    m_curves.clear();
    m_key.clear();
    m_summary = summary.isEmpty() ? kNoCampaign : summary;
    setAccessibleDescription(m_summary);
    replot(QCustomPlot::rpQueuedReplot);
}

void CurvesPlot::build(const CampaignSettings &settings)
{
    clearPlottables();
    m_curves.clear();
    for (std::size_t l = 0; l < settings.lengths.size(); ++l) {
        const QCPScatterStyle::ScatterShape marker = kLengthMarkers[l % kLengthMarkers.size()];
        const Qt::PenStyle line = kLengthLines[l % kLengthLines.size()];
        for (std::size_t t = 0; t < settings.falseAlarms.size(); ++t) {
            const QColor colour = targetColour(t);
            Curve curve;
            curve.predicted = addGraph();
            // Broken lines one pixel wide: wider, the painter strokes each dash as an outline, which
            // made drawing a plot of twelve such curves take 15 ms.
            curve.predicted->setPen(QPen(colour, line == Qt::SolidLine ? 2 : 1, line));
            curve.measured = addGraph();
            curve.measured->setLineStyle(QCPGraph::lsNone);
            curve.measured->setScatterStyle(QCPScatterStyle(marker, colour, colour, 7));
            curve.measured->removeFromLegend();
            curve.bars = errorBars(curve.measured, colour);
            if (settings.linear) {
                curve.predictedLin = addGraph();
                curve.predictedLin->setPen(QPen(colour, 1, Qt::DashLine));
                curve.measuredLin = addGraph();
                curve.measuredLin->setLineStyle(QCPGraph::lsNone);
                curve.measuredLin->setScatterStyle(QCPScatterStyle(marker, colour, Qt::white, 7));
                curve.measuredLin->removeFromLegend();
                curve.barsLin = errorBars(curve.measuredLin, colour);
            }
            m_curves.push_back(curve);
        }
    }
    const std::vector<double> db = settings.dbPoints();
    const double margin = db.size() > 1 ? 0.5 * settings.dbStep : 1;
    xAxis->setRange(db.front() - margin, db.back() + margin);
}

void CurvesPlot::setResult(const CampaignResult &result)
{
    const CampaignSettings &settings = result.settings;
    std::vector<double> key{settings.dbFrom, settings.dbTo, settings.dbStep, double(settings.linear)};
    for (const auto l : settings.lengths)
        key.push_back(l);
    for (const double p : settings.falseAlarms)
        key.push_back(p);
    if (key != m_key) {
        build(settings);
        m_key = key;
    }

    QStringList described;
    int measured = 0, total = 0;
    std::size_t c = 0;
    for (const LengthResult &length : result.lengths) {
        for (std::size_t t = 0; t < length.targets.size(); ++t, ++c) {
            const CurveData data = curveData(length.points[t]);
            measured += data.measured;
            total += int(length.points[t].size());
            described << showCurve(m_curves[c], length, t, data);
        }
    }
    const std::vector<double> db = settings.dbPoints();
    m_summary = QStringLiteral("P(D) contro Si/Ni da %1 a %2 dB: linee le previsioni, punti le misure con "
                               "l'intervallo al 95 %%3. %4 di %5 punti misurati. %6.")
                    .arg(numberToText(db.front()), numberToText(db.back()),
                         settings.linear ? QStringLiteral(", tratteggiato il correlatore lineare") : QString(),
                         QString::number(measured), QString::number(total), described.join(QStringLiteral("; ")));
    if (const QString required = requiredSiNiSummary(result); !required.isEmpty())
        m_summary += QLatin1Char(' ') + required;
    if (accessibleDescription() != m_summary)
        setAccessibleDescription(m_summary);
    // Drawn now, at most ten times a second (the snapshots' pace), so that the cost of showing a
    // snapshot is known where it is shown; the screen is updated at the next turn of the loop.
    replot(QCustomPlot::rpRefreshHint);
}

CurvesPlot::CurveData CurvesPlot::curveData(const std::vector<PointResult> &points)
{
    CurveData data;
    for (const PointResult &point : points) {
        data.db << point.dB;
        data.predicted << point.detection.predicted;
        data.predictedLin << point.detectionLin.predicted;
        if (point.detection.steps == 0)
            continue;
        ++data.measured;
        data.dbMeasured << point.dB;
        data.values << point.detection.value;
        data.low << point.detection.value - point.detection.interval.low;
        data.high << point.detection.interval.high - point.detection.value;
        data.valuesLin << point.detectionLin.value;
        data.lowLin << point.detectionLin.value - point.detectionLin.interval.low;
        data.highLin << point.detectionLin.interval.high - point.detectionLin.value;
    }
    return data;
}

QString CurvesPlot::showCurve(Curve &curve, const LengthResult &length, std::size_t t, const CurveData &data)
{
    const TargetResult &target = length.targets[t];
    curve.predicted->setData(data.db, data.predicted, true);
    curve.measured->setData(data.dbMeasured, data.values, true);
    curve.bars->setData(data.low, data.high);

    const QString measuredFalseAlarm = falseAlarmText(target.measured);
    curve.predicted->setName(QStringLiteral("Beta %1, P(FA) %2 %3")
                                 .arg(length.length)
                                 .arg(numberToText(target.falseAlarm), measuredFalseAlarm));
    QString line = QStringLiteral("Beta %1, P(FA) obiettivo %2, %3")
                       .arg(length.length)
                       .arg(numberToText(target.falseAlarm), measuredFalseAlarm);
    if (const auto half = crossing(length.points[t], 0.5))
        line += QStringLiteral(", P(D) 50 % a %1 dB").arg(numberToText(std::round(*half * 10) / 10));
    if (curve.predictedLin) {
        curve.predictedLin->setData(data.db, data.predictedLin, true);
        curve.measuredLin->setData(data.dbMeasured, data.valuesLin, true);
        curve.barsLin->setData(data.lowLin, data.highLin);
        const QString linFalseAlarm = falseAlarmText(target.measuredLin);
        curve.predictedLin->setName(QStringLiteral("lineare, Beta %1, P(FA) %2 %3")
                                        .arg(length.length)
                                        .arg(numberToText(target.falseAlarm), linFalseAlarm));
        if (target.loss50)
            line += QStringLiteral(", perdita a P(D) 50 % %1 dB").arg(numberToText(std::round(*target.loss50 * 10) / 10));
    }
    return line;
}
