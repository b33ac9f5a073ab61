#pragma once

#include "core/sim/run_record.h"
#include "core/curves/experimental_curve.h"
#include "window/export/file_export.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DistributionPlot;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QTabWidget;
class RocPlot;

// What the second window reads from the main window at each refresh; it never writes to it
// except through the threshold bar.
struct RocSource {
    const terna::RunRecord *record = nullptr;
    terna::RunSettings current;
    const std::vector<terna::SweepPoint> *sweep = nullptr;
    int sweepLength = 100; // the Beta the last sweep ran with
};

// "Distribuzioni e curva ROC": the distributions of the run going on and its ROC, the table of
// completed runs and of the last sweep, a threshold box bound to the main window's bar, and
// export of the numbers and the pictures.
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

    // Writes the tables as CSV and both plots as one picture (PNG, SVG or PDF by the name's
    // suffix) through the export; false, with a message box, when the file cannot be written.
    bool exportData(const QString &fileName);
    bool savePlots(const QString &fileName);
    // What "Esporta dati…" and "Salva grafici…" offer.
    QList<ExportFormat> dataFormats() const;
    QList<ExportFormat> plotFormats();
    QString csvText() const;

    DistributionPlot *distributionPlot() const { return m_distributions; }
    RocPlot *rocPlot() const { return m_roc; }
    QTableWidget *runsTable() const { return m_runsTable; }
    QTableWidget *sweepTable() const { return m_sweepTable; }
    QDoubleSpinBox *thresholdBox() const { return m_threshold; }

    // 20 refreshes a second follow a run smoothly and leave the run its pace.
    static constexpr int kRefreshIntervalMs = 50;

signals:
    // Both plots, their descriptions and the tables show the main window's data as it is now.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void askAndExportData();
    void askAndSavePlots();
    void updateRunsTable(const RocSource &source);
    void updateSweepTable(const RocSource &source);
    void thresholdBarMoved(int value);
    void thresholdBoxSet(double value);

    std::function<RocSource()> m_source;
    QScrollBar *m_thresholdBar;
    DistributionPlot *m_distributions;
    RocPlot *m_roc;
    QDoubleSpinBox *m_threshold;
    QLabel *m_seed;
    QTabWidget *m_tabs;
    QTableWidget *m_runsTable;
    QTableWidget *m_sweepTable;
    QPushButton *m_exportData;
    QPushButton *m_savePlots;
    QTimer m_refreshTimer;
    std::vector<terna::SweepPoint> m_shownSweep;
    // The seed the program runs with, as the tables write it; it does not change while it runs.
    QString m_seedText;
};
