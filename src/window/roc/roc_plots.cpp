/*
 * Draws the two live plots of a run: histograms of both beams' outputs against the threshold, and
 * the ROC with its operating point. LivePlot splits drawing into a part that changes with settings
 * and a buffered live layer, so that most refreshes can repaint the run's data alone. A caller
 * passes a RocView to setView, which fills the plot and its summary in words, and then calls
 * redraw. Keys made of the inputs are kept between calls, so predicted curves and axes are worked
 * out again only when a key differs.
 */
#include "window/roc/roc_plots.h"

#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/reports/run_table.h"
#include "window/shared/number_text.h"

#include <algorithm>
#include <cmath>

using namespace terna;

namespace {

// Points of a ROC closer than this on both axes, about a pixel of the plot, are drawn once.
constexpr double kApart = 0.002;

// An alpha of 0 gives an outline without filling. A hatched style ignores the alpha's size and is
// drawn opaque, since the gaps between its lines already let what lies beneath show through. The
// plot owns the bars from their construction on.
QCPBars *histogramBars(QCustomPlot *plot, const QColor &colour, int fillAlpha, const QString &name,
                       Qt::BrushStyle style = Qt::SolidPattern)
{
    auto *bars = new QCPBars(plot->xAxis, plot->yAxis);
    bars->setName(name);
    bars->setPen(QPen(colour, 2));
    QColor fill = colour;
    fill.setAlpha(style == Qt::SolidPattern ? fillAlpha : 255);
    bars->setBrush(fillAlpha > 0 ? QBrush(fill, style) : QBrush(Qt::NoBrush));
    // Widths are in axis units, so a bar covers exactly its bin however the axis is scaled.
    bars->setWidthType(QCPBars::wtPlotCoords);
    // Crisp edges in the beam's own colour.
    bars->setAntialiased(false);
    bars->setAntialiasedFill(false);
    return bars;
}

// Shares one histogram between the bars short of the threshold and those beyond it, which differ
// in filling and legend entry. Empty bins are left out, and a histogram without bins clears both
// sets.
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
    // The last argument promises keys in rising order and saves a sort. It holds as long as the
    // bins' centres rise with their index, since they are visited in that order.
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
    // Flooring moves negative values outwards too: -0.13 with a step of 0.05 becomes -0.15, where
    // cutting off the fraction would give -0.10 and lose part of the range.
    return std::floor(value / step) * step;
}

double roundedUp(double value, double step)
{
    return std::ceil(value / step) * step;
}

// A step of 1, 2 or 5 times a power of ten, about a tenth of the value.
double niceStep(double value)
{
    // The value must be above zero, as its logarithm is taken. For 0.3 the tenth is 0.03 and the
    // power 0.01, so 1 and 2 are too small and the step is 0.05. For 0.6 even 0.05 falls short of
    // 0.06, and the step becomes 0.1.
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
        // The distance is taken from the last point kept, not from the last one looked at, so
        // small moves add up until they show. At one P(D), P(FA) values of 0.100, 0.101 and 0.1025
        // keep the first and the third. The test on i lets the final point through however near it
        // is.
        if (!keys.isEmpty() && i + 1 < roc.size() && std::abs(p.falseAlarm - keys.back()) < kApart &&
            std::abs(p.detection - values.back()) < kApart)
            continue;
        keys.push_back(p.falseAlarm);
        values.push_back(p.detection);
    }
    // Without a parameter of its own, a curve joins its points in the order given. A graph would
    // sort them by P(FA) and could spoil the upright parts of the staircase.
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
    // A buffered layer can be repainted without the others, which redraw() depends on.
    m_live->setMode(QCPLayer::lmBuffered);
    // Adding the legend to the outer layout takes it out of the axis rect. The tiny stretch factor
    // keeps its row at about the height its entries need and leaves the rest to the plot.
    plotLayout()->addElement(1, 0, legend);
    plotLayout()->setRowStretchFactor(1, 0.001);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(2);
    legend->setColumnSpacing(8);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(4, 0, 4, 2));
}

// Notes the values that the unbuffered part depends on and returns whether they differ from the
// last ones. A change asks for a whole redraw; an equal key leaves a request already pending in
// place.
bool LivePlot::setStaticKey(const std::vector<double> &key)
{
    if (key == m_staticKey)
        return false;
    m_staticKey = key;
    m_wholePending = true;
    return true;
}

void LivePlot::resizeEvent(QResizeEvent *event)
{
    // The widget has its new width by now, and the base class replots, so the legend must be
    // arranged first or that replot would use the old columns.
    fitToWidth();
    QCustomPlot::resizeEvent(event);
}

// Fits the legend and the x label to the current width. It is needed after a resize and also after
// entries join or leave the legend, because both the column count and the type size come from the
// widest entry.
void LivePlot::fitToWidth()
{
    // A label with a line break is this method's own doing, so the unbroken text is kept apart.
    // Otherwise a label once split could not be joined again when the plot grows wider.
    if (m_xLabel.isEmpty() || !xAxis->label().contains(QLatin1Char('\n')))
        m_xLabel = xAxis->label();
    const int room = width() - legend->margins().left() - legend->margins().right();
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    int columns = 1;
    // The smaller type only when one column of the usual one would be cut.
    for (const double scale : {1.0, 0.9, 0.8, 0.7}) {
        QFont tried = font;
        tried.setPointSizeF(font.pointSizeF() * scale);
        legend->setFont(tried);
        int widest = 0;
        // A grid's cells beyond the last entry are empty.
        for (int i = 0; i < legend->itemCount(); ++i) {
            if (QCPAbstractLegendItem *item = legend->item(i)) {
                item->setFont(tried);
                widest = std::max(widest, item->minimumOuterSizeHint().width());
            }
        }
        const int spacing = legend->columnSpacing();
        // n columns need n widths and n - 1 gaps, hence one gap is added to the room before
        // dividing. With a room of 400, entries of 190 and gaps of 8, 408 / 198 gives 2 columns,
        // which take 388. At least one column is kept even if nothing fits at the smallest type.
        columns = std::max(1, (room + spacing) / std::max(1, widest + spacing));
        if (widest <= room)
            break;
    }
    columns = std::min(columns, std::max(1, legend->itemCount()));
    if (legend->wrap() != columns) {
        // A new wrap alone leaves the present entries where they are; setting the fill order with
        // its second argument true deals them out again.
        legend->setWrap(columns);
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    }
    // The axis rect is narrower than the plot by the left axis's width and the margins.
    const int axisRoom = width() - 80;
    const QFontMetrics metrics(xAxis->labelFont());
    // Only a space before a bracket is a place to break, so "P(FA)" stays whole. The space gives
    // way to the line break and the bracket opens the second line.
    const int split = m_xLabel.indexOf(QStringLiteral(" ("));
    const QString label = metrics.horizontalAdvance(m_xLabel) > axisRoom && split > 0
                              ? m_xLabel.left(split) + QLatin1Char('\n') + m_xLabel.mid(split + 1)
                              : m_xLabel;
    if (xAxis->label() != label)
        xAxis->setLabel(label);
    // Legend and axis label are not on the live layer, so repainting that layer alone would leave
    // them as they were.
    invalidate();
}

// Call this after setView. A whole replot is queued for the event loop, so several requests in a
// row cost one painting, and it includes the live layer; the other branch repaints the run's data
// only.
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
      m_signalBelow(histogramBars(this, kSignalColour, 0, QStringLiteral("fascio 18° (segnale + disturbo)"))),
      m_signalBeyond(histogramBars(this, kSignalColour, 110, QStringLiteral("18° oltre la soglia: rivelazioni"))),
      m_noiseBelow(histogramBars(this, kNoiseColour, 0, QStringLiteral("fascio 348° (solo disturbo)"))),
      // Hatched, so that where it lies over the detections both stay in view.
      m_noiseBeyond(histogramBars(this, kNoiseColour, 110, QStringLiteral("348° oltre la soglia: falsi allarmi"),
                                  Qt::BDiagPattern)),
      m_noiseModel(addGraph()), m_signalModel(addGraph()), m_noiseExact(addGraph()), m_signalExact(addGraph()),
      m_threshold(new QCPItemStraightLine(this))
{
    setObjectName(QStringLiteral("Distribuzioni"));
    setAccessibleName(QStringLiteral("Distribuzioni"));
    commonLook(this);
    xAxis->setLabel(QStringLiteral("doppio dell'uscita del correlatore (confrontato con la soglia)"));
    yAxis->setLabel(QStringLiteral("densità"));
    m_noiseExact->setName(QStringLiteral("legge esatta 348°"));
    m_noiseExact->setPen(QPen(QColor(140, 0, 0), 2));
    m_signalExact->setName(QStringLiteral("legge esatta 18°"));
    m_signalExact->setPen(QPen(QColor(0, 120, 140), 2));
    m_noiseModel->setName(QStringLiteral("approssimazione gaussiana 348°"));
    m_noiseModel->setPen(QPen(QColor(140, 0, 0), 1.5, Qt::DashLine));
    m_signalModel->setName(QStringLiteral("approssimazione gaussiana 18°"));
    m_signalModel->setPen(QPen(QColor(0, 120, 140), 1.5, Qt::DashLine));
    m_threshold->setPen(QPen(kNoiseColour, 2));
    m_threshold->setAntialiased(false);
    m_threshold->point1->setCoords(0, 0);
    m_threshold->point2->setCoords(0, 1);
    // The four model curves stay on the plot's ordinary layer, since they change far less often
    // than the bars. That is why setDensities asks for a whole redraw after giving them new data.
    for (QCPBars *bars : {m_signalBelow, m_signalBeyond, m_noiseBelow, m_noiseBeyond})
        bars->setLayer(liveLayer());
    // Above the bars, which would hide it where they reach the threshold.
    m_threshold->setLayer(liveLayer());
}

namespace {

// Where both histograms and both models lie, 4 deviations either side and the threshold in
// view, widened to whole steps of the axis within the outputs' range, and the highest bar.
struct DistributionRange {
    double low = 0;
    double high = 0;
    double top = 0;
};

// Works without a single step done: histograms with no bins are passed over, the range then comes
// from the models and the threshold, and the highest bar is 0.
DistributionRange distributionRange(double threshold, const Gaussian &noiseModel, const Gaussian &signalModel,
                                    const Histogram &noise, const Histogram &signal)
{
    double low = std::min({noiseModel.mean - 4 * noiseModel.deviation, signalModel.mean - 4 * signalModel.deviation,
                           threshold});
    double high = std::max({noiseModel.mean + 4 * noiseModel.deviation, signalModel.mean + 4 * signalModel.deviation,
                            threshold});
    double top = 0;
    for (const Histogram *h : {&noise, &signal}) {
        if (h->counts.empty())
            continue;
        low = std::min(low, h->lowEdge(0));
        // The low edge of the bin after the last one is the right edge of the histogram.
        high = std::max(high, h->lowEdge(int(h->counts.size())));
        for (int i = 0; i < int(h->counts.size()); ++i)
            top = std::max(top, h->density(i));
    }
    // With a threshold of 0.1, noise of mean 0 and signal of mean 0.2, both of deviation 0.06, the
    // ends are -0.24 and 0.44. The span of 0.68 gives a step of 0.1 and so a range of -0.3 ...
    // 0.5. Ends beyond -1 or 1 are cut there.
    const double xStep = niceStep(high - low);
    return {std::max(-1.0, roundedDown(low, xStep)), std::min(1.0, roundedUp(high, xStep)), top};
}

// The plot in words: the steps, the threshold, the rates beyond it against their predictions.
QString distributionSummary(const RocView &view, const Histogram &noise, const Histogram &signal)
{
    const RunSettings &run = view.run;
    const int n = view.record->size();
    const QString threshold = numberToText(run.threshold);
    // Leaving here also keeps the divisions by n below from meeting zero.
    if (n == 0)
        return QStringLiteral("Nessun passo ancora. Soglia %1.").arg(threshold);
    const QString predictions =
        view.judged ? QStringLiteral("; previsti %1 dalla legge esatta").arg(percentWithSign(view.predicted.falseAlarm))
                    : QString();
    const QString detections =
        view.judged ? QStringLiteral("; previste %1").arg(percentWithSign(view.predicted.detection)) : QString();
    return QStringLiteral("Istogrammi di %1 passi, soglia %2 (linea rossa verticale), %3. "
                          "Fascio 348° (rosso): %4 oltre la soglia, falsi allarmi%5. "
                          "Fascio 18° (ciano): %6 oltre la soglia, rivelazioni%7.%8")
        .arg(n)
        .arg(threshold, settingsText(run), percentWithSign(double(noise.countBeyondOrigin()) / n), predictions,
             percentWithSign(double(signal.countBeyondOrigin()) / n), detections,
             view.judged ? QStringLiteral(" Curve: la legge esatta dei passi della corsa e, tratteggiata, "
                                          "l'approssimazione gaussiana.")
                         : QStringLiteral(" Impostazioni cambiate durante la corsa: nessuna previsione."));
}

} // namespace

// The order matters: the range needs the histograms, the densities are sampled over that range,
// the height needs the exact peak that setDensities leaves in m_exactTop, and the axes are set
// last. The caller still has to call redraw().
void DistributionPlot::setView(const RocView &view)
{
    const RunSettings &run = view.run;
    const RunRecord &record = *view.record;
    // The run's own Beta and threshold: the bins beyond the line are what the run counted.
    const double width = histogramBinWidth(run.length);
    const Histogram noise = makeHistogram(record.doubled348(), run.threshold, width);
    const Histogram signal = makeHistogram(record.doubled18(), run.threshold, width);
    setBars(m_noiseBelow, m_noiseBeyond, noise);
    setBars(m_signalBelow, m_signalBeyond, signal);

    const Gaussian noiseModel = predictedNoiseOutput(run.length);
    const Gaussian signalModel = predictedSignalOutput(run.dB, run.length);
    const DistributionRange range = distributionRange(run.threshold, noiseModel, signalModel, noise, signal);
    setDensities(view, noiseModel, signalModel, range.low, range.high);
    double top = range.top;
    // The models' peaks count only when their curves are drawn; otherwise the bars alone set the
    // height.
    if (view.judged)
        top = std::max({top, noiseModel.density(noiseModel.mean), signalModel.density(signalModel.mean), m_exactTop});
    // Five per cent of headroom, then up to a whole step: a top of 7.9 becomes 8.295 and, with a
    // step of 1, an axis to 9. The floor of 1e-9 keeps niceStep above zero when there is nothing
    // to show.
    top = roundedUp(std::max(top, 1e-9) * 1.05, niceStep(std::max(top, 1e-9)));
    setRanges(run.threshold, range.low, range.high, top);
    m_summary = distributionSummary(view, noise, signal);
}

void DistributionPlot::setDensities(const RocView &view, const Gaussian &noiseModel, const Gaussian &signalModel,
                                    double low, double high)
{
    const RunSettings &run = view.run;
    // The exact densities are the mean of the steps' own laws over the steps done: from the
    // first step that has forgotten the start on, every step adds the same law.
    constexpr int kModelPoints = 160;
    // The count in the key stops at the settling step. If that step is 300, steps 300 and 5000
    // give the same key and the curves are left alone. Before the first step the laws are taken
    // for one step.
    const int lawSteps = std::min(std::max(view.steps, 1), exact::firstSettledStep(
        run.length, view.runStart ? std::optional<double>(std::max(view.runStart->somma18, view.runStart->somma348))
                                     : std::nullopt));
    // Missing starting sums enter as -1, so that their arrival changes the key too.
    const std::vector<double> densityKey{double(view.judged), double(run.dB), double(run.length), low, high,
                                         double(lawSteps), view.runStart ? view.runStart->somma18 : -1.0,
                                         view.runStart ? view.runStart->somma348 : -1.0};
    // m_exactTop is left as it was as well: it belongs to the curves still shown, and setView
    // reads it after this call.
    if (densityKey == m_densityKey)
        return;
    m_densityKey = densityKey;
    QVector<double> xs(kModelPoints), noiseYs, signalYs, noiseExact, signalExact;
    // Both ends are sampled: index 0 gives low and index 159 gives high, hence the division by one
    // less than the number of points.
    for (int i = 0; i < kModelPoints; ++i)
        xs[i] = low + (high - low) * i / (kModelPoints - 1);
    // Cleared before the test, so that a run no longer judged does not keep the height of curves
    // that are gone.
    m_exactTop = 0;
    if (view.judged) {
        const exact::PredictedDensities laws = exact::predictedDensities(
            run.dB, run.length, view.runStart, std::max(view.steps, 1), std::span<const double>(xs.data(), xs.size()));
        for (int i = 0; i < kModelPoints; ++i) {
            noiseYs.push_back(noiseModel.density(xs[i]));
            signalYs.push_back(signalModel.density(xs[i]));
            noiseExact.push_back(laws.noise[std::size_t(i)]);
            signalExact.push_back(laws.signal[std::size_t(i)]);
            m_exactTop = std::max({m_exactTop, noiseExact.back(), signalExact.back()});
        }
    }
    // A run whose settings changed follows no one law: none is drawn over it.
    const QVector<double> keys = view.judged ? xs : QVector<double>();
    // When the run is not judged, keys and values are both empty and these calls wipe the old
    // curves.
    m_noiseModel->setData(keys, noiseYs, true);
    m_signalModel->setData(keys, signalYs, true);
    m_noiseExact->setData(keys, noiseExact, true);
    m_signalExact->setData(keys, signalExact, true);
    invalidate();
}

void DistributionPlot::setRanges(double threshold, double low, double high, double top)
{
    // The axes and the threshold change only with the settings and the ranges.
    if (!setStaticKey({threshold, low, high, top}))
        return;
    // Both points share one x, which makes the line upright; it runs on past them, so their
    // heights need not follow the axis.
    m_threshold->point1->setCoords(threshold, 0);
    m_threshold->point2->setCoords(threshold, 1);
    xAxis->setRange(low, high);
    yAxis->setRange(0, top);
}

RocPlot::RocPlot(QWidget *parent)
    : LivePlot(parent), m_predicted(new QCPCurve(xAxis, yAxis)), m_nextPredicted(new QCPCurve(xAxis, yAxis)),
      m_empirical(new QCPCurve(xAxis, yAxis)), m_completed(addGraph()), m_predictedPoint(addGraph()),
      m_nextPoint(addGraph()), m_operatingPoint(addGraph()), m_falseAlarmBars(new QCPErrorBars(xAxis, yAxis)),
      m_detectionBars(new QCPErrorBars(xAxis, yAxis)), m_endNote(new QCPItemText(this))
{
    setObjectName(QStringLiteral("Curva ROC"));
    setAccessibleName(QStringLiteral("Curva ROC"));
    commonLook(this);
    xAxis->setLabel(QStringLiteral("P(FA)"));
    yAxis->setLabel(QStringLiteral("P(D)"));
    // Rates lie in 0 ... 1, so these ranges are set once and setView leaves them alone.
    xAxis->setRange(0, 1);
    yAxis->setRange(0, 1);

    auto *chance = new QCPItemStraightLine(this);
    chance->point1->setCoords(0, 0);
    chance->point2->setCoords(1, 1);
    chance->setPen(QPen(Qt::gray, 1, Qt::DotLine));

    m_predicted->setName(QStringLiteral("ROC prevista"));
    m_predicted->setPen(QPen(QColor(0, 0, 160), 2));
    m_nextPredicted->setName(QStringLiteral("prevista per la prossima corsa"));
    m_nextPredicted->setPen(QPen(QColor(150, 0, 150), 1.5, Qt::DashLine));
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
    m_nextPoint->setName(QStringLiteral("punto per la prossima corsa"));
    m_nextPoint->setLineStyle(QCPGraph::lsNone);
    m_nextPoint->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssPlus, QPen(QColor(150, 0, 150), 2), Qt::NoBrush, 12));
    // Hidden and out of the legend from the start: setPoints compares the wish to show them with
    // this visibility, so the two states must begin and change together.
    for (QCPAbstractPlottable *next : std::initializer_list<QCPAbstractPlottable *>{m_nextPredicted, m_nextPoint}) {
        next->setVisible(false);
        next->removeFromLegend();
    }
    m_operatingPoint->setName(QStringLiteral("punto di lavoro (intervalli 95 %)"));
    m_operatingPoint->setLineStyle(QCPGraph::lsNone);
    m_operatingPoint->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(200, 0, 0), 9));
    for (QCPErrorBars *bars : {m_falseAlarmBars, m_detectionBars}) {
        // The bars take their positions from the operating point and hold only the lengths, so the
        // two need data of the same size; setOperatingPoint fills and clears them together.
        bars->setDataPlottable(m_operatingPoint);
        bars->setPen(QPen(QColor(200, 0, 0), 1.5));
        bars->removeFromLegend();
    }
    for (QCPAbstractPlottable *live : std::initializer_list<QCPAbstractPlottable *>{
             m_empirical, m_completed, m_operatingPoint, m_falseAlarmBars, m_detectionBars})
        live->setLayer(liveLayer());
    m_falseAlarmBars->setErrorType(QCPErrorBars::etKeyError);
    m_detectionBars->setErrorType(QCPErrorBars::etValueError);

    // The run's ROC stops where the threshold 0 puts it, P(FA) about one half: the bar has no
    // negative thresholds.
    m_endNote->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
    // Coordinates are fractions of the axis rect with y counted from the top, so the note sits in
    // the lower right corner at any size of the plot.
    m_endNote->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_endNote->position->setCoords(0.98, 0.97);
    m_endNote->setTextAlignment(Qt::AlignRight);
    m_endNote->setText(QStringLiteral("la ROC della corsa finisce a P(FA) \u2248 %1:\nla soglia non è mai negativa")
                           .arg(numberToText(0.5)));
    QFont note = font();
    note.setPointSizeF(note.pointSizeF() * 0.8);
    m_endNote->setFont(note);
    m_endNote->setColor(QColor(0, 110, 0));
}

namespace {

// The threshold is left out on purpose: a ROC runs through all thresholds, so a new one moves the
// point along the curve but not the curve.
std::vector<double> rocKey(const RunSettings &settings, const std::optional<StartSums> &start)
{
    return {double(settings.dB), double(settings.length), start ? start->somma18 : -1.0,
            start ? start->somma348 : -1.0};
}

// The plot in words: the operating point with its intervals, the predicted point, the runs
// completed and the lines under the plots.
QString rocSummary(const RocView &view)
{
    const int n = view.steps;
    const QString threshold = numberToText(view.run.threshold);
    const std::size_t completed = view.record->completedRuns().size();
    // Before the first step the prediction is described as being over one step, as a count of 0
    // would make no sense.
    const QString predicted = view.judged ? QStringLiteral("punto previsto su %1 passi: P(FA) %2, P(D) %3")
                                                .arg(std::max(n, 1))
                                                .arg(percentWithSign(view.predicted.falseAlarm),
                                                     percentWithSign(view.predicted.detection))
                                          : QStringLiteral("nessun punto previsto: impostazioni cambiate durante la corsa");
    if (n == 0)
        return QStringLiteral("Nessun passo ancora; %1 alla soglia %2; %3 corse completate.")
            .arg(predicted, threshold)
            .arg(completed);
    const QString next = view.showNext ? QStringLiteral(" ") + nextRunText(view) : QString();
    const double fa = view.falseAlarm();
    const double d = view.detection();
    const theory::Interval &faInterval = view.falseAlarmInterval;
    const theory::Interval &dInterval = view.detectionInterval;
    // Each later arg call searches the text already filled in for the lowest marker left, so no
    // inserted text may contain a percent sign directly followed by a digit. The texts given in
    // one call are put in together and are not searched for one another's markers.
    return QStringLiteral("Punto di lavoro su %1 passi alla soglia %2: P(FA) %3 (%4 \u2013 %5, 95 %), "
                          "P(D) %6 (%7 \u2013 %8, 95 %); %9; %10 corse completate. %11%12")
        .arg(n)
        .arg(threshold, percentWithSign(fa), percentWithSign(faInterval.low), percentWithSign(faInterval.high),
             percentWithSign(d), percentWithSign(dInterval.low), percentWithSign(dInterval.high), predicted)
        .arg(completed)
        .arg(runText(view), next);
}

} // namespace

void RocPlot::setView(const RocView &view)
{
    const RunSettings &run = view.run;
    // The result is not needed, because the axes are fixed: the key serves only to request a whole
    // redraw when settings, or the showing of the next run, change.
    setStaticKey({double(run.dB), double(run.length), run.threshold, double(view.judged), double(view.showNext),
                  double(view.next.dB), double(view.next.length), view.next.threshold});
    setCurves(view);
    setPoints(view);
    setOperatingPoint(view);
    m_summary = rocSummary(view);
}

void RocPlot::setCurves(const RocView &view)
{
    // A run not judged has an empty key. Going from judged to not judged therefore counts as a
    // change and clears the curve once, after which equal empty keys do nothing.
    const std::vector<double> key = view.judged ? rocKey(view.run, view.runStart) : std::vector<double>{};
    if (key != m_predictedKey) {
        m_predictedKey = key;
        if (view.judged)
            setThinned(m_predicted, exact::predictedRoc(view.run.dB, view.run.length, view.runStart));
        else
            m_predicted->data()->clear();
    }
    const std::vector<double> nextKey = view.showNext ? rocKey(view.next, view.nextStart) : std::vector<double>{};
    if (nextKey != m_nextKey) {
        m_nextKey = nextKey;
        if (view.showNext)
            setThinned(m_nextPredicted, exact::predictedRoc(view.next.dB, view.next.length, view.nextStart));
        else
            m_nextPredicted->data()->clear();
    }
    // The run's own ROC grows with its outputs, so it has no key and is built again at each call.
    setThinned(m_empirical, empiricalRoc(view.record->doubled348(), view.record->doubled18()));
}

void RocPlot::setPoints(const RocView &view)
{
    QVector<double> runKeys, runValues;
    for (const CompletedRun &completed : view.record->completedRuns()) {
        runKeys.push_back(rateOverRun(completed.allarmi));
        runValues.push_back(rateOverRun(completed.rivelazioni));
    }
    // Runs end in no order of P(FA); without the sorted flag the graph puts the points in order
    // itself.
    m_completed->setData(runKeys, runValues);

    if (view.judged)
        m_predictedPoint->setData({view.predicted.falseAlarm}, {view.predicted.detection});
    else
        m_predictedPoint->data()->clear();
    if (view.showNext)
        m_nextPoint->setData({view.nextPredicted.falseAlarm}, {view.nextPredicted.detection});
    else
        m_nextPoint->data()->clear();
    // The next run's entries are in the legend only while its prediction is drawn.
    if (view.showNext != m_nextPredicted->visible()) {
        for (QCPAbstractPlottable *next : std::initializer_list<QCPAbstractPlottable *>{m_nextPredicted, m_nextPoint}) {
            // The curve's visibility is what the test above reads for both items, so they must be
            // switched together.
            next->setVisible(view.showNext);
            if (view.showNext)
                next->addToLegend();
            else
                next->removeFromLegend();
        }
        // The number of entries has changed, and perhaps the widest one, so columns and type size
        // have to be found again.
        fitToWidth();
    }
}

void RocPlot::setOperatingPoint(const RocView &view)
{
    // With no steps there is no rate to show, and the bars are emptied along with the point they
    // hang on.
    if (view.steps == 0) {
        m_operatingPoint->data()->clear();
        m_falseAlarmBars->data()->clear();
        m_detectionBars->data()->clear();
        return;
    }
    const double fa = view.falseAlarm();
    const double d = view.detection();
    m_operatingPoint->setData({fa}, {d});
    // Error bars take distances from the point, not the interval's ends: a rate of 0.08 with the
    // interval 0.065 ... 0.098 gives 0.015 to the left and 0.018 to the right.
    m_falseAlarmBars->setData({fa - view.falseAlarmInterval.low}, {view.falseAlarmInterval.high - fa});
    m_detectionBars->setData({d - view.detectionInterval.low}, {view.detectionInterval.high - d});
}
