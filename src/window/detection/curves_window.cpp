#include "window/detection/curves_window.h"

#include "core/campaign/clock_seed.h"
#include "window/detection/campaign_progress.h"
#include "window/detection/campaign_runner.h"
#include "window/detection/curves_plot.h"
#include "window/detection/curves_table.h"
#include "window/detection/curves_table_model.h"
#include "window/export/plot_drawing.h"
#include "window/export/spreadsheet_csv.h"
#include "window/shared/number_text.h"
#include "window/widgets/data_table.h"
#include "window/widgets/screen_place.h"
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
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

QDoubleSpinBox *dbBox(double value, double minimum)
{
    auto *box = new TypedNumberBox;
    box->setRange(minimum, kMaximumDb);
    box->setDecimals(2);
    box->setSingleStep(1);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" dB"));
    return box;
}

// A label whose Alt key only moves the focus to its buddy: a QLabel clicks a buddy that is a
// button, which would tick or untick the first check box of a row.
class FocusLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Shortcut && buddy()) {
            buddy()->setFocus(Qt::ShortcutFocusReason);
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            return true;
        }
        return QLabel::event(event);
    }
};

// A label for a control: its buddy takes the focus on its Alt key, and the control is named
// after it for assistive technology.
QLabel *labelFor(const QString &text, QWidget *control)
{
    auto *label = new QLabel(text);
    label->setBuddy(control);
    QString name = text;
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
    control->setObjectName(name);
    return label;
}

// A line edit wide enough for a text of this many digits, as the style draws it.
void fitDigits(QLineEdit *edit, int digits)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps 2 pixels each side of the text, and the cursor's width.
    const int text = edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 2 * 2 + 1
                     + margins.left() + margins.right();
    const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                       QSize(text, edit->sizeHint().height()), edit);
    edit->setMinimumWidth(size.width());
    edit->setMaximumWidth(size.width());
}

} // namespace

CurvesWindow::CurvesWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool), m_runner(new CampaignRunner(this)), m_otherFalseAlarm(new QLineEdit),
      m_from(dbBox(-18, kMinimumDb)), m_to(dbBox(6, kMinimumDb)), m_step(dbBox(1, 0.01)), m_steps(new QSpinBox),
      m_noiseCap(new QDoubleSpinBox), m_seed(new QLineEdit), m_linear(new QCheckBox(QStringLiteral("Correlatore &lineare"))),
      m_start(new QPushButton(QStringLiteral("A&vvia"))), m_stop(new QPushButton(QStringLiteral("&Interrompi"))),
      m_progress(new QProgressBar), m_exportData(new QPushButton(QStringLiteral("Esporta &dati\u2026"))),
      m_savePlot(new QPushButton(QStringLiteral("Salva &grafico\u2026"))),
      m_status(new QLabel(QStringLiteral("Nessuna campagna."))), m_plot(new CurvesPlot),
      m_points(new CurvesTableModel(CurvesTable::Kind::Points, this)),
      m_losses(new CurvesTableModel(CurvesTable::Kind::Losses, this)),
      m_pointsTable(makeTable(QStringLiteral("Punti"), m_points)),
      m_lossesTable(makeTable(QStringLiteral("P(FA) e perdite"), m_losses)),
      m_settings(new QGroupBox(QStringLiteral("Campagna")))
{
    setObjectName(QStringLiteral("CurvesWindow"));
    setWindowTitle(QStringLiteral("Curve di rivelazione"));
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
    m_lengths[0]->setChecked(true);
    lengthsRow->addStretch(1);
    auto *lengthsLabel = new FocusLabel(QStringLiteral("&Beta:"));
    lengthsLabel->setBuddy(m_lengths[0]);
    grid->addWidget(lengthsLabel, 0, 0);
    grid->addLayout(lengthsRow, 0, 1);

    auto *targetsRow = new QHBoxLayout;
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        m_falseAlarms[i] = new QCheckBox(numberToText(kFalseAlarms[i]));
        m_falseAlarms[i]->setObjectName(QStringLiteral("P(FA) %1").arg(kFalseAlarms[i]));
        m_falseAlarms[i]->setAccessibleName(QStringLiteral("P(FA) %1").arg(numberToText(kFalseAlarms[i])));
        m_falseAlarms[i]->setChecked(kFalseAlarms[i] == 0.01 || kFalseAlarms[i] == 0.001);
        targetsRow->addWidget(m_falseAlarms[i]);
    }
    m_otherFalseAlarm->setPlaceholderText(QStringLiteral("nessuna"));
    m_otherFalseAlarm->setMaximumWidth(120);
    targetsRow->addWidget(labelFor(QStringLiteral("Altr&o valore:"), m_otherFalseAlarm));
    m_otherFalseAlarm->setAccessibleName(QStringLiteral("Altro valore di P(FA)"));
    m_otherFalseAlarm->setAccessibleDescription(QStringLiteral("da 0,000001 a 0,5; vuoto: nessuno"));
    targetsRow->addWidget(m_otherFalseAlarm);
    targetsRow->addStretch(1);
    auto *targetsLabel = new FocusLabel(QStringLiteral("P(&FA):"));
    targetsLabel->setBuddy(m_falseAlarms[0]);
    grid->addWidget(targetsLabel, 1, 0);
    grid->addLayout(targetsRow, 1, 1);

    m_steps->setRange(int(kMinimumSteps), int(kMaximumSteps));
    m_steps->setSingleStep(1000);
    m_steps->setValue(10'000);
    m_steps->setGroupSeparatorShown(true);
    m_noiseCap->setDecimals(0);
    m_noiseCap->setRange(double(kMinimumNoiseCap), double(kMaximumNoiseCap));
    m_noiseCap->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    m_noiseCap->setValue(double(kDefaultNoiseCap));
    m_noiseCap->setGroupSeparatorShown(true);
    m_noiseCap->setToolTip(QStringLiteral(
        "I passi di solo rumore su cui ogni Beta misura P(FA), al pi\u00f9: la misura si ferma prima, quando "
        "l'errore relativo della P(FA) obiettivo pi\u00f9 piccola scende al 10 %. Da alzare per P(FA) obiettivo "
        "molto piccole, che altrimenti restano misurate con meno precisione."));
    m_seed->setPlaceholderText(QStringLiteral("dall'orologio"));
    m_seed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), m_seed));
    fitDigits(m_seed, 20);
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
    rangeRow->addStretch(1);
    grid->addLayout(rangeRow, 2, 0, 1, 2);
    auto *runRow = new QHBoxLayout;
    runRow->addWidget(labelFor(QStringLiteral("Passi di rumore al &massimo"), m_noiseCap));
    m_noiseCap->setAccessibleDescription(m_noiseCap->toolTip());
    runRow->addWidget(m_noiseCap);
    runRow->addSpacing(16);
    runRow->addWidget(labelFor(QStringLiteral("S&eme"), m_seed));
    m_seed->setAccessibleDescription(QStringLiteral("un intero da 0 a 18446744073709551615; vuoto: dall'orologio"));
    runRow->addWidget(m_seed);
    runRow->addSpacing(16);
    runRow->addWidget(m_linear);
    runRow->addStretch(1);
    grid->addLayout(runRow, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    m_start->setObjectName(QStringLiteral("Avvia"));
    m_exportData->setObjectName(QStringLiteral("Esporta dati"));
    m_savePlot->setObjectName(QStringLiteral("Salva grafico"));
    m_stop->setObjectName(QStringLiteral("Interrompi"));
    m_progress->setObjectName(QStringLiteral("Avanzamento"));
    m_progress->setAccessibleName(QStringLiteral("Avanzamento della campagna"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("Nessuna campagna"));
    m_progress->setAccessibleDescription(m_progress->format());
    m_progress->setMinimumWidth(240);
    m_progress->setToolTip(QStringLiteral("Prima le previsioni di ogni punto, poi le catene di 1000 passi. Un punto \u00e8 "
                                          "fatto quando lo sono tutte le sue catene; il rumore di ogni Beta, su cui si "
                                          "misura P(FA), conta come un punto."));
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
    // Named: it says it has the focus while its tabs have it, and a screen reader hears it.
    tabs->setObjectName(QStringLiteral("Tabelle"));
    tabs->setAccessibleName(QStringLiteral("Tabelle"));
    tabs->addTab(m_pointsTable, QStringLiteral("P&unti"));
    tabs->addTab(m_lossesTable, QStringLiteral("P(FA) e perdi&te"));
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_plot);
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({560, 280});
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_settings);
    layout->addLayout(actions);
    layout->addWidget(m_status);
    layout->addWidget(split, 1);

    connect(m_start, &QPushButton::clicked, this, &CurvesWindow::start);
    connect(m_stop, &QPushButton::clicked, this, &CurvesWindow::stop);
    connect(m_exportData, &QPushButton::clicked, this, &CurvesWindow::askAndExportData);
    connect(m_savePlot, &QPushButton::clicked, this, &CurvesWindow::askAndSavePlot);
    connect(m_runner, &CampaignRunner::progressed, this, &CurvesWindow::progressed);
    connect(m_runner, &CampaignRunner::snapshotTaken, this, &CurvesWindow::showResult);
    connect(m_runner, &CampaignRunner::finished, this, &CurvesWindow::campaignFinished);
    connect(m_runner, &CampaignRunner::failed, this, &CurvesWindow::campaignFailed);
    setRunning(false);
    m_start->setDefault(true);
}

CurvesWindow::~CurvesWindow() = default;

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
    const auto fail = [error](const QString &why) -> std::optional<CampaignSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CampaignSettings settings;
    settings.lengths.clear();
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        if (m_lengths[i]->isChecked())
            settings.lengths.push_back(kLengths[i]);
    }
    settings.falseAlarms.clear();
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        if (m_falseAlarms[i]->isChecked())
            settings.falseAlarms.push_back(kFalseAlarms[i]);
    }
    if (!m_otherFalseAlarm->text().trimmed().isEmpty()) {
        const std::optional<double> other = fieldNumber(m_otherFalseAlarm->text());
        if (!other || !(*other >= kMinimumFalseAlarm && *other <= kMaximumFalseAlarm))
            return fail(QStringLiteral("Altro valore di P(FA): un numero da 0,000001 a 0,5"));
        if (std::find(settings.falseAlarms.begin(), settings.falseAlarms.end(), *other) == settings.falseAlarms.end())
            settings.falseAlarms.push_back(*other);
    }
    std::sort(settings.falseAlarms.begin(), settings.falseAlarms.end(), std::greater<>());
    settings.dbFrom = m_from->value();
    settings.dbTo = m_to->value();
    settings.dbStep = m_step->value();
    settings.steps = m_steps->value();
    settings.noiseCap = std::llround(m_noiseCap->value());
    settings.linear = m_linear->isChecked();
    if (m_seed->text().isEmpty()) {
        settings.seed = seedFromClock();
    } else {
        bool ok = false;
        settings.seed = m_seed->text().toULongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("Seme: un intero da 0 a 18446744073709551615"));
    }
    if (const std::string why = settingsError(settings); !why.empty()) {
        QString text = QString::fromStdString(why);
        text[0] = text[0].toUpper();
        return fail(text);
    }
    return settings;
}

bool CurvesWindow::start()
{
    if (isRunning())
        return false;
    QString error;
    const std::optional<CampaignSettings> campaign = settings(&error);
    if (!campaign) {
        m_status->setText(QStringLiteral("La campagna non può partire: %1.").arg(error));
        return false;
    }
    const int threads = CampaignRunner::defaultThreads();
    if (!m_runner->start(*campaign, threads))
        return false;
    // Nothing of the last campaign stays on the screen beside the new one's progress.
    display(nullptr);
    m_plot->clear(QStringLiteral("Campagna in corso: ancora nessun punto misurato."));
    m_lastProgress = {};
    m_chainsStart.reset();
    m_described.invalidate();
    m_elapsed.start();
    m_status->setText(QStringLiteral("Campagna in corso su %1 thread, seme %2.").arg(threads).arg(campaign->seed));
    setRunning(true);
    updateProgress();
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

void CurvesWindow::progressed(const Progress &progress)
{
    m_lastProgress = progress;
    if (!m_chainsStart && progress.predictionsDone >= progress.predictionsTotal)
        m_chainsStart.emplace(m_elapsed.elapsed(), progress.stepsDone);
    updateProgress();
}

void CurvesWindow::updateProgress()
{
    if (!isRunning())
        return;
    std::optional<ChainsPhase> chains;
    if (m_chainsStart)
        chains = ChainsPhase{double(m_elapsed.elapsed() - m_chainsStart->first) / 1000, m_chainsStart->second};
    const ProgressReading reading = progressReading(m_lastProgress, chains);
    if (m_progress->maximum() != reading.maximum)
        m_progress->setRange(0, reading.maximum);
    m_progress->setValue(reading.value);
    m_progress->setFormat(reading.text);
    // A screen reader hears the text when it changes, so it changes once a second.
    if (!m_described.isValid() || m_described.elapsed() >= 1000) {
        m_progress->setAccessibleDescription(reading.text);
        m_described.start();
    }
}

void CurvesWindow::campaignFinished(const CampaignResult &result)
{
    setRunning(false);
    showResult(result);
    const Progress &p = m_lastProgress;
    const QString seconds = durationText(m_elapsed.elapsed() / 1000.0);
    QString text;
    if (result.partial) {
        text = QStringLiteral("Interrotta: %1 di %2 punti").arg(p.pointsDone).arg(p.pointsTotal);
        m_status->setText(QStringLiteral("Campagna interrotta: risultati parziali, %1 di %2 punti (seme %3).")
                              .arg(p.pointsDone)
                              .arg(p.pointsTotal)
                              .arg(result.settings.seed));
    } else {
        m_progress->setValue(m_progress->maximum());
        text = QStringLiteral("%1 punti in %2").arg(p.pointsTotal).arg(seconds);
        m_status->setText(QStringLiteral("Campagna completa: %1 punti in %2 (seme %3).")
                              .arg(p.pointsTotal)
                              .arg(seconds)
                              .arg(result.settings.seed));
    }
    m_progress->setFormat(text);
    m_progress->setAccessibleDescription(text);
    emit finished();
}

void CurvesWindow::campaignFailed(const QString &reason)
{
    setRunning(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("Nessuna campagna"));
    m_progress->setAccessibleDescription(m_progress->format());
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
    return {ExportFormat::bytes(QStringLiteral("Testo CSV (*.csv)"), QStringLiteral("csv"),
                                [this](QByteArray &bytes, QString &reason) {
        if (!m_result) {
            reason = QStringLiteral("nessuna campagna da esportare");
            return false;
        }
        // A byte-order mark first, so that a spreadsheet reads the UTF-8 as such.
        bytes = spreadsheetCsvBytes(csvText());
        return true;
    })};
}

QList<ExportFormat> CurvesWindow::plotFormats()
{
    const int width = std::max(m_plot->width(), 640);
    const int height = std::max(m_plot->height(), 420);
    const auto paint = [this, width, height](QCPPainter &painter) {
        m_plot->toPainter(&painter, width, height);
        // Painting laid the plot out at the picture's size; lay it out for the screen again.
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    };
    const auto paintVectors = [paint](QPaintDevice &device) { return paintPlotDrawing(device, paint); };
    const auto image = [paint, width, height] {
        QImage picture(width, height, QImage::Format_ARGB32);
        if (picture.isNull())
            return picture;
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
