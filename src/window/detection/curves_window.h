#pragma once

#include "core/campaign/campaign.h"
#include "window/export/file_export.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class CampaignRunner;
class CurvesPlot;
class CurvesTableModel;
class DataView;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

// "Curve di rivelazione": a campaign of P(D) against Si/Ni at fixed targets of P(FA), set up
// with its controls, run on a worker thread (never on this one, so that the live windows keep
// their pace) and shown as it fills in, point by point: a plot, a table of the points and one
// of the targets and losses, exported through the one export module.
class CurvesWindow : public QWidget {
    Q_OBJECT

public:
    // With a parent it is a tool window of the parent's, as the second window is.
    explicit CurvesWindow(QWidget *parent = nullptr);
    ~CurvesWindow() override;

    // The campaign the controls describe; nothing, with the reason, when they describe none.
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

    bool exportData(const QString &fileName);
    bool savePlot(const QString &fileName);
    QList<ExportFormat> dataFormats() const;
    QList<ExportFormat> plotFormats();
    QString csvText() const;

    QCheckBox *lengthBox(std::size_t i) const { return m_lengths[i]; }
    QCheckBox *falseAlarmBox(std::size_t i) const { return m_falseAlarms[i]; }
    QLineEdit *otherFalseAlarm() const { return m_otherFalseAlarm; }
    QDoubleSpinBox *fromBox() const { return m_from; }
    QDoubleSpinBox *toBox() const { return m_to; }
    QDoubleSpinBox *stepBox() const { return m_step; }
    QSpinBox *stepsBox() const { return m_steps; }
    QDoubleSpinBox *noiseCapBox() const { return m_noiseCap; }
    QLineEdit *seedEdit() const { return m_seed; }
    QCheckBox *linearBox() const { return m_linear; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    CurvesPlot *plot() const { return m_plot; }
    QTableView *pointsTable() const;
    QTableView *lossesTable() const;

    // The targets offered as check boxes; the free value adds one.
    static constexpr std::array<double, 4> kFalseAlarms{0.1, 0.01, 0.001, 0.0001};

signals:
    // The plot, its description, the tables and the progress show the campaign as it is now.
    void refreshed();
    // The campaign ended, completed or stopped; result() is its end.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showResult(const terna::campaign::CampaignResult &result);
    void display(std::shared_ptr<const terna::campaign::CampaignResult> result);
    void progressed(const terna::campaign::Progress &progress);
    void campaignFinished(const terna::campaign::CampaignResult &result);
    void campaignFailed(const QString &reason);
    void updateProgress();
    void setRunning(bool running);
    void askAndExportData();
    void askAndSavePlot();

    CampaignRunner *m_runner;
    std::array<QCheckBox *, terna::campaign::kLengths.size()> m_lengths{};
    std::array<QCheckBox *, kFalseAlarms.size()> m_falseAlarms{};
    QLineEdit *m_otherFalseAlarm;
    QDoubleSpinBox *m_from;
    QDoubleSpinBox *m_to;
    QDoubleSpinBox *m_step;
    QSpinBox *m_steps;
    QDoubleSpinBox *m_noiseCap;
    QLineEdit *m_seed;
    QCheckBox *m_linear;
    QPushButton *m_start;
    QPushButton *m_stop;
    QProgressBar *m_progress;
    QPushButton *m_exportData;
    QPushButton *m_savePlot;
    QLabel *m_status;
    CurvesPlot *m_plot;
    CurvesTableModel *m_points;
    CurvesTableModel *m_losses;
    DataView *m_pointsTable;
    DataView *m_lossesTable;
    QWidget *m_settings;
    QElapsedTimer m_elapsed;
    terna::campaign::Progress m_lastProgress;
    // When the chains began, in m_elapsed's milliseconds, and the steps done then.
    std::optional<std::pair<qint64, std::int64_t>> m_chainsStart;
    // The progress bar's description, which a screen reader hears when it changes: at most once a second.
    QElapsedTimer m_described;
    bool m_fitted = false;
    std::shared_ptr<const terna::campaign::CampaignResult> m_result;
};
