#pragma once

#include "window/export/file_export.h"
#include "window/roc/roc_view.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class DistributionPlot;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableWidget;
class RocPlot;
class RocTables;
class ThresholdBox;

// "Distribuzioni e curva ROC": the distributions of the run in the record and its ROC, bound to
// the settings the run was recorded with, the next run's prediction apart when the controls
// differ, the tables of completed runs and of the last sweep, a threshold box bound to the main
// window's bar, and the export of the tables, the run's outputs and the pictures. This class
// builds and wires; the plots (roc_plots), the tables (roc_tables), what is shown (roc_view)
// and the files' formats (roc_export) each have their own.
class RocWindow : public QWidget {
    Q_OBJECT

public:
    // With a parent it is a tool window of the parent's (WM_TRANSIENT_FOR on X11, which Qt sets
    // for a tool window and not for a plain one): kept above it, never modal, moved and closed
    // on its own.
    RocWindow(std::function<RocSource()> source, QScrollBar *thresholdBar, QWidget *parent = nullptr);

    // The main window's data changed: refreshes at most 20 times a second.
    void dataChanged();
    // Refreshes now; what the coalescing timer calls.
    void refresh();

    void setSeed(std::optional<std::uint64_t> seed);

    // Write the tables as CSV, the run's outputs for scripts, and both plots as one picture (PNG,
    // SVG or PDF by the name's suffix) through the export; false, with a message box, when the
    // file cannot be written.
    bool exportData(const QString &fileName);
    bool exportOutputs(const QString &fileName);
    bool savePlots(const QString &fileName);
    // What "Esporta dati…", "Esporta uscite…" and "Salva grafici…" offer.
    QList<ExportFormat> dataFormats() const;
    QList<ExportFormat> outputFormats() const;
    QList<ExportFormat> plotFormats();
    QString csvText() const;
    QByteArray outputsText() const;

    DistributionPlot *distributionPlot() const { return m_distributions; }
    RocPlot *rocPlot() const { return m_roc; }
    QTableWidget *runsTable() const;
    QTableWidget *sweepTable() const;
    QDoubleSpinBox *thresholdBox() const;
    // The run against its prediction, and the next run's apart: the lines under the plots.
    QLabel *runLine() const { return m_runLine; }
    QLabel *nextRunLine() const { return m_nextRunLine; }

    // 20 refreshes a second follow a run smoothly and leave the run its pace.
    static constexpr int kRefreshIntervalMs = 50;

signals:
    // Both plots, their descriptions, the lines under them and the tables show the main
    // window's data as it is now.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;

private:

    std::function<RocSource()> m_source;
    DistributionPlot *m_distributions;
    RocPlot *m_roc;
    ThresholdBox *m_threshold;
    QLabel *m_seed;
    QLabel *m_runLine;
    QLabel *m_nextRunLine;
    RocTables *m_tables;
    QTimer m_refreshTimer;
    int m_runsNoted = 0; // the completed runs seen while hidden
    bool m_fitted = false;  // fitted to its screen at its first show
    // The seed the program runs with, as the tables and files write it; it does not change
    // while it runs.
    QString m_seedText;
};
