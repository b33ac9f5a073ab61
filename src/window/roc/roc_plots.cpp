#include "window/roc/roc_plots.h"

#include "core/analysis/detection_theory.h"
#include "core/analysis/run_table.h"
#include "window/number_text.h"

#include <algorithm>
#include <cmath>

using namespace terna;

namespace {

QString percentWithSign(double rate)
{
    return percentText(rate) + QStringLiteral(" %");
}

// Points of a ROC closer than this on both axes, about a pixel of the plot, are drawn once.
constexpr double kApart = 0.002;

QCPBars *histogramBars(QCustomPlot *plot, const QColor &colour, int fillAlpha, const QString &name)
{
    auto *bars = new QCPBars(plot->xAxis, plot->yAxis);
    bars->setName(name);
    bars->setPen(QPen(colour, 2));
    QColor fill = colour;
    fill.setAlpha(fillAlpha);
    bars->setBrush(fillAlpha > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    bars->setWidthType(QCPBars::wtPlotCoords);
    // Crisp edges in the beam's own colour.
    bars->setAntialiased(false);
    bars->setAntialiasedFill(false);
    return bars;
}

void setBars(QCPBars *below, QCPBars *beyond, const Histogram &h)
{
    QVector<double> belowKeys, belowValues, beyondKeys, beyondValues;
    for (int i = 0; i < int(h.counts.size()); ++i) {
        if (h.counts[std::size_t(i)] == 0)
            continue;
        auto &keys = h.beyondOrigin(i) ? beyondKeys : belowKeys;
        auto &values = h.beyondOrigin(i) ? beyondValues : belowValues;
        keys.push_back(h.centre(i));
        values.push_back(h.density(i));
    }
    below->setWidth(h.width);
    beyond->setWidth(h.width);
    below->setData(belowKeys, belowValues, true);
    beyond->setData(beyondKeys, beyondValues, true);
}

void commonLook(QCustomPlot *plot)
{
    plot->setFocusPolicy(Qt::StrongFocus);
    plot->setNoAntialiasingOnDrag(true);
    // Polylines of hundreds of points, redrawn many times a run: the faster way of drawing them.
    plot->setPlottingHint(QCP::phFastPolylines, true);
    plot->legend->setVisible(true);
    QFont small = plot->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    plot->legend->setFont(small);
    plot->setMinimumSize(360, 300);
}

// A range end rounded outwards to a multiple of the step, so that ranges move seldom.
double roundedDown(double value, double step)
{
    return std::floor(value / step) * step;
}

double roundedUp(double value, double step)
{
    return std::ceil(value / step) * step;
}

// A step of 1, 2 or 5 times a power of ten, about a tenth of the value.
double niceStep(double value)
{
    const double power = std::pow(10.0, std::floor(std::log10(value / 10)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= value / 10)
            return m * power;
    }
    return 10 * power;
}

// Most thresholds give a point where the curve sits at a corner, and neighbouring thresholds with
// no output between them give the same point: a point less than a pixel or so from the last one
// drawn adds only drawing time. The ends are always drawn.
void setThinned(QCPCurve *curve, const std::vector<RocPoint> &roc)
{
    QVector<double> keys, values;
    keys.reserve(int(roc.size()));
    values.reserve(int(roc.size()));
    for (std::size_t i = 0; i < roc.size(); ++i) {
        const RocPoint &p = roc[i];
        if (!keys.isEmpty() && i + 1 < roc.size() && std::abs(p.falseAlarm - keys.back()) < kApart &&
            std::abs(p.detection - values.back()) < kApart)
            continue;
        keys.push_back(p.falseAlarm);
        values.push_back(p.detection);
    }
    curve->setData(keys, values);
}

} // namespace

LivePlot::LivePlot(QWidget *parent) : QCustomPlot(parent)
{
    // Two paint buffers, as a plot has by default: everything that changes with the settings,
    // and above it the run's data. The legend lies outside the axes, so the data never hides it.
    removeLayer(layer(QStringLiteral("overlay")));
    addLayer(QStringLiteral("live"), layer(QStringLiteral("legend")), limAbove);
    m_live = layer(QStringLiteral("live"));
    m_live->setMode(QCPLayer::lmBuffered);
    plotLayout()->addElement(1, 0, legend);
    plotLayout()->setRowStretchFactor(1, 0.001);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(2);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(4, 0, 4, 2));
}

bool LivePlot::setStaticKey(const std::vector<double> &key)
{
    if (key == m_staticKey)
        return false;
    m_staticKey = key;
    m_wholePending = true;
    return true;
}

void LivePlot::redraw()
{
    if (m_wholePending) {
        m_wholePending = false;
        replot(rpQueuedReplot);
    } else {
        m_live->replot();
    }
}

DistributionPlot::DistributionPlot(QWidget *parent)
    : LivePlot(parent),
      m_noiseBelow(histogramBars(this, kNoiseColour, 0, QStringLiteral("fascio 348° (solo disturbo)"))),
      m_noiseBeyond(histogramBars(this, kNoiseColour, 110, QStringLiteral("348° oltre la soglia: falsi allarmi"))),
      m_signalBelow(histogramBars(this, kSignalColour, 0, QStringLiteral("fascio 18° (segnale + disturbo)"))),
      m_signalBeyond(histogramBars(this, kSignalColour, 110, QStringLiteral("18° oltre la soglia: rivelazioni"))),
      m_noiseModel(addGraph()), m_signalModel(addGraph()), m_threshold(new QCPItemStraightLine(this))
{
    setObjectName(QStringLiteral("Distribuzioni"));
    setAccessibleName(QStringLiteral("Distribuzioni"));
    commonLook(this);
    xAxis->setLabel(QStringLiteral("doppio dell'uscita del correlatore (confrontato con la soglia)"));
    yAxis->setLabel(QStringLiteral("densità"));
    m_noiseModel->setName(QStringLiteral("previsione gaussiana 348°"));
    m_noiseModel->setPen(QPen(QColor(140, 0, 0), 2));
    m_signalModel->setName(QStringLiteral("previsione gaussiana 18°"));
    m_signalModel->setPen(QPen(QColor(0, 120, 140), 2));
    m_threshold->setPen(QPen(kNoiseColour, 2));
    m_threshold->setAntialiased(false);
    m_threshold->point1->setCoords(0, 0);
    m_threshold->point2->setCoords(0, 1);
    for (QCPBars *bars : {m_noiseBelow, m_noiseBeyond, m_signalBelow, m_signalBeyond})
        bars->setLayer(liveLayer());
    // Above the bars, which would hide it where they reach the threshold.
    m_threshold->setLayer(liveLayer());
}

void DistributionPlot::setView(const RocView &view)
{
    const RunSettings &now = view.current;
    const RunRecord &record = *view.record;
    const double width = histogramBinWidth(now.lunghezza);
    const Histogram noise = makeHistogram(record.doubled348(), now.soglia, width);
    const Histogram signal = makeHistogram(record.doubled18(), now.soglia, width);
    setBars(m_noiseBelow, m_noiseBeyond, noise);
    setBars(m_signalBelow, m_signalBeyond, signal);

    const Gaussian noiseModel = predictedNoiseOutput(now.lunghezza);
    const Gaussian signalModel = predictedSignalOutput(now.dB, now.lunghezza);
    double low = std::min({noiseModel.mean - 4 * noiseModel.deviation, signalModel.mean - 4 * signalModel.deviation,
                           now.soglia});
    double high = std::max({noiseModel.mean + 4 * noiseModel.deviation, signalModel.mean + 4 * signalModel.deviation,
                            now.soglia});
    double top = 0;
    for (const Histogram *h : {&noise, &signal}) {
        if (h->counts.empty())
            continue;
        low = std::min(low, h->lowEdge(0));
        high = std::max(high, h->lowEdge(int(h->counts.size())));
        for (int i = 0; i < int(h->counts.size()); ++i)
            top = std::max(top, h->density(i));
    }
    const double xStep = niceStep(high - low);
    low = roundedDown(low, xStep);
    high = roundedUp(high, xStep);
    top = std::max({top, noiseModel.density(noiseModel.mean), signalModel.density(signalModel.mean)});
    top = roundedUp(top * 1.05, niceStep(top));
    // The predictions, the axes and the threshold change only with the settings and the ranges.
    if (setStaticKey({double(now.dB), double(now.lunghezza), now.soglia, low, high, top})) {
        constexpr int kModelPoints = 160;
        QVector<double> xs(kModelPoints), noiseYs(kModelPoints), signalYs(kModelPoints);
        for (int i = 0; i < kModelPoints; ++i) {
            xs[i] = low + (high - low) * i / (kModelPoints - 1);
            noiseYs[i] = noiseModel.density(xs[i]);
            signalYs[i] = signalModel.density(xs[i]);
        }
        m_noiseModel->setData(xs, noiseYs, true);
        m_signalModel->setData(xs, signalYs, true);
        m_threshold->point1->setCoords(now.soglia, 0);
        m_threshold->point2->setCoords(now.soglia, 1);
        xAxis->setRange(low, high);
        yAxis->setRange(0, top);
    }

    const int n = record.size();
    const QString soglia = numberToText(now.soglia);
    if (n == 0) {
        m_summary = QStringLiteral("Nessun passo ancora. Soglia %1.").arg(soglia);
    } else {
        m_summary = QStringLiteral("Istogrammi di %1 passi, soglia %2 (linea rossa verticale). "
                                   "Fascio 348° (rosso): %3 oltre la soglia, falsi allarmi; previsti %4. "
                                   "Fascio 18° (ciano): %5 oltre la soglia, rivelazioni; previste %6.")
                        .arg(n)
                        .arg(soglia, percentWithSign(double(noise.countBeyondOrigin()) / n),
                             percentWithSign(theory::predictedFalseAlarm(now.soglia, now.lunghezza)),
                             percentWithSign(double(signal.countBeyondOrigin()) / n),
                             percentWithSign(theory::predictedDetection(now.soglia, now.dB, now.lunghezza)));
    }
}

RocPlot::RocPlot(QWidget *parent)
    : LivePlot(parent), m_predicted(new QCPCurve(xAxis, yAxis)), m_empirical(new QCPCurve(xAxis, yAxis)),
      m_completed(addGraph()), m_predictedPoint(addGraph()), m_operatingPoint(addGraph()),
      m_falseAlarmBars(new QCPErrorBars(xAxis, yAxis)), m_detectionBars(new QCPErrorBars(xAxis, yAxis))
{
    setObjectName(QStringLiteral("Curva ROC"));
    setAccessibleName(QStringLiteral("Curva ROC"));
    commonLook(this);
    xAxis->setLabel(QStringLiteral("P(FA)"));
    yAxis->setLabel(QStringLiteral("P(D)"));
    xAxis->setRange(0, 1);
    yAxis->setRange(0, 1);

    auto *chance = new QCPItemStraightLine(this);
    chance->point1->setCoords(0, 0);
    chance->point2->setCoords(1, 1);
    chance->setPen(QPen(Qt::gray, 1, Qt::DotLine));

    m_predicted->setName(QStringLiteral("ROC prevista"));
    m_predicted->setPen(QPen(QColor(0, 0, 160), 2));
    m_empirical->setName(QStringLiteral("ROC della corsa"));
    m_empirical->setPen(QPen(QColor(0, 150, 0), 2));
    // A staircase of level and upright steps, drawn again at every live refresh: crisp is as good.
    m_empirical->setAntialiased(false);
    m_completed->setName(QStringLiteral("corse completate"));
    m_completed->setLineStyle(QCPGraph::lsNone);
    m_completed->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(90, 90, 90), 7));
    m_predictedPoint->setName(QStringLiteral("punto previsto"));
    m_predictedPoint->setLineStyle(QCPGraph::lsNone);
    m_predictedPoint->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, QPen(QColor(0, 0, 160), 2), Qt::NoBrush, 12));
    m_operatingPoint->setName(QStringLiteral("punto di lavoro (intervalli 95 %)"));
    m_operatingPoint->setLineStyle(QCPGraph::lsNone);
    m_operatingPoint->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(200, 0, 0), 9));
    for (QCPErrorBars *bars : {m_falseAlarmBars, m_detectionBars}) {
        bars->setDataPlottable(m_operatingPoint);
        bars->setPen(QPen(QColor(200, 0, 0), 1.5));
        bars->removeFromLegend();
    }
    for (QCPAbstractPlottable *live : std::initializer_list<QCPAbstractPlottable *>{
             m_empirical, m_completed, m_operatingPoint, m_falseAlarmBars, m_detectionBars})
        live->setLayer(liveLayer());
    m_falseAlarmBars->setErrorType(QCPErrorBars::etKeyError);
    m_detectionBars->setErrorType(QCPErrorBars::etValueError);
}

void RocPlot::setView(const RocView &view)
{
    const RunSettings &now = view.current;
    const RunRecord &record = *view.record;
    setStaticKey({double(now.dB), double(now.lunghezza), now.soglia});
    if (m_predicted->dataCount() == 0 || now.dB != m_predictedDb || now.lunghezza != m_predictedLength) {
        m_predictedDb = now.dB;
        m_predictedLength = now.lunghezza;
        setThinned(m_predicted, predictedRoc(now.dB, now.lunghezza));
    }
    setThinned(m_empirical, empiricalRoc(record.doubled348(), record.doubled18()));

    QVector<double> runKeys, runValues;
    for (const CompletedRun &run : record.completedRuns()) {
        runKeys.push_back(rateOverRun(run.allarmi));
        runValues.push_back(rateOverRun(run.rivelazioni));
    }
    m_completed->setData(runKeys, runValues);

    const double predictedFa = theory::predictedFalseAlarm(now.soglia, now.lunghezza);
    const double predictedD = theory::predictedDetection(now.soglia, now.dB, now.lunghezza);
    m_predictedPoint->setData({predictedFa}, {predictedD});

    const int n = record.size();
    const QString predicted = QStringLiteral("punto previsto: P(FA) %1, P(D) %2")
                                  .arg(percentWithSign(predictedFa), percentWithSign(predictedD));
    if (n == 0) {
        m_operatingPoint->data()->clear();
        m_falseAlarmBars->data()->clear();
        m_detectionBars->data()->clear();
        m_summary = QStringLiteral("Nessun passo ancora; %1 alla soglia %2; %3 corse completate.")
                        .arg(predicted, numberToText(now.soglia))
                        .arg(record.completedRuns().size());
        return;
    }
    const int falseAlarms = countAbove(record.doubled348(), now.soglia);
    const int detections = countAbove(record.doubled18(), now.soglia);
    const double fa = double(falseAlarms) / n;
    const double d = double(detections) / n;
    const theory::Interval faInterval = theory::wilsonInterval(falseAlarms, n);
    const theory::Interval dInterval = theory::wilsonInterval(detections, n);
    m_operatingPoint->setData({fa}, {d});
    m_falseAlarmBars->setData({fa - faInterval.low}, {faInterval.high - fa});
    m_detectionBars->setData({d - dInterval.low}, {dInterval.high - d});
    m_summary = QStringLiteral("Punto di lavoro su %1 passi alla soglia %2: P(FA) %3 (%4 \u2013 %5, 95 %), "
                               "P(D) %6 (%7 \u2013 %8, 95 %); %9; %10 corse completate.")
                    .arg(n)
                    .arg(numberToText(now.soglia), percentWithSign(fa), percentWithSign(faInterval.low),
                         percentWithSign(faInterval.high), percentWithSign(d), percentWithSign(dInterval.low),
                         percentWithSign(dInterval.high), predicted)
                    .arg(record.completedRuns().size());
}
