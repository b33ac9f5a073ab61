/*
 * Lets the user set up a campaign, runs it and shows its numbers. start() reads the controls
 * through spec(), hands the settings to the CampaignRunner and resets the counters; the runner
 * then reports back on this object's thread through signals. Snapshots and the final result both
 * go through showResult(), which replaces m_result, updates the plot and tables and recounts the
 * points, while progress reports touch only the bar. A run ends in campaignFinished() or
 * campaignFailed(), and both unlock the settings again. The CSV is made from m_result, the
 * pictures from the plot widget.
 */
#include "window/curves/curves_window.h"

#include "core/campaign/clock_seed.h"
#include "window/curves/campaign_runner.h"
#include "window/curves/curves_plot.h"
#include "window/curves/curves_table.h"
#include "window/export/plot_drawing.h"
#include "window/export/spreadsheet_csv.h"
#include "window/number_text.h"
#include "window/widgets/data_table.h"
#include "window/widgets/typed_number_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace terna::campaign;

namespace {

const QString kExportDataTitle = QStringLiteral("Esporta dati");
const QString kSavePlotTitle = QStringLiteral("Salva grafico");

// Without wrapping a long text does not make its row taller, and the last column takes the width
// left over.
QTableWidget *makeTable(const QString &name)
{
    QTableWidget *table = makeDataTable(name);
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Fills a table with the rows, changing only the cells whose text changed, so that a refresh
// keeps the selection and announces no more than what is new.
void fillTable(QTableWidget *table, const CurvesTable &rows)
{
    const QStringList headers = rows.headers();
    // Setting the labels also creates the header items, which the loop below reads without a null
    // test. When the count is unchanged the items are already there and only differing texts are
    // written.
    if (table->columnCount() != headers.size()) {
        table->setColumnCount(int(headers.size()));
        table->setHorizontalHeaderLabels(headers);
    }
    for (int c = 0; c < int(headers.size()); ++c) {
        if (table->horizontalHeaderItem(c)->text() != headers[c])
            table->horizontalHeaderItem(c)->setText(headers[c]);
    }
    // Shrinking deletes the surplus rows with their items; growing adds rows without items, which
    // is why item() can return null below.
    table->setRowCount(int(rows.rows.size()));
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const QStringList cells = rows.cells(r);
        for (int c = 0; c < int(cells.size()); ++c) {
            QTableWidgetItem *item = table->item(int(r), c);
            if (!item) {
                item = new QTableWidgetItem;
                // Numbers line up on the right; the last column is set to the left, as in the
                // points table it holds words.
                item->setTextAlignment((c + 1 == int(cells.size()) ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
                // The table owns the item from here on.
                table->setItem(int(r), c, item);
            }
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
    }
}

QDoubleSpinBox *dbBox(double value, double minimum)
{
    // The range comes before the value: a spin box clamps what it is given, and its default range
    // starts at 0, so -18 set first would become 0.
    auto *box = new TypedNumberBox;
    box->setRange(minimum, kMaximumDb);
    box->setDecimals(2);
    box->setSingleStep(1);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" dB"));
    return box;
}

// A label for a control: its buddy takes the focus on its Alt key, and the control is named
// after it for assistive technology.
QLabel *labelFor(const QString &text, QWidget *control)
{
    auto *label = new QLabel(text);
    label->setBuddy(control);
    // The mnemonic's ampersand and a final colon are for the eye only: "Altr&o valore:" names its
    // control "Altro valore". The same text becomes the object name, so rewording a label also
    // changes the name by which the control can be looked up.
    QString name = text;
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
    control->setObjectName(name);
    return label;
}

QString durationText(double seconds)
{
    // Rounds up, so that 0.2 seconds left reads "1 s" and not "0 s"; a negative duration reads "0
    // s".
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(std::max(0, int(std::ceil(seconds))));
    // Rounding before the split keeps the seconds below 60: 119.5 becomes 120 and reads "2 min 0
    // s".
    const int whole = int(std::ceil(seconds));
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

// Steps a second in words a reader takes in at a glance: "850 mila", "3,2 milioni".
QString speedText(double perSecond)
{
    // Dividing by 1e5, rounding and dividing by 10 leaves one decimal: 3,240,000 gives 32.4, then
    // 32, then 3.2.
    if (perSecond >= 1e6)
        return QStringLiteral("%1 milioni").arg(numberToText(std::round(perSecond / 1e5) / 10));
    if (perSecond >= 1e3)
        return QStringLiteral("%1 mila").arg(std::lround(perSecond / 1e3));
    return QString::number(std::lround(perSecond));
}

} // namespace

// The controls are created without a parent and get one when the layouts that hold them are
// installed, which makes Qt delete them with the window. The runner is given this window as its
// parent directly, as no layout will hold it.
CurvesWindow::CurvesWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool), m_runner(new CampaignRunner(this)), m_otherFalseAlarm(new QLineEdit),
      m_from(dbBox(-18, kMinimumDb)), m_to(dbBox(6, kMinimumDb)), m_step(dbBox(1, 0.01)), m_steps(new QSpinBox),
      m_seed(new QLineEdit), m_linear(new QCheckBox(QStringLiteral("Correlatore &lineare"))),
      m_start(new QPushButton(QStringLiteral("A&vvia"))), m_stop(new QPushButton(QStringLiteral("&Interrompi"))),
      m_progress(new QProgressBar), m_exportData(new QPushButton(QStringLiteral("Esporta &dati\u2026"))),
      m_savePlot(new QPushButton(QStringLiteral("Salva &grafico\u2026"))), m_status(new QLabel),
      m_plot(new CurvesPlot), m_pointsTable(makeTable(QStringLiteral("Punti"))),
      m_lossesTable(makeTable(QStringLiteral("P(FA) e perdite"))), m_settings(new QGroupBox(QStringLiteral("Campagna")))
{
    setObjectName(QStringLiteral("CurvesWindow"));
    setWindowTitle(QStringLiteral("Curve di rivelazione"));
    // Keeps this window out of Qt's count of open windows, so the application can quit when its
    // last main window closes even with this one still showing.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1100, 860);

    auto *grid = new QGridLayout(m_settings);
    auto *lengthsRow = new QHBoxLayout;
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        m_lengths[i] = new QCheckBox(QString::number(kLengths[i]));
        m_lengths[i]->setObjectName(QStringLiteral("Beta %1").arg(kLengths[i]));
        m_lengths[i]->setAccessibleName(QStringLiteral("Beta %1").arg(kLengths[i]));
        lengthsRow->addWidget(m_lengths[i]);
    }
    // One length is ticked from the start, so the window opens with a length selected.
    m_lengths[0]->setChecked(true);
    lengthsRow->addStretch(1);
    auto *lengthsLabel = new QLabel(QStringLiteral("&Beta:"));
    lengthsLabel->setBuddy(m_lengths[0]);
    grid->addWidget(lengthsLabel, 0, 0);
    grid->addLayout(lengthsRow, 0, 1, 1, 7);

    auto *targetsRow = new QHBoxLayout;
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        m_falseAlarms[i] = new QCheckBox(numberToText(kFalseAlarms[i]));
        // The object name is formatted by arg(), which writes a point whatever the locale, so it
        // stays the same for lookups; the accessible name uses the same text as the box.
        m_falseAlarms[i]->setObjectName(QStringLiteral("P(FA) %1").arg(kFalseAlarms[i]));
        m_falseAlarms[i]->setAccessibleName(QStringLiteral("P(FA) %1").arg(numberToText(kFalseAlarms[i])));
        m_falseAlarms[i]->setChecked(kFalseAlarms[i] == 0.01 || kFalseAlarms[i] == 0.001);
        targetsRow->addWidget(m_falseAlarms[i]);
    }
    m_otherFalseAlarm->setPlaceholderText(QStringLiteral("nessuna"));
    m_otherFalseAlarm->setMaximumWidth(120);
    targetsRow->addWidget(labelFor(QStringLiteral("Altr&o valore:"), m_otherFalseAlarm));
    // Replaces the shorter name labelFor has just given, which says nothing of P(FA) when heard
    // without the row around it. It has to come after that call, or labelFor would overwrite it.
    m_otherFalseAlarm->setAccessibleName(QStringLiteral("Altro valore di P(FA)"));
    m_otherFalseAlarm->setAccessibleDescription(QStringLiteral("da 0,000001 a 0,5; vuoto: nessuno"));
    targetsRow->addWidget(m_otherFalseAlarm);
    targetsRow->addStretch(1);
    auto *targetsLabel = new QLabel(QStringLiteral("P(&FA):"));
    targetsLabel->setBuddy(m_falseAlarms[0]);
    grid->addWidget(targetsLabel, 1, 0);
    grid->addLayout(targetsRow, 1, 1, 1, 7);

    // The range is set before the value here too, since a QSpinBox stops at 99 by default and
    // would clamp 10,000.
    m_steps->setRange(int(kMinimumSteps), int(kMaximumSteps));
    m_steps->setSingleStep(1000);
    m_steps->setValue(10'000);
    m_steps->setGroupSeparatorShown(true);
    m_seed->setPlaceholderText(QStringLiteral("dall'orologio"));
    // Nineteen digits always fit an unsigned 64-bit seed: the largest, 9999999999999999999, is
    // below 18446744073709551615. An empty field is accepted as well and means a seed from the
    // clock.
    m_seed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,19}")), m_seed));
    m_seed->setMaximumWidth(180);
    m_linear->setObjectName(QStringLiteral("Correlatore lineare"));
    m_linear->setAccessibleName(QStringLiteral("Correlatore lineare"));
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(labelFor(QStringLiteral("&Si/Ni da"), m_from));
    rangeRow->addWidget(m_from);
    rangeRow->addWidget(labelFor(QStringLiteral("&a"), m_to));
    rangeRow->addWidget(m_to);
    rangeRow->addWidget(labelFor(QStringLiteral("&passo"), m_step));
    rangeRow->addWidget(m_step);
    rangeRow->addSpacing(16);
    rangeRow->addWidget(labelFor(QStringLiteral("Passi pe&r punto"), m_steps));
    rangeRow->addWidget(m_steps);
    rangeRow->addSpacing(16);
    rangeRow->addWidget(labelFor(QStringLiteral("S&eme"), m_seed));
    rangeRow->addWidget(m_seed);
    rangeRow->addSpacing(16);
    rangeRow->addWidget(m_linear);
    rangeRow->addStretch(1);
    grid->addLayout(rangeRow, 2, 0, 1, 8);

    m_start->setObjectName(QStringLiteral("Avvia"));
    m_exportData->setObjectName(QStringLiteral("Esporta dati"));
    m_savePlot->setObjectName(QStringLiteral("Salva grafico"));
    m_stop->setObjectName(QStringLiteral("Interrompi"));
    m_progress->setObjectName(QStringLiteral("Avanzamento"));
    m_progress->setAccessibleName(QStringLiteral("Avanzamento della campagna"));
    // A range of 0 to 0 would turn the bar into a moving busy indicator; 0 to 1 at value 0 leaves
    // it empty and still until the first progress report brings a total.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("Nessuna campagna"));
    m_progress->setMinimumWidth(360);
    m_status->setObjectName(QStringLiteral("Stato"));
    // Read out as its text, described as what it is.
    m_status->setAccessibleDescription(QStringLiteral("Stato della campagna"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setWordWrap(true);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_start);
    actions->addWidget(m_stop);
    actions->addWidget(m_progress, 1);
    actions->addWidget(m_exportData);
    actions->addWidget(m_savePlot);

    auto *tabs = new QTabWidget;
    tabs->addTab(m_pointsTable, QStringLiteral("P&unti"));
    tabs->addTab(m_lossesTable, QStringLiteral("P(FA) e perdi&te"));
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_plot);
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({560, 280});
    // Neither the plot nor the tables can be dragged down to nothing.
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_settings);
    layout->addLayout(actions);
    layout->addWidget(m_status);
    layout->addWidget(split, 1);

    // The runner emits its signals from calls queued to its own thread, which is this window's, so
    // these slots can touch widgets directly.
    connect(m_start, &QPushButton::clicked, this, &CurvesWindow::start);
    connect(m_stop, &QPushButton::clicked, this, &CurvesWindow::stop);
    connect(m_exportData, &QPushButton::clicked, this, &CurvesWindow::askAndExportData);
    connect(m_savePlot, &QPushButton::clicked, this, &CurvesWindow::askAndSavePlot);
    connect(m_runner, &CampaignRunner::progressed, this, &CurvesWindow::progressed);
    connect(m_runner, &CampaignRunner::snapshotTaken, this, &CurvesWindow::showResult);
    connect(m_runner, &CampaignRunner::finished, this, &CurvesWindow::campaignFinished);
    connect(m_runner, &CampaignRunner::failed, this, &CurvesWindow::campaignFailed);
    // Called once here so that the buttons agree with the idle state from the beginning.
    setRunning(false);
    m_start->setDefault(true);
}

// The runner is a child object and is deleted along with the base classes; its destructor asks the
// campaign to stop and joins the worker, so destroying the window during a campaign waits for
// that.
CurvesWindow::~CurvesWindow() = default;

// Builds the settings from the controls, or returns nothing and puts the reason in error, which
// may be null. With an empty seed field each call asks the clock for a seed, so a caller should
// keep the result rather than call again for the same campaign.
std::optional<CampaignSpec> CurvesWindow::spec(QString *error) const
{
    const auto fail = [error](const QString &why) -> std::optional<CampaignSpec> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CampaignSpec spec;
    // The lists are emptied first so that they hold only what is ticked, whatever a new
    // CampaignSpec starts with.
    spec.lunghezze.clear();
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        if (m_lengths[i]->isChecked())
            spec.lunghezze.push_back(kLengths[i]);
    }
    spec.falseAlarms.clear();
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        if (m_falseAlarms[i]->isChecked())
            spec.falseAlarms.push_back(kFalseAlarms[i]);
    }
    if (!m_otherFalseAlarm->text().trimmed().isEmpty()) {
        const std::optional<double> other = fieldNumber(m_otherFalseAlarm->text());
        // Written as a negated "inside the range" so that a NaN, which fails both comparisons, is
        // refused too.
        if (!other || !(*other >= kMinimumFalseAlarm && *other <= kMaximumFalseAlarm))
            return fail(QStringLiteral("Altro valore di P(FA): un numero da 0,000001 a 0,5"));
        // A typed value equal to a ticked one is not added again: 0.01 beside a ticked 0.01 leaves
        // one target, not two.
        if (std::find(spec.falseAlarms.begin(), spec.falseAlarms.end(), *other) == spec.falseAlarms.end())
            spec.falseAlarms.push_back(*other);
    }
    // Largest first, which puts a typed value in its place among the ticked ones: 0.01 and 0.001
    // with 0.005 typed become 0.01, 0.005, 0.001.
    std::sort(spec.falseAlarms.begin(), spec.falseAlarms.end(), std::greater<>());
    spec.dbFrom = m_from->value();
    spec.dbTo = m_to->value();
    spec.dbStep = m_step->value();
    spec.steps = m_steps->value();
    spec.linear = m_linear->isChecked();
    if (m_seed->text().isEmpty()) {
        spec.seed = seedFromClock();
    } else {
        bool ok = false;
        // Typed text has passed the validator, but setText() does not go through it, so the
        // conversion is still checked.
        spec.seed = m_seed->text().toULongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("Seme: un intero da 0 a 18446744073709551615"));
    }
    // The last word on the combination belongs to settingsError, as CampaignRunner::start requires
    // settings it accepts. The reason is known not to be empty here, so it has a first letter to
    // put in upper case.
    if (const std::string why = settingsError(spec); !why.empty()) {
        QString text = QString::fromStdString(why);
        text[0] = text[0].toUpper();
        return fail(text);
    }
    return spec;
}

// Returns true only when a campaign has been started. A refused setting is explained in the status
// line; a call during a campaign changes nothing.
bool CurvesWindow::start()
{
    if (isRunning())
        return false;
    QString error;
    // The same object goes to the runner and to the status line, so the seed shown is the one used
    // even when it came from the clock.
    const std::optional<CampaignSpec> campaign = spec(&error);
    if (!campaign) {
        m_status->setText(QStringLiteral("La campagna non può partire: %1.").arg(error));
        return false;
    }
    if (!m_runner->start(*campaign, CampaignRunner::defaultThreads()))
        return false;
    // Resetting after the runner has started loses no report: the worker's posts wait in this
    // thread's event queue until start() has returned.
    m_lastProgress = {};
    m_pointsDone = 0;
    // No result has arrived to count from, so the total is worked out from the settings, by the
    // same product as pointsTotal().
    m_pointsTotal = int(campaign->lunghezze.size() * campaign->dbPoints().size());
    m_elapsed.start();
    m_status->setText(QStringLiteral("Campagna in corso su %1 thread, seme %2.")
                          .arg(CampaignRunner::defaultThreads())
                          .arg(campaign->seed));
    setRunning(true);
    // The runner already reports itself as running, so this call gets past the isRunning() test
    // and writes the text of a campaign with no steps yet.
    updateProgressText();
    return true;
}

// Only a request: the controls stay locked until the runner reports the end. That comes as a
// partial result, or as a failure when the stop lands while the thresholds are being computed.
void CurvesWindow::stop()
{
    m_runner->stop();
}

// Stays true until the runner's closing call has been handled on this thread, which can be a
// little after the worker has finished its work.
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
    // showResult assigns its argument to m_result, so it gets a copy and not a reference into
    // m_result itself.
    if (m_result)
        showResult(CampaignResult(*m_result));
}

void CurvesWindow::showResult(const CampaignResult &result)
{
    // Kept before anything is drawn, so that csvText() and refresh() work from the result on show,
    // a snapshot included.
    m_result = result;
    m_plot->setResult(result);
    fillTable(m_pointsTable, ::pointsTable(result));
    fillTable(m_lossesTable, ::lossesTable(result));
    m_pointsDone = ::pointsDone(result);
    m_pointsTotal = ::pointsTotal(result);
    updateProgressText();
    // Sent last, when the plot, both tables and the counts all belong to the same result.
    emit refreshed();
}

void CurvesWindow::progressed(const Progress &progress)
{
    m_lastProgress = progress;
    updateProgressText();
}

void CurvesWindow::updateProgressText()
{
    const Progress &p = m_lastProgress;
    // Until a report brings a total the bar keeps its range. The bar works in int while the chains
    // are counted in 64 bits, hence the caps.
    if (p.chainsTotal > 0) {
        if (m_progress->maximum() != int(p.chainsTotal))
            m_progress->setRange(0, int(std::min<std::int64_t>(p.chainsTotal, INT32_MAX)));
        m_progress->setValue(int(std::min<std::int64_t>(p.chainsDone, INT32_MAX)));
    }
    // Once the campaign is over the text belongs to campaignFinished() and campaignFailed();
    // without this return a later refresh() would replace their closing words with a speed and a
    // time left.
    if (!isRunning())
        return;
    // No steps yet means that there is no speed to divide by.
    if (p.stepsDone == 0) {
        m_progress->setFormat(QStringLiteral("Soglie e previsioni\u2026"));
        return;
    }
    // The floor of one millisecond avoids a division by zero. The speed is the average since
    // start(), time for the thresholds included: 3,200,000 of 8,000,000 steps after 4 seconds give
    // 800,000 a second, shown as "800 mila", and 4,800,000 / 800,000 = 6 seconds left.
    const double seconds = std::max(1e-3, m_elapsed.elapsed() / 1000.0);
    const double perSecond = double(p.stepsDone) / seconds;
    const double left = double(p.stepsTotal - p.stepsDone) / perSecond;
    m_progress->setFormat(QStringLiteral("%1 di %2 punti \u00b7 %3 passi al secondo \u00b7 %4 rimasti")
                              .arg(m_pointsDone)
                              .arg(m_pointsTotal)
                              .arg(speedText(perSecond), durationText(left)));
}

void CurvesWindow::campaignFinished(const CampaignResult &result)
{
    setRunning(false);
    // Goes before the texts below, which use the point counts it takes from the final result; the
    // last snapshot's counts may be lower.
    showResult(result);
    const double seconds = m_elapsed.elapsed() / 1000.0;
    if (result.partial) {
        m_progress->setFormat(QStringLiteral("Interrotta: %1 di %2 punti").arg(m_pointsDone).arg(m_pointsTotal));
        m_status->setText(QStringLiteral("Campagna interrotta: risultati parziali, %1 di %2 punti (seme %3).")
                              .arg(m_pointsDone)
                              .arg(m_pointsTotal)
                              .arg(result.spec.seed));
    } else {
        m_progress->setFormat(QStringLiteral("%1 punti in %2").arg(m_pointsTotal).arg(durationText(seconds)));
        m_status->setText(QStringLiteral("Campagna completa: %1 punti in %2 (seme %3).")
                              .arg(m_pointsTotal)
                              .arg(durationText(seconds))
                              .arg(result.spec.seed));
    }
    // Emitted after a partial campaign as well as a complete one, and by campaignFailed() too, so
    // a listener learns of the end in each case.
    emit finished();
}

// m_result is not touched, so the plot, tables and exports keep showing the last result received,
// if there was one.
void CurvesWindow::campaignFailed(const QString &reason)
{
    setRunning(false);
    m_progress->setFormat(QStringLiteral("Nessuna campagna"));
    m_status->setText(QStringLiteral("La campagna non è partita: %1.").arg(reason));
    emit finished();
}

// The request does not wait for the campaign to end, so closing is immediate; as long as the
// window object lives, the partial result still arrives and is shown when the window is opened
// again.
void CurvesWindow::closeEvent(QCloseEvent *event)
{
    // A hidden window does not keep every core busy.
    m_runner->stop();
    QWidget::closeEvent(event);
}

QString CurvesWindow::csvText() const
{
    return m_result ? curvesCsv(*m_result) : QString();
}

QList<ExportFormat> CurvesWindow::dataFormats() const
{
    return {ExportFormat::bytes(QStringLiteral("Testo CSV (*.csv)"), QStringLiteral("csv"),
                                [this](QByteArray &bytes, QString &reason) {
        // Tested when the bytes are asked for, not when the list of formats is built, so the data
        // written are those held at that moment.
        if (!m_result) {
            reason = QStringLiteral("nessuna campagna da esportare");
            return false;
        }
        // A byte-order mark first, so that a spreadsheet reads the UTF-8 as such.
        bytes = spreadsheetCsvBytes(csvText());
        return true;
    })};
}

// Not const, because painting at another size changes the plot's layout. The size is taken once,
// at least 640 by 420 however small the widget is, and all three formats share it and the same
// paint function.
QList<ExportFormat> CurvesWindow::plotFormats()
{
    const int width = std::max(m_plot->width(), 640);
    const int height = std::max(m_plot->height(), 420);
    const auto paint = [this, width, height](QCPPainter &painter) {
        m_plot->toPainter(&painter, width, height);
        // Painting laid the plot out at the picture's size; lay it out for the screen again.
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    };
    // The lambdas hold copies of paint and of the size, as they can be called after this function
    // has returned; the plot itself is reached through this, so the window must outlive them.
    const auto paintVectors = [paint](QPaintDevice &device) { return paintPlotDrawing(device, paint); };
    const auto image = [paint, width, height] {
        QImage picture(width, height, QImage::Format_ARGB32);
        // A null image stands for failure: the constructor returns one when the memory cannot be
        // had, and an inactive painter gives one too.
        if (picture.isNull())
            return picture;
        // A new QImage holds uninitialised pixels, so it is filled before anything is painted on
        // it.
        picture.fill(Qt::white);
        QCPPainter painter(&picture);
        if (!painter.isActive())
            return QImage();
        paint(painter);
        return picture;
    };
    const QSize size(width, height);
    return {ExportFormat::png(QStringLiteral("Immagine PNG (*.png)"), image),
            ExportFormat::svg(QStringLiteral("Disegno SVG (*.svg)"), size, windowTitle(), m_plot->summary(), paintVectors),
            ExportFormat::pdf(QStringLiteral("Documento PDF (*.pdf)"), size, windowTitle(), paintVectors)};
}

// Writes to the given file name with the same formats askAndExportData() offers, so both ways out
// produce the same content; savePlot() and askAndSavePlot() are paired in the same way.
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
