#pragma once

#include "core/campaign/campaign.h"

#include <qcustomplot.h>

#include <vector>

// P(D) against Si/Ni: for each target of P(FA) a colour, for each Beta a marker and a line
// style; the predicted curve as a line, the measured points with their 95 % intervals as error
// bars, the linear correlator's dashed in the same colours, open markers. The legend gives each
// target's measured P(FA) with its interval.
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

private:
    struct Curve {
        QCPGraph *predicted = nullptr;
        QCPGraph *measured = nullptr;
        QCPErrorBars *bars = nullptr;
        QCPGraph *predictedLin = nullptr;
        QCPGraph *measuredLin = nullptr;
        QCPErrorBars *barsLin = nullptr;
    };
    // One curve's points as its graphs take them: every point's predictions, and the measured
    // points' values with their intervals' arms below and above.
    struct CurveData {
        QVector<double> db, predicted, predictedLin;
        QVector<double> dbMeasured, values, low, high, valuesLin, lowLin, highLin;
        int measured = 0;
    };
    void build(const terna::campaign::CampaignSettings &settings);
    static CurveData curveData(const std::vector<terna::campaign::PointResult> &points);
    // Shows one length's curve of target t; the words that describe it.
    QString showCurve(Curve &curve, const terna::campaign::LengthResult &length, std::size_t t, const CurveData &data);

    std::vector<Curve> m_curves; // [length][target], lengths outside
    std::vector<double> m_key;   // what the curves were built for
    QString m_summary;
};
