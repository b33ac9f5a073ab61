/*
 * Runs a measuring campaign from the settings panel and shows its result in figures and tables
 * while it grows. The runner does the work and reports back through signals: snapshots and the
 * final result both pass through display, which replaces the shared m_result and enables the
 * buttons to match. Continuing, saving and exporting all read m_result, so they act on what is
 * shown, whether it was measured here or read from a campaign file. The control values, the
 * window's place and the recent campaigns are held in KeptSettings when there is one. Closing the
 * window during a campaign asks first, then stops the runner and waits for its last result, so
 * that it can still be saved.
 */
#include "window/detection/curves_window.h"

#include "core/campaign/campaign_file.h"
#include "core/campaign/clock_seed.h"
#include "core/files/error_reason.h"
#include "window/detection/campaign_progress.h"
#include "window/detection/campaign_progress_bar.h"
#include "window/detection/campaign_runner.h"
#include "window/detection/coefficient_plot.h"
#include "window/detection/curves_export.h"
#include "window/detection/curves_plot.h"
#include "window/detection/curves_table.h"
#include "window/detection/curves_table_model.h"
#include "window/detection/kept_campaign.h"
#include "window/shared/kept_settings.h"
#include "window/detection/required_si_ni_table.h"
#include "window/detection/roc_family_plot.h"
#include "window/export/plot_drawing.h"
#include "window/widgets/data_table.h"
#include "window/widgets/probability_scale_box.h"
#include "window/widgets/screen_place.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>

using namespace terna::campaign;

namespace {

// The titles serve both the dialogs that ask for a name and the writes to a name already given, so
// the two ways carry the same caption.
const QString kExportDataTitle = QStringLiteral("Esporta dati");
const QString kSavePlotTitle = QStringLiteral("Salva grafico");
const QString kSaveCampaignTitle = QStringLiteral("Salva campagna");
const QString kOpenCampaignTitle = QStringLiteral("Apri campagna");
const QString kCampaignFilter = QStringLiteral("Campagna (*.json)");

// A file read whole; nothing, with the reason in the program's Italian (the system's error
// number, which QFile's own reason would give in English), when it cannot be.
std::optional<QByteArray> readWhole(const QString &fileName, QString &reason)
{
    // Number 0 means the failure left no system error to name, and gives the general reading error
    // text instead.
    const auto failed = [&reason](int number) -> std::optional<QByteArray> {
        reason = number ? QString::fromStdString(terna::files::errorReason(number)) : QStringLiteral("errore di lettura");
        return std::nullopt;
    };
    QFile file(fileName);
    // Cleared first, because a successful call need not reset errno: a number left by some earlier
    // call would otherwise be given as the reason.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return failed(errno);
    QByteArray bytes = file.readAll();
    // readAll has no failure value of its own and returns whatever it got, so only the file's
    // error state tells a short read from a whole one.
    if (file.error() != QFileDevice::NoError)
        return failed(errno);
    return bytes;
}

// Whether a result has anything measured to write: a point or a noise beam with steps.
bool hasMeasured(const CampaignResult &result)
{
    // Stops at the first entry with something in it. A campaign with no whole chain yet still
    // counts as measured if an entry holds a last one; a result without lengths gives false.
    for (const LengthResult &length : result.lengths) {
        for (const CountedChains &point : length.counted) {
            if (point.wholeChains() > 0 || point.last)
                return true;
        }
    }
    return false;
}

// A table of the window on its model, its columns measured once for each campaign.
DataView *makeTable(const QString &name, CurvesTableModel *model)
{
    auto *table = new DataView(name);
    table->setModel(model);
    // The model emits this after its reset has ended, so the texts measured are those of the new
    // columns. The table is the connection's context, which ends the connection if the table is
    // destroyed first.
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
        // No tab has been inserted yet, so the hooks below have not run: with a count of 0 this
        // sets NoFocus from the start.
        tabsChanged();
    }

protected:
    void tabInserted(int) override { tabsChanged(); }
    void tabRemoved(int) override { tabsChanged(); }

private:
    void tabsChanged() { setFocusPolicy(count() > 1 ? Qt::TabFocus : Qt::NoFocus); }
};

// A figure beside the detection curves as one picture, at its size on the screen and at least
// 640 by 420, described as it is for assistive technology, on the axes chosen.
QList<ExportFormat> figureFormats(QCustomPlot *plot, const QString &title, const QString &description)
{
    // Each side has its own minimum: a plot 500 wide and 700 high is written as 640 by 700. The
    // size is taken when the formats are made, not when the file is written.
    const int width = std::max(plot->width(), 640);
    const int height = std::max(plot->height(), 420);
    return plotPictureFormats(QSize(width, height), title, description, [plot, width, height](QCPPainter &painter) {
        plot->toPainter(&painter, width, height);
        // Drawing at the picture's size lays the plot out for that size; the queued replot lays it
        // out for the widget again.
        plot->replot(QCustomPlot::rpQueuedReplot);
    });
}

QPushButton *namedButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

} // namespace

// The children are made without a parent where a layout, splitter or tab will adopt them, while
// the runner, the menu and the two models belong to the window from the start. The models are
// initialised before the tables that are built on them.
CurvesWindow::CurvesWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool), m_runner(new CampaignRunner(this)), m_settings(new CampaignSettingsPanel),
      m_start(namedButton(QStringLiteral("A&vvia"), QStringLiteral("Avvia"))),
      m_continue(namedButton(QStringLiteral("Continua"), QStringLiteral("Continua"))),
      m_stop(namedButton(QStringLiteral("&Interrompi"), QStringLiteral("Interrompi"))), m_progress(new CampaignProgressBar),
      m_exportData(namedButton(QStringLiteral("Esporta &dati\u2026"), QStringLiteral("Esporta dati"))),
      m_savePlot(namedButton(QStringLiteral("Salva &grafico\u2026"), QStringLiteral("Salva grafico"))),
      m_openCampaign(namedButton(QStringLiteral("Apri campagna\u2026"), QStringLiteral("Apri campagna"))),
      m_recent(new QToolButton), m_recentMenu(new QMenu(this)),
      m_saveCampaign(namedButton(QStringLiteral("Salva campagna\u2026"), QStringLiteral("Salva campagna"))),
      m_status(new QLabel(QStringLiteral("Nessuna campagna."))), m_plot(new CurvesPlot),
      m_detectionScale(new ProbabilityScaleBox(QStringLiteral("Scala di P(D)"),
                                               {ProbabilityScale::Linear, ProbabilityScale::Normal})),
      m_points(new CurvesTableModel(CurvesTable::Kind::Points, this)),
      m_losses(new CurvesTableModel(CurvesTable::Kind::Losses, this)),
      m_pointsTable(makeTable(QStringLiteral("Punti"), m_points)),
      m_lossesTable(makeTable(QStringLiteral("P(FA) e perdite"), m_losses)),
      m_requiredTable(makeDataTable(QStringLiteral("Si/Ni richiesto"))), m_coefficient(new CoefficientPlot),
      m_rocFamily(new RocFamilyPage)
{
    setObjectName(QStringLiteral("CurvesWindow"));
    setWindowTitle(QStringLiteral("Curve di rivelazione"));
    // This window does not count when Qt decides whether the last one has closed, so leaving it
    // open does not keep the program running.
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

    m_continue->setToolTip(QStringLiteral(
        "Continua la campagna mostrata fino ai passi per punto e ai passi di rumore al massimo indicati: "
        "corrono solo le catene che mancano, e i conteggi sono quelli di una campagna intera."));
    // Every letter of their captions is another control's Alt key already: the window's Ctrl+O
    // opens a campaign, and Tab reaches all three.
    auto *openKey = new QAction(this);
    openKey->setShortcut(QKeySequence::Open);
    openKey->setShortcutContext(Qt::WindowShortcut);
    // The shortcut's action stays enabled during a campaign, so it asks the button, whose state
    // updateActions keeps, before opening the dialog.
    connect(openKey, &QAction::triggered, this, [this] {
        if (m_openCampaign->isEnabled())
            askAndOpenCampaign();
    });
    addAction(openKey);
    m_openCampaign->setToolTip(QStringLiteral("Apre un file di campagna salvato (Ctrl+O)"));
    m_saveCampaign->setToolTip(QStringLiteral(
        "Salva la campagna mostrata in un file di campagna, da riaprire e continuare in seguito"));
    m_recent->setObjectName(QStringLiteral("Campagne recenti"));
    m_recent->setAccessibleName(QStringLiteral("Campagne recenti"));
    m_recent->setToolTip(QStringLiteral("Le campagne aperte o salvate di recente"));
    m_recent->setArrowType(Qt::DownArrow);
    m_recent->setPopupMode(QToolButton::InstantPopup);
    m_recent->setFocusPolicy(Qt::StrongFocus);
    m_recent->setMenu(m_recentMenu);
    // Filled at each opening rather than at each change of the list, so the menu cannot show an
    // outdated one.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CurvesWindow::fillRecentMenu);

    connect(m_start, &QPushButton::clicked, this, &CurvesWindow::start);
    connect(m_continue, &QPushButton::clicked, this, &CurvesWindow::continueCampaign);
    connect(m_stop, &QPushButton::clicked, this, &CurvesWindow::stop);
    connect(m_exportData, &QPushButton::clicked, this, &CurvesWindow::askAndExportData);
    connect(m_savePlot, &QPushButton::clicked, this, &CurvesWindow::askAndSavePlot);
    connect(m_openCampaign, &QPushButton::clicked, this, &CurvesWindow::askAndOpenCampaign);
    connect(m_saveCampaign, &QPushButton::clicked, this, &CurvesWindow::askAndSaveCampaign);
    connect(m_detectionScale, &ProbabilityScaleBox::scaleChanged, m_plot, &CurvesPlot::setDetectionScale);
    // The progress goes straight to the bar; the window itself handles only the snapshots and the
    // two ways a campaign can end.
    connect(m_runner, &CampaignRunner::progressed, m_progress, &CampaignProgressBar::progressed);
    connect(m_runner, &CampaignRunner::snapshotTaken, this, &CurvesWindow::showResult);
    connect(m_runner, &CampaignRunner::finished, this, &CurvesWindow::campaignFinished);
    connect(m_runner, &CampaignRunner::failed, this, &CurvesWindow::campaignFailed);
    // Nothing runs yet: this gives the buttons their first states, with only those that need no
    // result enabled.
    setRunning(false);
    m_start->setDefault(true);
    // Comes last because it sets values on the controls: the scale box is already connected to the
    // plot, so a scale change made here reaches it too.
    keepSettings();
}

CurvesWindow::~CurvesWindow() = default;

// Loads the kept values into the controls first and connects the saving afterwards, so that
// loading does not write the same values back. Without a KeptSettings the controls keep their
// defaults and nothing is saved.
void CurvesWindow::keepSettings()
{
    keepGeometry(this, kept_keys::kCurvesWindow);
    KeptSettings *kept = KeptSettings::current();
    if (!kept)
        return;
    m_settings->setControls(keptCampaignControls(*kept));
    // Read before a kept scale replaces it: this is the default that a restore goes back to.
    const ProbabilityScale firstScale = m_detectionScale->scale();
    if (const std::optional<ProbabilityScale> scale = keptDetectionScale(*kept))
        m_detectionScale->setScale(*scale);
    // The pointer is captured plainly, so the KeptSettings object has to outlive the signals of
    // this window's controls.
    connect(m_settings, &CampaignSettingsPanel::changed, this, [this, kept] {
        if (m_keepControls)
            keepCampaignControls(*kept, m_settings->controls());
    });
    connect(m_detectionScale, &ProbabilityScaleBox::scaleChanged, this, [this, kept](ProbabilityScale scale) {
        if (m_keepControls)
            keepDetectionScale(*kept, scale);
    });
    // The defaults shown again, and not written back: the file stays as restoring left it.
    connect(kept, &KeptSettings::restored, this, [this, firstScale] {
        // Setting the controls can emit the same change signals as the user does; with the flag
        // down, both handlers above ignore them. It goes up again only after the scale is set as
        // well.
        m_keepControls = false;
        m_settings->setControls(CampaignControls{});
        m_detectionScale->setScale(firstScale);
        m_keepControls = true;
        // The recent button depends on the kept list, which the restore may have changed.
        updateActions();
    });
}

QLayout *CurvesWindow::actionsRow()
{
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_start);
    actions->addWidget(m_continue);
    actions->addWidget(m_stop);
    // The bar alone has a stretch factor, so it takes the row's spare width and the buttons keep
    // their own.
    actions->addWidget(m_progress, 1);
    // The campaign's own file beside the button that opens one, and the recent ones under its arrow.
    auto *open = new QHBoxLayout;
    open->setSpacing(0);
    open->addWidget(m_openCampaign);
    open->addWidget(m_recent);
    actions->addLayout(open);
    actions->addWidget(m_saveCampaign);
    actions->addWidget(m_exportData);
    actions->addWidget(m_savePlot);
    return actions;
}

// Builds the figures above and the tables below. It takes in the widgets made by the constructor,
// so it can be called only once they exist, and only once in the window's life.
QSplitter *CurvesWindow::resultsPart()
{
    auto *tabs = new QTabWidget;
    // Named: it says it has the focus while its tabs have it, and a screen reader hears it.
    tabs->setObjectName(QStringLiteral("Tabelle"));
    tabs->setAccessibleName(QStringLiteral("Tabelle"));
    tabs->addTab(m_pointsTable, QStringLiteral("P&unti"));
    tabs->addTab(m_lossesTable, QStringLiteral("P(FA) e perdi&te"));
    tabs->addTab(m_requiredTable, QStringLiteral("Si/Ni ric&hiesto"));
    auto *figures = new FigureTabs;
    // Remembered so that plotFormats can ask which figure is in front.
    m_figures = figures;
    figures->addTab(curvesPage(), QStringLiteral("Curve di rivelazione"));
    figures->addTab(m_coefficient, QStringLiteral("Coefficiente di correlazione"));
    figures->addTab(m_rocFamily, QStringLiteral("Famiglia ROC"));
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(figures);
    split->addWidget(tabs);
    // Spare height is shared 3 to 2 between figures and tables when the window grows; the sizes
    // below set only the first division, 560 to 280.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({560, 280});
    split->setChildrenCollapsible(false);
    return split;
}

QWidget *CurvesWindow::curvesPage()
{
    auto *scaleLabel = new QLabel(QStringLiteral("S&cala di P(D):"));
    // The buddy makes the label's Alt+C move the focus to the scale box, which has no caption of
    // its own.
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

// Returns true only when the runner has taken the campaign. Each refusal comes before the screen
// is cleared, so the last result stays shown and can still be saved.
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
    // The seed drawn goes into the campaign's own settings, so the status line shows the one in
    // use and a continuation can take it from the result.
    if (m_settings->seedLeftToClock())
        campaign->seed = seedFromClock();
    const int threads = CampaignRunner::defaultThreads();
    if (!m_runner->start(*campaign, threads))
        return false;
    // Nothing of the last campaign stays on the screen beside the new one's progress.
    display(nullptr);
    m_requiredTable->setRowCount(0);
    m_coefficient->clear();
    m_rocFamily->clear();
    m_plot->clear(QStringLiteral("Campagna in corso: ancora nessun punto misurato."));
    m_status->setText(QStringLiteral("Campagna in corso su %1 thread, seme %2.").arg(threads).arg(campaign->seed));
    // Has to follow the runner's start: updateActions asks the runner itself, and before it the
    // buttons would stay in their idle state.
    setRunning(true);
    m_progress->begin();
    return true;
}

// Extends the result shown instead of replacing it: the runner gets the saved counts along with
// the raised steps. Unlike start, it clears no view, so the old points stay until the first
// snapshot takes their place.
bool CurvesWindow::continueCampaign()
{
    if (isRunning() || !m_result)
        return false;
    const auto fail = [this](const QString &why) {
        m_status->setText(QStringLiteral("La campagna non si pu\u00f2 continuare: %1.").arg(why));
        return false;
    };
    // The campaign shown, with the steps of the controls: its other settings stay its own.
    CampaignSettings settings = m_result->settings;
    // Reads the raw controls, not the checked settings of the whole panel, because only two of
    // their values are used; the combination is checked by continuationError below.
    const CampaignControls controls = m_settings->controls();
    settings.steps = controls.steps;
    settings.noiseCap = controls.noiseCap;
    // Held by a shared pointer because the runner is given it too, and the campaign goes on after
    // this method returns.
    auto saved = std::make_shared<const SavedCampaign>(savedCampaign(*m_result));
    // An empty text means the campaign can be continued; anything else is the reason shown in the
    // status line.
    if (const std::string why = continuationError(*saved, settings); !why.empty())
        return fail(QString::fromStdString(why));
    // A complete campaign needs more steps for points or noise, while a partial one may go on with
    // the same. The noise is compared by noiseSteps rather than by the cap, so a cap changed
    // without changing those steps does not count as more work.
    if (!m_result->partial && settings.steps == m_result->settings.steps && noiseSteps(settings) == noiseSteps(m_result->settings))
        return fail(QStringLiteral("\u00e8 completa con questi passi; per continuarla, alzare i passi per punto"));
    const int threads = CampaignRunner::defaultThreads();
    if (!m_runner->start(settings, threads, saved))
        return false;
    m_status->setText(QStringLiteral("Campagna continuata su %1 thread fino a %2 passi per punto, seme %3.")
                          .arg(threads)
                          .arg(settings.steps)
                          .arg(settings.seed));
    setRunning(true);
    m_progress->begin();
    return true;
}

// Only asks the runner to stop and returns; the result measured so far arrives later through
// campaignFinished. Use stopAndWait where the next step needs that result.
void CurvesWindow::stop()
{
    m_runner->stop();
}

bool CurvesWindow::isRunning() const
{
    return m_runner->isRunning();
}

// The argument governs the settings panel alone; the buttons follow the runner's own state. Call
// it after the runner has started or ended, so that the two agree.
void CurvesWindow::setRunning(bool running)
{
    m_settings->setEnabled(!running);
    updateActions();
}

// Works out every button's state afresh from the runner, m_result and the recent list, so it can
// be called at any time and has to be called after any of the three changes.
void CurvesWindow::updateActions()
{
    const bool running = isRunning();
    // Stricter than having a result: an opened or just begun campaign may hold one with no counts,
    // which can be saved as a campaign but gives nothing to export.
    const bool measured = m_result && hasMeasured(*m_result);
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_continue->setEnabled(!running && m_result);
    m_openCampaign->setEnabled(!running);
    // Looks at the list itself, so that the arrow never opens an empty menu: with no KeptSettings
    // or no recent campaign it stays disabled.
    m_recent->setEnabled(!running && KeptSettings::current() && !recentCampaigns(*KeptSettings::current()).isEmpty());
    m_saveCampaign->setEnabled(!running && m_result);
    // Nothing to write before a point or the noise has a step counted.
    m_exportData->setEnabled(measured);
    // Exporting does not wait for the end: during a campaign these two act on the latest snapshot.
    m_savePlot->setEnabled(measured);
}

// Passes the held result through display again, so the views are set anew without any measuring.
// With no result it does nothing, and refreshed is not emitted.
void CurvesWindow::refresh()
{
    if (m_result)
        display(m_result);
}

void CurvesWindow::showResult(const CampaignResult &result)
{
    // The runner's reference is copied once into a shared, constant result, which the tables and
    // m_result then hold together; a later snapshot makes a new object instead of changing this
    // one.
    display(std::make_shared<const CampaignResult>(result));
}

void CurvesWindow::display(std::shared_ptr<const CampaignResult> result)
{
    // Replaced before anything else, since the calls below and whoever hears refreshed read
    // m_result. Both tables are given null as well, which empties them, but the figures need a
    // real result.
    m_result = std::move(result);
    m_points->setResult(m_result);
    m_losses->setResult(m_result);
    if (m_result) {
        m_plot->setResult(*m_result);
        showRequiredSiNi(m_requiredTable, *m_result);
        m_coefficient->setResult(*m_result);
        emit refreshed();
    }
    updateActions();
}

// The order matters: the result is in m_result before finished goes out, so stopAndWait's caller
// can save it straight away. A campaign stopped early comes through here too, with partial set.
void CurvesWindow::campaignFinished(const CampaignResult &result)
{
    setRunning(false);
    showResult(result);
    // Its ROCs once, at the end: each curve's predictions cost a distribution of their own.
    m_rocFamily->setResult(m_result);
    // Built while the bar still holds the last progress and the elapsed seconds, before end gives
    // it its closing text.
    const CampaignEndTexts texts =
        campaignEndTexts(m_progress->lastProgress(), result.partial, result.settings.seed, m_progress->seconds());
    m_status->setText(texts.status);
    m_progress->end(texts.bar, !result.partial);
    emit finished();
}

// Emits finished like the normal end does, so a wait in stopAndWait ends in this case too.
// m_result is left as it was.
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
    // A show event comes each time the window is shown again; the flag keeps the fitting to the
    // first, so a size the user has chosen since is not undone.
    if (!m_fitted) {
        m_fitted = true;
        fitToScreenAtFirstShow(this);
    }
}

void CurvesWindow::closeEvent(QCloseEvent *event)
{
    // A hidden window does not keep every core busy: closed, it stops its campaign, once the
    // user has said so.
    if (!confirmStop()) {
        // An ignored close event leaves the window open, with either its campaign still running or
        // its unsaved result on view.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Returns true when the window may close: nothing was running, the user chose to drop the
// campaign, or it was saved. The dialog runs its own event loop, so the campaign goes on measuring
// while the question is open.
bool CurvesWindow::confirmStop()
{
    if (!isRunning())
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QStringLiteral("Una campagna \u00e8 in corso. Interromperla?"), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("CampagnaInCorso"));
    box.setInformativeText(QStringLiteral("Quello che ha misurato finora si pu\u00f2 salvare in un file di campagna, "
                                          "da riaprire e continuare in seguito."));
    QPushButton *save = box.addButton(QStringLiteral("Interrompi e &salva\u2026"), QMessageBox::AcceptRole);
    QPushButton *stopOnly = box.addButton(QStringLiteral("&Interrompi senza salvare"), QMessageBox::DestructiveRole);
    QPushButton *goOn = box.addButton(QStringLiteral("&Annulla"), QMessageBox::RejectRole);
    // Both Enter and Esc lead to the choice that changes nothing, so a hasty key does not end a
    // long campaign.
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    // Tests for the two buttons that stop, so any other way of leaving the box counts as a cancel.
    if (box.clickedButton() != save && box.clickedButton() != stopOnly)
        return false;
    // The campaign may have ended by itself while the box was open; this then returns at once and
    // the complete result is the one saved.
    stopAndWait();
    // A save cancelled or failed keeps the window open, with the result on it.
    return box.clickedButton() == stopOnly || askAndSaveCampaign() == ExportOutcome::Written;
}

// Turns the runner's asynchronous stop into a blocking call: on return campaignFinished or
// campaignFailed has run. Mouse and key events are held back meanwhile, so the user cannot start
// another action in the middle of the wait.
void CurvesWindow::stopAndWait()
{
    if (!isRunning())
        return;
    QEventLoop wait;
    // Connected before the stop, so that no ending is missed. Should the campaign end inside stop
    // itself, quitting a loop not yet running has no effect; the second isRunning check then
    // avoids a wait that nothing would end.
    connect(this, &CurvesWindow::finished, &wait, &QEventLoop::quit);
    stop();
    // The workers stop within a step; the result comes through this thread's events.
    if (isRunning())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
}

// Gives an empty text when there is no result, so a caller need not check first.
QString CurvesWindow::csvText() const
{
    return m_result ? curvesCsv(*m_result) : QString();
}

QList<ExportFormat> CurvesWindow::dataFormats() const
{
    // The lambda fetches m_result when it is called, not when the list is made, so a snapshot that
    // arrives in between is the one it hands over.
    return curves_export::tableFormats([this] { return m_result; });
}

// Chooses by the tab in front. The two side figures are written as pictures at their screen size;
// the detection curves, also the fallback when no tab widget is set, have formats of their own.
QList<ExportFormat> CurvesWindow::plotFormats()
{
    // "Salva grafico" saves the figure shown.
    if (m_figures && m_figures->currentWidget() == m_coefficient)
        return figureFormats(m_coefficient, windowTitle(), m_coefficient->summary());
    if (m_figures && m_figures->currentWidget() == m_rocFamily)
        return figureFormats(m_rocFamily->plot(), windowTitle(), m_rocFamily->plot()->summary());
    return curves_export::plotFormats(m_plot, windowTitle());
}

QList<ExportFormat> CurvesWindow::campaignFormats() const
{
    return {ExportFormat::bytes(kCampaignFilter, QStringLiteral("json"), [this](QByteArray &bytes, QString &reason) {
        // Checked when the file is written, because the format list can be made without a result;
        // the reason given here explains the failure.
        if (!m_result) {
            reason = QStringLiteral("nessuna campagna da salvare");
            return false;
        }
        bytes = QByteArray::fromStdString(campaignFileText(savedCampaign(*m_result)));
        return true;
    })};
}

// Writes to a name already chosen, with no dialog for it. The file joins the recent list only
// after a successful write.
bool CurvesWindow::saveCampaign(const QString &fileName)
{
    if (!writeExport(this, kSaveCampaignTitle, fileName, campaignFormats()))
        return false;
    if (KeptSettings *kept = KeptSettings::current())
        addRecentCampaign(*kept, fileName);
    updateActions();
    return true;
}

// Reads, parses and rebuilds the campaign before touching the window, so each refusal leaves the
// result on view as it was. It is refused outright during a campaign, whose next snapshot would
// replace what was opened.
bool CurvesWindow::openCampaign(const QString &fileName)
{
    if (isRunning())
        return false;
    // Shows the reason in a box and always returns false, so that each failing step can end with a
    // single return.
    const auto refuse = [this, &fileName](const QString &why) {
        QMessageBox box(QMessageBox::Warning, kOpenCampaignTitle,
                        QStringLiteral("Impossibile aprire la campagna \u00ab%1\u00bb: %2.")
                            .arg(QDir::toNativeSeparators(fileName), why),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("CampagnaRifiutata"));
        box.exec();
        return false;
    };
    QString reason;
    const std::optional<QByteArray> bytes = readWhole(fileName, reason);
    if (!bytes) {
        // A recent campaign that is gone leaves the list.
        if (KeptSettings *kept = KeptSettings::current(); kept && !QFileInfo::exists(fileName))
            removeRecentCampaign(*kept, QDir::cleanPath(QDir::current().absoluteFilePath(fileName)));
        updateActions();
        return refuse(reason);
    }
    // The view points into bytes without copying, so bytes has to live until the reading is done.
    // The length is passed explicitly, so a zero byte does not cut the text short.
    const CampaignFileReading read = readCampaignFile(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    if (!read.campaign)
        return refuse(QString::fromStdString(read.error));
    std::shared_ptr<const CampaignResult> result;
    // A file that parses can still fail while its result is rebuilt; the exception becomes an
    // ordinary refusal instead of leaving through Qt's event handling.
    try {
        result = std::make_shared<const CampaignResult>(reopenedResult(*read.campaign));
    } catch (const std::exception &error) {
        return refuse(QString::fromStdString(error.what()));
    }
    // Read and checked whole: only now does anything on the screen change.
    if (const std::optional<CampaignControls> controls = CampaignSettingsPanel::controlsOf(result->settings))
        m_settings->setControls(*controls);
    display(result);
    const CampaignEndTexts texts = campaignOpenedTexts(*result, QFileInfo(fileName).fileName());
    // Clears what the bar still held from an earlier campaign, then gives it the closing text,
    // marked complete only if the opened result is not partial.
    m_progress->clear();
    m_progress->end(texts.bar, !result->partial);
    m_status->setText(texts.status);
    if (KeptSettings *kept = KeptSettings::current())
        addRecentCampaign(*kept, fileName);
    // Called again after display because the recent list has grown since, and its button may have
    // to be enabled.
    updateActions();
    return true;
}

// Asks for the name and returns the outcome, which confirmStop needs: only Written lets the window
// close after a stop, while a cancel or a failure keeps it open.
ExportOutcome CurvesWindow::askAndSaveCampaign()
{
    QString written;
    // The name chosen in the dialog comes back through written, and is used only when the outcome
    // is Written.
    const ExportOutcome outcome =
        exportFile(this, {kSaveCampaignTitle, QStringLiteral("campagna"), campaignFormats()}, &written);
    if (outcome == ExportOutcome::Written) {
        if (KeptSettings *kept = KeptSettings::current())
            addRecentCampaign(*kept, written);
        updateActions();
    }
    return outcome;
}

void CurvesWindow::askAndOpenCampaign()
{
    if (const std::optional<QString> fileName = askFileToOpen(this, kOpenCampaignTitle, {kCampaignFilter}))
        openCampaign(*fileName);
}

// Rebuilds the menu from the kept list just before it shows. Clearing also deletes the old
// actions, which the menu owns.
void CurvesWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const KeptSettings *kept = KeptSettings::current();
    for (const QString &file : kept ? recentCampaigns(*kept) : QStringList()) {
        // The file name is captured by value, since the loop's reference is gone when the action
        // is triggered. The menu shows only the last part of the path; the whole one is in the
        // tips.
        QAction *action = m_recentMenu->addAction(QFileInfo(file).fileName(), this, [this, file] { openCampaign(file); });
        action->setToolTip(QDir::toNativeSeparators(file));
        action->setStatusTip(QDir::toNativeSeparators(file));
    }
}

// The counterpart of askAndExportData for a name already known; both use dataFormats, so they
// offer the same kinds of file.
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

// The formats are made before the dialog opens, so the figure saved is the one whose tab was in
// front at the click.
void CurvesWindow::askAndSavePlot()
{
    exportFile(this, {kSavePlotTitle, QStringLiteral("curve-di-rivelazione"), plotFormats()});
}
