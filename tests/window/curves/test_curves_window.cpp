/*
 * Runs small detection campaigns through the curves' window and checks what its controls, tables,
 * plot, clipboard and exported files show. The tests open the window from the main one, set its
 * controls, start it and wait for its finished signal, which arrives while the event loop turns.
 * Answers for the file dialogs are queued before the click that asks for them. Expected counts
 * come from the engine run directly with the same spec and seed, and expected texts from the
 * number functions or from reading the cells back by the locale, so that the window is not
 * compared with itself alone.
 */
#include "support/file_size_limit.h"
#include "support/locale_numbers.h"
#include "support/message_box_closer.h"
#include "support/scripted_file_dialog.h"
#include "support/window_fixture.h"
#include "window/curves/campaign_runner.h"
#include "window/curves/curves_plot.h"
#include "window/curves/curves_table.h"
#include "window/curves/curves_window.h"
#include "window/export/spreadsheet_csv.h"
#include "window/number_text.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace terna::campaign;

namespace {

// The main window with the curves' window, and the file names it will ask for.
struct CurvesWindowTest : Window {
    // The names answered to the file dialogs lie in this folder, which is removed with its files
    // when the test ends.
    QTemporaryDir folder;
    ScriptedFileDialog dialog;

    // Looks the window up among the visible top-level widgets by its title. Null means that it is
    // not open, which the F3 test relies on before it presses the key.
    CurvesWindow *curves() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowTitle() == QStringLiteral("Curve di rivelazione") && top->isVisible())
                return qobject_cast<CurvesWindow *>(top);
        }
        return nullptr;
    }

    // Shows the window through the main one and waits until it is on screen. The checks here are
    // EXPECTs because an ASSERT cannot leave a function that returns a value; on a failure the
    // caller gets null, with the failure already recorded.
    CurvesWindow *open()
    {
        form->showCurvesWindow();
        CurvesWindow *window = curves();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // One Beta, one target, three points of 1000 steps, a fixed seed: the small campaign.
    static void setSmall(CurvesWindow *window, bool linear = false)
    {
        // Each box is set, ticked or not, and the free value cleared, so that a second call also
        // undoes what a test changed in between.
        for (std::size_t i = 0; i < kLengths.size(); ++i)
            window->lengthBox(i)->setChecked(kLengths[i] == 100);
        for (std::size_t i = 0; i < CurvesWindow::kFalseAlarms.size(); ++i)
            window->falseAlarmBox(i)->setChecked(CurvesWindow::kFalseAlarms[i] == 0.01);
        // From -6 to -4 in steps of 1 the campaign has the points -6, -5 and -4: the three rows
        // that the tests of the table and of the CSV count on.
        window->fromBox()->setValue(-6);
        window->toBox()->setValue(-4);
        window->stepBox()->setValue(1);
        window->stepsBox()->setValue(1000);
        window->seedEdit()->setText(QStringLiteral("5"));
        window->linearBox()->setChecked(linear);
        window->otherFalseAlarm()->clear();
    }

    // Clicks the start button and waits up to two minutes for the end. The wait counts a signal
    // that comes while it runs, so the click has to return before the campaign finishes. If the
    // controls describe no campaign, nothing is signalled and the result is false after the full
    // time.
    static bool runToEnd(CurvesWindow *window)
    {
        QSignalSpy finished(window, &CurvesWindow::finished);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        return finished.wait(120'000);
    }

    // The texts as the table holds them, an interval still one cell. Every column of the row must
    // have an item, since item() gives null for a cell without one.
    static QStringList rowTexts(QTableWidget *table, int row)
    {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column)
            texts << table->item(row, column)->text();
        return texts;
    }

    // Finds a column by its header, so that the tests do not depend on the order of the columns. A
    // missing header fails the test but still returns a valid index, and the caller's next lookups
    // do not go out of range.
    static int column(QTableWidget *table, const QString &header)
    {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->horizontalHeaderItem(c)->text() == header)
                return c;
        }
        ADD_FAILURE() << "no column " << header.toStdString();
        return 0;
    }

    // A file that cannot be opened reads as empty, so a missing file fails the callers' checks on
    // how the content starts just as a wrong one does.
    QByteArray written(const QString &name) const
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The user's locale for one test: Italian, so that the decimal comma shows.
struct ItalianLocale {
    // Taken before the constructor's body changes the default: a QLocale built without arguments
    // is the default of that moment, which the destructor puts back.
    QLocale before;
    ItalianLocale() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    ~ItalianLocale() { QLocale::setDefault(before); }
};

TEST_F(CurvesWindowTest, F3OpensItAsAToolWindowOfTheMainOneAndItsMenuNamesTheKey)
{
    ASSERT_EQ(curves(), nullptr);
    form->activateWindow();
    // Qt matches a shortcut against the active window, so the key has to wait for the activation;
    // pressed earlier, it could reach nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F3);
    CurvesWindow *window = curves();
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

TEST_F(CurvesWindowTest, OffersTheDefaultsOfACampaign)
{
    CurvesWindow *window = open();
    const std::optional<CampaignSpec> spec = window->spec();
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->lunghezze, std::vector<std::int16_t>{100});
    EXPECT_EQ(spec->falseAlarms, (std::vector<double>{0.01, 0.001}));
    EXPECT_EQ(spec->dbPoints().size(), 25u);
    EXPECT_EQ(spec->steps, 10'000);
    EXPECT_FALSE(spec->linear);
    EXPECT_TRUE(window->seedEdit()->text().isEmpty()) << "the seed from the clock";
    EXPECT_FALSE(window->stopButton()->isEnabled());
}

// The campaign the window runs is the engine's for the controls' spec, count for count, and
// the table shows each of its points.
TEST_F(CurvesWindowTest, ASmallCampaignFillsTheTableWithTheEnginesCounts)
{
    CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    const CampaignResult &shown = *window->result();
    EXPECT_FALSE(shown.partial);
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_EQ(window->progressBar()->value(), window->progressBar()->maximum());

    // The controls' campaign written out, not read back from them.
    CampaignSpec expected;
    expected.lunghezze = {100};
    expected.falseAlarms = {0.01};
    expected.dbFrom = -6;
    expected.dbTo = -4;
    expected.dbStep = 1;
    expected.steps = 1000;
    expected.seed = 5;
    expected.linear = true;
    Campaign campaign(expected, exactModel());
    // The same spec and seed must give the same counts however the window divides the work, so the
    // comparisons below are exact and need no tolerance.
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

    QTableWidget *table = window->pointsTable();
    ASSERT_EQ(table->rowCount(), 3);
    const int pd = column(table, QStringLiteral("P(D) %"));
    const int interval = column(table, QStringLiteral("P(D) 95 %"));
    const int lin = column(table, QStringLiteral("P(D) lineare %"));
    for (int row = 0; row < 3; ++row) {
        const PointResult &point = shown.lengths[0].points[0][std::size_t(row)];
        // The rows go up in Si/Ni, one a point: row 0 reads "-6" and row 2 reads "-4", without
        // decimals.
        EXPECT_EQ(table->item(row, 0)->text(), QString::number(-6 + row));
        EXPECT_EQ(table->item(row, 1)->text(), "100");
        // The measured rate is the count over the 1000 steps that setSmall asks for: a count of
        // 250 is passed as 0.25. The predicted rate goes in with it because the two texts are made
        // together, and the first of them is the measured one shown in this column.
        EXPECT_EQ(table->item(row, pd)->text(),
                  rateTextsAlike(double(point.detection.count) / 1000, point.detection.predicted).first)
            << row;
        EXPECT_EQ(table->item(row, interval)->text(), intervalText(point.detection.interval)) << row;
        EXPECT_EQ(table->item(row, lin)->text(),
                  rateTextsAlike(double(point.detectionLin.count) / 1000, point.detectionLin.predicted).first)
            << row;
    }
    // One row for each pair of Beta and target, and the small campaign has a single pair.
    EXPECT_EQ(window->lossesTable()->rowCount(), 1);
    EXPECT_TRUE(window->plot()->accessibleDescription().contains(QStringLiteral("3 di 3 punti misurati")))
        << window->plot()->accessibleDescription().toStdString();
    EXPECT_TRUE(window->statusLabel()->text().startsWith(QStringLiteral("Campagna completa")));
}

// While the campaign runs the user interface's thread turns its event loop: the progress grows
// and the window refreshes before the end, and Interrompi stops it with what it has.
TEST_F(CurvesWindowTest, InterrompiStopsTheCampaignAndItsResultIsMarkedPartial)
{
    CurvesWindow *window = open();
    setSmall(window);
    window->toBox()->setValue(18); // 25 points
    // With the most steps a point can have, the campaign is still running when the progress and
    // the refreshes are looked at and when the stop button is clicked.
    window->stepsBox()->setValue(kMaximumSteps);
    QSignalSpy refreshed(window, &CurvesWindow::refreshed);
    QSignalSpy finished(window, &CurvesWindow::finished);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    ASSERT_TRUE(window->isRunning());
    EXPECT_FALSE(window->startButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->progressBar()->value() > 0; }, 60'000))
        << "the progress bar grows while the campaign runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 2; }, 60'000)) << "refreshes while it runs";
    // No end has been signalled yet, which shows that the two refreshes counted above came during
    // the run and not from its last update.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(window->progressBar()->text().contains(QStringLiteral("passi al secondo")))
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
    // The first three bytes are the UTF-8 byte-order mark, dropped here so that the first line
    // compares equal to its text.
    const QStringList lines = QString::fromUtf8(written(answer).mid(3)).split('\n');
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Curve di rivelazione;interrotta: risultati parziali"));
    const auto blank = std::find(lines.begin() + 6, lines.end(), QString());
    int measured = 0;
    for (const PointResult &point : window->result()->lengths[0].points[0])
        measured += point.detection.steps > 0;
    EXPECT_EQ(blank - (lines.begin() + 6), measured) << "one row a measured point";
    EXPECT_LT(measured, 25);
}

// Interrompi right after Avvia, while the thresholds of a long Beta may still be computed, ends
// the campaign, and the window runs the next one.
TEST_F(CurvesWindowTest, InterrompiRightAfterAvviaEndsItAndTheNextRuns)
{
    CurvesWindow *window = open();
    setSmall(window);
    // setSmall has ticked the box of 100, the first one. Unticking it leaves the longest Beta
    // alone, and the loop below adds every target, so that there are more thresholds to compute
    // before the first step.
    window->lengthBox(0)->setChecked(false);
    window->lengthBox(kLengths.size() - 1)->setChecked(true); // 6400
    for (std::size_t i = 0; i < CurvesWindow::kFalseAlarms.size(); ++i)
        window->falseAlarmBox(i)->setChecked(true);
    QSignalSpy finished(window, &CurvesWindow::finished);
    QElapsedTimer waited;
    waited.start();
    // Called directly instead of by clicks: no event is served between the start and the stop, so
    // the stop comes as early as a user's ever could.
    ASSERT_TRUE(window->start());
    window->stop();
    ASSERT_TRUE(finished.wait(300'000));
    std::printf("  stopped after %.2f s\n", double(waited.elapsed()) / 1000);
    EXPECT_FALSE(window->isRunning());
    // Without its first letter the word is found both with a capital, at the start of a sentence,
    // and without one.
    EXPECT_TRUE(window->statusLabel()->text().contains(QStringLiteral("nterrotta")))
        << window->statusLabel()->text().toStdString();

    // Sets every box again, the long Beta and the added targets included. Three rows at the end
    // then show that nothing of the interrupted campaign is left in the next one's table.
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    ASSERT_TRUE(window->result());
    EXPECT_FALSE(window->result()->partial);
    EXPECT_EQ(window->pointsTable()->rowCount(), 3);
}

// The campaign's threads, its pool included, run below the user interface's thread, so that a
// live run keeps its core when every core is busy.
TEST_F(CurvesWindowTest, TheCampaignsThreadsYieldToTheUserInterface)
{
    // Counts the threads of this process by nice value, from the Linux directory that has one
    // entry a thread. A thread may end between the listing and the opening of its file; it is then
    // left out.
    const auto niceValues = [] {
        std::map<int, int> threads; // nice value -> threads
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The fields after the command's closing parenthesis; the nice value is the 19th of the line.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            // The text was cut after the last parenthesis because a command's name may itself hold
            // blanks and parentheses. The first field left is the 3rd of the line, so the 19th has
            // the index 19 - 3 = 16.
            if (fields.size() > 16)
                ++threads[fields[16].toInt()];
        }
        return threads;
    };
    CurvesWindow *window = open();
    setSmall(window);
    window->stepsBox()->setValue(kMaximumSteps);
    window->toBox()->setValue(18);
    QSignalSpy finished(window, &CurvesWindow::finished);
    ASSERT_TRUE(window->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->progressBar()->value() > 0; }, 60'000));
    // Read while the campaign is known to make progress and before the stop, since its threads may
    // be gone once it has finished.
    const std::map<int, int> during = niceValues();
    window->stop();
    ASSERT_TRUE(finished.wait(10'000));
    const auto at = [](const std::map<int, int> &threads, int nice) {
        const auto found = threads.find(nice);
        return found == threads.end() ? 0 : found->second;
    };
    // The campaign's threads are expected at nice 10: the pool's and one more. The check is a
    // lower bound, as other threads of the process may have the same value.
    EXPECT_GE(at(during, 10), CampaignRunner::defaultThreads() + 1) << "the pool and the thread that runs it";
    // This holds when the tests are started at nice 0, as a thread inherits the value of the one
    // that creates it.
    EXPECT_GE(at(during, 0), 1) << "the user interface's thread";
}

TEST_F(CurvesWindowTest, ExportWritesTheCsvAsTheTableShowsIt)
{
    // Set before the window is opened, so that the texts it builds and the file it writes both
    // follow this locale, and kept until the test ends.
    const ItalianLocale italian;
    CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));

    // The name is given without an extension and the file is looked for with one: the export has
    // to add ".csv" itself.
    const QString answer = folder.filePath("curve");
    dialog.answer(answer);
    QPushButton *button = window->findChild<QPushButton *>(QStringLiteral("Esporta dati"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const QByteArray bytes = written(answer + ".csv");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark, as spreadsheets expect";
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split('\n');
    // An ASSERT, since the lines below are taken by their index. The file ends with a newline, so
    // the split gives one last empty text, the "end" of the message: 4 + 1 + 1 + 3 + 1 + 1 + 1 + 1
    // = 13.
    ASSERT_EQ(lines.size(), 13) << "4 lines of the campaign, blank, header, 3 points, blank, header, 1 target, end";
    EXPECT_EQ(lines[0], QStringLiteral("Curve di rivelazione;completa"));
    EXPECT_EQ(lines[2], QStringLiteral("Seme;5"));
    EXPECT_EQ(lines[3], QStringLiteral("Passi per punto;1000"));
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Si/Ni (dB);Beta;P(FA) obiettivo;Soglia;P(FA) %;P(FA) 95 % da;"
                                                   "P(FA) 95 % a;P(D) %;P(D) 95 % da;P(D) 95 % a;")))
        << lines[5].toStdString();
    for (int row = 0; row < 3; ++row) {
        QStringList shown;
        for (const QString &cell : rowTexts(window->pointsTable(), row))
            shown << cell.split(QStringLiteral(" \u2013 "));
        // The table shows an interval in one cell, its ends joined by a dash, and the CSV gives
        // each end a field. Splitting the cells at the dash makes the two lists the same length,
        // and a cell without a dash stays as it is.
        EXPECT_EQ(lines[6 + row].split(';'), shown) << row;
    }
    EXPECT_EQ(lines[6].split(';')[2], QStringLiteral("0,01")) << "the user's decimal comma";
    // Against the locale itself, which a table and its CSV sharing a wrong separator would not meet.
    EXPECT_TRUE(numbersUseTheLocalesSeparator(italianLocale(), QString::fromUtf8(bytes.mid(3)), 3 * 6));
    EXPECT_EQ(lines[9], "");
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("Beta;P(FA) obiettivo;")));
    EXPECT_EQ(lines[11].split(';')[0], "100");
}

// Each rate of a table by its column: the value its percentage stands for. An interval's two
// ends are columns of their own ("P(D) 95 % da", "… a"), as the CSV has them.
std::map<QString, double> pointRates(const TargetResult &target, const PointResult &point)
{
    // The false alarm rates belong to the target, so they repeat on each of its points; the others
    // are the point's own. The keys must be the CSV's headers letter for letter. There are twelve,
    // and the tests expect that many checks a row, so a renamed header shows up as a lower number.
    return {{QStringLiteral("P(FA) %"), target.measured.value},
            {QStringLiteral("P(FA) 95 % da"), target.measured.interval.low},
            {QStringLiteral("P(FA) 95 % a"), target.measured.interval.high},
            {QStringLiteral("P(D) %"), point.detection.value},
            {QStringLiteral("P(D) 95 % da"), point.detection.interval.low},
            {QStringLiteral("P(D) 95 % a"), point.detection.interval.high},
            {QStringLiteral("P(D) prevista %"), point.detection.predicted},
            {QStringLiteral("P(D) gaussiana %"), point.gaussianDetection},
            {QStringLiteral("P(D) lineare %"), point.detectionLin.value},
            {QStringLiteral("P(D) lineare 95 % da"), point.detectionLin.interval.low},
            {QStringLiteral("P(D) lineare 95 % a"), point.detectionLin.interval.high},
            {QStringLiteral("P(D) lineare prevista %"), point.detectionLin.predicted}};
}

// The same for a row of the losses table, which has no detection rates: seven entries, the number
// its test expects to be checked.
std::map<QString, double> lossRates(const TargetResult &target)
{
    return {{QStringLiteral("P(FA) %"), target.measured.value},
            {QStringLiteral("P(FA) 95 % da"), target.measured.interval.low},
            {QStringLiteral("P(FA) 95 % a"), target.measured.interval.high},
            {QStringLiteral("P(FA) prevista %"), target.measured.predicted},
            {QStringLiteral("P(FA) lineare %"), target.measuredLin.value},
            {QStringLiteral("P(FA) lineare 95 % da"), target.measuredLin.interval.low},
            {QStringLiteral("P(FA) lineare 95 % a"), target.measuredLin.interval.high}};
}

// Every rate of a table's row read back by the locale as its percentage; the number of them.
int checkRates(const QLocale &locale, const QStringList &headers, const QStringList &fields,
               const std::map<QString, double> &rates, const std::string &where)
{
    EXPECT_EQ(headers.size(), fields.size()) << where;
    int checked = 0;
    // The shorter of the two lengths ends the loop, so that a row with a missing field is reported
    // above and the fields it does have are still read.
    for (qsizetype i = 0; i < std::min(headers.size(), fields.size()); ++i) {
        const auto rate = rates.find(headers[i]);
        // Columns that are no rate, such as Si/Ni or Beta, are passed over without a failure. The
        // callers must therefore compare the number returned, or a row in which no header matched
        // would pass.
        if (rate == rates.end())
            continue;
        EXPECT_TRUE(readsAsPercentage(locale, fields[i], rate->second)) << where << ", " << headers[i].toStdString();
        ++checked;
    }
    return checked;
}

// The decimals a cell shows after the locale's separator.
int decimalsShown(const QLocale &locale, const QString &cell)
{
    // In "12,34" the Italian separator is at 2 and one character long, so 5 - 2 - 1 = 2 decimals.
    // A text without a separator has none. Whatever follows the separator is counted, so the cell
    // must end with its digits.
    const qsizetype point = cell.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : int(cell.size() - point - locale.decimalPoint().size());
}

// The tables and the CSV of a campaign, by the view's functions alone, in Italian and in Arabic:
// every rate read back by the locale as what it stands for, the CSV with the locale's separator
// and nothing else between digits, and no NUL, which a separator cut to one byte becomes.
TEST(CurvesTableTest, RatesAndTheCsvWriteTheLocalesSeparator)
{
    CampaignSpec spec;
    spec.lunghezze = {100};
    spec.falseAlarms = {0.01, 0.001};
    spec.dbFrom = -8;
    spec.dbTo = -4;
    spec.dbStep = 2;
    spec.steps = 2000;
    spec.seed = 5;
    spec.linear = true;
    Campaign campaign(spec, exactModel());
    const CampaignResult result = campaign.run({1, {}});
    ASSERT_FALSE(result.partial);

    for (const QLocale &locale : {italianLocale(), arabicLocale()}) {
        // The campaign has run once, before the loop; just the texts are built again for each
        // locale. The tables and the CSV take the default locale, so it must be set before they
        // are made.
        const DefaultLocale scoped(locale);
        const std::string name = locale.name().toStdString();
        const CurvesTable points = pointsTable(result);
        int rates = 0;
        std::size_t row = 0;
        // The loops are nested in the order of the table's rows: by Beta, then by target, then by
        // point. The row number simply counts along, and a table in another order would fail on
        // its rates.
        for (const LengthResult &length : result.lengths) {
            for (std::size_t t = 0; t < length.targets.size(); ++t) {
                for (const PointResult &point : length.points[t]) {
                    const std::string where = name + " point row " + std::to_string(row);
                    rates += checkRates(locale, points.csvHeaders(), points.csvFields(row),
                                        pointRates(length.targets[t], point), where);
                    const QStringList cells = points.cells(row);
                    EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, cells.join(QLatin1Char(' ')), 4)) << where;
                    ++row;
                }
            }
        }
        // From -8 to -4 in steps of 2 there are 3 points, for 2 targets 6 rows, so 6 * 12 = 72
        // rates must have been read.
        EXPECT_EQ(rates, int(row) * 12) << name;

        const CurvesTable losses = lossesTable(result);
        const QStringList lossHeaders = losses.csvHeaders();
        const qsizetype measured = lossHeaders.indexOf(QStringLiteral("P(FA) %"));
        const qsizetype predicted = lossHeaders.indexOf(QStringLiteral("P(FA) prevista %"));
        // A header that is not found gives -1, which must not be used as an index below.
        ASSERT_GE(measured, 0);
        ASSERT_GE(predicted, 0);
        for (std::size_t t = 0; t < losses.rows.size(); ++t) {
            const QStringList fields = losses.csvFields(t);
            const std::string where = name + " loss row " + std::to_string(t);
            // A row of the losses lines up with the target of the same index because this campaign
            // has a single Beta.
            EXPECT_EQ(checkRates(locale, lossHeaders, fields, lossRates(result.lengths[0].targets[t]), where), 7);
            EXPECT_EQ(decimalsShown(locale, fields[measured]), decimalsShown(locale, fields[predicted]))
                << where << ": the measured P(FA) " << fields[measured].toStdString() << " and the predicted "
                << fields[predicted].toStdString() << " with the same decimals";
        }

        const QString csv = curvesCsv(result);
        EXPECT_FALSE(spreadsheetCsvBytes(csv).contains('\0')) << name;
        EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, csv, int(row) * 6)) << name;
    }
}

// The window in Arabic: its table and its file write U+066B, two bytes, and not a NUL.
TEST_F(CurvesWindowTest, InArabicTheTableAndTheExportWriteTheArabicSeparator)
{
    const DefaultLocale arabic(arabicLocale());
    CurvesWindow *window = open();
    setSmall(window, true);
    ASSERT_TRUE(runToEnd(window));
    const CampaignResult &shown = *window->result();
    QTableWidget *table = window->pointsTable();
    ASSERT_EQ(table->rowCount(), 3);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << table->horizontalHeaderItem(c)->text();
    for (int row = 0; row < 3; ++row) {
        QStringList cells, expanded;
        for (const QString &cell : rowTexts(table, row)) {
            cells << cell;
            expanded << cell.split(QStringLiteral(" \u2013 "));
        }
        EXPECT_TRUE(numbersUseTheLocalesSeparator(arabicLocale(), cells.join(QLatin1Char(' ')), 4)) << row;
        // The table's one cell an interval, its two ends in the rates' columns of the CSV.
        QStringList csvHeaders;
        // Rebuilds the CSV's headers from the table's: where a cell holds an interval, "P(D) 95 %"
        // becomes "P(D) 95 % da" and "P(D) 95 % a". The list then matches the split cells one to
        // one, and checkRates can find both ends.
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

TEST_F(CurvesWindowTest, SavesThePlotAsPngSvgOrPdfWithTheCurvesDrawn)
{
    CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    struct Case {
        const char *name;
        QByteArray start;
    };
    QPushButton *button = window->findChild<QPushButton *>(QStringLiteral("Salva grafico"));
    ASSERT_NE(button, nullptr);
    for (const Case &c : {Case{"curve.png", "\x89PNG"}, Case{"curve.svg", "<?xml"}, Case{"curve.pdf", "%PDF"}}) {
        // The answer names no filter, so the one the dialog offered comes back each time, and the
        // extension is all that differs between the three saves.
        dialog.answer(folder.filePath(c.name));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(written(folder.filePath(c.name)).startsWith(c.start)) << c.name;
    }
    const QImage picture(folder.filePath("curve.png"));
    ASSERT_FALSE(picture.isNull());
    // Pixels of exactly this colour are counted; those blended with the background at the edges of
    // a line do not help to reach the 50.
    EXPECT_GT(countColour(picture, qRgb(0, 114, 178), picture.rect()), 50) << "the first target's colour";
}

TEST_F(CurvesWindowTest, AFailingWriteSaysSo)
{
    CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    // Root may write into a read-only folder, so the folder here is a file.
    QFile blocker(folder.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const char *name : {"Esporta dati", "Salva grafico"}) {
        dialog.answer(folder.filePath(QString::fromLatin1(name) == "Esporta dati" ? "a-file/curve.csv" : "a-file/curve.png"));
        // Made before the click, since the message comes up while the click is being handled and
        // its text is read straight after.
        MessageBoxCloser closer;
        QTest::mouseClick(window->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_TRUE(closer.shown().startsWith(QStringLiteral("Impossibile scrivere il file"))) << name;
        EXPECT_TRUE(closer.shown().contains(QStringLiteral("a-file"))) << name;
    }
    {
        // A disk that fills up during the write.
        const FileSizeLimit full(16);
        // Without a limit in force the write would succeed and no message would come, so the test
        // stops here instead of blaming the window.
        ASSERT_TRUE(full.isActive());
        dialog.answer(folder.filePath("pieno.csv"));
        MessageBoxCloser closer;
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Esporta dati")), Qt::LeftButton);
        EXPECT_TRUE(closer.shown().startsWith(QStringLiteral("Impossibile scrivere il file"))) << "a full disk";
    }
    // A write that fails midway must leave no file under the name the user chose, not even a
    // shortened one.
    EXPECT_FALSE(QFile::exists(folder.filePath("pieno.csv"))) << "nothing half-written";
}

TEST_F(CurvesWindowTest, ControlsThatDescribeNoCampaignSayWhyAndStartNothing)
{
    CurvesWindow *window = open();
    struct Case {
        const char *what;
        std::function<void(CurvesWindow *)> set;
        const char *reason;
    };
    // Each case spoils one control of the small campaign. The reason is looked for inside the
    // status text, so the words around it may change.
    const Case cases[] = {
        {"no Beta", [](CurvesWindow *w) { w->lengthBox(0)->setChecked(false); }, "Nessuna lunghezza Beta"},
        {"no target",
         [](CurvesWindow *w) {
             for (std::size_t i = 0; i < CurvesWindow::kFalseAlarms.size(); ++i)
                 w->falseAlarmBox(i)->setChecked(false);
         },
         "Nessuna P(FA) obiettivo"},
        {"a free value that is no number", [](CurvesWindow *w) { w->otherFalseAlarm()->setText("abc"); }, "Altro valore"},
        {"a free value above 0.5", [](CurvesWindow *w) { w->otherFalseAlarm()->setText("0,6"); }, "Altro valore"},
        {"to below from", [](CurvesWindow *w) { w->toBox()->setValue(-20); }, "Si/Ni finale minore"},
    };
    for (const Case &c : cases) {
        // Undoes the case before, so that each refusal has a single cause.
        setSmall(window);
        c.set(window);
        EXPECT_FALSE(window->start()) << c.what;
        EXPECT_FALSE(window->isRunning()) << c.what;
        EXPECT_TRUE(window->statusLabel()->text().contains(QString::fromLatin1(c.reason)))
            << c.what << ": " << window->statusLabel()->text().toStdString();
    }
    setSmall(window);
    window->otherFalseAlarm()->setText("0,05");
    const std::optional<CampaignSpec> spec = window->spec();
    ASSERT_TRUE(spec);
    // The order counts in this comparison: the free 0.05, typed with a comma, comes ahead of the
    // ticked 0.01.
    EXPECT_EQ(spec->falseAlarms, (std::vector<double>{0.05, 0.01})) << "the free value beside the ticked one";
}

TEST_F(CurvesWindowTest, CtrlCCopiesTheSelectedPointsTabSeparated)
{
    CurvesWindow *window = open();
    setSmall(window);
    ASSERT_TRUE(runToEnd(window));
    QTableWidget *table = window->pointsTable();
    table->setFocus();
    table->selectRow(0);
    // Adds the third row to the selection and leaves the second out. The copy must then skip the
    // gap, keep the table's order and end each row with a newline, the last one too.
    table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              rowTexts(table, 0).join('\t') + '\n' + rowTexts(table, 2).join('\t') + '\n');
}

// Tab reaches every control, and each has a name a screen reader says.
TEST_F(CurvesWindowTest, EveryControlIsReachedByTabAndNamed)
{
    CurvesWindow *window = open();
    // The stop button is not in the list: no campaign runs here, so it is disabled, and Tab passes
    // over a disabled control.
    std::vector<QWidget *> controls{window->otherFalseAlarm(), window->fromBox(),     window->toBox(),
                                    window->stepBox(),         window->stepsBox(),    window->seedEdit(),
                                    window->linearBox(),       window->startButton(), window->plot(),
                                    window->pointsTable()};
    for (std::size_t i = 0; i < kLengths.size(); ++i)
        controls.push_back(window->lengthBox(i));
    for (std::size_t i = 0; i < CurvesWindow::kFalseAlarms.size(); ++i)
        controls.push_back(window->falseAlarmBox(i));
    for (const char *name : {"Esporta dati", "Salva grafico"})
        controls.push_back(window->findChild<QPushButton *>(QString::fromLatin1(name)));

    std::set<QWidget *> reached;
    window->lengthBox(0)->setFocus();
    // Focus takes effect once the window is active, and the loop below sends its keys to whichever
    // widget has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lengthBox(0)->hasFocus(); }));
    for (int i = 0; i < 60; ++i) {
        // Recorded before the key is pressed, so that the box the walk starts from counts as
        // reached. When Tab comes round to it again, the set takes no notice of the repeats.
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *control : controls) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(reached.count(control)) << control->objectName().toStdString();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->objectName().toStdString();
    }
    // No campaign has run in this test, so the plot must have something to say to a screen reader
    // even without curves.
    EXPECT_FALSE(window->plot()->accessibleDescription().isEmpty());
}

} // namespace
