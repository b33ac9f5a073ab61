/*
 * Draws the detection curves, each as a predicted line, measured points with error bars and a
 * legend entry of its own, and describes them in words. setResult rebuilds the graphs and entries
 * when the campaign's shape changes, stores each curve's probabilities through showTarget, then
 * calls placeAll. placeAll turns the stored probabilities into coordinates of the current scale,
 * writes the note on values off the scale, fits the legend and repaints. Because the probabilities
 * are kept apart from their coordinates, a change of scale needs only placeAll. The order of
 * m_curves, set in build, is the one setResult must follow when it fills them.
 */
#include "window/detection/curves_plot.h"

#include "window/detection/required_si_ni_table.h"

#include "window/detection/curves_table.h"
#include "window/shared/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace terna::campaign;

namespace {

// One colour a target, distinct on white and for the common colour blindnesses.
const std::array<QColor, 6> kTargetColours{QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115),
                                           QColor(204, 121, 167), QColor(86, 180, 233), QColor(120, 90, 20)};
// One marker a Beta: filled for the one-bit correlator, open for the linear one.
const std::array<QCPScatterStyle::ScatterShape, 7> kLengthMarkers{
    QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare, QCPScatterStyle::ssTriangle, QCPScatterStyle::ssDiamond,
    QCPScatterStyle::ssTriangleInverted, QCPScatterStyle::ssCrossSquare, QCPScatterStyle::ssStar};
// One line a Beta and correlator, the one-bit correlator's and the linear one's of each Beta in
// turn, so that the first curves get the lines most unlike; dashes in pixels. The first is solid.
const std::array<QVector<qreal>, 2 * kLengthMarkers.size()> kLines{{
    {}, {6, 3}, {1, 2}, {12, 4}, {6, 2, 1, 2}, {12, 3, 3, 3}, {6, 2, 1, 2, 1, 2},
    {12, 3, 1, 3}, {1, 5}, {3, 3}, {10, 2, 1, 2, 1, 2, 1, 2}, {12, 3, 1, 3, 1, 3}, {3, 2, 1, 2}, {20, 5},
}};
constexpr double kMarkerSize = 7;
// The legend's column takes at most this share of the plot's width while briefer texts can keep it there.
constexpr double kLegendShare = 0.4;
// The legend's and the note's type, against the plot's.
constexpr double kLegendType = 0.85;
// The legend entries that say what a line and a marker are, in the axes' colour.
const QColor kKeyColour(40, 40, 40);

// The colour depends on the target alone, so a target keeps it across the Betas and both
// correlators. A seventh target would take the first one's colour again.
QColor targetColour(std::size_t t)
{
    return kTargetColours[t % kTargetColours.size()];
}

// The predicted line of Beta l's curve of this colour. Broken lines one pixel wide: wider, the
// painter strokes each dash as an outline, which made drawing a plot of twelve such curves take
// 15 ms.
QPen curveLine(std::size_t l, bool linear, const QColor &colour)
{
    // Two patterns for each Beta: Beta 0 takes 0 and 1, Beta 1 takes 2 and 3. With 14 patterns the
    // eighth Beta starts again from the solid line.
    const QVector<qreal> &dashes = kLines[(2 * l + (linear ? 1 : 0)) % kLines.size()];
    if (dashes.isEmpty())
        return QPen(colour, 2, Qt::SolidLine);
    // Qt measures dashes in pen widths, so the patterns are in pixels only while this width is 1.
    QPen pen(colour, 1, Qt::CustomDashLine);
    pen.setDashPattern(dashes);
    return pen;
}

QCPScatterStyle curveMarker(std::size_t l, bool linear, const QColor &colour)
{
    // White rather than no fill, so that a line passing under an open marker doesn't show through
    // it.
    return QCPScatterStyle(kLengthMarkers[l % kLengthMarkers.size()], colour, linear ? QColor(Qt::white) : colour,
                           kMarkerSize);
}

QCPErrorBars *errorBars(QCPGraph *graph, const QColor &colour)
{
    auto *bars = new QCPErrorBars(graph->keyAxis(), graph->valueAxis());
    // The bars take their positions from the graph's points, index by index: setData must give
    // them as many arms as the graph has points, in the same order.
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
        // A point not measured yet is passed over, and the interpolation then spans the measured
        // points on either side of it.
        if (point.detection.steps == 0)
            continue;
        // Needs a step from below the level to it or above, so b - a is never zero. A curve whose
        // first measured point is already at the level has no crossing.
        if (previous && previous->detection.value < level && point.detection.value >= level) {
            const double a = previous->detection.value, b = point.detection.value;
            // With 0.4 at -10 dB and 0.6 at -9 dB, the level 0.5 is half of the way: -9.5 dB.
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

// A curve's entry: what it is, then its measured P(FA) with its interval; briefer, without the
// interval, and at the briefest only what it is.
QStringList entryTexts(const QString &curve, const Rate &measured)
{
    // From the fullest text to the briefest, the order in which fitLegend tries them. With no
    // steps there is no value for a middle text, so two are enough.
    const QString full = curve + QLatin1Char(' ') + falseAlarmText(measured);
    if (measured.steps == 0)
        return {full, curve};
    return {full, curve + QStringLiteral(" misurata %1 %").arg(measuredTexts(measured).value), curve};
}

const QString kNoCampaign = QStringLiteral("Nessuna campagna: scegliere Beta e P(FA) e premere Avvia.");

} // namespace

// Line, marker and bar can each be missing: the key's entry for the predictions has only a line,
// the one for the measures a marker and a bar.
CurveLegendItem::CurveLegendItem(QCPLegend *legend, std::optional<QPen> line, QCPScatterStyle marker,
                                 std::optional<QPen> bar)
    : QCPAbstractLegendItem(legend), m_line(std::move(line)), m_marker(std::move(marker)), m_bar(std::move(bar))
{
    setMargins(QMargins(2, 1, 2, 1));
}

// Changes the words but not the layout: the room they take is worked out again by fitLegend, which
// has to run after it.
void CurveLegendItem::setTexts(const QStringList &texts)
{
    m_texts = texts;
}

void CurveLegendItem::draw(QCPPainter *painter)
{
    const QSize icon = mParentLegend->iconSize();
    const QRect iconRect(mRect.topLeft(), icon);
    const QFontMetrics metrics(mFont);
    // The taller of text and icon, as in minimumOuterSizeHint, so that both are centred on the
    // same height.
    const int height = std::max(metrics.height(), icon.height());
    const double middle = mRect.top() + height / 2.0;
    const double centre = iconRect.left() + icon.width() / 2.0;
    painter->save();
    painter->setAntialiasing(true);
    if (m_line) {
        painter->setPen(*m_line);
        // QRect's right() is the last pixel inside, one short of the edge: an icon 30 wide from 0
        // has right() 29, and the line ends at 30.
        painter->drawLine(QLineF(iconRect.left(), middle, iconRect.right() + 1, middle));
    }
    if (m_bar) {
        painter->setPen(*m_bar);
        // An icon 14 high gives arms of 6 up and down from the centre, which leaves a pixel free
        // at each end. The marker comes after, over the bar.
        const double arm = icon.height() / 2.0 - 1;
        painter->drawLine(QLineF(centre, middle - arm, centre, middle + arm));
        painter->drawLine(QLineF(centre - 3, middle - arm, centre + 3, middle - arm));
        painter->drawLine(QLineF(centre - 3, middle + arm, centre + 3, middle + arm));
    }
    if (!m_marker.isNone()) {
        m_marker.applyTo(painter, m_marker.pen());
        m_marker.drawShape(painter, centre, middle);
    }
    // The text is drawn with the painter's own settings again, without the pen and brush of the
    // icon.
    painter->restore();
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    painter->drawText(QRectF(iconRect.right() + 1 + mParentLegend->iconTextPadding(), mRect.top(),
                             mRect.width(), height),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text());
}

// Must allow for what draw puts side by side: icon, padding and text, with 2 pixels to spare.
// fitLegend works out rows and columns from this size, so it changes with the font and the brevity
// set.
QSize CurveLegendItem::minimumOuterSizeHint() const
{
    const QSize icon = mParentLegend->iconSize();
    const QFontMetrics metrics(mFont);
    return QSize(icon.width() + mParentLegend->iconTextPadding() + metrics.horizontalAdvance(text()) + 2 +
                     mMargins.left() + mMargins.right(),
                 std::max(metrics.height(), icon.height()) + mMargins.top() + mMargins.bottom());
}

CurvesPlot::CurvesPlot(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Grafico delle curve"));
    setAccessibleName(QStringLiteral("Curve di rivelazione"));
    setFocusPolicy(Qt::StrongFocus);
    // Low enough that the figures' tabs bar and the tables fit a 1280x720 screen with it.
    setMinimumSize(480, 280);
    // Works for solid lines only; the broken ones are kept quick by the one-pixel pen of
    // curveLine.
    setPlottingHint(QCP::phFastPolylines, true);
    xAxis->setLabel(QStringLiteral("Si/Ni (dB)"));
    xAxis->setRange(-18, 6);
    showProbabilityAxis(yAxis, m_detectionAxis);
    yAxis->setLabel(QStringLiteral("P(D)"));

    // The legend in a column of its own right of the axes, the note under it: wherever the
    // curves run, neither covers them.
    m_side = new QCPLayoutGrid;
    plotLayout()->addElement(0, 1, m_side);
    // Next to the axes' factor of 1 this is almost nothing, so the column is as wide as the legend
    // and the note need and the axes get the rest.
    plotLayout()->setColumnStretchFactor(1, 0.001);
    m_side->addElement(0, 0, legend);
    m_note = new QCPTextElement(this, QString());
    m_note->setTextFlags(Qt::AlignLeft | Qt::AlignTop);
    m_side->addElement(1, 0, m_note);
    // An empty element that takes the height left over, which keeps the legend and the note
    // together at the top.
    m_side->addElement(2, 0, new QCPLayoutElement(this));
    m_side->setRowStretchFactors({0.001, 0.001, 1});
    m_side->setRowSpacing(6);
    legend->setVisible(true);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    // Fills a column downwards before starting the next, so the legend's wrap is a number of rows;
    // fitLegend sets it.
    legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    legend->setColumnSpacing(10);
    legend->setIconSize(30, 14);
    legend->setRowSpacing(0);
    legend->setMargins(QMargins(8, 10, 6, 0));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * kLegendType);
    legend->setFont(small);
    m_note->setFont(small);
    m_note->setTextColor(QColor(90, 90, 90));
    m_note->setMargins(QMargins(8, 0, 6, 0));
    m_summary = kNoCampaign;
    setAccessibleDescription(m_summary);
}

void CurvesPlot::clear(const QString &summary)
{
    clearPlottables();
    // The entries are the plot's own items, not tied to the plottables, so deleting the graphs
    // leaves them in place.
    legend->clearItems();
    m_curves.clear();
    // Besides forcing a rebuild at the next result, an empty key tells placeAll that there is no
    // campaign to describe, so a change of scale leaves the summary given here as it is.
    m_key.clear();
    m_clamped = {};
    m_note->setText(QString());
    m_summary = summary.isEmpty() ? kNoCampaign : summary;
    setAccessibleDescription(m_summary);
    replot(QCustomPlot::rpQueuedReplot);
}

void CurvesPlot::build(const CampaignSettings &settings)
{
    // The curves hold plain pointers to the graphs, bars and entries deleted here, so m_curves is
    // emptied before anything reads them.
    clearPlottables();
    legend->clearItems();
    m_curves.clear();
    // First what a line and a marker are; then each curve's look.
    const auto key = [this](const QStringList &texts, std::optional<QPen> line, QCPScatterStyle marker,
                            std::optional<QPen> bar) {
        auto *item = new CurveLegendItem(legend, std::move(line), std::move(marker), std::move(bar));
        item->setTexts(texts);
        legend->addItem(item);
    };
    key({QStringLiteral("P(D) prevista: linea"), QStringLiteral("prevista")}, QPen(kKeyColour, 2), QCPScatterStyle(),
        std::nullopt);
    key({QStringLiteral("P(D) misurata: punti, intervallo al 95 %"), QStringLiteral("misurata, al 95 %")},
        std::nullopt, QCPScatterStyle(QCPScatterStyle::ssCircle, kKeyColour, kKeyColour, kMarkerSize),
        QPen(kKeyColour, 1));
    // Order of m_curves: Beta, then target, then one-bit before linear. With 2 Betas, 3 targets
    // and the linear correlator there are 12 curves, and the second Beta's third target has 10 and
    // 11.
    for (std::size_t l = 0; l < settings.lengths.size(); ++l) {
        for (std::size_t t = 0; t < settings.falseAlarms.size(); ++t) {
            for (const bool linear : {false, true}) {
                if (linear && !settings.linear)
                    continue;
                const QColor colour = targetColour(t);
                Curve curve;
                // Added before the measured graph, so that the points are painted over the line.
                curve.predicted = addGraph();
                curve.predicted->setPen(curveLine(l, linear, colour));
                curve.predicted->removeFromLegend();
                curve.measured = addGraph();
                curve.measured->setLineStyle(QCPGraph::lsNone);
                curve.measured->setScatterStyle(curveMarker(l, linear, colour));
                curve.measured->removeFromLegend();
                curve.bars = errorBars(curve.measured, colour);
                // Takes its pens and marker from the graphs themselves, so that the legend can't
                // differ from the curve. Its texts come later, from showTarget.
                curve.entry = new CurveLegendItem(legend, curve.predicted->pen(), curve.measured->scatterStyle(),
                                                  curve.bars->pen());
                legend->addItem(curve.entry);
                m_curves.push_back(curve);
            }
        }
    }
    const std::vector<double> db = settings.dbPoints();
    // Half a step beyond each end; a single Si/Ni gets 1 dB on each side, so that the range isn't
    // empty. The campaign must have at least one.
    const double margin = db.size() > 1 ? 0.5 * settings.dbStep : 1;
    xAxis->setRange(db.front() - margin, db.back() + margin);
    fitLegend();
}

void CurvesPlot::setResult(const CampaignResult &result)
{
    const CampaignSettings &settings = result.settings;
    // All that build uses. The inputs' law isn't in it: it changes the numbers but not the number
    // or look of the curves.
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
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            // Counts the one-bit correlator's points only: the linear one shares the same Si/Ni,
            // and would count them twice.
            for (const PointResult &point : length.points[t])
                measured += point.detection.steps > 0;
            total += int(length.points[t].size());
            described << showTarget(c, length, t, settings.linear);
            // Advances as build laid the curves out, two for each target with the linear
            // correlator. The result's lengths and targets must be in the settings' order, or the
            // data would go under another curve's colour and entry.
            c += settings.linear ? 2 : 1;
        }
    }
    const std::vector<double> db = settings.dbPoints();
    // Kept apart from the rest because the scale's name goes before it, and placeAll can change
    // that without a new result. In "%%3" the first sign is the percent of 95, the second starts
    // the third argument, which is empty without the linear correlator.
    m_head = QStringLiteral("contro Si/Ni da %1 a %2 dB: linee le previsioni, punti le misure con l'intervallo al "
                            "95 %%3.")
                 .arg(numberToText(db.front()), numberToText(db.back()),
                      settings.linear ? QStringLiteral(", a marcatori vuoti il correlatore lineare") : QString());
    m_described = QStringLiteral("%1 di %2 punti misurati. %3.")
                      .arg(QString::number(measured), QString::number(total), described.join(QStringLiteral("; ")));
    if (const QString required = requiredSiNiSummary(result); !required.isEmpty())
        m_described += QLatin1Char(' ') + required;
    // Drawn now, at most ten times a second (the snapshots' pace), so that the cost of showing a
    // snapshot is known where it is shown; the screen is updated at the next turn of the loop.
    placeAll(QCustomPlot::rpRefreshHint);
}

// The curves keep their probabilities, so they are only placed again on the new axis; this also
// works before any campaign is shown.
void CurvesPlot::setDetectionScale(ProbabilityScale scale)
{
    if (scale == m_detectionAxis.scale())
        return;
    m_detectionAxis = ProbabilityAxis(scale);
    showProbabilityAxis(yAxis, m_detectionAxis);
    yAxis->setLabel(scale == ProbabilityScale::Linear ? QStringLiteral("P(D)")
                                                      : QStringLiteral("P(D), scala di probabilità"));
    placeAll(QCustomPlot::rpQueuedReplot);
}

// Predictions and measures have Si/Ni lists of their own, since a point can have the one without
// the other. The values stay probabilities, whatever the scale.
CurvesPlot::CurveData CurvesPlot::curveData(const std::vector<PointResult> &points, bool linear)
{
    CurveData data;
    for (const PointResult &point : points) {
        const Rate &rate = linear ? point.detectionLin : point.detection;
        // A prediction not computed yet is no point of the line.
        if (rate.isPredicted()) {
            data.db << point.dB;
            data.predicted << rate.predicted;
        }
        if (rate.steps == 0)
            continue;
        data.dbMeasured << point.dB;
        data.values << rate.value;
        data.low << rate.interval.low;
        data.high << rate.interval.high;
    }
    return data;
}

void CurvesPlot::place(Curve &curve, Clamped &clamped) const
{
    const CurveData &data = curve.data;
    QVector<double> predicted, values, minus, plus;
    predicted.reserve(data.predicted.size());
    for (const double p : data.predicted) {
        const AxisPlace at = m_detectionAxis.place(p);
        // For the lines it is enough to know that some part lies on the edge; the points and the
        // intervals' ends are counted.
        clamped.lines = clamped.lines || at.clamped;
        predicted << at.coordinate;
    }
    for (int i = 0; i < data.values.size(); ++i) {
        const AxisPlace value = m_detectionAxis.place(data.values[i]);
        const AxisPlace low = m_detectionAxis.place(data.low[i]);
        const AxisPlace high = m_detectionAxis.place(data.high[i]);
        clamped.points += value.clamped;
        // A point on the edge is counted once, as a point: its interval's ends aren't added to the
        // note as well.
        if (!value.clamped)
            clamped.ends += low.clamped + high.clamped;
        values << value.coordinate;
        // An interval's end on the edge leaves its arm no shorter than nothing.
        minus << std::max(0.0, value.coordinate - low.coordinate);
        // The bars want lengths from the point, not positions, so each arm is a difference of
        // coordinates. On a scale that isn't linear the two arms differ even for a symmetric
        // interval.
        plus << std::max(0.0, high.coordinate - value.coordinate);
    }
    // The flag says that the points are already in rising order of Si/Ni, and spares the sort.
    curve.predicted->setData(data.db, predicted, true);
    curve.measured->setData(data.dbMeasured, values, true);
    curve.bars->setData(minus, plus);
}

// Returns either nothing or at least three lines: two that introduce the edge, then one for each
// kind of value found there. placeAll relies on this to make a sentence of them.
QString CurvesPlot::edgeNote() const
{
    if (m_detectionAxis.scale() == ProbabilityScale::Linear)
        return {};
    QStringList lines;
    if (m_clamped.points > 0)
        lines << (m_clamped.points == 1 ? QStringLiteral("1 punto misurato")
                                        : QStringLiteral("%1 punti misurati").arg(m_clamped.points));
    if (m_clamped.ends > 0)
        lines << (m_clamped.ends == 1 ? QStringLiteral("1 estremo di un intervallo")
                                      : QStringLiteral("%1 estremi di intervalli").arg(m_clamped.ends));
    if (m_clamped.lines)
        lines << QStringLiteral("parti delle previsioni");
    if (lines.isEmpty())
        return {};
    // Short lines, so that the legend's column stays narrow.
    lines.prepend(QStringLiteral("P(D) sotto %1 o sopra %2:")
                      .arg(numberToText(ProbabilityAxis::kNormalEdge), numberToText(1 - ProbabilityAxis::kNormalEdge)));
    lines.prepend(QStringLiteral("Sul bordo dell'asse, fuori scala,"));
    return lines.join(QLatin1Char('\n'));
}

void CurvesPlot::placeAll(QCustomPlot::RefreshPriority priority)
{
    // Counted from zero over all the curves each time, so the note speaks of the current scale and
    // data only.
    Clamped clamped;
    for (Curve &curve : m_curves)
        place(curve, clamped);
    m_clamped = clamped;
    const QString note = edgeNote();
    if (m_note->text() != note)
        m_note->setText(note);
    // The entries' texts have changed with the counts: their room too.
    fitLegend();
    if (!m_key.empty()) {
        const QString scale = m_detectionAxis.scale() == ProbabilityScale::Linear
                                  ? QString()
                                  : QStringLiteral(" su una scala di probabilità");
        // The note's lines as one sentence.
        QStringList lines = note.split(QLatin1Char('\n'));
        // An empty note splits into one empty line and gives no sentence. Otherwise the two
        // opening lines are joined by spaces and the kinds after them by commas.
        const QString edge = lines.size() > 2 ? lines.takeFirst() + QLatin1Char(' ') + lines.takeFirst() + QLatin1Char(' ')
                                                    + lines.join(QStringLiteral(", "))
                                              : QString();
        m_summary = QStringLiteral("P(D)%1 %2 %3%4")
                        .arg(scale, m_head, m_described,
                             edge.isEmpty() ? QString() : QStringLiteral(" ") + edge + QLatin1Char('.'));
        if (accessibleDescription() != m_summary)
            setAccessibleDescription(m_summary);
    }
    replot(priority);
}

// Fills the curve at c, and the linear one right after it when there is one, and returns the
// target's part of the summary. It draws nothing: the coordinates are set by placeAll, once all
// the targets are in.
QString CurvesPlot::showTarget(std::size_t c, const LengthResult &length, std::size_t t, bool linear)
{
    const TargetResult &target = length.targets[t];
    const QString falseAlarm = numberToText(target.falseAlarm);
    Curve &oneBit = m_curves[c];
    oneBit.data = curveData(length.points[t], false);
    const QString measuredFalseAlarm = falseAlarmText(target.measured);
    oneBit.entry->setTexts(entryTexts(QStringLiteral("Beta %1, P(FA) %2").arg(length.length).arg(falseAlarm), target.measured));
    QString line = QStringLiteral("Beta %1, P(FA) obiettivo %2, %3").arg(length.length).arg(falseAlarm, measuredFalseAlarm);
    // Left out while the measured points don't cross 50 %. Rounded to a tenth of a dB: -9.54
    // becomes -95.4, then -95, then -9.5.
    if (const auto half = crossing(length.points[t], 0.5))
        line += QStringLiteral(", P(D) 50 % a %1 dB").arg(numberToText(std::round(*half * 10) / 10));
    if (linear) {
        Curve &lin = m_curves[c + 1];
        lin.data = curveData(length.points[t], true);
        lin.entry->setTexts(entryTexts(QStringLiteral("lineare, Beta %1, P(FA) %2").arg(length.length).arg(falseAlarm),
                                       target.measuredLin));
        // The loss has no value for some targets, and the sentence then ends without it.
        if (target.loss50)
            line += QStringLiteral(", perdita a P(D) 50 % %1 dB").arg(numberToText(std::round(*target.loss50 * 10) / 10));
    }
    return line;
}

// The rows that fit depend on the height and the width allowed to the legend on the plot's, so
// both are worked out again at each new size.
void CurvesPlot::resizeEvent(QResizeEvent *event)
{
    QCustomPlot::resizeEvent(event);
    fitLegend();
}

void CurvesPlot::fitLegend()
{
    std::vector<CurveLegendItem *> entries;
    int brevities = 1;
    for (int i = 0; i < legend->itemCount(); ++i) {
        if (auto *entry = qobject_cast<CurveLegendItem *>(legend->item(i))) {
            entries.push_back(entry);
            brevities = std::max(brevities, entry->brevities());
        }
    }
    // Past this point there is at least one item, which the limits of the clamp below need.
    if (entries.empty())
        return;
    const QMargins margins = legend->margins();
    // The note shares the column, so its height and the gap above it are taken from the legend's
    // room. The cast calls the function through the base class, where it is public; being virtual,
    // it still gives the text's own height.
    const int note = m_note->text().isEmpty()
                         ? 0
                         : static_cast<const QCPLayoutElement *>(m_note)->minimumOuterSizeHint().height() + m_side->rowSpacing();
    const int room = height() - margins.top() - margins.bottom() - note;
    const int items = int(entries.size());
    // The fullest texts, then the usual type, whose columns leave the axes most of the width;
    // failing all, the smallest.
    std::vector<std::pair<int, double>> tries;
    for (int brevity = 0; brevity < brevities; ++brevity)
        tries.emplace_back(brevity, 1.0);
    // The smaller types are tried with the briefest texts only. With three brevities the tries are
    // 0, 1 and 2 at full type, then 2 at 0.9 and at 0.8.
    for (const double type : {0.9, 0.8})
        tries.emplace_back(brevities - 1, type);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * kLegendType);
    int rows = items;
    for (const auto &[brevity, type] : tries) {
        QFont tried = font;
        tried.setPointSizeF(font.pointSizeF() * type);
        int tallest = 0, widest = 0;
        for (CurveLegendItem *entry : entries) {
            // The size is measured on the entry itself, so each try leaves its text and font set:
            // the one that ends the loop, by fitting or by being the last, is the one shown.
            entry->setBrevity(brevity);
            entry->setFont(tried);
            const QSize size = entry->minimumOuterSizeHint();
            tallest = std::max(tallest, size.height());
            widest = std::max(widest, size.width());
        }
        const int spacing = legend->rowSpacing();
        // n rows need n heights and n - 1 gaps, hence the spacing added to the room. A room of 270
        // with entries 16 high and no spacing gives 16 rows. At least one row is kept even when
        // the room is negative.
        rows = std::clamp((room + spacing) / std::max(1, tallest + spacing), 1, items);
        // Rounded up: 20 items in 16 rows make 2 columns.
        const int columns = (items + rows - 1) / rows;
        const int needed = columns * widest + (columns - 1) * legend->columnSpacing() + margins.left() + margins.right();
        // On a plot 1000 pixels wide the columns may take 400. When no try fits, the last one's
        // rows are used and the legend goes over this share.
        if (needed <= kLegendShare * width())
            break;
    }
    if (legend->wrap() != rows) {
        legend->setWrap(rows);
        // A new wrap alone leaves the entries in their cells; asking for a rearrangement, even
        // with the same order, moves them.
        legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    }
}
