#include "plot_points.h"
#include "rate_columns.h"

#include "core/rules/typed_number.h"
#include "support/file_size_limit.h"
#include "support/locale_numbers.h"
#include "support/message_box_answer.h"
#include "support/message_box_closer.h"
#include "support/scripted_file_dialog.h"
#include "support/window_fixture.h"
#include "core/campaign/campaign_csv.h"
#include "core/campaign/campaign_file.h"
#include "window/detection/campaign_runner.h"
#include "window/detection/coefficient_plot.h"
#include "window/detection/curves_plot.h"
#include "window/detection/curves_table.h"
#include "window/detection/curves_table_model.h"
#include "window/detection/curves_window.h"
#include "window/main/layout/layout_table.h"
#include "window/roc/roc_window.h"
#include "window/shared/kept_settings.h"
#include "window/detection/required_si_ni_table.h"
#include "window/detection/roc_family_plot.h"
#include "window/widgets/probability_scale_box.h"
#include "window/shared/number_text.h"
#include "window/widgets/data_table.h"
#include "window/widgets/screen_place.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>

#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <set>

using namespace terna::campaign;

namespace {

// The main window with the curves' window, and the file names it will ask for. Named, as the
// suite is, for the class it tests, which is ::CurvesWindow in the tests.
struct CurvesWindow : MainWindow {
    QTemporaryDir folder;
    ScriptedFileDialog dialog;

    ::CurvesWindow *curves() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowTitle() == QStringLiteral("Curve di rivelazione") && top->isVisible())
                return qobject_cast<::CurvesWindow *>(top);
        }
        return nullptr;
    }

    ::CurvesWindow *open()
    {
        form->showCurvesWindow();
        ::CurvesWindow *window = curves();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // One Beta, one target, three points of 1000 steps, a fixed seed: the small campaign.
    static void setSmall(::CurvesWindow *window, bool linear = false)
    {
        for (std::size_t i = 0; i < kLengths.size(); ++i)
            window->lengthBox(i)->setChecked(kLengths[i] == 100);
        for (std::size_t i = 0; i < ::CurvesWindow::kFalseAlarms.size(); ++i)
            window->falseAlarmBox(i)->setChecked(::CurvesWindow::kFalseAlarms[i] == 0.01);
        window->fromBox()->setValue(-6);
        window->toBox()->setValue(-4);
        window->stepBox()->setValue(1);
        window->stepsBox()->setValue(1000);
        window->seedEdit()->setText(QStringLiteral("5"));
        window->linearBox()->setChecked(linear);
        window->otherFalseAlarm()->clear();
    }

    static bool runToEnd(::CurvesWindow *window)
    {
        QSignalSpy finished(window, &::CurvesWindow::finished);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        return finished.wait(120'000);
    }

    static QString cell(QTableView *table, int row, int column)
    {
        return table->model()->index(row, column).data().toString();
    }

    static QStringList rowTexts(QTableView *table, int row)
    {
        QStringList texts;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            texts << cell(table, row, column);
        return texts;
    }

    static int column(QTableView *table, const QString &header)
    {
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            if (table->model()->headerData(c, Qt::Horizontal).toString() == header)
                return c;
        }
        ADD_FAILURE() << "no column " << header.toStdString();
        return 0;
    }

    QByteArray written(const QString &name) const
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The user's locale for one test: Italian, so that the decimal comma shows.
struct ItalianLocale {
    QLocale before;
    ItalianLocale() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    ~ItalianLocale() { QLocale::setDefault(before); }
};

TEST_F(CurvesWindow, F3OpensItAsAToolWindowOfTheMainOneAndItsMenuNamesTheKey)
{
    ASSERT_EQ(curves(), nullptr);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F3);
    ::CurvesWindow *window = curves();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->parentWidget(), form.get());
    EXPECT_EQ(window->windowType(), Qt::Tool);

    const QList<QAction *> actions = form->menu()->actions();
    const auto item = std::find_if(actions.begin(), actions.end(), [](QAction *a) {
        return a->text() == QStringLiteral("Curve di rivelazione");
    });
    ASSERT_NE(item, actions.end());
    EXPECT_EQ((*item)->shortcut(), QKeySequence(Qt::Key_F3));
    // The main window's keys work from it: F2 from here opens the second window.
    EXPECT_TRUE(window->actions().contains(*item));
    const auto f2 = std::find_if(actions.begin(), actions.end(), [](QAction *a) {
        return a->shortcut() == QKeySequence(Qt::Key_F2);
    });
    ASSERT_NE(f2, actions.end());
    EXPECT_TRUE(window->actions().contains(*f2));
}

TEST_F(CurvesWindow, OffersTheDefaultsOfACampaign)
{
    ::CurvesWindow *window = open();
    const std::optional<CampaignSettings> settings = window->settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->lengths, std::vector<std::int16_t>{100});
    EXPECT_EQ(settings->falseAlarms, (std::vector<double>{0.01, 0.001}));
    EXPECT_EQ(settings->dbPoints().size(), 25u);
    EXPECT_EQ(settings->steps, 10'000);
    EXPECT_FALSE(settings->linear);
    EXPECT_TRUE(window->seedEdit()->text().isEmpty()) << "the seed from the clock";
    EXPECT_FALSE(window->stopButton()->isEnabled());
}

// The campaign the window runs is the engine's for the controls' settings, count for count, and
// the table shows each of its points.
TEST_F(CurvesWindow, ASmallCampaignFillsTheTableWithTheEnginesCounts)
{
    ::CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    const CampaignResult &shown = *window->result();
    EXPECT_FALSE(shown.partial);
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_EQ(window->progressBar()->value(), window->progressBar()->maximum());

    // The controls' campaign written out, not read back from them.
    CampaignSettings expected;
    expected.lengths = {100};
    expected.falseAlarms = {0.01};
    expected.dbFrom = -6;
    expected.dbTo = -4;
    expected.dbStep = 1;
    expected.steps = 1000;
    expected.seed = 5;
    expected.linear = true;
    Campaign campaign(expected, exactModel());
    const CampaignResult alone = campaign.run({1, {}});
    ASSERT_EQ(shown.lengths.size(), 1u);
    ASSERT_EQ(shown.lengths[0].points.size(), 1u);
    ASSERT_EQ(shown.lengths[0].points[0].size(), 3u);
    EXPECT_EQ(shown.lengths[0].targets[0].measured.count, alone.lengths[0].targets[0].measured.count);
    for (std::size_t d = 0; d < 3; ++d) {
        EXPECT_EQ(shown.lengths[0].points[0][d].detection.count, alone.lengths[0].points[0][d].detection.count);
        EXPECT_EQ(shown.lengths[0].points[0][d].detection.steps, 1000);
        EXPECT_EQ(shown.lengths[0].points[0][d].detectionLin.count, alone.lengths[0].points[0][d].detectionLin.count);
    }

    QTableView *table = window->pointsTable();
    ASSERT_EQ(table->model()->rowCount(), 3);
    const int pd = column(table, QStringLiteral("P(D) %"));
    const int interval = column(table, QStringLiteral("P(D) 95 %"));
    const int lin = column(table, QStringLiteral("P(D) lineare %"));
    for (int row = 0; row < 3; ++row) {
        const PointResult &point = shown.lengths[0].points[0][std::size_t(row)];
        EXPECT_EQ(cell(table, row, 0), QString::number(-6 + row));
        EXPECT_EQ(cell(table, row, 1), "100");
        Rate counted = point.detection;
        counted.value = double(point.detection.count) / 1000;
        EXPECT_EQ(cell(table, row, pd), measuredTexts(counted).value) << row;
        EXPECT_EQ(cell(table, row, interval), measuredTexts(point.detection).interval()) << row;
        EXPECT_EQ(cell(table, row, lin), measuredTexts(point.detectionLin).value) << row;
    }
    EXPECT_EQ(window->lossesTable()->model()->rowCount(), 1);
    EXPECT_EQ(window->progressBar()->value(), window->progressBar()->maximum()) << "the bar full at the end";
    EXPECT_TRUE(window->plot()->accessibleDescription().contains(QStringLiteral("3 di 3 punti misurati")))
        << window->plot()->accessibleDescription().toStdString();
    EXPECT_TRUE(window->statusLabel()->text().startsWith(QStringLiteral("Campagna completa")));
}

// "Ingressi" chosen from the keyboard (Tab reaches it: EveryControlIsReachedByTabAndNamed) reaches the campaign: Gaussian inputs give the counts a
// campaign of Gaussian inputs gives alone, and the law goes back to uniform for the next.
TEST_F(CurvesWindow, TheInputLawChosenFromTheKeyboardReachesTheCampaign)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    EXPECT_EQ(window->lawBox()->currentText(), QStringLiteral("uniformi")) << "the main window's law by default";
    EXPECT_EQ(window->lawBox()->accessibleName(), QStringLiteral("Ingressi"));
    window->activateWindow();
    window->lawBox()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lawBox()->hasFocus(); }));
    QTest::keyClick(window->lawBox(), Qt::Key_Down);
    EXPECT_EQ(window->lawBox()->currentText(), QStringLiteral("gaussiani"));
    ASSERT_TRUE(window->settings());
    EXPECT_EQ(window->settings()->law, terna::InputLaw::gaussian);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    EXPECT_EQ(window->result()->settings.law, terna::InputLaw::gaussian);

    CampaignSettings expected = *window->settings();
    Campaign campaign(expected, exactModel(terna::InputLaw::gaussian));
    const CampaignResult alone = campaign.run({1, {}});
    for (std::size_t d = 0; d < 3; ++d)
        EXPECT_EQ(window->result()->lengths[0].points[0][d].detection.count, alone.lengths[0].points[0][d].detection.count) << d;
    EXPECT_EQ(window->result()->lossReference, alone.lossReference);

    QTest::keyClick(window->lawBox(), Qt::Key_Up);
    ASSERT_TRUE(window->settings());
    EXPECT_EQ(window->settings()->law, terna::InputLaw::uniform);
}

// "Si/Ni richiesto" shows the campaign's required Si/Ni, a row a level, with the one-bit loss
// beside the uniform law's reference; the plot's description says the same numbers.
TEST_F(CurvesWindow, TheRequiredSiNiTabShowsTheCampaignsCrossings)
{
    ItalianLocale italian;
    ::CurvesWindow *window = open();
    setSmall(window, true);
    window->fromBox()->setValue(-9);
    window->toBox()->setValue(1);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    const CampaignResult &shown = *window->result();
    QTableWidget *table = window->requiredTable();
    ASSERT_EQ(table->rowCount(), 2);
    const RequiredSiNiTexts texts = requiredSiNiTexts(shown);
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < table->columnCount(); ++c)
            EXPECT_EQ(table->item(row, c)->text(), texts.rows[std::size_t(row)][c]) << row << " " << c;
    }
    const int measuredColumn = int(texts.headers.indexOf(QStringLiteral("Si/Ni misurata dB")));
    const int referenceColumn = int(texts.headers.indexOf(QStringLiteral("Riferimento dB")));
    const RequiredSiNi &half = shown.lengths[0].targets[0].required[0];
    ASSERT_TRUE(half.measured) << "P(D) 0,5 is crossed between -9 and 1 dB at Beta 100";
    EXPECT_EQ(table->item(0, measuredColumn)->text(), fixedText(half.measured->dB, 2));
    EXPECT_NEAR(half.measured->dB, -3.08, 0.5);
    EXPECT_EQ(table->item(0, referenceColumn)->text(), QStringLiteral("4,77"));
    EXPECT_TRUE(window->plot()->accessibleDescription().contains(requiredSiNiSummary(shown)))
        << window->plot()->accessibleDescription().toStdString();
    const auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("Tabelle"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(table)), QStringLiteral("Si/Ni ric&hiesto"));
}

// "Coefficiente di correlazione": with Gaussian inputs the measured points are the campaign's
// means, each within 4 standard errors of the arcsine formula at -10, 0 and +10 dB, under the
// two laws' lines (0.058 and 0.033 at -10 dB); the legend covers no point or line at any size.
TEST_F(CurvesWindow, TheCoefficientTabShowsTheMeansUnderBothLawsLines)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->fromBox()->setValue(-10);
    window->toBox()->setValue(10);
    window->stepBox()->setValue(10);
    window->stepsBox()->setValue(20'000);
    window->lawBox()->setCurrentIndex(1);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    const CampaignResult &shown = *window->result();
    CoefficientPlot *plot = window->coefficientPlot();
    auto *figures = window->findChild<QTabWidget *>(QStringLiteral("Grafici"));
    ASSERT_NE(figures, nullptr);
    ASSERT_GE(figures->indexOf(plot), 0);
    EXPECT_EQ(figures->tabText(figures->indexOf(plot)), QStringLiteral("Coefficiente di correlazione"));
    figures->setCurrentWidget(plot);

    // The lines: the uniform law's formula, then the arcsine's.
    ASSERT_GE(plot->graphCount(), 3);
    const auto lineAt = [plot](int g, double dB) {
        const auto at = plot->graph(g)->data()->findBegin(dB - 1e-9, false);
        EXPECT_NEAR(at->key, dB, 1e-9);
        return at->value;
    };
    EXPECT_TRUE(plot->graph(0)->name().contains(QStringLiteral("uniformi")));
    EXPECT_TRUE(plot->graph(1)->name().contains(QStringLiteral("gaussiani")));
    EXPECT_NEAR(lineAt(0, -10), 0.1 / 3, 1e-12);
    EXPECT_NEAR(lineAt(1, -10), 2 / M_PI * std::asin(0.1 / 1.1), 1e-12);
    EXPECT_NEAR(lineAt(1, -10), 0.058, 0.0005);

    const QCPGraph *points = plot->graph(2);
    ASSERT_EQ(points->data()->size(), 3);
    const std::vector<PointOutputs> &outputs = shown.lengths[0].outputs;
    for (int i = 0; i < 3; ++i) {
        const double dB = -10 + 10 * i;
        const auto at = points->data()->at(i);
        EXPECT_EQ(at->key, dB);
        EXPECT_EQ(at->value, outputs[std::size_t(i)].coefficient.value) << dB;
        const double arcsine = terna::theory::meanDoubledOutputAtDb(dB, terna::InputLaw::gaussian);
        EXPECT_NEAR(at->value, arcsine, 4 * outputs[std::size_t(i)].coefficient.standardError) << dB << " dB";
    }
    EXPECT_TRUE(plot->accessibleDescription().contains(QStringLiteral("ingressi gaussiani")));
    EXPECT_TRUE(plot->accessibleDescription().contains(fixedText(outputs[1].coefficient.value, 4)));

    for (const QSize size : {fittedGeometry(QRect(0, 0, 1100, 860), QMargins(1, 20, 1, 5), QRect(0, 0, 1366, 768)).size(),
                             QSize(1918, 1055), window->minimumSizeHint()}) {
        window->resize(size);
        QApplication::processEvents();
        plot->replot();
        const QRectF legend = plot->legend->outerRect();
        const PlottedPixels drawn = plottedPixels(*plot);
        EXPECT_TRUE(pointsWithin(legend, drawn.points, 4).empty()) << size.width() << "x" << size.height();
        EXPECT_TRUE(pointsWithin(legend, drawn.lines, 1).empty()) << size.width() << "x" << size.height();
        EXPECT_TRUE(plot->rect().contains(legend.toRect())) << "the legend whole";
    }
}

// "Famiglia ROC": at a campaign's end four evenly spaced Si/Ni are ticked, each a ROC of the
// campaign's histograms; a marker is a measured point of its ROC where the axis puts it (log10
// P(FA) on the logarithmic axis, the normal deviate of P(D) on the probability one); unticking a
// Si/Ni drops its curve; the legend covers no point or line on any scale.
TEST_F(CurvesWindow, TheRocFamilyTabDrawsTheChosenSiNisOnTheChosenAxes)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->fromBox()->setValue(-8);
    window->toBox()->setValue(0);
    window->stepBox()->setValue(2);
    window->stepsBox()->setValue(5000);
    ASSERT_TRUE(runToEnd(window));
    RocFamilyPage *page = window->rocFamily();
    auto *figures = window->findChild<QTabWidget *>(QStringLiteral("Grafici"));
    ASSERT_NE(figures, nullptr);
    EXPECT_EQ(figures->tabText(figures->indexOf(page)), QStringLiteral("Famiglia ROC"));
    figures->setCurrentWidget(page);
    RocFamilyPlot *plot = page->plot();
    ASSERT_EQ(page->pointsList()->count(), 5);
    std::vector<double> drawn;
    for (const MeasuredRoc &roc : plot->rocs())
        drawn.push_back(roc.dB);
    EXPECT_EQ(drawn, (std::vector<double>{-8, -6, -2, 0})) << "four evenly spaced, the ends among them";
    EXPECT_EQ(RocFamilyPage::defaultPoints(2), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(RocFamilyPage::defaultPoints(601), (std::vector<std::size_t>{0, 200, 400, 600}));

    const MeasuredRoc expected = measuredRoc(*window->result(), 0, 1, exactModel());
    ASSERT_EQ(plot->rocs()[1].points.size(), expected.points.size());

    page->falseAlarmScaleBox()->setScale(ProbabilityScale::Logarithmic);
    page->detectionScaleBox()->setScale(ProbabilityScale::Normal);
    EXPECT_TRUE(plot->accessibleDescription().contains(QStringLiteral("logaritmica")));
    EXPECT_TRUE(plot->accessibleDescription().contains(QStringLiteral("AUC misurata")));
    // Graphs: each curve's line, then its markers.
    ASSERT_GE(plot->graphCount(), 8);
    for (int c = 0; c < 4; ++c) {
        const MeasuredRoc &roc = plot->rocs()[std::size_t(c)];
        const QCPGraph *marks = plot->graph(2 * c + 1);
        ASSERT_GE(marks->data()->size(), 4) << c;
        for (auto it = marks->data()->constBegin(); it != marks->data()->constEnd(); ++it) {
            const auto match = std::find_if(roc.points.begin(), roc.points.end(), [&](const MeasuredRocPoint &p) {
                return p.falseAlarm.value > 0 && std::abs(std::log10(p.falseAlarm.value) - it->key) < 1e-9
                       && p.detection.value > 0 && p.detection.value < 1
                       && std::abs(terna::theory::normalQuantile(p.detection.value) - it->value) < 1e-9;
            });
            EXPECT_NE(match, roc.points.end()) << "curve " << c << ": a marker at (" << it->key << ", " << it->value
                                               << ") is no measured point";
        }
    }

    for (const QSize size : {fittedGeometry(QRect(0, 0, 1100, 860), QMargins(1, 20, 1, 5), QRect(0, 0, 1366, 768)).size(),
                             QSize(1918, 1055), window->minimumSizeHint()}) {
        for (const ProbabilityScale scale : {ProbabilityScale::Linear, ProbabilityScale::Logarithmic}) {
            page->falseAlarmScaleBox()->setScale(scale);
            window->resize(size);
            QApplication::processEvents();
            plot->replot();
            const QRectF legend = plot->legend->outerRect();
            const PlottedPixels pixels = plottedPixels(*plot);
            ASSERT_GT(pixels.points.size(), 16u);
            EXPECT_TRUE(pointsWithin(legend, pixels.points, 4).empty()) << size.width() << "x" << size.height();
            EXPECT_TRUE(pointsWithin(legend, pixels.lines, 1).empty()) << size.width() << "x" << size.height();
        }
    }

    page->pointsList()->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(plot->rocs().size(), 3u);
    EXPECT_EQ(plot->rocs()[0].dB, -6);

    // "Salva grafico" saves the figure shown on the axes chosen: its SVG has the decades of the
    // logarithmic P(FA) and the probability scale's ticks of P(D).
    page->falseAlarmScaleBox()->setScale(ProbabilityScale::Logarithmic);
    const QString svg = folder.filePath("famiglia.svg");
    ASSERT_TRUE(window->savePlot(svg));
    QStringList svgTexts;
    QXmlStreamReader reader(written(svg));
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("text"))
            svgTexts << reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }
    ASSERT_FALSE(reader.hasError());
    for (const QString &text : {QStringLiteral("10\u207b\u00b2"), QStringLiteral("P(FA), scala logaritmica"),
                                numberToText(0.999), QStringLiteral("P(D), scala di probabilit\u00e0")})
        EXPECT_TRUE(svgTexts.contains(text)) << text.toStdString() << ": " << svgTexts.join(' ').left(400).toStdString();
    EXPECT_FALSE(svgTexts.contains(QStringLiteral("Si/Ni (dB)"))) << "the ROC family, not the detection curves";
}

// While the campaign runs the user interface's thread turns its event loop: the progress grows
// and the window refreshes before the end, and Interrompi stops it with what it has.
TEST_F(CurvesWindow, InterrompiStopsTheCampaignAndItsResultIsMarkedPartial)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->toBox()->setValue(18); // 25 points
    window->stepsBox()->setValue(kMaximumSteps);
    QSignalSpy refreshed(window, &::CurvesWindow::refreshed);
    QSignalSpy finished(window, &::CurvesWindow::finished);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    ASSERT_TRUE(window->isRunning());
    EXPECT_FALSE(window->startButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->progressBar()->value() > 0; }, 60'000))
        << "the progress bar grows while the campaign runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 2; }, 60'000)) << "refreshes while it runs";
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->progressBar()->text().contains(QStringLiteral("passi al secondo")); },
                                60'000))
        << window->progressBar()->text().toStdString();

    QTest::mouseClick(window->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10'000)) << "stopped within a few steps";
    ASSERT_TRUE(window->result());
    EXPECT_TRUE(window->result()->partial);
    EXPECT_LT(window->progressBar()->value(), window->progressBar()->maximum());
    EXPECT_TRUE(window->statusLabel()->text().startsWith(QStringLiteral("Campagna interrotta: risultati parziali")))
        << window->statusLabel()->text().toStdString();
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_FALSE(window->stopButton()->isEnabled());

    // It exports what it has, marked partial: the points measured, no empty rows.
    const QString answer = folder.filePath("parziale.csv");
    dialog.answer(answer);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Esporta dati")), Qt::LeftButton);
    const QStringList lines = QString::fromUtf8(written(answer).mid(3)).split('\n');
    ASSERT_GT(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Curve di rivelazione;interrotta: risultati parziali"));
    const auto blank = std::find(lines.begin() + 7, lines.end(), QString());
    int measured = 0;
    for (const PointResult &point : window->result()->lengths[0].points[0])
        measured += point.detection.steps > 0;
    EXPECT_EQ(blank - (lines.begin() + 7), measured) << "one row a measured point";
    EXPECT_LT(measured, 25);
}

// Interrompi right after Avvia, while the thresholds of a long Beta may still be computed, ends
// the campaign, and the window runs the next one.
TEST_F(CurvesWindow, InterrompiRightAfterAvviaEndsItAndTheNextRuns)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->lengthBox(0)->setChecked(false);
    window->lengthBox(kLengths.size() - 1)->setChecked(true); // 6400
    for (std::size_t i = 0; i < ::CurvesWindow::kFalseAlarms.size(); ++i)
        window->falseAlarmBox(i)->setChecked(true);
    QSignalSpy finished(window, &::CurvesWindow::finished);
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(window->start());
    window->stop();
    ASSERT_TRUE(finished.wait(300'000));
    std::printf("  stopped after %.2f s\n", double(waited.elapsed()) / 1000);
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->statusLabel()->text().contains(QStringLiteral("nterrotta")))
        << window->statusLabel()->text().toStdString();

    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    EXPECT_FALSE(window->result()->partial);
    EXPECT_EQ(window->pointsTable()->model()->rowCount(), 3);
}

// The threads of this process that carry the campaign's name, and their nice values.
std::map<int, int> campaignThreads()
{
    std::map<int, int> threads; // thread id -> nice value
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (text.mid(open + 1, close - open - 1) != CampaignRunner::kThreadName)
            continue;
        // The fields after the command's closing parenthesis; the nice value is the 19th of the line.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 16)
            threads[task.toInt()] = fields[16].toInt();
    }
    return threads;
}

int niceOfThisThread()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    EXPECT_EQ(errno, 0);
    return nice;
}

// The campaign's threads, its pool included, run ten nice values below the thread that started
// it (the user interface's), at most at 19, whatever the value the program started at: here as
// it started, and with the user interface's thread first lowered by 5.
TEST_F(CurvesWindow, TheCampaignsThreadsYieldToTheUserInterface)
{
    ::CurvesWindow *window = open();
    for (const int lowered : {0, 5}) {
        const int before = niceOfThisThread();
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(gettid()), std::min(19, before + lowered)), 0);
        const int interface = niceOfThisThread();
        setSmall(window);
        window->stepsBox()->setValue(kMaximumSteps);
        window->toBox()->setValue(18);
        QSignalSpy finished(window, &::CurvesWindow::finished);
        ASSERT_TRUE(window->start());
        // The worker, the snapshots' thread and the pool.
        std::map<int, int> threads;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            threads = campaignThreads();
            return int(threads.size()) >= CampaignRunner::defaultThreads() + 2;
        }, 60'000)) << threads.size() << " threads";
        window->stop();
        ASSERT_TRUE(finished.wait(60'000));
        std::printf("  started at nice %d, the user interface at %d: %zu campaign threads\n", before, interface,
                    threads.size());
        EXPECT_EQ(niceOfThisThread(), interface) << "the user interface's thread is left as it was";
        for (const auto &[thread, nice] : threads)
            EXPECT_EQ(nice, std::min(19, interface + CampaignRunner::kNicer)) << "thread " << thread << ", lowered by " << lowered;
    }
}

// Closing the window stops its campaign, once the user says so: soon no thread of it is left.
TEST_F(CurvesWindow, ClosingTheWindowStopsItsCampaign)
{
    MessageBoxAnswer user(QStringLiteral("Interrompi senza salvare"));
    ::CurvesWindow *window = open();
    setSmall(window);
    window->stepsBox()->setValue(kMaximumSteps);
    window->toBox()->setValue(18);
    ASSERT_TRUE(window->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(campaignThreads().size()) >= CampaignRunner::defaultThreads(); }, 60'000));
    QElapsedTimer closed;
    closed.start();
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return campaignThreads().empty(); }, 30'000))
        << campaignThreads().size() << " campaign threads still run";
    std::printf("  no campaign thread %.2f s after the close\n", double(closed.elapsed()) / 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isRunning(); }, 10'000));
    EXPECT_EQ(user.asked.size(), 1);
    EXPECT_FALSE(window->isVisible());
}

// "Esporta dati" writes the command line's rows, every number with the digits that read back to
// the same double, in the user's locale: ';' between fields and the decimal comma; then each
// target's P(FA) with its count and steps.
TEST_F(CurvesWindow, ExportWritesEveryNumberInFullWithTheLocalesSeparator)
{
    const ItalianLocale italian;
    ::CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    const CampaignResult &result = *window->result();

    const QString answer = folder.filePath("curve");
    dialog.answer(answer);
    QPushButton *button = window->findChild<QPushButton *>(QStringLiteral("Esporta dati"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const QByteArray bytes = written(answer + ".csv");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark, as spreadsheets expect";
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split('\n');
    ASSERT_EQ(lines.size(), 18) << "5 lines of the campaign, blank, header, 3 points, blank, header, 1 target, "
                                   "blank, header, 2 levels of the required Si/Ni, end";
    EXPECT_EQ(lines[0], QStringLiteral("Curve di rivelazione;completa"));
    EXPECT_EQ(lines[2], QStringLiteral("Seme;5"));
    EXPECT_EQ(lines[3], QStringLiteral("Passi per punto;1000"));
    EXPECT_EQ(lines[4], QStringLiteral("Passi di rumore al massimo;%1").arg(kDefaultNoiseCap));
    EXPECT_EQ(lines[5], "");

    // The command line's CSV, with ';' and the comma: the same fields.
    const QStringList command = QString::fromStdString(campaignCsv(result)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(command.size(), 4);
    EXPECT_EQ(lines[6].split(';'), command[0].split(','));
    const QLocale locale;
    for (int row = 0; row < 3; ++row) {
        const QStringList fields = lines[7 + row].split(';');
        const QStringList plain = command[1 + row].split(',');
        ASSERT_EQ(fields.size(), plain.size()) << row;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            EXPECT_FALSE(fields[f].contains('.')) << "no full stop in Italian: " << fields[f].toStdString();
            bool ok = false;
            EXPECT_EQ(locale.toDouble(fields[f], &ok), QLocale::c().toDouble(plain[f])) << row << " " << f;
            EXPECT_TRUE(ok) << fields[f].toStdString();
        }
        // The figures the window shows rounded, written whole.
        const PointResult &point = result.lengths[0].points[0][std::size_t(row)];
        const QStringList header = lines[6].split(';');
        const auto field = [&](const char *name) { return locale.toDouble(fields[header.indexOf(QString::fromLatin1(name))]); };
        EXPECT_EQ(field("pd"), point.detection.value);
        EXPECT_EQ(field("pd_ic_inf"), point.detection.interval.low);
        EXPECT_EQ(field("pd_ic_sup"), point.detection.interval.high);
        EXPECT_EQ(field("pd_prevista"), point.detection.predicted);
        EXPECT_EQ(field("pd_lineare"), point.detectionLin.value);
        EXPECT_EQ(field("passi"), 1000);
    }
    EXPECT_EQ(lines[10], "");

    const QStringList header = lines[11].split(';');
    const QStringList target = lines[12].split(';');
    ASSERT_EQ(target.size(), header.size());
    const TargetResult &measured = result.lengths[0].targets[0];
    const auto field = [&](const char *name) {
        const qsizetype at = header.indexOf(QString::fromLatin1(name));
        EXPECT_GE(at, 0) << name;
        return at < 0 ? QString() : target[at];
    };
    EXPECT_EQ(field("beta"), "100");
    EXPECT_EQ(field("pfa_obiettivo"), QStringLiteral("0,01")) << "the user's decimal comma";
    EXPECT_EQ(field("pfa_passi").toLongLong(), measured.measured.steps);
    EXPECT_EQ(field("pfa_conteggio").toLongLong(), measured.measured.count);
    EXPECT_EQ(field("pfa_lineare_conteggio").toLongLong(), measured.measuredLin.count);
    for (const auto &[name, value] : {std::pair{"soglia", measured.threshold}, std::pair{"pfa", measured.measured.value},
                                      std::pair{"pfa_ic_inf", measured.measured.interval.low},
                                      std::pair{"pfa_ic_sup", measured.measured.interval.high},
                                      std::pair{"pfa_prevista", measured.measured.predicted},
                                      std::pair{"soglia_lineare", measured.linearThreshold}}) {
        bool ok = false;
        EXPECT_EQ(locale.toDouble(field(name), &ok), value) << name << ": " << field(name).toStdString();
        EXPECT_TRUE(ok) << name;
    }
    // Against the locale itself, which a table and its CSV sharing a wrong separator would not meet.
    EXPECT_TRUE(numbersUseTheLocalesSeparator(italianLocale(), QString::fromUtf8(bytes.mid(3)), 3 * 6));

    // The required Si/Ni of each level, its prediction written whole.
    EXPECT_EQ(lines[13], "");
    const QStringList requiredHeader = lines[14].split(';');
    for (std::size_t level = 0; level < kRequiredDetections.size(); ++level) {
        const QStringList fields = lines[15 + int(level)].split(';');
        ASSERT_EQ(fields.size(), requiredHeader.size());
        const RequiredSiNi &required = measured.required[level];
        EXPECT_EQ(locale.toDouble(fields[requiredHeader.indexOf("pd_obiettivo")]), kRequiredDetections[level]);
        const QString predicted = fields[requiredHeader.indexOf("sini_prevista_db")];
        if (required.predicted)
            EXPECT_EQ(locale.toDouble(predicted), *required.predicted) << level;
        else
            EXPECT_EQ(predicted, QString()) << level;
    }
}


// The window in Arabic: its table and its file write U+066B, two bytes, and not a NUL.
TEST_F(CurvesWindow, InArabicTheTableAndTheExportWriteTheArabicSeparator)
{
    const DefaultLocale arabic(arabicLocale());
    ::CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    const CampaignResult &shown = *window->result();
    QTableView *table = window->pointsTable();
    ASSERT_EQ(table->model()->rowCount(), 3);
    QStringList headers;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headers << table->model()->headerData(c, Qt::Horizontal).toString();
    for (int row = 0; row < 3; ++row) {
        QStringList cells, expanded;
        for (const QString &cell : rowTexts(table, row)) {
            cells << cell;
            expanded << cell.split(QStringLiteral(" \u2013 "));
        }
        EXPECT_TRUE(numbersUseTheLocalesSeparator(arabicLocale(), cells.join(QLatin1Char(' ')), 4)) << row;
        // The table's one cell an interval, its two ends in the rates' columns of the CSV.
        QStringList csvHeaders;
        for (int c = 0; c < headers.size(); ++c) {
            if (cells[c].contains(QStringLiteral(" \u2013 ")))
                csvHeaders << headers[c] + QStringLiteral(" da") << headers[c] + QStringLiteral(" a");
            else
                csvHeaders << headers[c];
        }
        EXPECT_EQ(checkRates(arabicLocale(), csvHeaders, expanded,
                             pointRates(shown.lengths[0].targets[0], shown.lengths[0].points[0][std::size_t(row)]),
                             "row " + std::to_string(row)),
                  12);
    }

    const QString answer = folder.filePath("curve");
    dialog.answer(answer);
    QPushButton *button = window->findChild<QPushButton *>(QStringLiteral("Esporta dati"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const QByteArray bytes = written(answer + ".csv");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\0')) << "a NUL for a separator cut to one byte";
    EXPECT_TRUE(bytes.contains("\xD9\xAB")) << "U+066B in UTF-8";
    EXPECT_TRUE(numbersUseTheLocalesSeparator(arabicLocale(), QString::fromUtf8(bytes.mid(3)), 3 * 6));
}

TEST_F(CurvesWindow, SavesThePlotAsPngSvgOrPdfWithTheCurvesDrawn)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    struct Case {
        const char *name;
        QByteArray start;
    };
    QPushButton *button = window->findChild<QPushButton *>(QStringLiteral("Salva grafico"));
    ASSERT_NE(button, nullptr);
    for (const Case &c : {Case{"curve.png", "\x89PNG"}, Case{"curve.svg", "<?xml"}, Case{"curve.pdf", "%PDF"}}) {
        dialog.answer(folder.filePath(c.name));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(written(folder.filePath(c.name)).startsWith(c.start)) << c.name;
    }
    const QImage picture(folder.filePath("curve.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(countColour(picture, qRgb(0, 114, 178), picture.rect()), 50) << "the first target's colour";
}

TEST_F(CurvesWindow, AFailingWriteSaysSo)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    // Root may write into a read-only folder, so the folder here is a file.
    QFile blocker(folder.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const char *name : {"Esporta dati", "Salva grafico"}) {
        dialog.answer(folder.filePath(QString::fromLatin1(name) == "Esporta dati" ? "a-file/curve.csv" : "a-file/curve.png"));
        MessageBoxCloser closer;
        QTest::mouseClick(window->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_TRUE(closer.shown().startsWith(QStringLiteral("Impossibile scrivere il file"))) << name;
        EXPECT_TRUE(closer.shown().contains(QStringLiteral("a-file"))) << name;
    }
    {
        // A disk that fills up during the write.
        const FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        dialog.answer(folder.filePath("pieno.csv"));
        MessageBoxCloser closer;
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Esporta dati")), Qt::LeftButton);
        EXPECT_TRUE(closer.shown().startsWith(QStringLiteral("Impossibile scrivere il file"))) << "a full disk";
    }
    EXPECT_FALSE(QFile::exists(folder.filePath("pieno.csv"))) << "nothing half-written";
}

TEST_F(CurvesWindow, ControlsThatDescribeNoCampaignSayWhyAndStartNothing)
{
    ::CurvesWindow *window = open();
    struct Case {
        const char *what;
        std::function<void(::CurvesWindow *)> set;
        const char *reason;
    };
    const Case cases[] = {
        {"no Beta", [](::CurvesWindow *w) { w->lengthBox(0)->setChecked(false); }, "Nessuna lunghezza Beta"},
        {"no target",
         [](::CurvesWindow *w) {
             for (std::size_t i = 0; i < ::CurvesWindow::kFalseAlarms.size(); ++i)
                 w->falseAlarmBox(i)->setChecked(false);
         },
         "Nessuna P(FA) obiettivo"},
        {"a free value that is no number", [](::CurvesWindow *w) { w->otherFalseAlarm()->setText("abc"); }, "Altro valore"},
        {"a free value above 0.5", [](::CurvesWindow *w) { w->otherFalseAlarm()->setText("0,6"); }, "Altro valore"},
        {"to below from", [](::CurvesWindow *w) { w->toBox()->setValue(-20); }, "Si/Ni finale minore"},
    };
    for (const Case &c : cases) {
        setSmall(window);
        c.set(window);
        EXPECT_FALSE(window->start()) << c.what;
        EXPECT_FALSE(window->isRunning()) << c.what;
        EXPECT_TRUE(window->statusLabel()->text().contains(QString::fromLatin1(c.reason)))
            << c.what << ": " << window->statusLabel()->text().toStdString();
    }
    setSmall(window);
    window->otherFalseAlarm()->setText("0,05");
    const std::optional<CampaignSettings> settings = window->settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->falseAlarms, (std::vector<double>{0.05, 0.01})) << "the free value beside the ticked one";
}

// The free P(FA) is read by the program's one rule for a typed number, as the command line reads
// --scala, --sini and --pfa: a comma or a point whatever the user's locale, a sign, an exponent;
// the blanks around it, which the field does not show, left out.
TEST_F(CurvesWindow, TheFreeFalseAlarmIsReadByTheOneRuleOfTypedNumbers)
{
    ::CurvesWindow *window = open();
    const struct {
        const char *typed;
        std::optional<double> read;
    } cases[] = {
        {"0,05", 0.05}, {"0.05", 0.05}, {" 0,05 ", 0.05}, {"+0,05", 0.05}, {",05", 0.05}, {"5e-2", 0.05},
        {"5E-2", 0.05}, {"0,5e-1", 0.05}, {"1,5e-3", 0.0015}, {"0,000001", 1e-6}, {"0,05.1", std::nullopt},
        {"0..05", std::nullopt}, {"5e", std::nullopt}, {"0x1p-4", std::nullopt}, {"0 05", std::nullopt},
        {"\xd9\xa0\xd9\xab\xd9\xa5", std::nullopt}, // the Arabic digits and separator: ٠٫٥
    };
    for (const QLocale &locale : {QLocale(QLocale::C), italianLocale(), arabicLocale()}) {
        const DefaultLocale user(locale);
        for (const auto &c : cases) {
            const QString typed = QString::fromUtf8(c.typed);
            ASSERT_EQ(terna::typedNumber(typed.trimmed().toStdString()), c.read) << c.typed << ": the case agrees with the rule";
            EXPECT_EQ(fieldNumber(typed), c.read) << c.typed;
            setSmall(window);
            window->otherFalseAlarm()->setText(typed);
            QString error;
            const std::optional<CampaignSettings> settings = window->settings(&error);
            const std::string where = locale.name().toStdString() + ": " + c.typed;
            ASSERT_EQ(settings.has_value(), c.read.has_value()) << where << ": " << error.toStdString();
            if (settings) {
                EXPECT_EQ(settings->falseAlarms, (std::vector<double>{std::max(*c.read, 0.01), std::min(*c.read, 0.01)}))
                    << where << ": the free value beside the ticked one, the larger first";
            } else {
                EXPECT_TRUE(error.contains(QStringLiteral("Altro valore"))) << where << ": " << error.toStdString();
            }
        }
    }
}

// The boxes of Si/Ni read a comma or a point too, whatever the locale.
TEST_F(CurvesWindow, TheSiNiBoxesTakeACommaOrAPoint)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    const auto type = [](QDoubleSpinBox *box, const char *keys) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(keys));
        QTest::keyClick(box, Qt::Key_Return);
    };
    type(window->fromBox(), "-7.5");
    type(window->toBox(), "-4,5");
    type(window->stepBox(), "1,5");
    const std::optional<CampaignSettings> settings = window->settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->dbFrom, -7.5);
    EXPECT_EQ(settings->dbTo, -4.5);
    EXPECT_EQ(settings->dbStep, 1.5);
}

TEST_F(CurvesWindow, CtrlCCopiesTheSelectedPointsTabSeparated)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    QTableView *table = window->pointsTable();
    table->setFocus();
    table->selectRow(0);
    table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              rowTexts(table, 0).join('\t') + '\n' + rowTexts(table, 2).join('\t') + '\n');
}

// Tab reaches every control, and each has a name a screen reader says.
TEST_F(CurvesWindow, EveryControlIsReachedByTabAndNamed)
{
    ::CurvesWindow *window = open();
    std::vector<QWidget *> controls{window->otherFalseAlarm(), window->fromBox(),     window->toBox(),
                                    window->stepBox(),         window->stepsBox(),    window->noiseCapBox(),
                                    window->seedEdit(),        window->linearBox(),   window->lawBox(),        window->startButton(),
                                    window->plot(),            window->pointsTable(),
                                    window->findChild<QCheckBox *>(QStringLiteral("Campionamento d'importanza per P(FA)"))};
    for (std::size_t i = 0; i < kLengths.size(); ++i)
        controls.push_back(window->lengthBox(i));
    for (std::size_t i = 0; i < ::CurvesWindow::kFalseAlarms.size(); ++i)
        controls.push_back(window->falseAlarmBox(i));
    controls.push_back(window->openCampaignButton());
    // Before any campaign the buttons that act on one are disabled, and so no stop of Tab.
    for (QWidget *idle : {static_cast<QWidget *>(window->exportDataButton()), static_cast<QWidget *>(window->savePlotButton()),
                          static_cast<QWidget *>(window->saveCampaignButton()), static_cast<QWidget *>(window->continueButton())})
        EXPECT_FALSE(idle->isEnabled()) << idle->objectName().toStdString();

    std::set<QWidget *> reached;
    window->lengthBox(0)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lengthBox(0)->hasFocus(); }));
    for (int i = 0; i < 60; ++i) {
        // The widget with the focus, and the widgets around it it is the focus proxy of, which
        // say they have it too (a screen reader hears each).
        for (QWidget *widget = QApplication::focusWidget(); widget && widget != window; widget = widget->parentWidget()) {
            if (widget->hasFocus())
                reached.insert(widget);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *control : controls) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(reached.count(control)) << control->objectName().toStdString();
    }
    // Every stop of Tab, these and any other, says what it is.
    for (QWidget *stop : reached) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << stop->metaObject()->className() << " " << stop->objectName().toStdString() << ", role "
            << int(accessible->role());
    }
    EXPECT_FALSE(window->plot()->accessibleDescription().isEmpty());
    // The status line, read as its text, is never an empty name.
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(window->statusLabel());
    EXPECT_FALSE(status->text(QAccessible::Name).isEmpty());
}


// Counts what a table's view asks of its cells: the texts it formats (through a proxy in front
// of the window's model) and the cells it measures (through its item delegate).
struct CellWork {
    struct Proxy : QIdentityProxyModel {
        mutable int texts = 0;
        QVariant data(const QModelIndex &index, int role) const override
        {
            texts += role == Qt::DisplayRole;
            return QIdentityProxyModel::data(index, role);
        }
    };
    struct Delegate : QStyledItemDelegate {
        mutable int measured = 0;
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
        {
            ++measured;
            return QStyledItemDelegate::sizeHint(option, index);
        }
    };
    Proxy proxy;
    Delegate delegate;
    int changes = 0;

    explicit CellWork(QTableView *table)
    {
        proxy.setSourceModel(table->model());
        table->setModel(&proxy);
        table->setItemDelegate(&delegate);
        QObject::connect(&proxy, &QAbstractItemModel::dataChanged, [this] { ++changes; });
    }
    int total() const { return proxy.texts + delegate.measured; }
};

// A point's arrival costs the user interface's thread what the rows on the screen cost, whatever
// the table's length: between two snapshots of a campaign of 701 points the table formats no
// more cells than it shows (a few times over, as it paints) and measures none.
TEST_F(CurvesWindow, APointsArrivalCostsTheRowsOnTheScreenWhateverTheTablesLength)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->fromBox()->setValue(-20);
    window->toBox()->setValue(15);
    window->stepBox()->setValue(0.05); // 701 points
    window->stepsBox()->setValue(5000);
    QTableView *table = window->pointsTable();
    CellWork work(table);
    std::vector<int> texts, measured, changes;
    int before = 0, measuredBefore = 0, changesBefore = 0;
    QObject::connect(window, &::CurvesWindow::refreshed, [&] {
        // Each refresh's own share: what the last snapshot's arrival and its painting did.
        texts.push_back(work.proxy.texts - before);
        measured.push_back(work.delegate.measured - measuredBefore);
        changes.push_back(work.changes - changesBefore);
        before = work.proxy.texts;
        measuredBefore = work.delegate.measured;
        changesBefore = work.changes;
    });
    ASSERT_TRUE(runToEnd(window));
    ASSERT_EQ(table->model()->rowCount(), 701);
    ASSERT_GE(texts.size(), 3u) << "refreshes while it ran";
    const int shown = table->viewport()->height() / table->verticalHeader()->defaultSectionSize() + 2;
    const int bound = 4 * shown * table->model()->columnCount();
    // The first refresh makes the table anew for the campaign; the rest change it in place.
    const int most = *std::max_element(texts.begin() + 1, texts.end());
    std::printf("  %zu refreshes: at most %d cells formatted and %d measured in one, %d rows on the screen, "
                "%d changes\n",
                texts.size(), most, *std::max_element(measured.begin() + 1, measured.end()), shown,
                *std::max_element(changes.begin(), changes.end()));
    EXPECT_LE(most, bound) << "the cells on the screen, not the 701 rows";
    EXPECT_EQ(*std::max_element(measured.begin(), measured.end()), 0) << "no cell measured";
    EXPECT_GE(*std::max_element(texts.begin(), texts.end()), table->model()->columnCount()) << "the table is painted";
}

// A new campaign clears what the last one showed at its start, before anything of its own is
// measured: no row, no curve, no legend entry of the old one beside the new one's progress.
TEST_F(CurvesWindow, ANewCampaignClearsTheLastOnesResultsAtItsStart)
{
    ::CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_EQ(window->pointsTable()->model()->rowCount(), 3);
    ASSERT_GT(window->plot()->legend->itemCount(), 0);

    window->fromBox()->setValue(0);
    window->toBox()->setValue(18);
    window->stepsBox()->setValue(kMaximumSteps);
    QSignalSpy finished(window, &::CurvesWindow::finished);
    ASSERT_TRUE(window->start());
    EXPECT_FALSE(window->result());
    EXPECT_EQ(window->pointsTable()->model()->rowCount(), 0);
    EXPECT_EQ(window->lossesTable()->model()->rowCount(), 0);
    EXPECT_EQ(window->plot()->plottableCount(), 0);
    EXPECT_EQ(window->plot()->legend->itemCount(), 0);
    EXPECT_TRUE(window->plot()->accessibleDescription().startsWith(QStringLiteral("Campagna in corso")))
        << window->plot()->accessibleDescription().toStdString();
    EXPECT_TRUE(window->csvText().isEmpty()) << "nothing of the last campaign to export";
    // Its own points, when they come, are the new campaign's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pointsTable()->model()->rowCount() > 0; }, 60'000));
    EXPECT_EQ(cell(window->pointsTable(), 0, 0), "0");
    window->stop();
    ASSERT_TRUE(finished.wait(60'000));
}

// Alt and the underlined letter of a row's label (Beta, P(FA)) move the focus to the row's first
// check box, and tick or untick nothing; a line edit's label moves the focus to it.
TEST_F(CurvesWindow, AnAltKeyOnACheckBoxsLabelMovesTheFocusAndTogglesNothing)
{
    ::CurvesWindow *window = open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Case {
        Qt::Key key;
        QWidget *focused;
    };
    for (const Case &c : {Case{Qt::Key_B, window->lengthBox(0)}, Case{Qt::Key_F, window->falseAlarmBox(0)},
                          Case{Qt::Key_E, window->seedEdit()}}) {
        window->stepsBox()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->stepsBox()->hasFocus(); }));
        std::vector<bool> ticked;
        for (QCheckBox *box : window->findChildren<QCheckBox *>())
            ticked.push_back(box->isChecked());
        QTest::keyClick(window->stepsBox(), c.key, Qt::AltModifier);
        // A button's click on its label's key comes a moment later, animated.
        QTest::qWait(300);
        EXPECT_TRUE(c.focused->hasFocus()) << c.focused->objectName().toStdString();
        std::vector<bool> after;
        for (QCheckBox *box : window->findChildren<QCheckBox *>())
            after.push_back(box->isChecked());
        EXPECT_EQ(after, ticked) << "Alt+" << QKeySequence(c.key).toString().toStdString() << " toggled a box";
    }
}

// A screen reader hears the progress bar's points, pace and time left, and the status line.
TEST_F(CurvesWindow, TheProgressBarTellsAScreenReaderThePointsThePaceAndTheTimeLeft)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->toBox()->setValue(18);
    window->stepsBox()->setValue(kMaximumSteps);
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(window->progressBar());
    ASSERT_NE(bar, nullptr);
    QSignalSpy finished(window, &::CurvesWindow::finished);
    ASSERT_TRUE(window->start());
    EXPECT_FALSE(bar->text(QAccessible::Description).contains(QStringLiteral("rimasti")))
        << "no time left before the pace is measured";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->text(QAccessible::Description).contains(QStringLiteral("rimasti")); },
                                60'000))
        << bar->text(QAccessible::Description).toStdString();
    const QString description = bar->text(QAccessible::Description);
    std::printf("  the progress bar described: %s\n", qPrintable(description));
    EXPECT_TRUE(description.contains(QStringLiteral(" di 26 punti"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("passi al secondo"))) << description.toStdString();
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Avanzamento della campagna"));
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(window->statusLabel());
    EXPECT_TRUE(status->text(QAccessible::Name).startsWith(QStringLiteral("Campagna in corso")));
    EXPECT_EQ(status->text(QAccessible::Description), QStringLiteral("Stato della campagna"));
    window->stop();
    ASSERT_TRUE(finished.wait(60'000));
    EXPECT_TRUE(bar->text(QAccessible::Description).startsWith(QStringLiteral("Interrotta")))
        << bar->text(QAccessible::Description).toStdString();
}

// The cap on the noise steps is a field of the window, named and explained, that the campaign takes.
TEST_F(CurvesWindow, TheNoiseCapIsAFieldTheCampaignTakes)
{
    ::CurvesWindow *window = open();
    QDoubleSpinBox *cap = window->noiseCapBox();
    EXPECT_EQ(cap->accessibleName(), QStringLiteral("Passi di rumore al massimo"));
    EXPECT_TRUE(cap->toolTip().contains(QStringLiteral("P(FA)"))) << cap->toolTip().toStdString();
    EXPECT_EQ(cap->minimum(), double(kMinimumNoiseCap));
    EXPECT_EQ(cap->maximum(), double(kMaximumNoiseCap));
    EXPECT_EQ(window->settings()->noiseCap, kDefaultNoiseCap);
    cap->setValue(123'000);
    EXPECT_EQ(window->settings()->noiseCap, 123'000);
    cap->setValue(double(kMaximumNoiseCap));
    EXPECT_EQ(window->settings()->noiseCap, kMaximumNoiseCap) << "past what a 32-bit field holds";
    bool labelled = false;
    for (QLabel *label : window->findChildren<QLabel *>())
        labelled = labelled || (label->buddy() == cap && label->text().contains(QStringLiteral("rumore")));
    EXPECT_TRUE(labelled) << "an Italian label with its Alt key";
}

TEST_F(CurvesWindow, TheImportanceSamplingBoxReachesTheCampaignAndItsColumnsShowItsEstimate)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    auto *box = window->findChild<QCheckBox *>(QStringLiteral("Campionamento d'importanza per P(FA)"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Campionamento d'importanza per P(FA)"));
    EXPECT_TRUE(box->text().contains(QStringLiteral("&n"))) << "an Alt key";
    EXPECT_FALSE(box->isChecked()) << "the plain count alone by default";
    ASSERT_TRUE(window->settings());
    EXPECT_FALSE(window->settings()->rareFalseAlarms);
    // 10^-8 is beyond the count's reach: refused without importance sampling, taken with it.
    window->otherFalseAlarm()->setText(QStringLiteral("0,00000001"));
    EXPECT_FALSE(window->settings());
    box->setChecked(true);
    ASSERT_TRUE(window->settings());
    EXPECT_TRUE(window->settings()->rareFalseAlarms);
    window->noiseCapBox()->setValue(double(kMinimumNoiseCap));
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    const CampaignResult &shown = *window->result();
    EXPECT_FALSE(shown.partial);
    EXPECT_TRUE(shown.settings.rareFalseAlarms);

    CampaignSettings expected = shown.settings;
    const CampaignResult alone = Campaign(expected, exactModel()).run({1, {}});
    ASSERT_EQ(shown.lengths[0].targets.size(), 2u);
    for (const QTableView *table : {window->lossesTable(), window->pointsTable()}) {
        QTableView *view = const_cast<QTableView *>(table);
        const int value = column(view, QStringLiteral("P(FA) camp. d'importanza %"));
        const int interval = column(view, QStringLiteral("P(FA) camp. d'importanza 95 %"));
        const int rowsPerTarget = view == window->pointsTable() ? 3 : 1;
        for (std::size_t t = 0; t < 2; ++t) {
            const TargetResult &target = shown.lengths[0].targets[t];
            ASSERT_TRUE(target.importance);
            EXPECT_EQ(target.importance->estimate, alone.lengths[0].targets[t].importance->estimate);
            Rate rate;
            rate.steps = target.importance->trials;
            rate.value = target.importance->estimate;
            rate.interval = target.importance->interval;
            rate.predicted = target.measured.predicted;
            const int row = int(t) * rowsPerTarget;
            EXPECT_EQ(cell(view, row, value), measuredTexts(rate).value) << t;
            EXPECT_EQ(cell(view, row, interval), measuredTexts(rate).interval()) << t;
            EXPECT_FALSE(cell(view, row, value).isEmpty());
        }
    }
    // The rare target measured near its prediction, where the count over 1000 steps sees nothing.
    const TargetResult &rare = shown.lengths[0].targets[1];
    EXPECT_EQ(rare.falseAlarm, 1e-8);
    EXPECT_LT(std::abs(rare.importance->estimate - rare.measured.predicted), 4 * rare.importance->standardError);
}

// The seed field shows a seed of 20 digits whole, the largest the program takes.
TEST_F(CurvesWindow, TheSeedFieldShowsTwentyDigits)
{
    ::CurvesWindow *window = open();
    QLineEdit *seed = window->seedEdit();
    const QString largest = QStringLiteral("18446744073709551615");
    seed->setText(largest);
    EXPECT_EQ(seed->text(), largest) << "the field takes 20 digits";
    EXPECT_EQ(window->settings()->seed, 18446744073709551615ull);
    seed->setText(QStringLiteral("18446744073709551616"));
    QString error;
    EXPECT_FALSE(window->settings(&error)) << "one past the largest";
    EXPECT_TRUE(error.startsWith(QStringLiteral("Seme"))) << error.toStdString();

    // Scrolled to its end, a field too narrow moves its text; one wide enough leaves it in place.
    seed->setText(largest);
    seed->home(false);
    const QRect start = seed->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    seed->end(false);
    const QRect end = seed->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(end.x() - start.x(), seed->fontMetrics().horizontalAdvance(largest)) << "the whole text in view";
    EXPECT_LE(end.right(), seed->width());
}

// A seed left to the clock is drawn when the campaign starts, for each campaign its own: the
// one it ran with is the one the status line gave.
TEST_F(CurvesWindow, ASeedLeftToTheClockIsDrawnForEachCampaignAtItsStart)
{
    ::CurvesWindow *window = open();
    std::vector<std::uint64_t> seeds;
    for (int run = 0; run < 2; ++run) {
        setSmall(window);
        window->seedEdit()->clear();
        ASSERT_TRUE(runToEnd(window));
        ASSERT_TRUE(window->result());
        const std::uint64_t seed = window->result()->settings.seed;
        EXPECT_TRUE(window->statusLabel()->text().contains(QStringLiteral("(seme %1)").arg(seed)))
            << window->statusLabel()->text().toStdString();
        seeds.push_back(seed);
    }
    EXPECT_NE(seeds[0], seeds[1]) << "each campaign draws its own";
}

// Every cell and header of both tables shows its text whole, by Qt's own measure, for a campaign
// and for the counts whose texts are longest (none, one, all but one, all, of the most steps).
TEST_F(CurvesWindow, NoCellOrHeaderIsCut)
{
    ::CurvesWindow *window = open();
    setSmall(window, true);
    window->lengthBox(3)->setChecked(true);
    window->falseAlarmBox(3)->setChecked(true);
    window->fromBox()->setValue(-30);
    window->toBox()->setValue(30);
    window->stepBox()->setValue(2.5);
    ASSERT_TRUE(runToEnd(window));
    const auto check = [](QTableView *table, const char *what) {
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            const std::string column = table->model()->headerData(c, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(table->columnWidth(c), table->horizontalHeader()->sectionSizeHint(c)) << what << ": header " << column;
            // What a column sized to its contents would be (public on the view's base).
            const int contents = static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(c);
            EXPECT_GE(table->columnWidth(c), contents) << what << ": cells of " << column;
        }
    };
    check(window->pointsTable(), "a campaign");
    check(window->lossesTable(), "a campaign");

    // The campaign's table with the longest counts, as its model shows them, at its steps and at
    // the most a point takes.
    for (const std::int64_t n : {window->result()->settings.steps, kMaximumSteps}) {
    CampaignResult extreme = *window->result();
    extreme.settings.steps = n;
    const auto at = [](std::int64_t k, std::int64_t steps, double predicted) {
        Rate r;
        r.count = k;
        r.steps = steps;
        r.value = double(k) / double(steps);
        r.interval = terna::theory::wilsonInterval(int(k), int(steps));
        r.predicted = predicted;
        return r;
    };
    for (const std::int64_t k : {std::int64_t(0), std::int64_t(1), n / 2, n - 1, n}) {
        for (LengthResult &length : extreme.lengths) {
            for (std::size_t t = 0; t < length.targets.size(); ++t) {
                const std::int64_t noise = noiseSteps(extreme.settings);
                // Predictions as small as a campaign's can be (its smallest target, below it the
                // Gaussian approximation), and just below 1.
                length.targets[t].measured = at(std::min(k, noise / 2), noise, 1.23456e-6);
                for (PointResult &point : length.points[t]) {
                    point.detection = at(k, n, 0.999999);
                    point.detectionLin = at(n - k, n, 1.5e-6);
                    point.gaussianDetection = 9.87654e-11;
                }
            }
        }
        DataView view(QStringLiteral("Punti"));
        view.resize(800, 400);
        CurvesTableModel model(CurvesTable::Kind::Points);
        view.setModel(&model);
        QObject::connect(&model, &CurvesTableModel::campaignChanged, &view,
                         [&] { view.setColumnTexts(model.table().widestTexts()); });
        model.setResult(window->result());
        model.setResult(std::make_shared<const CampaignResult>(extreme));
        view.show();
        check(&view, ("counts " + std::to_string(k) + " of " + std::to_string(n)).c_str());
    }
    }
}

// On a 1366x768 screen, on 1920x1080 at scale 1.5 (1280x720 logical pixels) and on one with a
// panel, the window as the main window places it is fitted within the screen with its frame.
TEST_F(CurvesWindow, OnASmallScreenItFitsWithItsFrame)
{
    ::CurvesWindow *window = open();
    struct Screen {
        const char *what;
        QRect available;
    };
    const QMargins frame(1, 20, 1, 5);
    for (const Screen &s : {Screen{"1366x768", QRect(0, 0, 1366, 768)}, Screen{"1920x1080 at 1.5", QRect(0, 0, 1280, 720)},
                            Screen{"1366x768 with a panel", QRect(0, 24, 1366, 744)}}) {
        const QRect fitted = fittedGeometry(QRect(480, s.available.top(), 1100, 860), frame, s.available);
        EXPECT_LE(fitted.bottom() + frame.bottom(), s.available.bottom()) << s.what;
        EXPECT_GE(fitted.top() - frame.top(), s.available.top()) << s.what;
        EXPECT_LE(fitted.right() + frame.right(), s.available.right()) << s.what;
        window->setGeometry(fitted);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), fitted.size()) << s.what << ": the window can be as small as the screen needs";
        EXPECT_GE(window->plot()->height(), 200) << s.what << ": room for the plot";
        EXPECT_GE(window->pointsTable()->viewport()->height(), 3 * window->pointsTable()->verticalHeader()->defaultSectionSize())
            << s.what << ": room for a few rows";
    }
}

// A fresh start's third window: another main window, shown as the first, with its own.
struct FreshStart {
    std::unique_ptr<Form1> form = std::make_unique<Form1>();
    ::CurvesWindow *window = nullptr;

    explicit FreshStart(const ::CurvesWindow *like)
    {
        form->resize(pixels(layout::kLayoutWidth), pixels(layout::kLayoutHeight));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->showCurvesWindow();
        window = form->curvesWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        if (like) {
            window->setGeometry(like->geometry());
            QApplication::processEvents();
        }
    }
};

// What the window shows of a campaign, as text: its two tables' cells, its status and progress,
// the plot's description.
QStringList shown(::CurvesWindow *window)
{
    QStringList texts{window->statusLabel()->text(), window->progressBar()->text(), window->plot()->accessibleDescription()};
    for (QTableView *table : {window->pointsTable(), window->lossesTable()}) {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            for (int column = 0; column < table->model()->columnCount(); ++column)
                texts << table->model()->index(row, column).data().toString();
        }
    }
    return texts;
}

// A campaign saved and opened in a fresh start shows the same figure and the same tables: the
// CSV and the SVG it exports are the same bytes, and so are the tables' cells.
TEST_F(CurvesWindow, ASavedCampaignReopensInAFreshStartToTheSameTablesAndFigureBytes)
{
    ::CurvesWindow *window = open();
    setSmall(window, true);
    window->falseAlarmBox(2)->setChecked(true);
    window->stepsBox()->setValue(2500);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->exportData(folder.filePath("prima.csv")));
    ASSERT_TRUE(window->savePlot(folder.filePath("prima.svg")));
    ASSERT_TRUE(window->saveCampaign(folder.filePath("campagna.json")));
    const QStringList before = shown(window);

    FreshStart fresh(window);
    ASSERT_EQ(fresh.window->plot()->size(), window->plot()->size());
    ASSERT_TRUE(fresh.window->openCampaign(folder.filePath("campagna.json")));
    ASSERT_TRUE(fresh.window->exportData(folder.filePath("dopo.csv")));
    ASSERT_TRUE(fresh.window->savePlot(folder.filePath("dopo.svg")));
    const QByteArray csv = written(folder.filePath("prima.csv")), svg = written(folder.filePath("prima.svg"));
    ASSERT_FALSE(csv.isEmpty());
    ASSERT_GT(svg.size(), 10'000);
    EXPECT_EQ(written(folder.filePath("dopo.csv")), csv);
    EXPECT_EQ(written(folder.filePath("dopo.svg")), svg);
    const QStringList after = shown(fresh.window);
    EXPECT_EQ(after.mid(3), before.mid(3)) << "the tables' cells";
    EXPECT_EQ(after[2], before[2]) << "the plot's description";
    EXPECT_TRUE(after[0].contains(QStringLiteral("campagna.json"))) << after[0].toStdString();
    // The campaign's settings are on the controls, its seed among them.
    EXPECT_EQ(fresh.window->seedEdit()->text(), QStringLiteral("5"));
    EXPECT_EQ(fresh.window->stepsBox()->value(), 2500);
    EXPECT_TRUE(fresh.window->falseAlarmBox(2)->isChecked());
    EXPECT_TRUE(fresh.window->linearBox()->isChecked());
}

// A damaged or foreign campaign file gets one message naming the line or field, and nothing on
// the screen changes: neither the campaign shown nor the controls.
TEST_F(CurvesWindow, ADamagedCampaignFileIsRefusedAndChangesNothingOnTheScreen)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->saveCampaign(folder.filePath("buona.json")));
    const QByteArray good = written(folder.filePath("buona.json"));
    // A second campaign on the screen, so that a file half-read would show.
    window->seedEdit()->setText(QStringLiteral("6"));
    window->stepsBox()->setValue(2000);
    ASSERT_TRUE(runToEnd(window));
    const QStringList before = shown(window);
    const CampaignControls controls = window->settingsPanel()->controls();

    const int count = good.indexOf("\"sopra\": [", good.indexOf("\"punti\"")) + 10;
    QByteArray changed = good;
    changed[count] = changed[count] == '9' ? '8' : char(changed[count] + 1);
    QByteArray missing = good;
    const int line = missing.indexOf("\"passi\": 1000,");
    missing.remove(line, missing.indexOf('\n', line) - line + 1);
    const struct {
        const char *fault;
        QByteArray bytes;
        const char *named;
    } files[] = {{"a count changed", changed, "controllo"},
                 {"a line missing", missing, "manca il campo \u00abpassi\u00bb"},
                 {"cut short", good.left(good.size() * 2 / 3), "riga"},
                 {"another program's JSON", "{\"versione\": 1, \"dati\": []}\n", "non \u00e8 un file di campagna"},
                 {"not there", QByteArray(), ""}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.fault);
        const QString name = folder.filePath(QStringLiteral("rotta.json"));
        QFile::remove(name);
        if (!QByteArray(file.named).isEmpty()) {
            QFile out(name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.bytes);
        }
        MessageBoxCloser closer;
        EXPECT_FALSE(window->openCampaign(name));
        EXPECT_TRUE(closer.shown().startsWith(QStringLiteral("Impossibile aprire la campagna"))) << closer.shown().toStdString();
        EXPECT_TRUE(closer.shown().contains(QString::fromUtf8(file.named))) << closer.shown().toStdString();
        EXPECT_EQ(shown(window), before);
        EXPECT_TRUE(window->settingsPanel()->controls() == controls);
    }
    EXPECT_TRUE(window->openCampaign(folder.filePath("buona.json")));
    EXPECT_NE(shown(window), before);
}

// "Continua" takes the campaign shown, saved and opened in a fresh start, to more steps a point:
// its CSV is that of one campaign of the total, byte for byte.
TEST_F(CurvesWindow, ContinuaTakesACampaignToMoreStepsAsOneCampaignOfTheTotal)
{
    ::CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->saveCampaign(folder.filePath("mille.json")));
    window->stepsBox()->setValue(2000);
    ASSERT_TRUE(runToEnd(window));
    const QString total = window->csvText();

    FreshStart fresh(window);
    ASSERT_TRUE(fresh.window->openCampaign(folder.filePath("mille.json")));
    EXPECT_TRUE(fresh.window->continueButton()->isEnabled());
    fresh.window->stepsBox()->setValue(2000);
    QSignalSpy finished(fresh.window, &::CurvesWindow::finished);
    QTest::mouseClick(fresh.window->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(fresh.window->isRunning());
    ASSERT_TRUE(finished.wait(120'000));
    EXPECT_FALSE(fresh.window->result()->partial);
    EXPECT_EQ(fresh.window->csvText(), total);
    EXPECT_NE(total, QString()) << "something compared";

    // Complete at these steps: nothing left to do, and Continua says so.
    EXPECT_FALSE(fresh.window->continueCampaign());
    EXPECT_TRUE(fresh.window->statusLabel()->text().contains(QStringLiteral("non si pu\u00f2 continuare")));
    fresh.window->stepsBox()->setValue(1000);
    EXPECT_FALSE(fresh.window->continueCampaign());
    EXPECT_TRUE(fresh.window->statusLabel()->text().contains(QStringLiteral("meno dei 2000")))
        << fresh.window->statusLabel()->text().toStdString();
}

// A running campaign is not lost without a question: closing its window asks, and "Annulla"
// keeps the window open and the campaign running; "Interrompi e salva…" stops it, saves what it
// measured in a campaign file and closes the window.
TEST_F(CurvesWindow, ClosingItWhileACampaignRunsAsksAndAnnullaKeepsItRunning)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    window->stepsBox()->setValue(kMaximumSteps);
    ASSERT_TRUE(window->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->result() != nullptr; }, 60'000));
    {
        MessageBoxAnswer user(QStringLiteral("Annulla"));
        EXPECT_FALSE(window->close());
        ASSERT_EQ(user.asked.size(), 1);
        EXPECT_EQ(user.asked[0], QStringLiteral("Una campagna \u00e8 in corso. Interromperla?"));
        QStringList buttons = user.buttons;
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Annulla"), QStringLiteral("Interrompi e salva\u2026"),
                                        QStringLiteral("Interrompi senza salvare")}));
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isRunning());
    QTest::qWait(300);
    EXPECT_TRUE(window->isRunning()) << "still counting after the question";

    dialog.answer(folder.filePath("interrotta"));
    {
        MessageBoxAnswer user(QStringLiteral("Interrompi e salva\u2026"));
        EXPECT_TRUE(window->close());
        EXPECT_EQ(user.asked.size(), 1);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isRunning());
    const QByteArray saved = written(folder.filePath("interrotta.json"));
    const CampaignFileReading read = readCampaignFile(std::string_view(saved.constData(), std::size_t(saved.size())));
    ASSERT_TRUE(read.campaign) << read.error;
    EXPECT_TRUE(read.campaign->partial);
    EXPECT_EQ(campaignFileText(savedCampaign(*window->result())), saved.toStdString()) << "what was shown is what was saved";
}

// "Esporta dati…" and "Salva grafico…" are disabled until there is something to export: before
// any campaign, from a campaign's start to its first steps counted; enabled once there are, and
// for a campaign opened from its file.
TEST_F(CurvesWindow, ExportIsDisabledUntilThereIsSomethingToExport)
{
    ::CurvesWindow *window = open();
    const auto exportable = [window] { return window->exportDataButton()->isEnabled() && window->savePlotButton()->isEnabled(); };
    EXPECT_FALSE(window->exportDataButton()->isEnabled());
    EXPECT_FALSE(window->savePlotButton()->isEnabled());
    QTest::mouseClick(window->exportDataButton(), Qt::LeftButton);
    QTest::mouseClick(window->savePlotButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.questions.empty()) << "no dialog from a disabled button";

    setSmall(window);
    QSignalSpy finished(window, &::CurvesWindow::finished);
    ASSERT_TRUE(window->start());
    EXPECT_FALSE(window->exportDataButton()->isEnabled()) << "nothing counted at the start";
    EXPECT_FALSE(window->saveCampaignButton()->isEnabled());
    ASSERT_TRUE(finished.wait(120'000));
    EXPECT_TRUE(exportable());
    EXPECT_TRUE(window->saveCampaignButton()->isEnabled());
    ASSERT_TRUE(window->saveCampaign(folder.filePath("c.json")));

    // A new campaign clears what was there: nothing to export until it counts.
    window->stepsBox()->setValue(kMaximumSteps);
    ASSERT_TRUE(window->start());
    EXPECT_FALSE(exportable());
    window->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isRunning(); }, 30'000));

    FreshStart fresh(window);
    EXPECT_FALSE(fresh.window->exportDataButton()->isEnabled());
    ASSERT_TRUE(fresh.window->openCampaign(folder.filePath("c.json")));
    EXPECT_TRUE(fresh.window->exportDataButton()->isEnabled());
    EXPECT_TRUE(fresh.window->savePlotButton()->isEnabled());
}

// The recent campaigns, kept in the settings: each saved or opened goes first in the list under
// "Apri campagna…"'s arrow, and one chosen there opens.
TEST_F(CurvesWindow, TheRecentCampaignsAreThoseSavedOrOpenedNewestFirst)
{
    ::KeptSettings kept(folder.filePath("kept.conf"));
    const ScopedKeptSettings keeping(&kept);
    ::CurvesWindow *window = open();
    EXPECT_FALSE(window->recentButton()->isEnabled()) << "none yet";
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->saveCampaign(folder.filePath("a.json")));
    window->seedEdit()->setText(QStringLiteral("8"));
    ASSERT_TRUE(runToEnd(window));
    dialog.answer(folder.filePath("b"));
    QTest::mouseClick(window->saveCampaignButton(), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("b.json")));
    EXPECT_TRUE(window->recentButton()->isEnabled());

    QMenu *menu = window->recentButton()->menu();
    const auto listed = [menu] {
        emit menu->aboutToShow();
        QStringList files;
        for (QAction *action : menu->actions())
            files << action->text();
        return files;
    };
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("b.json"), QStringLiteral("a.json")}));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(window->seedEdit()->text(), QStringLiteral("5")) << "a.json opened";
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("a.json"), QStringLiteral("b.json")}));
    EXPECT_EQ(recentCampaigns(::KeptSettings(folder.filePath("kept.conf"))),
              (QStringList{folder.filePath("a.json"), folder.filePath("b.json")}));

    // A campaign gone since says so, in Italian, and leaves the list.
    ASSERT_TRUE(QFile::remove(folder.filePath("b.json")));
    listed();
    MessageBoxCloser closer;
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(closer.shown().endsWith(QStringLiteral("b.json\u00bb: file o cartella inesistente.")))
        << closer.shown().toStdString();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("a.json")});
}

// The controls and the places of the second and third windows come back at the next start, from
// the settings: a new main window opens them as the last left them.
TEST_F(CurvesWindow, ItsControlsAndPlaceAndTheSecondWindowsComeBackAtTheNextStart)
{
    ::KeptSettings kept(folder.filePath("kept.conf"));
    const ScopedKeptSettings keeping(&kept);
    CampaignControls changed;
    changed.lengths = {200, 3200};
    changed.falseAlarms = {0.1};
    changed.otherFalseAlarm = QStringLiteral("0,02");
    changed.dbFrom = -9.5;
    changed.dbTo = 3.25;
    changed.dbStep = 0.25;
    changed.steps = 123'000;
    changed.noiseCap = 2'000'000;
    changed.seed = QStringLiteral("99");
    changed.linear = true;
    changed.rareFalseAlarms = true;
    changed.law = terna::InputLaw::gaussian;
    QRect curvesPlace, rocPlace;
    {
        FreshStart first(nullptr);
        ::CurvesWindow *window = first.window;
        // As a user would: a control at a time.
        window->lengthBox(0)->click();
        window->lengthBox(1)->click();
        window->lengthBox(5)->click();
        window->falseAlarmBox(1)->click();
        window->falseAlarmBox(2)->click();
        window->falseAlarmBox(0)->click();
        window->otherFalseAlarm()->setText(changed.otherFalseAlarm);
        window->fromBox()->setValue(changed.dbFrom);
        window->toBox()->setValue(changed.dbTo);
        window->stepBox()->setValue(changed.dbStep);
        window->stepsBox()->setValue(int(changed.steps));
        window->noiseCapBox()->setValue(double(changed.noiseCap));
        window->seedEdit()->setText(changed.seed);
        window->linearBox()->click();
        window->settingsPanel()->importanceBox()->click();
        window->settingsPanel()->lawBox()->setCurrentIndex(1);
        window->detectionScaleBox()->setScale(ProbabilityScale::Normal);
        ASSERT_TRUE(window->settingsPanel()->controls() == changed);
        // Moved and made lower. The second window is left within the screen with room for a
        // frame, where fitting it changes nothing; the third is wider than the test's screen, so
        // it comes back fitted to it, and its kept place is read apart.
        const QRect screen = window->screen()->availableGeometry();
        const QRect firstPlace = window->geometry();
        window->setGeometry(QRect(screen.topLeft() + QPoint(10, 40), firstPlace.size() - QSize(0, 60)));
        first.form->showRocWindow();
        QWidget *roc = first.form->rocWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(roc));
        const QRect firstRocPlace = roc->geometry();
        roc->setGeometry(QRect(screen.topLeft() + QPoint(10, 40), QSize(roc->minimumWidth(), firstRocPlace.height() - 60)));
        QApplication::processEvents();
        curvesPlace = window->geometry();
        rocPlace = roc->geometry();
        ASSERT_NE(curvesPlace, firstPlace);
        ASSERT_NE(rocPlace, firstRocPlace);
    }
    kept.sync();
    ::KeptSettings again(folder.filePath("kept.conf"));
    const ScopedKeptSettings keepingAgain(&again);
    QWidget probe;
    ASSERT_TRUE(again.bytes(kept_keys::kCurvesWindow));
    ASSERT_TRUE(probe.restoreGeometry(*again.bytes(kept_keys::kCurvesWindow)));
    EXPECT_EQ(probe.geometry(), curvesPlace);
    FreshStart next(nullptr);
    EXPECT_TRUE(next.window->settingsPanel()->controls() == changed);
    EXPECT_EQ(next.window->detectionScaleBox()->scale(), ProbabilityScale::Normal);
    EXPECT_EQ(next.window->height(), curvesPlace.height());
    next.form->showRocWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.form->rocWindow()));
    EXPECT_EQ(next.form->rocWindow()->geometry(), rocPlace);
    // Without the settings, a start is as it always was.
    const ScopedKeptSettings none(nullptr);
    FreshStart plain(nullptr);
    EXPECT_TRUE(plain.window->settingsPanel()->controls() == CampaignControls{});
    EXPECT_EQ(plain.window->detectionScaleBox()->scale(), ProbabilityScale::Linear);
}

// The scale of P(D) is a choice beside the plot, named, with its Alt key, reached by Tab after
// every control that was there before it; chosen with the keys, it draws P(D) on it.
TEST_F(CurvesWindow, TheScaleOfPDComesAfterTheOtherControlsAndIsChosenWithTheKeys)
{
    ::CurvesWindow *window = open();
    ProbabilityScaleBox *box = window->detectionScaleBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Scala di P(D)"));
    bool labelled = false;
    for (QLabel *label : window->findChildren<QLabel *>())
        labelled = labelled || (label->buddy() == box && label->text() == QStringLiteral("S&cala di P(D):"));
    EXPECT_TRUE(labelled) << "an Italian label with its Alt key";

    // The stops of Tab from the first Beta round to it again.
    std::vector<QWidget *> stops;
    window->lengthBox(0)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lengthBox(0)->hasFocus(); }));
    for (int i = 0; i < 80; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!stops.empty() && focused == stops.front())
            break;
        stops.push_back(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    const auto at = [&](QWidget *w) { return std::find(stops.begin(), stops.end(), w) - stops.begin(); };
    ASSERT_LT(at(box), std::ptrdiff_t(stops.size())) << "Tab reaches the scale";
    EXPECT_EQ(at(box), std::ptrdiff_t(stops.size()) - 1) << "the last stop, after every other control";
    for (QWidget *before : std::initializer_list<QWidget *>{window->seedEdit(), window->linearBox(), window->startButton(),
                                                             window->plot(), window->pointsTable()})
        EXPECT_LT(at(before), at(box)) << before->objectName().toStdString();

    window->startButton()->setFocus();
    QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(box->hasFocus()) << "Alt+C";
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->scale(), ProbabilityScale::Normal);
    EXPECT_EQ(window->plot()->detectionScale(), ProbabilityScale::Normal);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(window->plot()->detectionScale(), ProbabilityScale::Linear);
}

// At the sizes of a laptop's and of a large screen, at its default size and at its smallest,
// the legend lies where no point, no bar's end and no line of the curves is, on either scale,
// and is drawn whole: checked against each point's pixel, as QCPAxis::coordToPixel gives it.
TEST_F(CurvesWindow, TheLegendCoversNoPlottedPointAtAnySize)
{
    ::CurvesWindow *window = open();
    setSmall(window, true);
    for (std::size_t i = 0; i < kLengths.size(); ++i)
        window->lengthBox(i)->setChecked(kLengths[i] == 100 || kLengths[i] == 400 || kLengths[i] == 1600);
    for (std::size_t i = 0; i < ::CurvesWindow::kFalseAlarms.size(); ++i)
        window->falseAlarmBox(i)->setChecked(::CurvesWindow::kFalseAlarms[i] == 0.01 || ::CurvesWindow::kFalseAlarms[i] == 0.001);
    window->fromBox()->setValue(-14);
    window->toBox()->setValue(6);
    window->stepBox()->setValue(2);
    window->noiseCapBox()->setValue(100'000);
    ASSERT_TRUE(runToEnd(window));
    const QMargins frame(1, 20, 1, 5);
    struct Size {
        const char *what;
        QSize size;
    };
    const Size sizes[]{
        {"fitted to 1366x768", fittedGeometry(QRect(0, 0, 1100, 860), frame, QRect(0, 0, 1366, 768)).size()},
        {"maximized on 1920x1080", QSize(1920 - 2, 1080 - 25)},
        {"as it opens", QSize(1100, 860)},
        {"at its smallest", window->minimumSizeHint()},
    };
    ProbabilityScaleBox *box = window->detectionScaleBox();
    for (const Size &s : sizes) {
        for (const ProbabilityScale scale : {ProbabilityScale::Linear, ProbabilityScale::Normal}) {
            const std::string what = std::string(s.what) + (scale == ProbabilityScale::Normal ? ", probability scale" : "");
            window->resize(s.size);
            box->setScale(scale);
            QApplication::processEvents();
            CurvesPlot *plot = window->plot();
            plot->replot();
            const QRectF legend = plot->legend->outerRect();
            const PlottedPixels drawn = plottedPixels(*plot);
            ASSERT_GT(drawn.points.size(), 12u * 11u) << what;
            const std::vector<QPointF> covered = pointsWithin(legend, drawn.points, 4);
            EXPECT_TRUE(covered.empty()) << what << ": " << covered.size() << " points under the legend, the first at ("
                                         << (covered.empty() ? 0 : covered[0].x()) << ", "
                                         << (covered.empty() ? 0 : covered[0].y()) << ")";
            EXPECT_TRUE(pointsWithin(legend, drawn.lines, 1).empty()) << what << ": lines under the legend";
            int entries = 0;
            for (int i = 0; i < plot->legend->itemCount(); ++i) {
                if (QCPAbstractLegendItem *item = plot->legend->item(i)) {
                    ++entries;
                    EXPECT_TRUE(plot->rect().contains(item->outerRect())) << what << ": entry " << i << " cut";
                }
            }
            EXPECT_EQ(entries, 2 + 12) << what;
            EXPECT_GE(plot->axisRect()->width(), 0.45 * plot->width()) << what << ": the axes keep about half the width";
        }
    }
}

// The exported drawings keep the scale chosen: on a probability scale the SVG's and the PDF's
// texts are the probabilities of its ticks, on the linear one those of a linear axis.
TEST_F(CurvesWindow, TheExportedDrawingsKeepTheChosenScale)
{
    ::CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    const auto texts = [](std::initializer_list<double> values) {
        QStringList list;
        for (const double v : values)
            list << numberToText(v);
        return list;
    };
    struct Case {
        ProbabilityScale scale;
        QStringList present, absent;
    };
    for (const Case &c : {Case{ProbabilityScale::Normal, texts({0.001, 0.01, 0.1, 0.5, 0.9, 0.99, 0.999}), texts({0.2, 0.4, 0.6, 0.8})},
                          Case{ProbabilityScale::Linear, texts({0, 0.2, 0.4, 0.6, 0.8, 1}), texts({0.001, 0.999, 0.9, 0.99})}}) {
        window->detectionScaleBox()->setScale(c.scale);
        const QString svg = folder.filePath(c.scale == ProbabilityScale::Normal ? "normale.svg" : "lineare.svg");
        const QString pdf = folder.filePath(c.scale == ProbabilityScale::Normal ? "normale.pdf" : "lineare.pdf");
        ASSERT_TRUE(window->savePlot(svg));
        ASSERT_TRUE(window->savePlot(pdf));
        // The SVG's texts, each a word of its own.
        QStringList svgTexts;
        QXmlStreamReader reader(written(svg));
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("text"))
                svgTexts << reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        }
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        // The PDF's words, as a PDF reader extracts them.
        QProcess extract;
        extract.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(extract.waitForFinished(60'000)) << "pdftotext (poppler-utils) reads the PDF";
        ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
        const QStringList pdfWords = QString::fromUtf8(extract.readAllStandardOutput()).split(QRegularExpression("\\s+"));
        for (const auto &[what, words] : {std::pair{"SVG", svgTexts}, std::pair{"PDF", pdfWords}}) {
            for (const QString &tick : c.present)
                EXPECT_TRUE(words.contains(tick)) << what << " has the tick " << tick.toStdString() << ": "
                                                  << words.join(' ').left(400).toStdString();
            for (const QString &tick : c.absent)
                EXPECT_FALSE(words.contains(tick)) << what << " has no tick " << tick.toStdString();
        }
    }
}

} // namespace
