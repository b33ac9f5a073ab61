#pragma once

#include "core/campaign/campaign.h"
#include "window/widgets/probability_axis.h"

#include <qcustomplot.h>

#include <algorithm>
#include <optional>
#include <vector>

// A legend entry that shows a curve's whole look: its prediction's line, and across it its
// measurement's marker with an interval's bar, as each is drawn (either may be left out, for
// the entries that say what a line and a marker are).
class CurveLegendItem : public QCPAbstractLegendItem {
    Q_OBJECT

public:
    CurveLegendItem(QCPLegend *legend, std::optional<QPen> line, QCPScatterStyle marker, std::optional<QPen> bar);

    // The entry's texts, from the fullest to the briefest; the legend shows the one its room takes.
    void setTexts(const QStringList &texts);
    void setBrevity(int brevity) { m_brevity = brevity; }
    int brevities() const { return int(m_texts.size()); }
    QString text() const { return m_texts.isEmpty() ? QString() : m_texts[std::min(m_brevity, int(m_texts.size()) - 1)]; }
    QString fullText() const { return m_texts.value(0); }
    const std::optional<QPen> &line() const { return m_line; }
    const QCPScatterStyle &marker() const { return m_marker; }
    const std::optional<QPen> &bar() const { return m_bar; }
    QSize minimumOuterSizeHint() const override;

protected:
    void draw(QCPPainter *painter) override;

private:
    std::optional<QPen> m_line;
    QCPScatterStyle m_marker;
    std::optional<QPen> m_bar;
    QStringList m_texts;
    int m_brevity = 0;
};

// P(D) against Si/Ni: one curve for each length, target of P(FA) and correlator, told apart by
// colour (the target), line (the length and the correlator) and marker (the length; filled for
// the one-bit correlator, open for the linear one). The predicted curve is a line without
// markers, the measured points markers with their 95 % intervals as bars. P(D) on a linear or a
// probability scale. The legend lies in a column of its own beside the axes, so that it covers
// no point at any size; it gives each curve's measured P(FA) with its interval.
class CurvesPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit CurvesPlot(QWidget *parent = nullptr);

    // Shows the campaign's counts so far: draws them at once, onto the screen at the next turn of
    // the event loop.
    void setResult(const terna::campaign::CampaignResult &result);
    // Shows no campaign: no curve, no legend, the description given (by default, how to start one).
    void clear(const QString &summary = {});
    // In words, for assistive technology: what the plot shows and the points measured so far.
    QString summary() const { return m_summary; }

    // The scale of P(D); the curves shown are drawn again on it.
    void setDetectionScale(ProbabilityScale scale);
    ProbabilityScale detectionScale() const { return m_detectionAxis.scale(); }
    // What the legend's column says under the entries: which points lie beyond the scale and
    // are drawn on its edge; empty when none.
    QString edgeNote() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // One curve's points in probabilities: every predicted point, and the measured points with
    // their intervals' ends.
    struct CurveData {
        QVector<double> db, predicted;
        QVector<double> dbMeasured, values, low, high;
    };
    struct Curve {
        QCPGraph *predicted = nullptr;
        QCPGraph *measured = nullptr;
        QCPErrorBars *bars = nullptr;
        CurveLegendItem *entry = nullptr;
        CurveData data;
    };
    // What lies beyond the scale, for the note and the description.
    struct Clamped {
        int points = 0;      // measured points
        int ends = 0;        // intervals' ends of points within the scale
        bool lines = false;  // parts of predicted lines
    };
    void build(const terna::campaign::CampaignSettings &settings);
    // Curve data of one correlator of one length's target.
    static CurveData curveData(const std::vector<terna::campaign::PointResult> &points, bool linear);
    // Hands a curve's data to its graphs on the scale of P(D).
    void place(Curve &curve, Clamped &clamped) const;
    // Every curve placed again, the note set; then laid out and drawn at the pace given.
    void placeAll(QCustomPlot::RefreshPriority priority);
    // The legend in as many columns as the plot's height needs.
    void fitLegend();
    // Shows one length's target's curves; the words that describe them.
    QString showTarget(std::size_t c, const terna::campaign::LengthResult &length, std::size_t t, bool linear);

    std::vector<Curve> m_curves; // [length][target][correlator], lengths outside, one-bit first
    std::vector<double> m_key;   // what the curves were built for
    ProbabilityAxis m_detectionAxis;
    QCPLayoutGrid *m_side = nullptr;
    QCPTextElement *m_note = nullptr;
    Clamped m_clamped;
    QString m_head;      // the summary's words on the range and the look
    QString m_described; // the points' part of the summary
    QString m_summary;
};
