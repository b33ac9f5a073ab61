#pragma once

#include "core/theory/distributions.h"
#include "core/rules/plot_geometry.h"
#include "window/shared/qt_conversions.h"
#include "window/roc/roc_view.h"

#include <qcustomplot.h>

#include <vector>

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
    // Lays the legend out in as many columns as the plot's width holds whole, one at the least,
    // in a smaller type when even one would be cut, and breaks an axis title over two lines
    // where it is wider than its axis: nothing of either is clipped at any size.
    void fitToWidth();

protected:
    void resizeEvent(QResizeEvent *event) override;
    QCPLayer *liveLayer() const { return m_live; }
    // Asks for a whole replot at the next redraw when the key differs from the last one; true then.
    bool setStaticKey(const std::vector<double> &key);

private:
    QCPLayer *m_live;
    std::vector<double> m_staticKey;
    bool m_wholePending = true;
    QString m_xLabel; // the x axis's title on one line
};

// "Distribuzioni": the histograms of twice each output over the run, laid from the run's own
// threshold and at a bin width for its own Beta, the part beyond the threshold shaded (the false
// alarms hatched over the detections), the exact densities of the run's steps and the Gaussian
// approximation over them, and the run's threshold as a red line.
class DistributionPlot : public LivePlot {
    Q_OBJECT

public:
    explicit DistributionPlot(QWidget *parent = nullptr);
    void setView(const RocView &view);
    // In words, for assistive technology: the threshold and the rates beyond it.
    QString summary() const { return m_summary; }

private:
    // The exact laws and the Gaussian models over [low, high], drawn again only when what they
    // depend on changed.
    void setDensities(const RocView &view, const terna::Gaussian &noiseModel, const terna::Gaussian &signalModel,
                      double low, double high);
    // The axes' ranges and the threshold's line, set again only when they changed.
    void setRanges(double threshold, double low, double high, double top);

    // In drawing order: the false alarms above the detections.
    QCPBars *m_signalBelow;
    QCPBars *m_signalBeyond;
    QCPBars *m_noiseBelow;
    QCPBars *m_noiseBeyond;
    QCPGraph *m_noiseModel;
    QCPGraph *m_signalModel;
    QCPGraph *m_noiseExact;
    QCPGraph *m_signalExact;
    QCPItemStraightLine *m_threshold;
    QString m_summary;
    // The exact densities change only with these: settings, start, range and, while the first
    // steps still remember the start, the steps.
    std::vector<double> m_densityKey;
    double m_exactTop = 0;
};

// "Curva ROC": the run's predicted (exact) and empirical ROC, the operating point at the run's
// threshold with its 95 % intervals, the predicted point, the final points of the completed runs,
// and apart, dashed, the next run's predicted ROC and point when the controls differ.
class RocPlot : public LivePlot {
    Q_OBJECT

public:
    explicit RocPlot(QWidget *parent = nullptr);
    void setView(const RocView &view);
    QString summary() const { return m_summary; }

private:
    // The predicted ROCs, drawn again only when their settings or start changed, and the run's.
    void setCurves(const RocView &view);
    // The completed runs, the predicted points and the legend's entries for the next run.
    void setPoints(const RocView &view);
    // The run's point with its 95 % intervals, none before its first step.
    void setOperatingPoint(const RocView &view);

    QCPCurve *m_predicted;
    QCPCurve *m_nextPredicted;
    QCPCurve *m_empirical;
    QCPGraph *m_completed;
    QCPGraph *m_predictedPoint;
    QCPGraph *m_nextPoint;
    QCPGraph *m_operatingPoint;
    QCPErrorBars *m_falseAlarmBars;
    QCPErrorBars *m_detectionBars;
    QCPItemText *m_endNote;
    QString m_summary;
    // A predicted ROC changes only with Si/Ni, Beta and the start.
    std::vector<double> m_predictedKey;
    std::vector<double> m_nextKey;
};

// Colours of the two beams, as their markers in the main window.
inline const QColor kNoiseColour = toQColor(terna::plot::kNoiseColour);
inline const QColor kSignalColour = toQColor(terna::plot::kSignalColour);
