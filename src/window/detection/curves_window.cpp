#include "window/detection/curves_window.h"

#include "core/campaign/clock_seed.h"
#include "window/detection/campaign_progress.h"
#include "window/detection/campaign_progress_bar.h"
#include "window/detection/campaign_runner.h"
#include "window/detection/curves_export.h"
#include "window/detection/curves_plot.h"
#include "window/detection/curves_table.h"
#include "window/detection/curves_table_model.h"
#include "window/widgets/data_table.h"
#include "window/widgets/probability_scale_box.h"
#include "window/widgets/screen_place.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace terna::campaign;

namespace {

const QString kExportDataTitle = QStringLiteral("Esporta dati");
const QString kSavePlotTitle = QStringLiteral("Salva grafico");

// A table of the window on its model, its columns measured once for each campaign.
DataView *makeTable(const QString &name, CurvesTableModel *model)
{
    auto *table = new DataView(name);
    table->setModel(model);
    QObject::connect(model, &CurvesTableModel::campaignChanged, table,
                     [table, model] { table->setColumnTexts(model->table().widestTexts()); });
    return table;
}

// The figures, a tab each, looking as the one figure did while there is one: the tabs' bar, and
// Tab's stop on it, only once there are two (a stop on a hidden bar would keep the focus).
class FigureTabs : public QTabWidget {
public:
    FigureTabs()
    {
        setObjectName(QStringLiteral("Grafici"));
        setAccessibleName(QStringLiteral("Grafici"));
        setDocumentMode(true);
        setTabBarAutoHide(true);
        tabsChanged();
    }

protected:
    void tabInserted(int) override { tabsChanged(); }
    void tabRemoved(int) override { tabsChanged(); }

private:
    void tabsChanged() { setFocusPolicy(count() > 1 ? Qt::TabFocus : Qt::NoFocus); }
};

QPushButton *namedButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

} // namespace

CurvesWindow::CurvesWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool), m_runner(new CampaignRunner(this)), m_settings(new CampaignSettingsPanel),
      m_start(namedButton(QStringLiteral("A&vvia"), QStringLiteral("Avvia"))),
      m_stop(namedButton(QStringLiteral("&Interrompi"), QStringLiteral("Interrompi"))), m_progress(new CampaignProgressBar),
      m_exportData(namedButton(QStringLiteral("Esporta &dati\u2026"), QStringLiteral("Esporta dati"))),
      m_savePlot(namedButton(QStringLiteral("Salva &grafico\u2026"), QStringLiteral("Salva grafico"))),
      m_status(new QLabel(QStringLiteral("Nessuna campagna."))), m_plot(new CurvesPlot),
      m_detectionScale(new ProbabilityScaleBox(QStringLiteral("Scala di P(D)"),
                                               {ProbabilityScale::Linear, ProbabilityScale::Normal})),
      m_points(new CurvesTableModel(CurvesTable::Kind::Points, this)),
      m_losses(new CurvesTableModel(CurvesTable::Kind::Losses, this)),
      m_pointsTable(makeTable(QStringLiteral("Punti"), m_points)),
      m_lossesTable(makeTable(QStringLiteral("P(FA) e perdite"), m_losses))
{
    setObjectName(QStringLiteral("CurvesWindow"));
    setWindowTitle(QStringLiteral("Curve di rivelazione"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1100, 860);

    m_status->setObjectName(QStringLiteral("Stato"));
    // Read out as its text, described as what it is.
    m_status->setAccessibleDescription(QStringLiteral("Stato della campagna"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setWordWrap(true);

    // Added in this order, the parts take the focus in it: the controls, the buttons, the plot, the tables.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_settings);
    layout->addLayout(actionsRow());
    layout->addWidget(m_status);
    layout->addWidget(resultsPart(), 1);
    // The plot's own control after all the others, whose order stays as it was.
    setTabOrder(m_lossesTable, m_detectionScale);

    connect(m_start, &QPushButton::clicked, this, &CurvesWindow::start);
    connect(m_stop, &QPushButton::clicked, this, &CurvesWindow::stop);
    connect(m_exportData, &QPushButton::clicked, this, &CurvesWindow::askAndExportData);
    connect(m_savePlot, &QPushButton::clicked, this, &CurvesWindow::askAndSavePlot);
    connect(m_detectionScale, &ProbabilityScaleBox::scaleChanged, m_plot, &CurvesPlot::setDetectionScale);
    connect(m_runner, &CampaignRunner::progressed, m_progress, &CampaignProgressBar::progressed);
    connect(m_runner, &CampaignRunner::snapshotTaken, this, &CurvesWindow::showResult);
    connect(m_runner, &CampaignRunner::finished, this, &CurvesWindow::campaignFinished);
    connect(m_runner, &CampaignRunner::failed, this, &CurvesWindow::campaignFailed);
    setRunning(false);
    m_start->setDefault(true);
}

CurvesWindow::~CurvesWindow() = default;

QLayout *CurvesWindow::actionsRow()
{
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_start);
    actions->addWidget(m_stop);
    actions->addWidget(m_progress, 1);
    actions->addWidget(m_exportData);
    actions->addWidget(m_savePlot);
    return actions;
}

QSplitter *CurvesWindow::resultsPart()
{
    auto *tabs = new QTabWidget;
    // Named: it says it has the focus while its tabs have it, and a screen reader hears it.
    tabs->setObjectName(QStringLiteral("Tabelle"));
    tabs->setAccessibleName(QStringLiteral("Tabelle"));
    tabs->addTab(m_pointsTable, QStringLiteral("P&unti"));
    tabs->addTab(m_lossesTable, QStringLiteral("P(FA) e perdi&te"));
    auto *figures = new FigureTabs;
    figures->addTab(curvesPage(), QStringLiteral("Curve di rivelazione"));
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(figures);
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({560, 280});
    split->setChildrenCollapsible(false);
    return split;
}

QWidget *CurvesWindow::curvesPage()
{
    auto *scaleLabel = new QLabel(QStringLiteral("S&cala di P(D):"));
    scaleLabel->setBuddy(m_detectionScale);
    // Right of the plot, where the window has width to spare and no height.
    auto *controls = new QVBoxLayout;
    controls->addWidget(scaleLabel);
    controls->addWidget(m_detectionScale);
    controls->addStretch(1);
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_plot, 1);
    row->addLayout(controls);
    return page;
}

QProgressBar *CurvesWindow::progressBar() const
{
    return m_progress;
}

QTableView *CurvesWindow::pointsTable() const
{
    return m_pointsTable;
}

QTableView *CurvesWindow::lossesTable() const
{
    return m_lossesTable;
}

std::optional<CampaignSettings> CurvesWindow::settings(QString *error) const
{
    return m_settings->settings(error);
}

bool CurvesWindow::start()
{
    if (isRunning())
        return false;
    QString error;
    std::optional<CampaignSettings> campaign = m_settings->settings(&error);
    if (!campaign) {
        m_status->setText(QStringLiteral("La campagna non può partire: %1.").arg(error));
        return false;
    }
    if (m_settings->seedLeftToClock())
        campaign->seed = seedFromClock();
    const int threads = CampaignRunner::defaultThreads();
    if (!m_runner->start(*campaign, threads))
        return false;
    // Nothing of the last campaign stays on the screen beside the new one's progress.
    display(nullptr);
    m_plot->clear(QStringLiteral("Campagna in corso: ancora nessun punto misurato."));
    m_status->setText(QStringLiteral("Campagna in corso su %1 thread, seme %2.").arg(threads).arg(campaign->seed));
    setRunning(true);
    m_progress->begin();
    return true;
}

void CurvesWindow::stop()
{
    m_runner->stop();
}

bool CurvesWindow::isRunning() const
{
    return m_runner->isRunning();
}

void CurvesWindow::setRunning(bool running)
{
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_settings->setEnabled(!running);
}

void CurvesWindow::refresh()
{
    if (m_result)
        display(m_result);
}

void CurvesWindow::showResult(const CampaignResult &result)
{
    display(std::make_shared<const CampaignResult>(result));
}

void CurvesWindow::display(std::shared_ptr<const CampaignResult> result)
{
    m_result = std::move(result);
    m_points->setResult(m_result);
    m_losses->setResult(m_result);
    if (m_result) {
        m_plot->setResult(*m_result);
        emit refreshed();
    }
}

void CurvesWindow::campaignFinished(const CampaignResult &result)
{
    setRunning(false);
    showResult(result);
    const CampaignEndTexts texts =
        campaignEndTexts(m_progress->lastProgress(), result.partial, result.settings.seed, m_progress->seconds());
    m_status->setText(texts.status);
    m_progress->end(texts.bar, !result.partial);
    emit finished();
}

void CurvesWindow::campaignFailed(const QString &reason)
{
    setRunning(false);
    m_progress->clear();
    m_plot->clear();
    m_status->setText(QStringLiteral("La campagna non è partita: %1.").arg(reason));
    emit finished();
}

void CurvesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_fitted) {
        m_fitted = true;
        fitToScreenAtFirstShow(this);
    }
}

void CurvesWindow::closeEvent(QCloseEvent *event)
{
    // A hidden window does not keep every core busy: closed, it stops its campaign.
    m_runner->stop();
    QWidget::closeEvent(event);
}

QString CurvesWindow::csvText() const
{
    return m_result ? curvesCsv(*m_result) : QString();
}

QList<ExportFormat> CurvesWindow::dataFormats() const
{
    return curves_export::tableFormats([this] { return m_result; });
}

QList<ExportFormat> CurvesWindow::plotFormats()
{
    return curves_export::plotFormats(m_plot, windowTitle());
}

bool CurvesWindow::exportData(const QString &fileName)
{
    return writeExport(this, kExportDataTitle, fileName, dataFormats());
}

bool CurvesWindow::savePlot(const QString &fileName)
{
    return writeExport(this, kSavePlotTitle, fileName, plotFormats());
}

void CurvesWindow::askAndExportData()
{
    exportFile(this, {kExportDataTitle, QStringLiteral("curve-di-rivelazione"), dataFormats()});
}

void CurvesWindow::askAndSavePlot()
{
    exportFile(this, {kSavePlotTitle, QStringLiteral("curve-di-rivelazione"), plotFormats()});
}
