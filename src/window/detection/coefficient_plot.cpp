/*
 * Draws the measured correlation coefficient against Si/Ni, with error bars, under the two formula
 * lines, and keeps the same content as a sentence for assistive technology. setResult takes a
 * whole result each time: it makes the graphs anew when the range, the law or the lengths differ
 * from those in m_key, and otherwise replaces the points' data in the graphs it has. It then sets
 * both axes, has describe write the summary, and repaints. clear empties m_key along with the
 * graphs, so that the next result builds them again; the graphs' positions depend on that.
 */
#include "window/detection/coefficient_plot.h"

#include "core/theory/detection_theory.h"
#include "window/shared/number_text.h"

#include <cmath>

using namespace terna::campaign;

namespace {

const QString kNoCampaign = QStringLiteral("Coefficiente di correlazione misurato contro Si/Ni: nessuna campagna.");

// The colours of the lengths, as the detection curves give them in turn.
const QColor kColours[]{QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115), QColor(204, 121, 167),
                        QColor(86, 180, 233), QColor(230, 159, 0), QColor(0, 0, 0)};
// As many shapes as colours, both taken by the length's index: the eighth length would repeat the
// first one's colour and shape together.
const QCPScatterStyle::ScatterShape kShapes[]{QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare,
                                              QCPScatterStyle::ssTriangle, QCPScatterStyle::ssDiamond,
                                              QCPScatterStyle::ssTriangleInverted, QCPScatterStyle::ssCross,
                                              QCPScatterStyle::ssPlus};

// A law other than the Gaussian reads as uniform. The plural agrees with "ingressi", which comes
// before it wherever it is used.
QString lawText(terna::InputLaw law)
{
    return law == terna::InputLaw::gaussian ? QStringLiteral("gaussiani") : QStringLiteral("uniformi");
}

} // namespace

CoefficientPlot::CoefficientPlot(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Grafico del coefficiente"));
    setAccessibleName(QStringLiteral("Coefficiente di correlazione"));
    setFocusPolicy(Qt::StrongFocus);
    // Low enough that the figures' tabs bar and the tables fit a 1280x720 screen with it.
    setMinimumSize(480, 280);
    xAxis->setLabel(QStringLiteral("Si/Ni (dB)"));
    yAxis->setLabel(QStringLiteral("Coefficiente misurato (media di 2 \u00b7 uscita)"));
    // The legend in a column of its own right of the axes: wherever the points run, it covers none.
    auto *side = new QCPLayoutGrid;
    plotLayout()->addElement(0, 1, side);
    // Next to the axes' factor of 1 this is almost nothing, so the column gets the legend's own
    // width and the axes the rest.
    plotLayout()->setColumnStretchFactor(1, 0.001);
    side->addElement(0, 0, legend);
    // An empty element that takes the height left over, which keeps the legend at the top of its
    // column.
    side->addElement(1, 0, new QCPLayoutElement(this));
    side->setRowStretchFactors({0.001, 1});
    legend->setVisible(true);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setIconSize(30, 14);
    legend->setMargins(QMargins(8, 10, 6, 0));
    clear();
}

// An empty key equals no key setResult makes, since those hold at least four numbers. Without
// emptying it, the same campaign shown again would look for graphs that clearPlottables has
// deleted.
void CoefficientPlot::clear()
{
    clearPlottables();
    m_key.clear();
    m_summary = kNoCampaign;
    setAccessibleDescription(m_summary);
    replot(QCustomPlot::rpQueuedReplot);
}

void CoefficientPlot::setResult(const CampaignResult &result)
{
    const CampaignSettings &settings = result.settings;
    const std::vector<double> db = settings.dbPoints();
    // From here on, here and in describe, the first and last Si/Ni are read without a check.
    if (db.empty())
        return clear();
    // What the graphs and their names depend on. The law is in it because the points' legend
    // entries name it.
    std::vector<double> key{settings.dbFrom, settings.dbTo, settings.dbStep, double(settings.law)};
    for (const LengthResult &length : result.lengths)
        key.push_back(length.length);
    if (key != m_key) {
        clearPlottables();
        m_key = key;
        // The formulas first, under the points.
        for (const terna::InputLaw law : terna::kInputLaws) {
            QCPGraph *line = addGraph();
            QVector<double> x, y;
            for (int i = 0; i < kLinePoints; ++i) {
                // Evenly spaced, both ends included: from -18 to 6 dB the 240 intervals are of 0.1
                // dB each.
                const double at = db.front() + (db.back() - db.front()) * i / (kLinePoints - 1);
                x << at;
                y << terna::theory::meanDoubledOutputAtDb(at, law);
            }
            line->setData(x, y, true);
            const bool gaussian = law == terna::InputLaw::gaussian;
            line->setPen(QPen(QColor(90, 90, 90), 1.6, gaussian ? Qt::DashLine : Qt::SolidLine));
            line->setName(gaussian ? QStringLiteral("previsto, ingressi gaussiani: (2/\u03c0) arcsen \u03c1")
                                   : QStringLiteral("previsto, ingressi uniformi: A\u00b2/3, 1 \u2212 2/(3A)"));
        }
        for (std::size_t l = 0; l < result.lengths.size(); ++l) {
            QCPGraph *points = addGraph();
            const QColor colour = kColours[l % std::size(kColours)];
            points->setLineStyle(QCPGraph::lsNone);
            points->setPen(QPen(colour));
            points->setScatterStyle(QCPScatterStyle(kShapes[l % std::size(kShapes)], colour, colour, 7));
            points->setName(QStringLiteral("misurato, Beta %1, ingressi %2")
                                .arg(result.lengths[l].length)
                                .arg(lawText(settings.law)));
            // The bars are a plottable but not a graph, so they don't count in graph(i): the
            // formulas stay graphs 0 and 1 and the points of length l graph 2 + l. This needs
            // kInputLaws to hold exactly two laws.
            auto *bars = new QCPErrorBars(xAxis, yAxis);
            bars->setDataPlottable(points);
            bars->setPen(QPen(colour));
            bars->removeFromLegend();
        }
    }
    // Starting from 0 keeps the zero of the coefficient in view whatever the values.
    double low = 0, high = 0;
    for (int g = 0; g < 2; ++g) {
        for (auto it = graph(g)->data()->constBegin(); it != graph(g)->data()->constEnd(); ++it) {
            low = std::min(low, it->value);
            high = std::max(high, it->value);
        }
    }
    for (std::size_t l = 0; l < result.lengths.size(); ++l) {
        QVector<double> x, y, error;
        for (const PointOutputs &outputs : result.lengths[l].outputs) {
            // A point without steps has no measure to show, and one without a dB value has no
            // place on the axis.
            if (outputs.steps == 0 || !outputs.dB)
                continue;
            x << *outputs.dB;
            y << outputs.coefficient.value;
            // Half the width of the normal 95 % interval: a standard error of 0.01 gives an arm of
            // 0.0196 on each side.
            error << 1.959964 * outputs.coefficient.standardError;
            low = std::min(low, y.back() - error.back());
            high = std::max(high, y.back() + error.back());
        }
        QCPGraph *points = graph(int(2 + l));
        points->setData(x, y, true);
        // The bars are the plottable after each length's graph.
        for (int p = 0; p < plottableCount(); ++p) {
            // Null for the graphs among the plottables. The bars are found by the graph they
            // belong to, and need one error for each point just given to it, in the same order.
            auto *bars = qobject_cast<QCPErrorBars *>(plottable(p));
            if (bars && bars->dataPlottable() == points)
                bars->setData(error);
        }
    }
    // Half a step beyond each end, so that the outer markers aren't cut: -18 to 6 dB by 1 shows
    // -18.5 to 6.5.
    xAxis->setRange(db.front() - 0.5 * settings.dbStep, db.back() + 0.5 * settings.dbStep);
    const double margin = 0.04 * (high - low);
    yAxis->setRange(low - margin, high + margin);
    describe(result);
    replot(QCustomPlot::rpRefreshHint);
}

// Skips the same points as setResult, so that the words and the picture agree. A length with no
// point left is still named, as having none measured.
void CoefficientPlot::describe(const CampaignResult &result)
{
    const std::vector<double> db = result.settings.dbPoints();
    QStringList parts;
    for (const LengthResult &length : result.lengths) {
        QStringList points;
        for (const PointOutputs &outputs : length.outputs) {
            if (outputs.steps == 0 || !outputs.dB)
                continue;
            points << QStringLiteral("%1 dB %2 \u00b1 %3 (previsto %4)")
                          .arg(numberToText(*outputs.dB), fixedText(outputs.coefficient.value, 4),
                               fixedText(1.959964 * outputs.coefficient.standardError, 4),
                               fixedText(outputs.coefficient.predicted, 4));
        }
        parts << QStringLiteral("Beta %1: %2").arg(length.length).arg(points.isEmpty() ? QStringLiteral("nessun punto misurato")
                                                                                        : points.join(QStringLiteral(", ")));
    }
    m_summary = QStringLiteral("Coefficiente di correlazione misurato (media di due volte l'uscita a 1 bit) contro Si/Ni da "
                               "%1 a %2 dB, ingressi %3: punti le misure con l'intervallo al 95 %, linea continua la "
                               "formula degli ingressi uniformi, tratteggiata quella dell'arcoseno degli ingressi "
                               "gaussiani. %4.")
                    .arg(numberToText(db.front()), numberToText(db.back()), lawText(result.settings.law),
                         parts.join(QStringLiteral("; ")));
    // Set only when the words differ, so that a repeated result doesn't announce a change to
    // assistive technology.
    if (accessibleDescription() != m_summary)
        setAccessibleDescription(m_summary);
}
