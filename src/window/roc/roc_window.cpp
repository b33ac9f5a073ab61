/*
 * Builds the second window and keeps it in step with the main window's data, which it asks for
 * through a callback each time instead of holding a copy. While the window is visible, change
 * notices start a single-shot timer that ends in refresh(), where one reading of the source feeds
 * the plots, the lines and the tables. While it is hidden, only the end of a run is noted, and
 * showing it refreshes at once. The text exports read the source anew when their text is made, so
 * they do not wait for a pending refresh.
 */
#include "window/roc/roc_window.h"

#include "core/rules/bar_readings.h"
#include "window/roc/roc_export.h"
#include "window/roc/roc_plots.h"
#include "window/roc/roc_tables.h"
#include "window/roc/threshold_box.h"
#include "window/shared/kept_settings.h"
#include "window/widgets/screen_place.h"
#include "window/widgets/wrapped_line_box.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace terna;

namespace {

// Each title is used twice, by the button's export and by the method that takes a file name, so
// the two stay alike.
const QString kExportDataTitle = QStringLiteral("Esporta dati");
const QString kExportOutputsTitle = QStringLiteral("Esporta uscite");
const QString kSavePlotsTitle = QStringLiteral("Salva grafici");

// The name is both the object name and what assistive technology reads, so rewording it changes
// both.
QLabel *predictionLine(const QString &name)
{
    auto *line = new QLabel;
    line->setObjectName(name);
    line->setAccessibleName(name);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return line;
}

// Only a changed text reaches assistive technology, so a run announces no more than this.
void describe(QWidget *widget, const QString &text)
{
    if (widget->accessibleDescription() != text)
        widget->setAccessibleDescription(text);
}

} // namespace

// The source is not called here; the first show, change notice or export does that. The threshold
// bar must not be null, since the box reads its value at once. The widgets start without a parent
// and get one as the layouts and splitters take them.
RocWindow::RocWindow(std::function<RocSource()> source, QScrollBar *thresholdBar, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_source(std::move(source)),
      m_distributions(new DistributionPlot), m_roc(new RocPlot), m_threshold(new ThresholdBox(thresholdBar)),
      m_seed(new QLabel), m_runLine(predictionLine(QStringLiteral("Corsa e previsione"))),
      m_nextRunLine(predictionLine(QStringLiteral("Previsione per la prossima corsa"))), m_tables(new RocTables)
{
    setObjectName(QStringLiteral("RocWindow"));
    setWindowTitle(QStringLiteral("Distribuzioni e curva ROC"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The size for a start with no kept geometry; a kept one replaces it at the first show.
    resize(1180, 820);
    // Where the user left it at the last start.
    keepGeometry(this, kept_keys::kRocWindow);

    auto *plots = new QSplitter(Qt::Horizontal);
    // The plots are of different classes, so the casts give the list one element type. Each box is
    // titled with its plot's accessible name, which must be set by now.
    for (QWidget *plot : {static_cast<QWidget *>(m_distributions), static_cast<QWidget *>(m_roc)}) {
        auto *box = new QGroupBox(plot->accessibleName());
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(4, 4, 4, 4);
        boxLayout->addWidget(plot);
        plots->addWidget(box);
    }
    plots->setChildrenCollapsible(false);
    m_nextRunLine->setStyleSheet(QStringLiteral("color: rgb(150, 0, 150)"));

    auto *thresholdLabel = new QLabel(QStringLiteral("&Soglia:"));
    // The label's & makes Alt+S reach the box only through this buddy.
    thresholdLabel->setBuddy(m_threshold);
    // The seed reads as the clock's until setSeed is called with a number. This needs m_tables,
    // which the initialiser list has already made.
    setSeed(std::nullopt);

    auto *exportData = new QPushButton(QStringLiteral("Esporta &dati\u2026"));
    auto *savePlots = new QPushButton(QStringLiteral("Salva &grafici\u2026"));
    auto *exportOutputs = new QPushButton(QStringLiteral("Esporta &uscite\u2026"));
    exportOutputs->setToolTip(QStringLiteral("Le 1000 coppie di uscite della corsa, per programmi: numeri con il "
                                             "punto decimale, campi separati da virgole"));
    auto *controls = new QHBoxLayout;
    controls->addWidget(thresholdLabel);
    controls->addWidget(m_threshold);
    controls->addSpacing(24);
    controls->addWidget(m_seed);
    controls->addStretch(1);
    for (QPushButton *button : {exportData, savePlots, exportOutputs})
        controls->addWidget(button);
    // The formats are made at the click, not when the window is built, so a picture's caption is
    // worded from the run as it is then.
    connect(exportData, &QPushButton::clicked, this,
            [this] { exportFile(this, {kExportDataTitle, QStringLiteral("corse"), dataFormats()}); });
    connect(savePlots, &QPushButton::clicked, this,
            [this] { exportFile(this, {kSavePlotsTitle, QStringLiteral("grafici"), plotFormats()}); });
    connect(exportOutputs, &QPushButton::clicked, this,
            [this] { exportFile(this, {kExportOutputsTitle, QStringLiteral("uscite"), outputFormats()}); });

    auto *shown = new QWidget;
    auto *shownLayout = new QVBoxLayout(shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    shownLayout->addWidget(plots, 1);
    // Each refresh of a run rewrites the line: the window is laid out again only when it grows
    // or shrinks.
    shownLayout->addWidget(new WrappedLineBox(m_runLine));
    shownLayout->addWidget(new WrappedLineBox(m_nextRunLine));

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(shown);
    split->addWidget(m_tables);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);

    // Each pair continues from the widget the pair before ended with, so the calls must keep this
    // order. They come after the layouts because both widgets of a pair must already be in the
    // same window.
    setTabOrder(m_threshold, exportData);
    setTabOrder(exportData, savePlots);
    setTabOrder(savePlots, exportOutputs);
    setTabOrder(exportOutputs, m_distributions);
    setTabOrder(m_distributions, m_roc);
    setTabOrder(m_roc, m_tables);

    // Single-shot, so the timer rests when no data changes. With a notice every millisecond, about
    // fifty of them share one refresh.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &RocWindow::refresh);
}

QDoubleSpinBox *RocWindow::thresholdBox() const
{
    return m_threshold;
}

QTableWidget *RocWindow::runsTable() const
{
    return m_tables->runsTable();
}

QTableWidget *RocWindow::sweepTable() const
{
    return m_tables->sweepTable();
}

// Keeps the seed's text for the tables and the exports besides showing it: seed 42 gives them "42"
// and the label "Seme: 42", while no seed gives them "orologio".
void RocWindow::setSeed(std::optional<std::uint64_t> seed)
{
    m_seedText = seed ? QString::number(*seed) : QStringLiteral("orologio");
    m_tables->setSeedText(m_seedText);
    m_seed->setText(seed ? QStringLiteral("Seme: %1").arg(*seed) : QStringLiteral("Seme: dall'orologio"));
}

void RocWindow::dataChanged()
{
    if (!isVisible()) {
        // Hidden, it still measures each run as it ends, while the record holds its outputs.
        const RunRecord *record = m_source().record;
        // The size tells that the run is whole, and the count keeps further notices about the same
        // run from noting it twice. With three runs completed and m_runsNoted at 2, the run is
        // noted and the count becomes 3. The record must not be null here.
        if (record->size() == kStepsPerRun && int(record->completedRuns().size()) != m_runsNoted) {
            m_runsNoted = int(record->completedRuns().size());
            m_tables->noteRunEnd(m_source());
        }
        return;
    }
    // A timer already going is left alone. Starting it again at each notice would put the refresh
    // off for as long as notices came less than 50 ms apart, and the plots would stand still
    // during a run.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void RocWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show fits the window to the screen; later ones leave it where the user put
    // it.
    if (!m_fitted) {
        m_fitted = true;
        fitToScreenAtFirstShow(this);
    }
    // Notices that came while the window was hidden did not redraw anything, so this catches up
    // without waiting for the timer.
    refresh();
}

void RocWindow::refresh()
{
    // The source is read once and one view is made from it, so the plots, the lines and the tables
    // agree with each other.
    const RocSource source = m_source();
    const RocView view = makeRocView(source);
    m_distributions->setView(view);
    m_roc->setView(view);
    m_distributions->redraw();
    m_roc->redraw();
    describe(m_distributions, m_distributions->summary());
    describe(m_roc, m_roc->summary());
    const QString run = runText(view);
    if (m_runLine->text() != run)
        m_runLine->setText(run);
    const QString next = nextRunText(view);
    if (m_nextRunLine->text() != next)
        m_nextRunLine->setText(next);
    // The line for the next run is there only while nextRunText has something to say.
    m_nextRunLine->setVisible(!next.isEmpty());
    m_tables->update(source);
    // Comes last, so that whoever listens finds everything already up to date.
    emit refreshed();
}

QString RocWindow::csvText() const
{
    return m_tables->csvText(m_source());
}

QByteArray RocWindow::outputsText() const
{
    return roc_export::outputsText(makeRocView(m_source()), m_seedText);
}

QList<ExportFormat> RocWindow::dataFormats() const
{
    // A function is handed over instead of the text, so the text need not exist before a file is
    // written. It holds this window, so the list must not outlive it.
    return roc_export::tableFormats([this] { return csvText(); });
}

QList<ExportFormat> RocWindow::outputFormats() const
{
    return roc_export::outputFormats([this] { return outputsText(); });
}

// Unlike the other two lists, this one carries a caption already worded from the run at the time
// of the call, so ask for it anew at each export.
QList<ExportFormat> RocWindow::plotFormats()
{
    return roc_export::plotFormats(m_distributions, m_roc,
                                   roc_export::pictureCaption(makeRocView(m_source()), m_seedText), windowTitle());
}

// Uses the same list of formats as the button, with the file's name given by the caller.
bool RocWindow::exportData(const QString &fileName)
{
    return writeExport(this, kExportDataTitle, fileName, dataFormats());
}

bool RocWindow::exportOutputs(const QString &fileName)
{
    return writeExport(this, kExportOutputsTitle, fileName, outputFormats());
}

bool RocWindow::savePlots(const QString &fileName)
{
    return writeExport(this, kSavePlotsTitle, fileName, plotFormats());
}
