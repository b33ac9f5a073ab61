#include "window/widgets/probability_axis.h"
#include "window/widgets/probability_scale_box.h"

#include "window/shared/number_text.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The standard normal distribution function from the C library: the deviate's inverse, worked
// out apart from the quantile the axis uses.
double normalDistribution(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

const char *name(ProbabilityScale scale)
{
    switch (scale) {
    case ProbabilityScale::Linear:
        return "linear";
    case ProbabilityScale::Normal:
        return "normal";
    case ProbabilityScale::Logarithmic:
        return "logarithmic";
    }
    return "?";
}

} // namespace

// A probability scale puts P at the normal deviate Φ⁻¹(P): the distribution function of the
// coordinate gives P back, and the deviates of a table of the normal law are where they are.
TEST(ProbabilityAxis, AProbabilityScalePutsEachPAtItsNormalDeviate)
{
    const ProbabilityAxis axis(ProbabilityScale::Normal);
    for (const double p : {0.0006, 0.001, 0.002, 0.01, 0.05, 0.1, 0.25, 0.3, 0.5, 0.7, 0.75, 0.9, 0.95, 0.99,
                           0.999, 0.9994}) {
        const AxisPlace place = axis.place(p);
        EXPECT_FALSE(place.clamped) << p;
        EXPECT_NEAR(normalDistribution(place.coordinate), p, 1e-13 * std::max(1.0, 1 / p)) << p;
        EXPECT_NEAR(axis.probability(place.coordinate), p, 1e-12) << p;
    }
    // From a table of the normal law: a P(D) above one half lies above the middle, at its own
    // deviate, and a P below it as far below.
    struct Case {
        double p, deviate;
    };
    for (const Case &c : {Case{0.5, 0.0}, Case{0.9, 1.2815515655446004}, Case{0.99, 2.3263478740408408},
                          Case{0.999, 3.0902323061678132}, Case{0.1, -1.2815515655446004},
                          Case{0.01, -2.3263478740408408}, Case{0.001, -3.0902323061678132},
                          Case{0.8413447460685429, 1.0}, Case{0.15865525393145707, -1.0}}) {
        EXPECT_NEAR(axis.place(c.p).coordinate, c.deviate, 1e-9) << "P " << c.p;
    }
    // The range reaches just past the outermost labelled ticks, alike on both sides.
    EXPECT_NEAR(axis.lower(), -3.2905267314918945, 1e-9);
    EXPECT_DOUBLE_EQ(axis.upper(), -axis.lower());
}

// P 0 or 1 has no deviate (and a logarithm has none for 0): every scale puts such a P, anything
// beyond its range and a NaN on the nearer edge, says it did, and never gives QCustomPlot an
// infinity or a NaN.
TEST(ProbabilityAxis, AProbabilityBeyondTheRangeLiesOnTheEdgeAndSaysSo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ProbabilityScale scale;
        double p;
        bool lower;   // on the lower edge, else the upper one, when clamped
        bool clamped;
    };
    const ProbabilityScale N = ProbabilityScale::Normal, L = ProbabilityScale::Logarithmic,
                           Lin = ProbabilityScale::Linear;
    const std::vector<Case> cases{
        {N, 0, true, true},         {N, 1, false, true},        {N, -0.2, true, true},     {N, 1.5, false, true},
        {N, 1e-300, true, true},    {N, 0.0005, true, true},    {N, 0.0004, true, true},   {N, 0.9995, false, true},
        {N, 1 - 1e-12, false, true}, {N, nan, true, true},      {N, -inf, true, true},     {N, inf, false, true},
        {L, 0, true, true},         {L, -1, true, true},        {L, 1e-20, true, true},    {L, 1, false, false},
        {L, 2, false, true},        {L, nan, true, true},       {L, 0.001, true, false},   {L, 0.5, false, false},
        {Lin, 0, true, false},      {Lin, 1, false, false},     {Lin, -0.1, true, true},   {Lin, 1.1, false, true},
        {Lin, nan, true, true},     {Lin, 0.5, false, false},
    };
    for (const Case &c : cases) {
        const ProbabilityAxis axis(c.scale, 0.001);
        const AxisPlace place = axis.place(c.p);
        EXPECT_TRUE(std::isfinite(place.coordinate)) << name(c.scale) << " P " << c.p;
        EXPECT_EQ(place.clamped, c.clamped) << name(c.scale) << " P " << c.p;
        EXPECT_GE(place.coordinate, axis.lower()) << name(c.scale) << " P " << c.p;
        EXPECT_LE(place.coordinate, axis.upper()) << name(c.scale) << " P " << c.p;
        if (c.clamped) {
            EXPECT_EQ(place.coordinate, c.lower ? axis.lower() : axis.upper()) << name(c.scale) << " P " << c.p;
        }
    }
}

// The labelled ticks are the probabilities a textbook's axis has, written as probabilities, at
// the places the mapping gives them; the unlabelled ones lie between them and inside the range.
TEST(ProbabilityAxis, TicksAreTheTextbooksProbabilitiesAtTheirPlaces)
{
    struct Case {
        ProbabilityScale scale;
        double smallest;
        std::vector<double> labelled;
        std::vector<QString> texts;
    };
    const std::vector<Case> cases{
        {ProbabilityScale::Normal, 0.001, {0.001, 0.01, 0.1, 0.5, 0.9, 0.99, 0.999}, {}},
        {ProbabilityScale::Linear, 0.001, {0, 0.2, 0.4, 0.6, 0.8, 1}, {}},
        {ProbabilityScale::Logarithmic, 0.001, {0.001, 0.01, 0.1, 1}, {"10⁻³", "10⁻²", "10⁻¹", "1"}},
        {ProbabilityScale::Logarithmic, 0.003, {0.001, 0.01, 0.1, 1}, {"10⁻³", "10⁻²", "10⁻¹", "1"}},
        {ProbabilityScale::Logarithmic, 0.00099, {0.0001, 0.001, 0.01, 0.1, 1}, {"10⁻⁴", "10⁻³", "10⁻²", "10⁻¹", "1"}},
        {ProbabilityScale::Logarithmic, 0.5, {0.1, 1}, {"10⁻¹", "1"}},
    };
    for (const Case &c : cases) {
        const ProbabilityAxis axis(c.scale, c.smallest);
        std::vector<double> labelled;
        std::vector<QString> texts;
        double last = -std::numeric_limits<double>::infinity();
        for (const AxisTick &tick : axis.ticks()) {
            EXPECT_GT(tick.coordinate, last) << name(c.scale) << ": ticks in order, none twice";
            last = tick.coordinate;
            EXPECT_GE(tick.coordinate, axis.lower() - 1e-12) << name(c.scale) << " " << tick.probability;
            EXPECT_LE(tick.coordinate, axis.upper() + 1e-12) << name(c.scale) << " " << tick.probability;
            EXPECT_NEAR(axis.probability(tick.coordinate), tick.probability, 1e-12 * std::max(1.0, tick.probability));
            if (tick.labelled) {
                labelled.push_back(tick.probability);
                texts.push_back(tickText(axis, tick));
            }
        }
        ASSERT_EQ(labelled.size(), c.labelled.size()) << name(c.scale) << " from " << c.smallest;
        for (std::size_t i = 0; i < labelled.size(); ++i) {
            EXPECT_NEAR(labelled[i], c.labelled[i], 1e-15) << name(c.scale);
            const QString text = c.texts.empty() ? numberToText(c.labelled[i]) : c.texts[i];
            EXPECT_EQ(texts[i], text) << name(c.scale);
        }
    }
}

// On a plot the axis has the mapping's range and its labelled ticks with their texts, and a
// point at P(D) 0.9 is drawn at the pixel of its deviate, above the middle.
TEST(ProbabilityAxis, APlotsAxisDrawsTheMappingsTicks)
{
    QCustomPlot plot;
    plot.resize(400, 600);
    plot.show();
    QApplication::processEvents();
    const ProbabilityAxis axis(ProbabilityScale::Normal);
    showProbabilityAxis(plot.yAxis, axis);
    plot.replot();
    EXPECT_DOUBLE_EQ(plot.yAxis->range().lower, axis.lower());
    EXPECT_DOUBLE_EQ(plot.yAxis->range().upper, axis.upper());
    QStringList expected;
    for (const double p : {0.001, 0.01, 0.1, 0.5, 0.9, 0.99, 0.999})
        expected << numberToText(p);
    const QVector<QString> labels = plot.yAxis->tickVectorLabels();
    EXPECT_EQ(QStringList(labels.begin(), labels.end()).join(' ').toStdString(), expected.join(' ').toStdString());
    const QVector<double> ticks = plot.yAxis->tickVector();
    ASSERT_EQ(ticks.size(), 7);
    EXPECT_NEAR(ticks[4], 1.2815515655446004, 1e-9) << "0.9's tick";
    const double middle = plot.yAxis->coordToPixel(0);
    const double high = plot.yAxis->coordToPixel(axis.place(0.9).coordinate);
    EXPECT_LT(high, middle) << "0.9 above 0.5 on the screen";
    EXPECT_NEAR(high, plot.yAxis->coordToPixel(ticks[4]), 0.01);

    showProbabilityAxis(plot.yAxis, ProbabilityAxis(ProbabilityScale::Linear));
    plot.replot();
    EXPECT_EQ(plot.yAxis->range().lower, 0);
    EXPECT_EQ(plot.yAxis->range().upper, 1);
    EXPECT_EQ(plot.yAxis->tickVector().size(), 6);
}

// The box offers the scales it is given, by their captions, and says which one is chosen.
TEST(ProbabilityAxis, TheScaleBoxOffersItsScalesAndSaysTheChosenOne)
{
    ProbabilityScaleBox box(QStringLiteral("Scala di P(D)"), {ProbabilityScale::Linear, ProbabilityScale::Normal});
    EXPECT_EQ(box.accessibleName(), QStringLiteral("Scala di P(D)"));
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), QStringLiteral("lineare"));
    EXPECT_EQ(box.itemText(1), QStringLiteral("di probabilità"));
    EXPECT_EQ(box.scale(), ProbabilityScale::Linear);
    QSignalSpy changed(&box, &ProbabilityScaleBox::scaleChanged);
    box.setScale(ProbabilityScale::Normal);
    EXPECT_EQ(box.scale(), ProbabilityScale::Normal);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<ProbabilityScale>(), ProbabilityScale::Normal);
    box.setScale(ProbabilityScale::Logarithmic);
    EXPECT_EQ(box.scale(), ProbabilityScale::Normal) << "a scale it does not offer";
    EXPECT_EQ(changed.count(), 1);
}
