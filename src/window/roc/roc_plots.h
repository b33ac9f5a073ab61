#pragma once

#include "core/analysis/distributions.h"
#include "core/rules/plot_geometry.h"
#include "core/sim/run_record.h"
#include "window/qt_conversions.h"

#include <qcustomplot.h>

#include <vector>

// What both plots show at one refresh, computed by the core from the record of the run.
struct RocView {
    terna::RunSettings current;          // Si/Ni, Beta and threshold as the main window has them
    const terna::RunRecord *record = nullptr;
};

// "Distribuzioni": the histograms of twice each output over the current run, the part beyond
// the threshold shaded, the Gaussian predictions over them and the threshold as a red line.
// What both plots share: the run's data on a layer of its own, so that while a run goes on only
// that layer is drawn again; the axes, the predictions and the legend are drawn again only
// when the settings or the ranges change.
class LivePlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit LivePlot(QWidget *parent = nullptr);
    // Draws what setView changed, at the next turn of the event loop for a whole replot.
    void redraw();
    // Has the next redraw draw everything again, axes, predictions and legend too: after the
    // plots were painted at another size, and in the benchmark, to time a whole redraw.
    void invalidate() { m_wholePending = true; }

protected:
    QCPLayer *liveLayer() const { return m_live; }
    // Asks for a whole replot at the next redraw when the key differs from the last one; true then.
    bool setStaticKey(const std::vector<double> &key);

private:
    QCPLayer *m_live;
    std::vector<double> m_staticKey;
    bool m_wholePending = true;
};

class DistributionPlot : public LivePlot {
    Q_OBJECT

public:
    explicit DistributionPlot(QWidget *parent = nullptr);
    void setView(const RocView &view);
    // In words, for assistive technology: the threshold and the rates beyond it.
    QString summary() const { return m_summary; }

private:
    QCPBars *m_noiseBelow;
    QCPBars *m_noiseBeyond;
    QCPBars *m_signalBelow;
    QCPBars *m_signalBeyond;
    QCPGraph *m_noiseModel;
    QCPGraph *m_signalModel;
    QCPItemStraightLine *m_threshold;
    QString m_summary;
};

// "Curva ROC": the predicted and the empirical ROC, the operating point at the threshold with its
// 95 % intervals, the predicted point and the final points of the completed runs.
class RocPlot : public LivePlot {
    Q_OBJECT

public:
    explicit RocPlot(QWidget *parent = nullptr);
    void setView(const RocView &view);
    QString summary() const { return m_summary; }

private:
    QCPCurve *m_predicted;
    QCPCurve *m_empirical;
    QCPGraph *m_completed;
    QCPGraph *m_predictedPoint;
    QCPGraph *m_operatingPoint;
    QCPErrorBars *m_falseAlarmBars;
    QCPErrorBars *m_detectionBars;
    QString m_summary;
    // The predicted ROC only changes with Si/Ni and Beta.
    int m_predictedDb = 0;
    int m_predictedLength = 0;
};

// Colours of the two beams, as their markers in the main window.
inline const QColor kNoiseColour = toQColor(terna::plot::kNoiseColour);
inline const QColor kSignalColour = toQColor(terna::plot::kSignalColour);
