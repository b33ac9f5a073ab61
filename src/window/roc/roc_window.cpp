#include "window/roc/roc_window.h"

#include "core/analysis/run_table.h"
#include "window/number_text.h"
#include "window/roc/roc_plots.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace terna;

namespace {

QString interval(const theory::Interval &range)
{
    return percentText(range.low) + QStringLiteral(" \u2013 ") + percentText(range.high);
}

// A run's row as the table shows it and the CSV writes it: one column a line, its header and
// its cell, for the row and the seed the program runs with.
struct RunColumn {
    QString header;
    QString (*cell)(const RunRow &row, const QString &seed) = nullptr;
    // An interval instead of a cell: one "from – to" cell in the table, two columns in the CSV,
    // so that a spreadsheet takes both ends as numbers.
    theory::Interval RunRow::*interval = nullptr;
    Qt::Alignment alignment = Qt::AlignRight;
};

const std::vector<RunColumn> kRunColumns{
    {QStringLiteral("n°"), [](const RunRow &r, const QString &) { return QString::number(r.number); }},
    {QStringLiteral("Si/Ni (dB)"), [](const RunRow &r, const QString &) { return numberToText(r.dB); }},
    {QStringLiteral("Beta"), [](const RunRow &r, const QString &) { return QString::number(r.lunghezza); }},
    {QStringLiteral("Soglia"), [](const RunRow &r, const QString &) { return numberToText(r.soglia); }},
    // P(FA) % and P(D) % as the captions show them.
    {QStringLiteral("P(FA) %"), [](const RunRow &r, const QString &) { return percentOverRunText(r.allarmi); }},
    {QStringLiteral("P(FA) 95 %"), nullptr, &RunRow::falseAlarmInterval},
    {QStringLiteral("P(D) %"), [](const RunRow &r, const QString &) { return percentOverRunText(r.rivelazioni); }},
    {QStringLiteral("P(D) 95 %"), nullptr, &RunRow::detectionInterval},
    {QStringLiteral("P(FA) prevista %"), [](const RunRow &r, const QString &) { return percentText(r.predictedFalseAlarm); }},
    {QStringLiteral("P(D) prevista %"), [](const RunRow &r, const QString &) { return percentText(r.predictedDetection); }},
    {QStringLiteral("Impostazioni cambiate"),
     [](const RunRow &r, const QString &) {
         return r.settingsChanged ? QStringLiteral("sì, durante la corsa") : QStringLiteral("no");
     },
     nullptr, Qt::AlignLeft},
    {QStringLiteral("Seme"), [](const RunRow &, const QString &seed) { return seed; }},
};

QStringList runHeaders()
{
    QStringList headers;
    for (const RunColumn &column : kRunColumns)
        headers << column.header;
    return headers;
}

QStringList runCells(const RunRow &row, const QString &seed)
{
    QStringList cells;
    for (const RunColumn &column : kRunColumns)
        cells << (column.interval ? interval(row.*column.interval) : column.cell(row, seed));
    return cells;
}

QStringList runCsvHeaders()
{
    QStringList headers;
    for (const RunColumn &column : kRunColumns) {
        if (column.interval)
            headers << column.header + QStringLiteral(" da") << column.header + QStringLiteral(" a");
        else
            headers << column.header;
    }
    return headers;
}

QStringList runCsvFields(const RunRow &row, const QString &seed)
{
    QStringList fields;
    for (const RunColumn &column : kRunColumns) {
        if (column.interval)
            fields << percentText((row.*column.interval).low) << percentText((row.*column.interval).high);
        else
            fields << column.cell(row, seed);
    }
    return fields;
}

// The plot draws C, twice the output; the headers say so, since the table lists the output.
const QStringList kSweepColumns{QStringLiteral("Si/Ni (dB)"), QStringLiteral("Uscita = C/2"),
                                QStringLiteral("Uscita prevista")};

QString fourDecimals(double value)
{
    return numberToText(std::round(value * 1e4) / 1e4);
}

QStringList sweepCells(const SweepRow &row)
{
    return {numberToText(row.dB), fourDecimals(row.uscita), fourDecimals(row.predicted)};
}

QTableWidget *makeTable(const QStringList &columns, const QString &name)
{
    auto *table = new QTableWidget(0, int(columns.size()));
    table->setObjectName(name);
    table->setAccessibleName(name);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);

    // Ctrl+C: the selected cells, tab-separated, one line a row, as a spreadsheet pastes them.
    auto *copy = new QAction(QStringLiteral("Copia"), table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, table, [table] {
        QModelIndexList cells = table->selectionModel()->selectedIndexes();
        if (cells.isEmpty())
            return;
        std::sort(cells.begin(), cells.end());
        QString text;
        int row = cells.front().row();
        for (const QModelIndex &cell : cells) {
            if (cell != cells.front())
                text += cell.row() == row ? QLatin1Char('\t') : QLatin1Char('\n');
            text += cell.data().toString();
            row = cell.row();
        }
        QGuiApplication::clipboard()->setText(text + QLatin1Char('\n'));
    });
    table->addAction(copy);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    return table;
}

void setRow(QTableWidget *table, int row, const QStringList &cells,
            const std::function<Qt::Alignment(int column)> &alignment = {})
{
    for (int column = 0; column < int(cells.size()); ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment((alignment ? alignment(column) : Qt::AlignRight) | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
}

// A CSV field: the separator, quotes or line breaks inside a text call for quotes.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << csvField(field);
    return quoted.join(QLatin1Char(';')) + QLatin1Char('\n');
}

const QString kExportDataTitle = QStringLiteral("Esporta dati");
const QString kSavePlotsTitle = QStringLiteral("Salva grafici");

} // namespace

RocWindow::RocWindow(std::function<RocSource()> source, QScrollBar *thresholdBar, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_source(std::move(source)), m_thresholdBar(thresholdBar),
      m_distributions(new DistributionPlot), m_roc(new RocPlot), m_threshold(new QDoubleSpinBox),
      m_seed(new QLabel), m_tabs(new QTabWidget),
      m_runsTable(makeTable(runHeaders(), QStringLiteral("Corse"))),
      m_sweepTable(makeTable(kSweepColumns, QStringLiteral("Ultima curva sperimentale"))),
      m_exportData(new QPushButton(QStringLiteral("Esporta &dati\u2026"))),
      m_savePlots(new QPushButton(QStringLiteral("Salva &grafici\u2026")))
{
    setObjectName(QStringLiteral("RocWindow"));
    setWindowTitle(QStringLiteral("Distribuzioni e curva ROC"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1180, 820);

    auto *plots = new QSplitter(Qt::Horizontal);
    for (QWidget *plot : {static_cast<QWidget *>(m_distributions), static_cast<QWidget *>(m_roc)}) {
        auto *box = new QGroupBox(plot->accessibleName());
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(4, 4, 4, 4);
        boxLayout->addWidget(plot);
        plots->addWidget(box);
    }
    plots->setChildrenCollapsible(false);

    auto *thresholdLabel = new QLabel(QStringLiteral("&Soglia:"));
    thresholdLabel->setBuddy(m_threshold);
    m_threshold->setObjectName(QStringLiteral("Soglia"));
    m_threshold->setAccessibleName(QStringLiteral("Soglia"));
    m_threshold->setRange(0, 1);
    m_threshold->setDecimals(3);
    m_threshold->setSingleStep(0.001);
    // Typing 0,3 sets the bar once, when the text is complete.
    m_threshold->setKeyboardTracking(false);
    m_threshold->setValue(barThreshold(m_thresholdBar->value()));
    connect(m_thresholdBar, &QScrollBar::valueChanged, this, &RocWindow::thresholdBarMoved);
    connect(m_threshold, &QDoubleSpinBox::valueChanged, this, &RocWindow::thresholdBoxSet);
    setSeed(std::nullopt);

    auto *controls = new QHBoxLayout;
    controls->addWidget(thresholdLabel);
    controls->addWidget(m_threshold);
    controls->addSpacing(24);
    controls->addWidget(m_seed);
    controls->addStretch(1);
    controls->addWidget(m_exportData);
    controls->addWidget(m_savePlots);
    connect(m_exportData, &QPushButton::clicked, this, &RocWindow::askAndExportData);
    connect(m_savePlots, &QPushButton::clicked, this, &RocWindow::askAndSavePlots);

    m_tabs->addTab(m_runsTable, QStringLiteral("&Corse"));
    m_tabs->addTab(m_sweepTable, QStringLiteral("&Ultima curva sperimentale"));

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(plots);
    split->addWidget(m_tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);

    setTabOrder(m_threshold, m_exportData);
    setTabOrder(m_exportData, m_savePlots);
    setTabOrder(m_savePlots, m_distributions);
    setTabOrder(m_distributions, m_roc);
    setTabOrder(m_roc, m_tabs);

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &RocWindow::refresh);
}

void RocWindow::setSeed(std::optional<std::uint64_t> seed)
{
    m_seedText = seed ? QString::number(*seed) : QStringLiteral("orologio");
    m_seed->setText(seed ? QStringLiteral("Seme: %1").arg(*seed) : QStringLiteral("Seme: dall'orologio"));
}

void RocWindow::dataChanged()
{
    if (isVisible() && !m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void RocWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void RocWindow::refresh()
{
    const RocSource source = m_source();
    const RocView view{source.current, source.record};
    m_distributions->setView(view);
    m_roc->setView(view);
    m_distributions->redraw();
    m_roc->redraw();
    // Only a changed description reaches assistive technology, so a run announces no more than this.
    if (m_distributions->accessibleDescription() != m_distributions->summary())
        m_distributions->setAccessibleDescription(m_distributions->summary());
    if (m_roc->accessibleDescription() != m_roc->summary())
        m_roc->setAccessibleDescription(m_roc->summary());
    updateRunsTable(source);
    updateSweepTable(source);
    emit refreshed();
}

void RocWindow::updateRunsTable(const RocSource &source)
{
    const std::vector<CompletedRun> &runs = source.record->completedRuns();
    const int shown = m_runsTable->rowCount();
    if (int(runs.size()) == shown)
        return;
    m_runsTable->setRowCount(int(runs.size()));
    for (int i = shown; i < int(runs.size()); ++i)
        setRow(m_runsTable, i, runCells(runRow(runs[std::size_t(i)]), m_seedText),
               [](int column) { return kRunColumns[std::size_t(column)].alignment; });
    m_runsTable->scrollToBottom();
}

void RocWindow::updateSweepTable(const RocSource &source)
{
    const std::vector<SweepPoint> &sweep = *source.sweep;
    const auto same = [](const SweepPoint &a, const SweepPoint &b) { return a.dB == b.dB && a.uscita == b.uscita; };
    if (std::equal(sweep.begin(), sweep.end(), m_shownSweep.begin(), m_shownSweep.end(), same))
        return;
    m_shownSweep = sweep;
    const std::vector<SweepRow> rows = sweepRows(sweep, source.sweepLength);
    m_sweepTable->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i)
        setRow(m_sweepTable, i, sweepCells(rows[std::size_t(i)]));
}

void RocWindow::thresholdBarMoved(int value)
{
    const QSignalBlocker blocker(m_threshold);
    m_threshold->setValue(barThreshold(value));
}

void RocWindow::thresholdBoxSet(double value)
{
    const int v = barValue(value);
    if (v != m_thresholdBar->value())
        m_thresholdBar->setValue(v);
}

QString RocWindow::csvText() const
{
    const RocSource source = m_source();
    QString text = csvLine(runCsvHeaders());
    for (const RunRow &row : runRows(source.record->completedRuns()))
        text += csvLine(runCsvFields(row, m_seedText));
    text += QLatin1Char('\n');
    text += csvLine(kSweepColumns);
    for (const SweepRow &row : sweepRows(*source.sweep, source.sweepLength))
        text += csvLine(sweepCells(row));
    return text;
}

QList<ExportFormat> RocWindow::dataFormats() const
{
    return {ExportFormat::bytes(QStringLiteral("Testo CSV (*.csv)"), QStringLiteral("csv"), [this](QByteArray &bytes, QString &) {
        // A byte-order mark first: without it a spreadsheet may read the UTF-8 of "n°" or "sì" as
        // its own legacy code page.
        bytes = QByteArray("\xEF\xBB\xBF") + csvText().toUtf8();
        return true;
    })};
}

QList<ExportFormat> RocWindow::plotFormats()
{
    const int width = std::max({m_distributions->width(), m_roc->width(), 480});
    const int height = std::max({m_distributions->height(), m_roc->height(), 360});
    const auto paintBoth = [this, width, height](QCPPainter &painter) {
        m_distributions->toPainter(&painter, width, height);
        painter.translate(width, 0);
        m_roc->toPainter(&painter, width, height);
        // Painting lays each plot out at the picture's size; lay them out for the screen again,
        // or the next live redraw would draw the run on the picture's axes.
        for (LivePlot *plot : {static_cast<LivePlot *>(m_distributions), static_cast<LivePlot *>(m_roc)}) {
            plot->invalidate();
            plot->redraw();
        }
    };
    // Drawings for SVG and PDF: lines and text as such, nothing cached as pixels.
    const auto paintVectors = [paintBoth](QPaintDevice &device) {
        QCPPainter painter(&device);
        const bool active = painter.isActive();
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        if (active)
            paintBoth(painter);
        return painter.end() && active;
    };
    const auto image = [paintBoth, width, height] {
        QImage picture(2 * width, height, QImage::Format_ARGB32);
        if (picture.isNull())
            return picture;
        picture.fill(Qt::white);
        QCPPainter painter(&picture);
        if (!painter.isActive())
            return QImage();
        paintBoth(painter);
        return picture;
    };
    const QSize size(2 * width, height);
    return {ExportFormat::png(QStringLiteral("Immagine PNG (*.png)"), image),
            ExportFormat::svg(QStringLiteral("Disegno SVG (*.svg)"), size, windowTitle(),
                              QStringLiteral("Simulatore dinamico della terna Si/Ni, P(FA), P(D)"), paintVectors),
            ExportFormat::pdf(QStringLiteral("Documento PDF (*.pdf)"), size, windowTitle(), paintVectors)};
}

bool RocWindow::exportData(const QString &fileName)
{
    return writeExport(this, kExportDataTitle, fileName, dataFormats());
}

bool RocWindow::savePlots(const QString &fileName)
{
    return writeExport(this, kSavePlotsTitle, fileName, plotFormats());
}

void RocWindow::askAndExportData()
{
    exportFile(this, {kExportDataTitle, QStringLiteral("corse"), dataFormats()});
}

void RocWindow::askAndSavePlots()
{
    exportFile(this, {kSavePlotsTitle, QStringLiteral("grafici"), plotFormats()});
}
