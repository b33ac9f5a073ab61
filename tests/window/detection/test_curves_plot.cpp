#include "plot_points.h"

#include "window/detection/curves_plot.h"
#include "window/shared/number_text.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using namespace terna::campaign;

namespace {

// A rate of `steps` steps at probability p, with an interval of about two standard errors
// kept within 0 and 1, as a campaign's result holds it.
Rate rate(double p, std::int64_t steps)
{
    Rate r;
    r.steps = steps;
    r.count = std::llround(p * double(steps));
    r.value = double(r.count) / double(steps);
    const double arm = 2 * std::sqrt(std::max(r.value * (1 - r.value), 1.0 / double(steps)) / double(steps));
    r.interval = {std::max(0.0, r.value - arm), std::min(1.0, r.value + arm)};
    r.predicted = p;
    return r;
}

// A campaign's result by hand: P(D) rising from 0 to 1 across -12 ... 6 dB by 2, each length and
// target somewhere else, so that far from the rise the counts are 0 and all the steps.
CampaignResult handResult(std::vector<std::int16_t> lengths, std::vector<double> targets, bool linear)
{
    CampaignResult result;
    CampaignSettings &settings = result.settings;
    settings.lengths = lengths;
    settings.falseAlarms = targets;
    settings.dbFrom = -12;
    settings.dbTo = 6;
    settings.dbStep = 2;
    settings.steps = 1000;
    settings.linear = linear;
    for (std::size_t l = 0; l < lengths.size(); ++l) {
        LengthResult length;
        length.length = lengths[l];
        for (std::size_t t = 0; t < targets.size(); ++t) {
            TargetResult target;
            target.falseAlarm = targets[t];
            target.measured = rate(targets[t], 100'000);
            target.measuredLin = rate(targets[t], 100'000);
            length.targets.push_back(target);
            std::vector<PointResult> points;
            for (const double dB : settings.dbPoints()) {
                const double centre = -1.5 * double(l) + 0.5 * double(t);
                const auto rising = [&](double shift) { return 1 / (1 + std::exp(-(dB - centre + shift) / 0.9)); };
                points.push_back({dB, rate(rising(0), 1000), rising(0), rate(rising(2), 1000)});
            }
            length.points.push_back(points);
        }
        result.lengths.push_back(length);
    }
    return result;
}

// The standard normal distribution function, apart from the quantile the plot uses.
double normalDistribution(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

std::tuple<QRgb, int, qreal, std::vector<qreal>> lineLook(const QPen &pen)
{
    const QVector<qreal> dashes = pen.style() == Qt::SolidLine ? QVector<qreal>() : pen.dashPattern();
    return {pen.color().rgb(), int(pen.style()), pen.widthF(), std::vector<qreal>(dashes.begin(), dashes.end())};
}

std::tuple<int, QRgb, QRgb> markerLook(const QCPScatterStyle &marker)
{
    return {int(marker.shape()), marker.pen().color().rgb(), marker.brush().color().rgb()};
}

// The legend's entries in their order; the grid's cells beyond the last are empty.
std::vector<CurveLegendItem *> entries(const ::CurvesPlot &plot)
{
    std::vector<CurveLegendItem *> found;
    for (int i = 0; i < plot.legend->itemCount(); ++i) {
        if (auto *entry = qobject_cast<CurveLegendItem *>(plot.legend->item(i)))
            found.push_back(entry);
    }
    return found;
}

} // namespace

// Every curve, of each length, target and correlator, has a line and a marker no other has:
// the predictions are lines without markers, the measurements markers without lines; the
// legend's entries show each curve's line and marker, after two entries that say which is the
// prediction and which the measurement.
TEST(CurvesPlot, EachCurveHasItsOwnLineAndMarkerAndTheLegendShowsBoth)
{
    const std::vector<std::int16_t> lengths(kLengths.begin(), kLengths.end());
    for (const bool linear : {false, true}) {
        ::CurvesPlot plot;
        plot.resize(1200, 700);
        plot.show();
        const CampaignResult result = handResult(lengths, {0.1, 0.01, 0.001, 0.0001, 0.05}, linear);
        plot.setResult(result);
        const int curves = int(lengths.size()) * 5 * (linear ? 2 : 1);
        ASSERT_EQ(plot.graphCount(), 2 * curves);
        const std::vector<CurveLegendItem *> legend = entries(plot);
        ASSERT_EQ(int(legend.size()), 2 + curves);
        const CurveLegendItem *predictedKey = legend[0], *measuredKey = legend[1];
        EXPECT_TRUE(predictedKey->text().contains(QStringLiteral("prevista")));
        EXPECT_TRUE(predictedKey->line() && predictedKey->marker().isNone() && !predictedKey->bar());
        EXPECT_TRUE(measuredKey->text().contains(QStringLiteral("misurata")));
        EXPECT_TRUE(!measuredKey->line() && !measuredKey->marker().isNone() && measuredKey->bar());

        std::set<decltype(lineLook(QPen()))> lines;
        std::set<decltype(markerLook(QCPScatterStyle()))> markers;
        std::set<std::pair<decltype(lineLook(QPen())), decltype(markerLook(QCPScatterStyle()))>> looks;
        int k = 0;
        for (std::size_t l = 0; l < lengths.size(); ++l) {
            for (const double target : result.settings.falseAlarms) {
                for (const bool lin : {false, true}) {
                    if (lin && !linear)
                        continue;
                    QCPGraph *predicted = plot.graph(2 * k);
                    QCPGraph *measured = plot.graph(2 * k + 1);
                    const std::string what = "Beta " + std::to_string(lengths[l]) + ", P(FA) " + std::to_string(target)
                                             + (lin ? ", linear" : "");
                    EXPECT_TRUE(predicted->scatterStyle().isNone()) << what << ": a prediction has no markers";
                    EXPECT_NE(predicted->lineStyle(), QCPGraph::lsNone) << what;
                    EXPECT_EQ(measured->lineStyle(), QCPGraph::lsNone) << what << ": a measurement has no line";
                    EXPECT_FALSE(measured->scatterStyle().isNone()) << what;
                    EXPECT_TRUE(lines.insert(lineLook(predicted->pen())).second) << what << ": its line is another's";
                    EXPECT_TRUE(markers.insert(markerLook(measured->scatterStyle())).second)
                        << what << ": its marker is another's";
                    looks.insert({lineLook(predicted->pen()), markerLook(measured->scatterStyle())});

                    const CurveLegendItem *entry = legend[2 + k];
                    ASSERT_TRUE(entry->line() && entry->bar()) << what;
                    EXPECT_EQ(lineLook(*entry->line()), lineLook(predicted->pen())) << what;
                    EXPECT_EQ(markerLook(entry->marker()), markerLook(measured->scatterStyle())) << what;
                    EXPECT_TRUE(entry->fullText().contains(QStringLiteral("Beta %1,").arg(lengths[l]))) << what;
                    EXPECT_TRUE(entry->fullText().contains(QStringLiteral("P(FA) %1 misurata").arg(numberToText(target))))
                        << what;
                    EXPECT_EQ(entry->fullText().startsWith(QStringLiteral("lineare")), lin) << what;
                    ++k;
                }
            }
        }
        EXPECT_EQ(int(looks.size()), curves);
    }
}

// On a probability scale a measured point lies at the normal deviate of its P(D), each end of its
// interval at its own; P(D) 0 and 1, and an end at either, on the axis's edge, counted in the
// note under the legend and in the description; nothing handed to QCustomPlot is infinite or
// NaN. Back on the linear scale, the points are the probabilities themselves.
TEST(CurvesPlot, AProbabilityScaleDrawsEachPointAtItsDeviateAndZeroAndOneOnTheEdges)
{
    ::CurvesPlot plot;
    plot.resize(1000, 600);
    plot.show();
    const CampaignResult result = handResult({100}, {0.01}, false);
    plot.setResult(result);
    plot.setDetectionScale(ProbabilityScale::Normal);
    EXPECT_EQ(plot.detectionScale(), ProbabilityScale::Normal);
    plot.replot();
    const double lower = plot.yAxis->range().lower, upper = plot.yAxis->range().upper;
    EXPECT_NEAR(normalDistribution(lower), ProbabilityAxis::kNormalEdge, 1e-12);
    EXPECT_NEAR(normalDistribution(upper), 1 - ProbabilityAxis::kNormalEdge, 1e-12);

    const std::vector<PointResult> &points = result.lengths[0].points[0];
    QCPGraph *predicted = plot.graph(0);
    QCPGraph *measured = plot.graph(1);
    auto *bars = qobject_cast<QCPErrorBars *>(plot.plottable(2));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(measured->dataCount(), int(points.size()));
    ASSERT_EQ(predicted->dataCount(), int(points.size()));
    int clampedPoints = 0, clampedEnds = 0;
    // A probability as it must be drawn: at its deviate, or on the edge beyond the scale.
    const auto expectAt = [&](double y, double p, const std::string &what) {
        ASSERT_TRUE(std::isfinite(y)) << what;
        if (p <= ProbabilityAxis::kNormalEdge)
            EXPECT_EQ(y, lower) << what << " " << p;
        else if (p >= 1 - ProbabilityAxis::kNormalEdge)
            EXPECT_EQ(y, upper) << what << " " << p;
        else
            EXPECT_NEAR(normalDistribution(y), p, 1e-12) << what;
    };
    const auto beyond = [](double p) { return p <= ProbabilityAxis::kNormalEdge || p >= 1 - ProbabilityAxis::kNormalEdge; };
    for (int i = 0; i < int(points.size()); ++i) {
        const Rate &d = points[i].detection;
        const std::string what = "point at " + std::to_string(points[i].dB) + " dB";
        EXPECT_EQ(measured->data()->at(i)->key, points[i].dB);
        const double y = measured->data()->at(i)->value;
        expectAt(y, d.value, what);
        expectAt(predicted->data()->at(i)->value, d.predicted, what + ", predicted");
        const QCPErrorBarsData &error = bars->data()->at(i);
        ASSERT_TRUE(std::isfinite(error.errorMinus) && std::isfinite(error.errorPlus)) << what;
        if (!beyond(d.value)) {
            expectAt(y - error.errorMinus, d.interval.low, what + ", interval's low end");
            expectAt(y + error.errorPlus, d.interval.high, what + ", interval's high end");
            clampedEnds += beyond(d.interval.low) + beyond(d.interval.high);
        }
        clampedPoints += beyond(d.value);
    }
    ASSERT_GE(clampedPoints, 2) << "the hand-made curve has P(D) 0 and 1";
    const QString note = plot.edgeNote();
    EXPECT_TRUE(note.contains(QStringLiteral("\n%1 punti misurati").arg(clampedPoints))) << note.toStdString();
    if (clampedEnds > 0) {
        EXPECT_TRUE(note.contains(QStringLiteral("\n%1 estrem").arg(clampedEnds))) << note.toStdString();
    }
    EXPECT_TRUE(note.contains(QStringLiteral("previsioni"))) << note.toStdString();
    for (const QString &line : note.split(QLatin1Char('\n')))
        EXPECT_TRUE(plot.summary().contains(line)) << line.toStdString() << " in " << plot.summary().toStdString();
    EXPECT_TRUE(plot.summary().contains(QStringLiteral("scala di probabilità"))) << plot.summary().toStdString();
    EXPECT_TRUE(plot.yAxis->label().contains(QStringLiteral("scala di probabilità")));

    plot.setDetectionScale(ProbabilityScale::Linear);
    plot.replot();
    EXPECT_EQ(plot.yAxis->range().lower, 0);
    EXPECT_EQ(plot.yAxis->range().upper, 1);
    for (int i = 0; i < int(points.size()); ++i)
        EXPECT_EQ(measured->data()->at(i)->value, points[i].detection.value);
    EXPECT_TRUE(plot.edgeNote().isEmpty());
    EXPECT_FALSE(plot.summary().contains(QStringLiteral("scala di probabilità")));
}

// A prediction not yet computed is no point of the line: the graph never gets a NaN.
TEST(CurvesPlot, APredictionNotYetComputedIsLeftOut)
{
    ::CurvesPlot plot;
    plot.resize(900, 500);
    CampaignResult result = handResult({100}, {0.01}, true);
    auto &points = result.lengths[0].points[0];
    for (std::size_t i = 4; i < points.size(); ++i) {
        points[i].detection = Rate{};
        points[i].detection.predicted = std::nan("");
        points[i].detectionLin = points[i].detection;
    }
    for (const ProbabilityScale scale : {ProbabilityScale::Linear, ProbabilityScale::Normal}) {
        plot.setDetectionScale(scale);
        plot.setResult(result);
        for (int g = 0; g < plot.graphCount(); ++g) {
            EXPECT_EQ(plot.graph(g)->dataCount(), 4) << "graph " << g;
            for (auto it = plot.graph(g)->data()->constBegin(); it != plot.graph(g)->data()->constEnd(); ++it)
                EXPECT_TRUE(std::isfinite(it->value)) << "graph " << g;
        }
    }
}

// Whatever the plot's size, the legend lies where no point, no bar's end and no line is, and
// is drawn whole within the plot.
TEST(CurvesPlot, TheLegendCoversNoPointAtAnySize)
{
    ::CurvesPlot plot;
    plot.show();
    plot.setResult(handResult({100, 800, 6400}, {0.01, 0.001}, true));
    for (const QSize size : {QSize(1300, 560), QSize(1900, 800), QSize(900, 330), plot.minimumSize()}) {
        for (const ProbabilityScale scale : {ProbabilityScale::Linear, ProbabilityScale::Normal}) {
            plot.resize(size);
            QApplication::processEvents();
            plot.setDetectionScale(scale);
            plot.replot();
            const QRectF box = plot.legend->outerRect();
            const PlottedPixels drawn = plottedPixels(plot);
            ASSERT_FALSE(drawn.points.empty());
            EXPECT_TRUE(pointsWithin(box, drawn.points, 4).empty())
                << size.width() << "x" << size.height() << ": the legend covers points";
            EXPECT_TRUE(pointsWithin(box, drawn.lines, 1).empty())
                << size.width() << "x" << size.height() << ": the legend covers lines";
            for (const CurveLegendItem *entry : entries(plot))
                EXPECT_TRUE(plot.rect().contains(entry->outerRect()))
                    << size.width() << "x" << size.height() << ": " << entry->text().toStdString() << " cut";
        }
    }
}
