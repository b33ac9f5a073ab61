/*
 * Draws measured and predicted ROC curves and offers the controls that choose them. The plot keeps
 * the ROCs and two axis mappings; setCurves, setScales and clear change that state and then call
 * draw, which rebuilds the graphs and the accessible description from it. The page keeps the
 * campaign result and turns the chosen length and the checked points into a setCurves call when a
 * choice changes. A change of scale goes straight to the plot, which places the same ROCs anew.
 * Values pass through ProbabilityAxis before they reach a graph, so the graphs hold axis
 * coordinates, not probabilities.
 */
#include "window/detection/roc_family_plot.h"

#include "window/shared/number_text.h"
#include "window/widgets/probability_scale_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace terna::campaign;

namespace {

const QString kNoCampaign =
    QStringLiteral("Famiglia di curve ROC: nessuna campagna completata; le curve si mostrano alla fine di una campagna.");

// Colours, shapes and dashes are each taken by the curve's index modulo the size of their list.
// With 7 colours and 4 dashes a pair comes back only after 28 curves: curve 7 has the first colour
// again, but the fourth dash.
const QColor kColours[]{QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115), QColor(204, 121, 167),
                        QColor(86, 180, 233), QColor(230, 159, 0), QColor(0, 0, 0)};
const QCPScatterStyle::ScatterShape kShapes[]{QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare,
                                              QCPScatterStyle::ssTriangle, QCPScatterStyle::ssDiamond,
                                              QCPScatterStyle::ssTriangleInverted, QCPScatterStyle::ssCross,
                                              QCPScatterStyle::ssPlus};
const Qt::PenStyle kDashes[]{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

// The area under a ROC by the trapezoids between its points, from (0, 0) to (1, 1).
double area(const MeasuredRoc &roc, bool predicted)
{
    double sum = 0;
    // Starting at 1 makes the area of an empty or single-point ROC 0. The corners must be among
    // the points, as none is added here, and P(FA) must rise, as the widths are signed. The points
    // (0, 0), (0.2, 0.6) and (1, 1) give 0.06 + 0.64 = 0.70.
    for (std::size_t i = 1; i < roc.points.size(); ++i) {
        const auto &a = roc.points[i - 1], &b = roc.points[i];
        const double fa0 = predicted ? a.falseAlarm.predicted : a.falseAlarm.value;
        const double fa1 = predicted ? b.falseAlarm.predicted : b.falseAlarm.value;
        const double d0 = predicted ? a.detection.predicted : a.detection.value;
        const double d1 = predicted ? b.detection.predicted : b.detection.value;
        sum += (fa1 - fa0) * (d0 + d1) / 2;
    }
    return sum;
}

} // namespace

RocFamilyPlot::RocFamilyPlot(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Grafico della famiglia ROC"));
    setAccessibleName(QStringLiteral("Famiglia ROC"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(420, 280);
    // Adding the legend to this grid takes it out of the inset layout of the axes, where
    // QCustomPlot puts it by default and where it would cover data.
    auto *side = new QCPLayoutGrid;
    plotLayout()->addElement(0, 1, side);
    // A tiny stretch factor leaves the column about as wide as the legend needs and gives the rest
    // to the axes. QCustomPlot accepts only factors above zero.
    plotLayout()->setColumnStretchFactor(1, 0.001);
    side->addElement(0, 0, legend);
    // An empty element under the legend takes nearly all the spare height, 1 against 0.001, and so
    // holds the legend at the top.
    side->addElement(1, 0, new QCPLayoutElement(this));
    side->setRowStretchFactors({0.001, 1});
    legend->setVisible(true);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setIconSize(30, 14);
    legend->setMargins(QMargins(8, 10, 6, 0));
    setScales(ProbabilityScale::Linear, ProbabilityScale::Linear);
    clear();
}

// Drops the curves but keeps the scales; drawing with no ROCs puts kNoCampaign in the summary.
void RocFamilyPlot::clear()
{
    m_rocs.clear();
    draw();
}

// The stored ROCs hold probabilities, so a new scale needs only new mappings and a redraw, not the
// campaign result.
void RocFamilyPlot::setScales(ProbabilityScale falseAlarm, ProbabilityScale detection)
{
    m_falseAlarmAxis = ProbabilityAxis(falseAlarm, 1e-4);
    m_detectionAxis = ProbabilityAxis(detection);
    showProbabilityAxis(xAxis, m_falseAlarmAxis);
    showProbabilityAxis(yAxis, m_detectionAxis);
    xAxis->setLabel(falseAlarm == ProbabilityScale::Linear ? QStringLiteral("P(FA)") : QStringLiteral("P(FA), scala logaritmica"));
    yAxis->setLabel(detection == ProbabilityScale::Linear ? QStringLiteral("P(D)") : QStringLiteral("P(D), scala di probabilità"));
    draw();
}

// The result is read during this call only: the plot stores the ROCs built from it, not the shared
// pointer, and a later change of scale works from those.
void RocFamilyPlot::setCurves(std::shared_ptr<const CampaignResult> result, std::size_t length, const std::vector<std::size_t> &points)
{
    m_rocs.clear();
    // A null result or a length index out of range leaves the plot empty instead of failing. The
    // point indices are passed on without a check here.
    if (result && length < result->lengths.size()) {
        const DetectionModel model = exactModel(result->settings.law);
        for (const std::size_t point : points) {
            MeasuredRoc roc = measuredRoc(*result, length, point, model);
            // A point without a ROC takes no colour and no legend entry, so an index into m_rocs
            // may differ from the position in points.
            if (!roc.points.empty())
                m_rocs.push_back(std::move(roc));
        }
    }
    draw();
}

void RocFamilyPlot::draw()
{
    // This also removes the error bars and the legend entries of the last drawing; without it each
    // redraw would add a second set.
    clearPlottables();
    QStringList described;
    for (std::size_t c = 0; c < m_rocs.size(); ++c) {
        const MeasuredRoc &roc = m_rocs[c];
        const QColor colour = kColours[c % std::size(kColours)];
        QCPGraph *line = addGraph();
        line->setPen(QPen(colour, 1.6, kDashes[c % std::size(kDashes)]));
        line->setName(QStringLiteral("previsto, Si/Ni %1 dB").arg(numberToText(roc.dB)));
        QVector<double> x, y;
        for (const MeasuredRocPoint &point : roc.points) {
            x << m_falseAlarmAxis.place(point.falseAlarm.predicted).coordinate;
            y << m_detectionAxis.place(point.detection.predicted).coordinate;
        }
        // In the order of P(FA), which may fold back on a logarithmic axis's clamped edge only.
        line->setData(x, y);

        // The markers: at the points nearest to a dozen places spread evenly along the P(FA) axis.
        QCPGraph *marks = addGraph();
        marks->setLineStyle(QCPGraph::lsNone);
        marks->setPen(QPen(colour));
        marks->setScatterStyle(QCPScatterStyle(kShapes[c % std::size(kShapes)], colour, colour, 7));
        marks->setName(QStringLiteral("misurato, Si/Ni %1 dB").arg(numberToText(roc.dB)));
        QVector<double> mx, my, xMinus, xPlus, yMinus, yPlus;
        // One past the last index matches no point, so the first marker is never taken for a
        // repeat.
        std::size_t last = roc.points.size();
        for (int k = 0; k < kMarkers; ++k) {
            // The target is the middle of the k-th of kMarkers equal slices of the axis: from 0 to
            // 1, k = 0 gives about 0.042 and k = 11 about 0.958. It is an axis coordinate, so the
            // spacing stays even to the eye on a logarithmic scale too.
            const double target = m_falseAlarmAxis.lower()
                                  + (m_falseAlarmAxis.upper() - m_falseAlarmAxis.lower()) * (k + 0.5) / kMarkers;
            std::size_t best = 0;
            double distance = INFINITY;
            for (std::size_t i = 0; i < roc.points.size(); ++i) {
                const double d = std::abs(m_falseAlarmAxis.place(roc.points[i].falseAlarm.value).coordinate - target);
                // The strict comparison keeps the first of several points at the same distance.
                if (d < distance) {
                    distance = d;
                    best = i;
                }
            }
            // Where points are sparse, neighbouring targets find the same one; it is marked once,
            // not drawn over itself.
            if (best == last)
                continue;
            last = best;
            const MeasuredRocPoint &p = roc.points[best];
            const AxisPlace fa = m_falseAlarmAxis.place(p.falseAlarm.value);
            const AxisPlace pd = m_detectionAxis.place(p.detection.value);
            // A clamped coordinate is not where the value lies, so a marker there would mislead.
            // For this and for repeats a curve can show fewer than kMarkers markers.
            if (fa.clamped || pd.clamped)
                continue;
            mx << fa.coordinate;
            my << pd.coordinate;
            // Error bars take distances from the marker, so both ends are placed on the axis first
            // and then subtracted; on a non-linear scale the two sides differ. The floor at 0
            // keeps an end on the wrong side of the value from giving a negative length.
            xMinus << std::max(0.0, fa.coordinate - m_falseAlarmAxis.place(p.falseAlarm.interval.low).coordinate);
            xPlus << std::max(0.0, m_falseAlarmAxis.place(p.falseAlarm.interval.high).coordinate - fa.coordinate);
            yMinus << std::max(0.0, pd.coordinate - m_detectionAxis.place(p.detection.interval.low).coordinate);
            yPlus << std::max(0.0, m_detectionAxis.place(p.detection.interval.high).coordinate - pd.coordinate);
        }
        marks->setData(mx, my);
        // A QCPErrorBars draws one direction only, hence two for each curve. Their entries pair
        // with the markers by index, so the distances must be pushed in step with mx and my.
        for (const auto type : {QCPErrorBars::etKeyError, QCPErrorBars::etValueError}) {
            auto *bars = new QCPErrorBars(xAxis, yAxis);
            bars->setDataPlottable(marks);
            bars->setErrorType(type);
            bars->setPen(QPen(colour));
            // Each plottable enters the legend by itself; left there, the bars would add two
            // entries to the line and the markers of each curve.
            bars->removeFromLegend();
            bars->setData(type == QCPErrorBars::etKeyError ? xMinus : yMinus, type == QCPErrorBars::etKeyError ? xPlus : yPlus);
        }
        // The areas are taken over all the points in probabilities, so neither the scales nor the
        // choice of markers changes them.
        described << QStringLiteral("Si/Ni %1 dB: AUC misurata %2, prevista %3")
                         .arg(numberToText(roc.dB), fixedText(area(roc, false), 3), fixedText(area(roc, true), 3));
    }
    // One Beta can stand for the whole family because setCurves builds all the ROCs from a single
    // length.
    m_summary = m_rocs.empty()
                    ? kNoCampaign
                    : QStringLiteral("Famiglia di curve ROC, Beta %1: P(D) contro P(FA) %2, P(D) %3; linee le previsioni, "
                                     "punti le misure con gli intervalli al 95 %. %4.")
                          .arg(m_rocs.front().length)
                          .arg(scaleCaption(m_falseAlarmAxis.scale()), scaleCaption(m_detectionAxis.scale()),
                               described.join(QStringLiteral("; ")));
    // Setting the description notifies assistive tools, so it is done only when the text differs.
    if (accessibleDescription() != m_summary)
        setAccessibleDescription(m_summary);
    // A queued replot merges several draws in one pass of the event loop into a single repaint.
    replot(QCustomPlot::rpQueuedReplot);
}

RocFamilyPage::RocFamilyPage(QWidget *parent)
    : QWidget(parent), m_plot(new RocFamilyPlot), m_length(new QComboBox), m_points(new QListWidget),
      m_falseAlarmScale(new ProbabilityScaleBox(QStringLiteral("Scala di P(FA)"),
                                                {ProbabilityScale::Linear, ProbabilityScale::Logarithmic})),
      m_detectionScale(new ProbabilityScaleBox(QStringLiteral("Scala di P(D) della famiglia ROC"),
                                               {ProbabilityScale::Linear, ProbabilityScale::Normal}))
{
    setObjectName(QStringLiteral("Famiglia ROC"));
    m_length->setObjectName(QStringLiteral("Beta della famiglia ROC"));
    m_length->setAccessibleName(QStringLiteral("Beta della famiglia ROC"));
    m_points->setObjectName(QStringLiteral("Si/Ni delle curve ROC"));
    m_points->setAccessibleName(QStringLiteral("Si/Ni delle curve ROC"));
    m_points->setAccessibleDescription(QStringLiteral("una curva per ogni Si/Ni spuntato; spazio per spuntarlo"));
    m_points->setMaximumWidth(160);
    auto *controls = new QVBoxLayout;
    // The buddy ties the label to its control for assistive tools. The widgets are created without
    // a parent and get the page as theirs when the layouts are joined to it.
    const auto add = [controls](const QString &text, QWidget *control) {
        auto *label = new QLabel(text);
        label->setBuddy(control);
        controls->addWidget(label);
        controls->addWidget(control);
    };
    add(QStringLiteral("Beta:"), m_length);
    add(QStringLiteral("Si/Ni delle curve:"), m_points);
    add(QStringLiteral("Scala di P(FA):"), m_falseAlarmScale);
    add(QStringLiteral("Scala di P(D):"), m_detectionScale);
    controls->addStretch(1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_plot, 1);
    row->addLayout(controls);

    connect(m_length, &QComboBox::currentIndexChanged, this, &RocFamilyPage::redraw);
    // itemChanged also fires when a check box is ticked or cleared, which is how a new choice of
    // curves arrives.
    connect(m_points, &QListWidget::itemChanged, this, &RocFamilyPage::redraw);
    const auto rescale = [this] { m_plot->setScales(m_falseAlarmScale->scale(), m_detectionScale->scale()); };
    connect(m_falseAlarmScale, &ProbabilityScaleBox::scaleChanged, this, rescale);
    connect(m_detectionScale, &ProbabilityScaleBox::scaleChanged, this, rescale);
}

std::vector<std::size_t> RocFamilyPage::defaultPoints(std::size_t n)
{
    std::vector<std::size_t> chosen;
    const std::size_t count = std::min<std::size_t>(4, n);
    for (std::size_t k = 0; k < count; ++k) {
        // Rounds k * (n - 1) / (count - 1) to the nearest index in integer arithmetic: n = 6 gives
        // 0, 2, 3 and 5. A single point is handled apart, since count - 1 would divide by zero; n
        // = 0 never enters the loop.
        const std::size_t at = count == 1 ? 0 : (k * (n - 1) + (count - 1) / 2) / (count - 1);
        if (chosen.empty() || chosen.back() != at)
            chosen.push_back(at);
    }
    return chosen;
}

// Leaves the choices in the controls as they are; with no result, redraw does nothing until the
// next setResult.
void RocFamilyPage::clear()
{
    m_result.reset();
    m_plot->clear();
}

void RocFamilyPage::setResult(std::shared_ptr<const CampaignResult> result)
{
    m_result = std::move(result);
    if (!m_result)
        return clear();
    const std::vector<double> db = m_result->settings.dbPoints();
    // Filling the box and the list would signal at each step and redraw from half-filled choices.
    // The blockers hold that back, and redraw is called once at the end.
    const QSignalBlocker lengths(m_length), points(m_points);
    if (m_length->count() != int(m_result->lengths.size())
        || (m_length->count() > 0 && m_length->itemText(0) != QString::number(m_result->lengths.front().length))) {
        m_length->clear();
        for (const LengthResult &length : m_result->lengths)
            m_length->addItem(QString::number(length.length));
    }
    // With the same Si/Ni as before the list is left alone, so the user's ticks survive a new
    // campaign.
    if (db != m_offered) {
        m_offered = db;
        m_points->clear();
        const std::vector<std::size_t> chosen = defaultPoints(db.size());
        // Row i of the list stands for point i of the campaign; redraw passes row numbers on as
        // point indices, so the items must be neither sorted nor filtered.
        for (std::size_t i = 0; i < db.size(); ++i) {
            auto *item = new QListWidgetItem(QStringLiteral("%1 dB").arg(numberToText(db[i])), m_points);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(std::find(chosen.begin(), chosen.end(), i) != chosen.end() ? Qt::Checked : Qt::Unchecked);
        }
    }
    redraw();
}

void RocFamilyPage::redraw()
{
    if (!m_result)
        return;
    std::vector<std::size_t> chosen;
    for (int i = 0; i < m_points->count(); ++i) {
        if (m_points->item(i)->checkState() == Qt::Checked)
            chosen.push_back(std::size_t(i));
    }
    // An empty box has the current index -1, raised here to 0 before the cast to an unsigned type;
    // setCurves then finds 0 out of range if there are no lengths.
    m_plot->setCurves(m_result, std::size_t(std::max(0, m_length->currentIndex())), chosen);
}
