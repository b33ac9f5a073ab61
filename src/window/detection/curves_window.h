#pragma once

#include "core/campaign/campaign.h"
#include "window/detection/campaign_settings_panel.h"
#include "window/export/file_export.h"

#include <QWidget>

#include <memory>
#include <optional>

class CampaignProgressBar;
class CampaignRunner;
class CurvesPlot;
class CurvesTableModel;
class DataView;
class ProbabilityScaleBox;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;

// "Curve di rivelazione": a campaign of P(D) against Si/Ni at fixed targets of P(FA), set up
// with its controls, run on a worker thread (never on this one, so that the live windows keep
// their pace) and shown as it fills in, point by point: a plot, a table of the points and one
// of the targets and losses, exported through the one export module. This class builds and
// wires; the controls and the campaign read from them (campaign_settings_panel), the worker
// (campaign_runner), the progress (campaign_progress_bar, campaign_progress), the plot
// (curves_plot), the tables (curves_table, curves_table_model) and the files' formats
// (curves_export) each have their own.
class CurvesWindow : public QWidget {
    Q_OBJECT

public:
    // With a parent it is a tool window of the parent's, as the second window is.
    explicit CurvesWindow(QWidget *parent = nullptr);
    ~CurvesWindow() override;

    // The campaign the controls describe (CampaignSettingsPanel::settings: a seed left to the
    // clock is drawn only when the campaign starts); nothing, with the reason, when they describe none.
    std::optional<terna::campaign::CampaignSettings> settings(QString *error = nullptr) const;

    // What "Avvia" and "Interrompi" do. start() is false, with the reason shown, when the
    // controls describe no campaign or one is running.
    bool start();
    void stop();
    bool isRunning() const;
    // Shows result() again: the plot, the tables and the progress.
    void refresh();

    // The result shown: the last snapshot while a campaign runs, then its end; none from the
    // start of a campaign to its first snapshot.
    const std::shared_ptr<const terna::campaign::CampaignResult> &result() const { return m_result; }

    // Write the campaign as CSV and the plot as a picture (PNG, SVG or PDF by the name's suffix)
    // through the export; false, with a message box, when the file cannot be written.
    bool exportData(const QString &fileName);
    bool savePlot(const QString &fileName);
    // What "Esporta dati…" and "Salva grafico…" offer.
    QList<ExportFormat> dataFormats() const;
    QList<ExportFormat> plotFormats();
    QString csvText() const;

    QCheckBox *lengthBox(std::size_t i) const { return m_settings->lengthBox(i); }
    QCheckBox *falseAlarmBox(std::size_t i) const { return m_settings->falseAlarmBox(i); }
    QLineEdit *otherFalseAlarm() const { return m_settings->otherFalseAlarm(); }
    QDoubleSpinBox *fromBox() const { return m_settings->fromBox(); }
    QDoubleSpinBox *toBox() const { return m_settings->toBox(); }
    QDoubleSpinBox *stepBox() const { return m_settings->stepBox(); }
    QSpinBox *stepsBox() const { return m_settings->stepsBox(); }
    QDoubleSpinBox *noiseCapBox() const { return m_settings->noiseCapBox(); }
    QLineEdit *seedEdit() const { return m_settings->seedEdit(); }
    QCheckBox *linearBox() const { return m_settings->linearBox(); }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QProgressBar *progressBar() const;
    QLabel *statusLabel() const { return m_status; }
    CurvesPlot *plot() const { return m_plot; }
    ProbabilityScaleBox *detectionScaleBox() const { return m_detectionScale; }
    QTableView *pointsTable() const;
    QTableView *lossesTable() const;

    // The targets offered as check boxes; the free value adds one.
    static constexpr auto kFalseAlarms = CampaignSettingsPanel::kFalseAlarms;

signals:
    // The plot, its description, the tables and the progress show the campaign as it is now.
    void refreshed();
    // The campaign ended, completed or stopped; result() is its end.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The row of the buttons and the progress bar, and the plot above the tables' tabs.
    QLayout *actionsRow();
    QSplitter *resultsPart();
    // The plot of the curves with the choice of its scale.
    QWidget *curvesPage();
    void showResult(const terna::campaign::CampaignResult &result);
    void display(std::shared_ptr<const terna::campaign::CampaignResult> result);
    void campaignFinished(const terna::campaign::CampaignResult &result);
    void campaignFailed(const QString &reason);
    void setRunning(bool running);
    void askAndExportData();
    void askAndSavePlot();

    CampaignRunner *m_runner;
    CampaignSettingsPanel *m_settings;
    QPushButton *m_start;
    QPushButton *m_stop;
    CampaignProgressBar *m_progress;
    QPushButton *m_exportData;
    QPushButton *m_savePlot;
    QLabel *m_status;
    CurvesPlot *m_plot;
    ProbabilityScaleBox *m_detectionScale;
    CurvesTableModel *m_points;
    CurvesTableModel *m_losses;
    DataView *m_pointsTable;
    DataView *m_lossesTable;
    bool m_fitted = false;
    std::shared_ptr<const terna::campaign::CampaignResult> m_result;
};
