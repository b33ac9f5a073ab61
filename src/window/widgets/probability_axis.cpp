#include "window/widgets/probability_axis.h"

#include "core/theory/detection_theory.h"
#include "window/shared/number_text.h"

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The labelled probabilities of a probability scale and, between them, those of the unlabelled
// ticks, as on probability paper.
constexpr std::array<double, 7> kNormalLabelled{0.001, 0.01, 0.1, 0.5, 0.9, 0.99, 0.999};
constexpr std::array<double, 14> kNormalBetween{0.002, 0.005, 0.02, 0.05, 0.2,  0.3,   0.4,
                                                0.6,   0.7,   0.8,  0.95, 0.98, 0.995, 0.998};

double deviate(double p)
{
    return terna::theory::normalQuantile(p);
}

// The standard normal distribution function, the inverse of the deviate.
double normalDistribution(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// "10⁻⁴": the exponent in superscript digits.
QString powerOfTen(int exponent)
{
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    if (exponent == 0)
        return QStringLiteral("1");
    QString text = QStringLiteral("10");
    if (exponent < 0)
        text += QChar(0x207B);
    for (const QChar digit : QString::number(std::abs(exponent)))
        text += digits[digit.digitValue()];
    return text;
}

// Ticks at the probabilities the mapping gives, with their texts; the unlabelled ones as sub
// ticks, wherever they fall between the labelled ones.
class ProbabilityTicker : public QCPAxisTickerText {
public:
    explicit ProbabilityTicker(const ProbabilityAxis &mapping)
    {
        for (const AxisTick &tick : mapping.ticks()) {
            if (tick.labelled)
                addTick(tick.coordinate, tickText(mapping, tick));
            else
                m_between.push_back(tick.coordinate);
        }
        std::sort(m_between.begin(), m_between.end());
    }

protected:
    QVector<double> createSubTickVector(int, const QVector<double> &) override { return m_between; }

private:
    QVector<double> m_between;
};

} // namespace

QString scaleCaption(ProbabilityScale scale)
{
    switch (scale) {
    case ProbabilityScale::Linear:
        return QStringLiteral("lineare");
    case ProbabilityScale::Normal:
        return QStringLiteral("di probabilità");
    case ProbabilityScale::Logarithmic:
        return QStringLiteral("logaritmica");
    }
    return {};
}

ProbabilityAxis::ProbabilityAxis(ProbabilityScale scale, double smallest) : m_scale(scale)
{
    switch (scale) {
    case ProbabilityScale::Linear:
        break;
    case ProbabilityScale::Normal:
        m_lower = deviate(kNormalEdge);
        m_upper = -m_lower;
        break;
    case ProbabilityScale::Logarithmic: {
        const double bottom = smallest > 0 ? std::clamp(smallest, kSmallestDecade, kLargestBottom) : 0.001;
        // The decade at or below it; 1e-3 is not quite 10^-3 in floating point, so a hair of slack.
        m_lower = std::floor(std::log10(bottom) + 1e-9);
        m_upper = 0;
        break;
    }
    }
}

AxisPlace ProbabilityAxis::place(double probability) const
{
    if (std::isnan(probability))
        return {m_lower, true};
    double coordinate = probability;
    if (m_scale == ProbabilityScale::Normal) {
        // The deviate of 0 or 1 is infinite: the edges stand for them, as for anything beyond.
        if (probability <= kNormalEdge)
            return {m_lower, true};
        if (probability >= 1 - kNormalEdge)
            return {m_upper, true};
        coordinate = deviate(probability);
    } else if (m_scale == ProbabilityScale::Logarithmic) {
        if (!(probability > 0))
            return {m_lower, true};
        coordinate = std::log10(probability);
    }
    if (coordinate < m_lower)
        return {m_lower, true};
    if (coordinate > m_upper)
        return {m_upper, true};
    return {coordinate, false};
}

double ProbabilityAxis::probability(double coordinate) const
{
    coordinate = std::clamp(coordinate, m_lower, m_upper);
    switch (m_scale) {
    case ProbabilityScale::Linear:
        return coordinate;
    case ProbabilityScale::Normal:
        return normalDistribution(coordinate);
    case ProbabilityScale::Logarithmic:
        return std::pow(10.0, coordinate);
    }
    return coordinate;
}

std::vector<AxisTick> ProbabilityAxis::ticks() const
{
    std::vector<AxisTick> ticks;
    const auto add = [&](double p, bool labelled) { ticks.push_back({place(p).coordinate, p, labelled}); };
    switch (m_scale) {
    case ProbabilityScale::Linear:
        for (int i = 0; i <= 20; ++i)
            add(i / 20.0, i % 4 == 0);
        break;
    case ProbabilityScale::Normal:
        for (const double p : kNormalLabelled)
            add(p, true);
        for (const double p : kNormalBetween)
            add(p, false);
        break;
    case ProbabilityScale::Logarithmic:
        for (int e = int(m_lower); e <= 0; ++e) {
            add(std::pow(10.0, e), true);
            for (int m = 2; m <= 9 && e < 0; ++m)
                add(m * std::pow(10.0, e), false);
        }
        break;
    }
    std::sort(ticks.begin(), ticks.end(), [](const AxisTick &a, const AxisTick &b) { return a.coordinate < b.coordinate; });
    return ticks;
}

QString tickText(const ProbabilityAxis &axis, const AxisTick &tick)
{
    if (axis.scale() == ProbabilityScale::Logarithmic)
        return powerOfTen(int(std::lround(tick.coordinate)));
    return numberToText(tick.probability);
}

void showProbabilityAxis(QCPAxis *axis, const ProbabilityAxis &mapping)
{
    axis->setTicker(QSharedPointer<ProbabilityTicker>::create(mapping));
    axis->setRange(mapping.lower(), mapping.upper());
    // Probability paper's light lines at the ticks between the labelled ones; a linear axis
    // keeps the plain grid.
    axis->grid()->setSubGridVisible(mapping.scale() != ProbabilityScale::Linear);
    axis->grid()->setSubGridPen(QPen(QColor(225, 225, 225), 0, Qt::SolidLine));
}
