#pragma once

#include "core/campaign/campaign.h"
#include "window/detection/campaign_settings_panel.h"
#include "window/export/file_export.h"

#include <QWidget>

#include <memory>
#include <optional>

class CampaignProgressBar;
class CampaignRunner;
class CoefficientPlot;
class RocFamilyPage;
class CurvesPlot;
class CurvesTableModel;
class DataView;
class ProbabilityScaleBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QMenu;
class QSplitter;
class QTableView;
class QToolButton;
class QTableWidget;
class QTabWidget;

// "Curve di rivelazione": a campaign of P(D) against Si/Ni at fixed targets of P(FA), set up
// with its controls, run on a worker thread (never on this one, so that the live windows keep
// their pace) and shown as it fills in, point by point: a plot, a table of the points and one
// of the targets and losses, exported through the one export module. This class builds and
// wires; the controls and the campaign read from them (campaign_settings_panel), the worker
// (campaign_runner), the progress (campaign_progress_bar, campaign_progress), the plot
// (curves_plot), the tables (curves_table, curves_table_model) and the files' formats
// (curves_export) each have their own. A campaign is saved to a campaign file, opened again and
// continued (core/campaign/campaign_file); the controls and the window's place are kept from one
// start to the next (kept_campaign, KeptSettings).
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
    // "Continua": the campaign shown, to the steps a point and the cap on the noise steps of the
    // controls, running only the chains it has not counted; false, with the reason on the status
    // line, when it cannot (another setting changed, fewer steps, nothing left to do).
    bool continueCampaign();
    // The question when a campaign runs and the window or the program is closed: stop it and
    // save what it measured, stop it, or go on. True when no campaign runs any more (and what
    // was to be saved is), false when the user goes on: the close does not happen.
    bool confirmStop();
    // Shows result() again: the plot, the tables and the progress.
    void refresh();

    // The result shown: the last snapshot while a campaign runs, then its end; none from the
    // start of a campaign to its first snapshot.
    const std::shared_ptr<const terna::campaign::CampaignResult> &result() const { return m_result; }

    // Write the campaign as CSV and the plot as a picture (PNG, SVG or PDF by the name's suffix)
    // through the export; false, with a message box, when the file cannot be written.
    bool exportData(const QString &fileName);
    bool savePlot(const QString &fileName);
    // The campaign shown to a campaign file through the export; the file read back, every field
    // checked, and shown (its settings on the controls, the file first among the recent ones).
    // A file refused says why in one message box and changes nothing on the screen.
    bool saveCampaign(const QString &fileName);
    bool openCampaign(const QString &fileName);
    // What "Esporta dati…" and "Salva grafico…" offer.
    QList<ExportFormat> dataFormats() const;
    QList<ExportFormat> plotFormats();
    QList<ExportFormat> campaignFormats() const;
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
    QComboBox *lawBox() const { return m_settings->lawBox(); }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *exportDataButton() const { return m_exportData; }
    QPushButton *savePlotButton() const { return m_savePlot; }
    QPushButton *openCampaignButton() const { return m_openCampaign; }
    QPushButton *saveCampaignButton() const { return m_saveCampaign; }
    QToolButton *recentButton() const { return m_recent; }
    CampaignSettingsPanel *settingsPanel() const { return m_settings; }
    QProgressBar *progressBar() const;
    QLabel *statusLabel() const { return m_status; }
    CurvesPlot *plot() const { return m_plot; }
    ProbabilityScaleBox *detectionScaleBox() const { return m_detectionScale; }
    QTableView *pointsTable() const;
    QTableView *lossesTable() const;
    // "Si/Ni richiesto" (required_si_ni_table).
    QTableWidget *requiredTable() const { return m_requiredTable; }
    // The figures beside the detection curves' (coefficient_plot).
    CoefficientPlot *coefficientPlot() const { return m_coefficient; }
    RocFamilyPage *rocFamily() const { return m_rocFamily; }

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
    // Each button enabled only when it has something to act on.
    void updateActions();
    void askAndExportData();
    void askAndSavePlot();
    ExportOutcome askAndSaveCampaign();
    void askAndOpenCampaign();
    void fillRecentMenu();
    // Stops the campaign and waits until its result is shown.
    void stopAndWait();
    // The controls and the place kept from the last start, and kept as they change.
    void keepSettings();

    CampaignRunner *m_runner;
    CampaignSettingsPanel *m_settings;
    QPushButton *m_start;
    QPushButton *m_continue;
    QPushButton *m_stop;
    CampaignProgressBar *m_progress;
    QPushButton *m_exportData;
    QPushButton *m_savePlot;
    QPushButton *m_openCampaign;
    QToolButton *m_recent;
    QMenu *m_recentMenu;
    QPushButton *m_saveCampaign;
    QLabel *m_status;
    CurvesPlot *m_plot;
    ProbabilityScaleBox *m_detectionScale;
    CurvesTableModel *m_points;
    CurvesTableModel *m_losses;
    DataView *m_pointsTable;
    DataView *m_lossesTable;
    QTableWidget *m_requiredTable;
    CoefficientPlot *m_coefficient;
    RocFamilyPage *m_rocFamily;
    QTabWidget *m_figures = nullptr;
    bool m_fitted = false;
    bool m_keepControls = true;
    std::shared_ptr<const terna::campaign::CampaignResult> m_result;
};
