/*
 * Drives the second window through the real widgets of the main one and checks what it shows
 * against three sources: the main window's captions, the prediction functions of the core and the
 * files it writes. A test opens the window, moves the scroll bars or the threshold box, emits the
 * timer's timeout for as many steps as it needs, and reads the table, the lines, the plots and the
 * CSV after a refresh. The emitted ticks never return to the event loop, so a test either waits
 * for the coalesced refresh or calls refresh() itself before reading. Where a file is written, the
 * dialog's answer is set before the button is clicked.
 */
#include "core/theory/distributions.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/measured_separation.h"
#include "support/message_box_closer.h"
#include "support/scripted_file_dialog.h"
#include "support/window_fixture.h"
#include "window/roc/roc_plots.h"
#include "window/roc/roc_view.h"
#include "window/roc/roc_window.h"
#include "window/widgets/screen_place.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// The main window with its second window, and the file names the second window will ask for.
// The fixture takes the window's name, as suites are named for what they test: the window's
// class is ::RocWindow here.
struct RocWindow : MainWindow {
    // A folder for each test, removed with the fixture, so files of the same name in different
    // tests never meet.
    QTemporaryDir folder;
    ScriptedFileDialog dialog;

    ::RocWindow *roc() const
    {
        // The search is by title and visibility, so a window that was closed counts as none even
        // while its object lives on. The reopening test relies on this: nullptr after close(),
        // then the same pointer again.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowTitle() == QStringLiteral("Distribuzioni e curva ROC") && top->isVisible())
                return qobject_cast<::RocWindow *>(top);
        }
        return nullptr;
    }

    ::RocWindow *open()
    {
        form->showRocWindow();
        ::RocWindow *window = roc();
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value and cannot
        // stand in a function that returns one. Hence the null check before the wait, and a
        // possible nullptr for the caller.
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // A whole run at threshold 0.1 (or another bar value), -6 dB, Beta 100, its ticks delivered
    // back to back, and the second window's one coalesced refresh after it.
    void run(int threshold = 100)
    {
        ::RocWindow *window = roc();
        // A failed ASSERT here leaves only run(), not the test that called it; the test goes on
        // with whatever the window then shows.
        ASSERT_NE(window, nullptr);
        // The spy is made before the first tick, so a refresh cannot come before anyone listens
        // for it.
        QSignalSpy refreshed(window, &::RocWindow::refreshed);
        // The bar counts thousandths of the threshold: 100 is 0.1 and 300 is 0.3. On HScroll1 the
        // value 24 is -6 dB, and 12, used further down, is +6 dB. Both are set before Check1
        // starts the run, or its settings would count as changed midway.
        control<QScrollBar>("VScroll1")->setValue(threshold);
        control<QScrollBar>("HScroll1")->setValue(24);
        click("Check1");
        for (int tick = 0; tick < 1000; ++tick)
            emit timer()->timeout();
        // The run must have ended by itself: the counter at 1000 and the box that started it
        // unchecked again.
        ASSERT_EQ(caption("Label12"), "1000");
        ASSERT_FALSE(control<QCheckBox>("Check1")->isChecked());
        ASSERT_TRUE(refreshed.wait(10000)) << "the refresh after the run";
    }

    // The cells' texts in column order. Each cell of the row must hold an item, as item() gives a
    // null pointer for an empty one.
    static QStringList rowTexts(QTableWidget *table, int row)
    {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column)
            texts << table->item(row, column)->text();
        return texts;
    }

    // A file that cannot be opened reads as empty, so callers check for content, such as the first
    // bytes, and fail on a missing file too.
    QByteArray written(const QString &name) const
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(RocWindow, F2OpensItFromTheMainWindowAndItsMenuNamesTheKey)
{
    ASSERT_EQ(roc(), nullptr);
    form->activateWindow();
    // Qt delivers a window's shortcuts only while that window is active, so the key press has to
    // wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F2);
    ::RocWindow *window = roc();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());

    const QList<QAction *> actions = form->menu()->actions();
    const auto item = std::find_if(actions.begin(), actions.end(), [](QAction *a) {
        return a->text() == QStringLiteral("Distribuzioni e curva ROC");
    });
    ASSERT_NE(item, actions.end());
    EXPECT_EQ((*item)->shortcut(), QKeySequence(Qt::Key_F2));
}

// Two runs, so that the last row is not also the first. Columns 5 and 7, skipped here, hold the
// intervals of the rates in columns 4 and 6.
TEST_F(RocWindow, AfterARunItsLastRowReadsAsTheMainWindowsCaptions)
{
    ::RocWindow *window = open();
    run();
    run();
    QTableWidget *table = window->runsTable();
    ASSERT_EQ(table->rowCount(), 2);
    const QStringList row = rowTexts(table, 1);
    EXPECT_EQ(row[0], "2");
    EXPECT_EQ(row[1], caption("Label3"));
    EXPECT_EQ(row[2], "100");
    EXPECT_EQ(row[3], caption("Label18"));
    EXPECT_EQ(row[4], caption("Label11"));
    EXPECT_EQ(row[6], caption("Label13"));
    EXPECT_EQ(row[10], "no");
    EXPECT_TRUE(window->distributionPlot()->accessibleDescription().startsWith("Istogrammi di 1000 passi, soglia 0.1"))
        << window->distributionPlot()->accessibleDescription().toStdString();
    EXPECT_TRUE(window->rocPlot()->accessibleDescription().contains(
        QStringLiteral("P(FA) %1 %").arg(caption("Label11"))))
        << "the operating point of the finished run: " << window->rocPlot()->accessibleDescription().toStdString();
}

TEST_F(RocWindow, ARunWithTheThresholdMovedMidwayIsMarked)
{
    ::RocWindow *window = open();
    // Started without run(): the threshold bar is left where the form puts it, at 0, which is the
    // value the row must keep after the move to 0.05 at step 500.
    click("Check1");
    for (int tick = 0; tick < 500; ++tick)
        emit timer()->timeout();
    window->thresholdBox()->setValue(0.05);
    for (int tick = 0; tick < 500; ++tick)
        emit timer()->timeout();
    window->refresh();
    ASSERT_EQ(window->runsTable()->rowCount(), 1);
    EXPECT_EQ(window->runsTable()->item(0, 3)->text(), "0") << "the threshold the run started with";
    EXPECT_EQ(window->runsTable()->item(0, 10)->text(), QStringLiteral("sì, durante la corsa"));
    // Field 12 of the CSV is column 10 of the table: the two intervals before it, in columns 5 and
    // 7, take two fields each in the CSV.
    EXPECT_EQ(window->csvText().split('\n')[1].split(';')[12], QStringLiteral("sì, durante la corsa"))
        << "the CSV marks it as the table does";
}

TEST_F(RocWindow, EachRunsRowCarriesTheSeedInUseInTheTableAndTheCsv)
{
    struct Case {
        std::optional<std::uint64_t> seed;
        const char *shown;
    };
    // Without a seed the column says the clock gave it. The other seed has 14 digits, long enough
    // to show a column left at too small a width.
    for (const Case &c : {Case{std::nullopt, "orologio"}, Case{12345678901234ull, "12345678901234"}}) {
        // The form is replaced first and SetUp() called again after it, so that the fixture
        // prepares the form with this seed and not the one it began with.
        form = std::make_unique<Form1>(c.seed);
        MainWindow::SetUp();
        ::RocWindow *window = open();
        ASSERT_NE(window, nullptr);
        run();
        QTableWidget *table = window->runsTable();
        ASSERT_EQ(table->rowCount(), 1);
        const int last = table->columnCount() - 1;
        EXPECT_EQ(table->horizontalHeaderItem(last)->text(), QStringLiteral("Seme"));
        EXPECT_EQ(table->item(0, last)->text(), c.shown);
        EXPECT_GE(table->columnWidth(last), table->fontMetrics().horizontalAdvance(c.shown))
            << "the seed's column fits the seed";
        const QStringList csv = window->csvText().split('\n');
        EXPECT_EQ(csv[0].split(';').back(), QStringLiteral("Seme"));
        EXPECT_EQ(csv[1].split(';').back(), c.shown);
    }
}

TEST_F(RocWindow, TheBoxSetsTheBarOnceAndTheBarMovesTheBoxWithoutEcho)
{
    ::RocWindow *window = open();
    QDoubleSpinBox *box = window->thresholdBox();
    auto *bar = control<QScrollBar>("VScroll1");
    QSignalSpy barChanges(bar, &QScrollBar::valueChanged);
    QSignalSpy boxChanges(box, &QDoubleSpinBox::valueChanged);

    EXPECT_EQ(box->minimum(), 0);
    EXPECT_EQ(box->maximum(), 1);
    // One step of the box is one unit of the bar, 0.001, so the arrow keys of either move both by
    // the same amount.
    EXPECT_EQ(box->singleStep(), 0.001);
    EXPECT_EQ(box->decimals(), 3);

    // Typed in one go, as a teacher reaches 0.3 without 300 key presses.
    box->setFocus();
    // With the old text selected, the typed one replaces it instead of being inserted into it. The
    // digits are written with the default locale's separator, as a user of that locale would type
    // them.
    box->selectAll();
    QTest::keyClicks(box, QLocale().toString(0.3, 'f', 3));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(barChanges.count(), 1) << "the bar's change handler ran once";
    EXPECT_EQ(caption("Label18"), "0.3");
    // The screen's vertical scale puts threshold 0 at 3700 and 1 at 500, so 0.3 lies at 3700 - 960
    // = 2740. The mask drops the alpha byte before the colours are compared.
    EXPECT_EQ(screen().pixel(at(4000, 3700 - 3200 * 0.3)) & 0xFFFFFF, kRedPixel) << "the handler drew the line";

    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(bar->value(), 301);
    EXPECT_EQ(barChanges.count(), 2);

    bar->setValue(250);
    EXPECT_DOUBLE_EQ(box->value(), 0.25);
    // The three changes so far are the typed value, the Up key and this setValue. A fourth would
    // mean that the box, on following the bar, had set it again.
    EXPECT_EQ(barChanges.count(), 3) << "no echo from the box back to the bar";
    EXPECT_EQ(caption("Label18"), "0.25");
    // On a vertical scroll bar the Down key raises the value, here from 250 to 251.
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(box->value(), 0.251);
    EXPECT_EQ(barChanges.count(), 4);
    // The two are the typed 0.3 and the Up key. When the bar moves the box, the box takes the
    // value without emitting valueChanged, which is what keeps the two from calling each other.
    EXPECT_EQ(boxChanges.count(), 2) << "only the box's own changes, not the bar's";
}

// Soglia is typed with a comma or a point whatever the locale, as every number the program reads.
TEST_F(RocWindow, TheBoxTakesACommaOrAPoint)
{
    ::RocWindow *window = open();
    QDoubleSpinBox *box = window->thresholdBox();
    auto *bar = control<QScrollBar>("VScroll1");
    box->setFocus();
    // The cases also cover a missing leading zero and an exponent: ",5" is 500 on the bar and
    // "6e-1" is 600. Each value differs from the one before, so a text that was refused would
    // leave the bar where it was and fail.
    for (const auto &[typed, value] : {std::pair{"0.4", 400}, {"0,45", 450}, {",5", 500}, {"6e-1", 600}}) {
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(bar->value(), value) << typed;
    }
}

TEST_F(RocWindow, ClosingChangesNothingInTheMainWindowAndReopeningShowsTheSameData)
{
    ::RocWindow *window = open();
    run();
    const QImage before = screen();
    const QStringList row = rowTexts(window->runsTable(), 0);
    window->close();
    // Time for any work that closing has queued to reach the main window before its picture is
    // compared.
    QTest::qWait(50);
    EXPECT_EQ(roc(), nullptr);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(caption("Label11"), row[4]);

    ::RocWindow *again = open();
    // Closing hides the window without destroying it: the same object returns, with its table
    // still filled.
    EXPECT_EQ(again, window);
    ASSERT_EQ(again->runsTable()->rowCount(), 1);
    EXPECT_EQ(rowTexts(again->runsTable(), 0), row);
}

TEST_F(RocWindow, RefreshesAreCoalescedAndTheLastShowsTheFinishedRun)
{
    ::RocWindow *window = open();
    QSignalSpy refreshes(window, &::RocWindow::refreshed);
    run();
    // The ticks of run() follow one another without the event loop, so the thousand requests to
    // refresh end in a single one, delivered while run() waits.
    EXPECT_EQ(refreshes.count(), 1) << "a thousand steps with no pause between them";
    EXPECT_TRUE(window->distributionPlot()->accessibleDescription().startsWith("Istogrammi di 1000 passi"));

    // A run on the real timer: about 30 refreshes a second at most.
    refreshes.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    click("Check1");
    ASSERT_TRUE(waitFor([&] { return !control<QCheckBox>("Check1")->isChecked(); }, 20000));
    // The table gains the run's row only at a refresh after the run's last step.
    ASSERT_TRUE(waitFor([&] { return window->runsTable()->rowCount() == 2; }, 10000));
    // At most one refresh for each whole interval elapsed, plus two for the ends of the run, where
    // the first and the last need not fall on a full interval.
    EXPECT_LE(refreshes.count(), elapsed.elapsed() / ::RocWindow::kRefreshIntervalMs + 2);
    // A lower bound as well: a window that refreshed only at the end would keep within the limit
    // above and yet not follow the run.
    EXPECT_GE(refreshes.count(), 3) << "the plots follow the run";
    ASSERT_EQ(window->runsTable()->rowCount(), 2);
    EXPECT_EQ(window->runsTable()->item(1, 4)->text(), caption("Label11"));
}

TEST_F(RocWindow, CtrlCCopiesTheSelectedRowsTabSeparated)
{
    ::RocWindow *window = open();
    run();
    run();
    QTableWidget *table = window->runsTable();
    table->setFocus();
    table->selectRow(0);
    // Select without Clear adds the second row to the selection; a plain selectRow(1) would have
    // replaced the first.
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              rowTexts(table, 0).join('\t') + '\n' + rowTexts(table, 1).join('\t') + '\n');
}

TEST_F(RocWindow, ExportWritesTheTablesAsCsvWithTheirHeaders)
{
    ::RocWindow *window = open();
    run();
    click("Command2");
    window->refresh();
    EXPECT_EQ(window->sweepTable()->rowCount(), 97);

    // The name has no suffix on purpose: the window must add .csv itself, as the path read back
    // below shows.
    const QString answer = folder.filePath("corse");
    dialog.answer(answer);
    // findChild gives the first button, the same as findChildren()[0]: the export of the tables.
    // Index 1 saves the plots and index 2 writes the outputs for scripts, so the order of the
    // buttons in the window matters to these tests.
    QTest::mouseClick(window->findChild<QPushButton *>(), Qt::LeftButton);
    const QByteArray bytes = written(answer + ".csv");
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark, as spreadsheets expect";
    // The byte-order mark takes three bytes, skipped so that it does not stick to the first
    // header.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split('\n');
    // The last 1 is the empty text that split() leaves after the final newline, 102 pieces in all.
    ASSERT_EQ(lines.size(), 1 + 1 + 1 + 1 + 97 + 1) << "header, run, blank, header, sweep, end";
    EXPECT_EQ(lines[0], QStringLiteral("n°;Si/Ni (dB);Beta;Soglia;P(FA) %;P(FA) 95 % da;P(FA) 95 % a;P(D) %;"
                                       "P(D) 95 % da;P(D) 95 % a;P(FA) prevista %;P(D) prevista %;"
                                       "Impostazioni cambiate;Giudizio;Deflessione d′ prevista;Deflessione d′ misurata;AUC prevista;"
                                       "AUC misurata;AUC 95 % da;AUC 95 % a;Seme"));
    const QStringList run = lines[1].split(';');
    // The table has 18 columns and three of them are intervals, which the CSV splits in two: 18 +
    // 3 = 21.
    ASSERT_EQ(run.size(), 21);
    EXPECT_EQ(run[1], caption("Label3"));
    EXPECT_EQ(run[3], caption("Label18"));
    EXPECT_EQ(run[4], caption("Label11"));
    EXPECT_EQ(run[7], caption("Label13"));
    // The same texts as the table's row, each interval's two ends in a column of its own.
    QStringList shown;
    // Splitting on the dash with its spaces separates the two ends of an interval and leaves a
    // lone negative number such as -6 whole, as its sign is another character.
    for (const QString &cell : rowTexts(window->runsTable(), 0))
        shown << cell.split(QStringLiteral(" \u2013 "));
    EXPECT_EQ(run, shown);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], QStringLiteral("Si/Ni (dB);Uscita = C/2;Uscita prevista"));
    EXPECT_EQ(lines[4].split(';')[0], "-24");
    EXPECT_EQ(lines[4].split(';')[1], window->sweepTable()->item(0, 1)->text());
}

TEST_F(RocWindow, SavesBothPlotsAsPngSvgOrPdf)
{
    ::RocWindow *window = open();
    run();
    struct Case {
        const char *name;
        QByteArray start;
    };
    // The start of the content is checked and not just the name, since a file could carry one
    // format's suffix and another's bytes. The last case has no suffix and must become a PNG; it
    // is written over the first case's file, so the picture loaded below is the last one saved.
    for (const Case &c : {Case{"grafici.png", "\x89PNG"}, Case{"grafici.svg", "<?xml"}, Case{"grafici.pdf", "%PDF"},
                          Case{"grafici", "\x89PNG"}}) {
        const QString answer = folder.filePath(c.name);
        dialog.answer(answer);
        QTest::mouseClick(window->findChildren<QPushButton *>()[1], Qt::LeftButton);
        const QString name = QString(c.name).contains('.') ? answer : answer + ".png";
        EXPECT_TRUE(written(name).startsWith(c.start)) << c.name;
    }
    // Each picture says what it shows.
    const QByteArray svg = written(folder.filePath("grafici.svg"));
    // The two bytes C2 B7 are the middle dot in UTF-8; the space after them also ends the
    // hexadecimal escape, which would otherwise take in the digits of 1000. From here on the name
    // hides the fixture's caption() within this test.
    const QByteArray caption = "Si/Ni -6 dB, Beta 100, soglia 0.1 \xC2\xB7 1000 passi (corsa 1) \xC2\xB7 seme orologio";
    EXPECT_TRUE(svg.contains("<desc>" + caption + "</desc>")) << "the drawing's description";
    EXPECT_TRUE(svg.contains(">" + caption + "</text>")) << "the caption line drawn above the plots";
    const QImage picture(folder.filePath("grafici.png"));
    ASSERT_FALSE(picture.isNull());
    // Well over a few pixels are asked for, so that a thin line or a legend sample is not taken
    // for the drawn data.
    EXPECT_GT(countColour(picture, kRedPixel, picture.rect()), 100) << "the red histogram and threshold";
    EXPECT_GT(countColour(picture, 0x00FFFF, picture.rect()), 100) << "the cyan histogram";
}

// Saving paints the plots at the picture's size; the plots on the screen stay as they were, and
// the next refresh draws the run where the axes are.
TEST_F(RocWindow, SavingThePlotsLeavesThemAsTheScreenShowsThem)
{
    ::RocWindow *window = open();
    run();
    window->resize(900, 700); // plots of different widths, unlike the picture's
    // The new size has to be laid out before the refresh, or the picture taken first would show
    // the old layout and differ from the second for a reason other than saving.
    QApplication::processEvents();
    window->refresh();
    QTest::qWait(100);
    QList<QImage> before;
    for (const char *name : {"Distribuzioni", "Curva ROC"})
        before << window->findChild<QWidget *>(name)->grab().toImage();

    const QString answer = folder.filePath("grafici.png");
    dialog.answer(answer);
    QTest::mouseClick(window->findChildren<QPushButton *>()[1], Qt::LeftButton);
    ASSERT_FALSE(QImage(answer).isNull());
    // A refresh after saving is part of the check: axes still at the picture's size would show
    // only when the plots are drawn again.
    window->refresh();
    QTest::qWait(100);
    int i = 0;
    for (const char *name : {"Distribuzioni", "Curva ROC"})
        EXPECT_TRUE(window->findChild<QWidget *>(name)->grab().toImage() == before[i++]) << name;
}

TEST_F(RocWindow, AFailingWriteSaysSoAndLosesNothingShown)
{
    ::RocWindow *window = open();
    run();
    const QStringList row = rowTexts(window->runsTable(), 0);
    // Root may write into a read-only folder, so the folder here is a file.
    QFile blocker(folder.filePath("a-file"));
    // A path below a regular file cannot be created by anyone, whatever their rights, so both
    // writes are bound to fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (int button : {0, 1}) {
        dialog.answer(folder.filePath(button == 0 ? "a-file/corse.csv" : "a-file/grafici.png"));
        // Made before the click, because the message appears while the click is still being
        // handled.
        MessageBoxCloser closer;
        QTest::mouseClick(window->findChildren<QPushButton *>()[button], Qt::LeftButton);
        EXPECT_TRUE(closer.shown().startsWith(QStringLiteral("Impossibile scrivere il file"))) << button;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(rowTexts(window->runsTable(), 0), row);
    }
}

} // namespace

namespace {

// The focus is walked with real Tab keys from the threshold box. No run is made first, so the
// description asked for at the end has to be there in an empty window too.
TEST_F(RocWindow, TabReachesEveryControlAndThePlots)
{
    ::RocWindow *window = open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->thresholdBox()->setFocus();
    QSet<QWidget *> reached;
    // Twelve presses for six expected widgets leave room for other stops in the chain; the set
    // ignores those met twice. The focused widget is recorded before each press, so the starting
    // box counts as well.
    for (int i = 0; i < 12; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QWidget *expected : {static_cast<QWidget *>(window->thresholdBox()), static_cast<QWidget *>(buttons[0]),
                              static_cast<QWidget *>(buttons[1]), static_cast<QWidget *>(window->distributionPlot()),
                              static_cast<QWidget *>(window->rocPlot()), static_cast<QWidget *>(window->runsTable())}) {
        EXPECT_TRUE(reached.contains(expected)) << expected->objectName().toStdString() << " "
                                                << expected->metaObject()->className();
    }
    EXPECT_FALSE(window->distributionPlot()->accessibleName().isEmpty());
    EXPECT_FALSE(window->rocPlot()->accessibleDescription().isEmpty()) << "described from the start";
}

} // namespace

namespace {

using namespace terna;

// Finds a graph, curve or bars by the name it carries in the plot. An unknown name fails the test
// but lets it go on with nullptr, which drawn() turns into no points. A known name of another type
// than T gives nullptr without a failure.
template <typename T>
T *plottable(QCustomPlot *plot, const QString &name)
{
    for (int i = 0; i < plot->plottableCount(); ++i) {
        if (plot->plottable(i)->name() == name)
            return qobject_cast<T *>(plot->plottable(i));
    }
    ADD_FAILURE() << "no plottable named " << name.toStdString();
    return nullptr;
}

// What a graph or curve draws, point by point.
template <typename T>
std::vector<std::pair<double, double>> drawn(T *plottable)
{
    std::vector<std::pair<double, double>> points;
    if (!plottable)
        return points;
    // The data of QCustomPlot's graphs, curves and bars all offer mainKey() and mainValue(), so
    // one template reads the three. Graphs and bars come sorted by key, a curve by its parameter,
    // so equal vectors mean the same drawing in the same order.
    for (auto it = plottable->data()->constBegin(); it != plottable->data()->constEnd(); ++it)
        points.emplace_back(it->mainKey(), it->mainValue());
    return points;
}

// A column of the table, where an interval is one cell; the same figure is field 13 of the CSV.
constexpr int kRunsColumnJudgement = 11;
// These must match the names given to the plottables letter for letter, since plottable() finds
// them by name alone.
const QString kNoiseGaussian = QStringLiteral("approssimazione gaussiana 348°");
const QString kSignalGaussian = QStringLiteral("approssimazione gaussiana 18°");
const QString kSignalExact = QStringLiteral("legge esatta 18°");

// After a run the controls move: the run is still shown and judged with the settings its steps
// were recorded with, and what the controls would give is shown apart, for the next run.
TEST_F(RocWindow, ARunStaysJudgedWithItsOwnSettingsWhenTheControlsMove)
{
    ::RocWindow *window = open();
    run();
    DistributionPlot *distributions = window->distributionPlot();
    RocPlot *roc = window->rocPlot();
    const QString verdict = window->runLine()->text();
    EXPECT_TRUE(verdict.startsWith("Corsa 1 (Si/Ni -6 dB, Beta 100, soglia 0.1), su 1000 passi: P(FA) "))
        << verdict.toStdString();
    EXPECT_TRUE(verdict.contains("intervallo previsto")) << verdict.toStdString();
    // isHidden() tells whether the line itself was hidden, whereas isVisible() would also be false
    // when the window around it is not shown.
    EXPECT_TRUE(window->nextRunLine()->isHidden()) << "the controls are the run's";
    const auto noise = drawn(plottable<QCPGraph>(distributions, kNoiseGaussian));
    const auto signal = drawn(plottable<QCPGraph>(distributions, kSignalGaussian));
    const auto exactSignal = drawn(plottable<QCPGraph>(distributions, kSignalExact));
    const auto predicted = drawn(plottable<QCPCurve>(roc, QStringLiteral("ROC prevista")));
    const auto point = drawn(plottable<QCPGraph>(roc, QStringLiteral("punto previsto")));
    // The comparisons below would pass on two empty drawings, so the ones taken now must hold
    // something.
    ASSERT_FALSE(signal.empty());
    ASSERT_FALSE(exactSignal.empty());
    ASSERT_EQ(point.size(), 1u);
    EXPECT_TRUE(drawn(plottable<QCPCurve>(roc, QStringLiteral("prevista per la prossima corsa"))).empty());
    const QStringList row = rowTexts(window->runsTable(), 0);

    struct Move {
        const char *what;
        std::function<void()> move;
        const char *next;
    };
    // The moves add up, as nothing is put back between them: the third line speaks of 6 dB and
    // Beta 3200 as well as of the threshold 0.3.
    const std::vector<Move> moves{
        {"Si/Ni to +6 dB", [&] { control<QScrollBar>("HScroll1")->setValue(12); },
         "Per la prossima corsa (Si/Ni 6 dB, Beta 100, soglia 0.1): "},
        {"Beta 3200 typed", [&] { control<QComboBox>("Combo1")->setEditText("3200"); },
         "Per la prossima corsa (Si/Ni 6 dB, Beta 3200, soglia 0.1): "},
        {"the threshold to 0.3", [&] { window->thresholdBox()->setValue(0.3); },
         "Per la prossima corsa (Si/Ni 6 dB, Beta 3200, soglia 0.3): "},
    };
    for (const Move &m : moves) {
        m.move();
        window->refresh();
        // From here to the description, everything about the finished run must equal its first
        // reading exactly. No tolerance is needed, since the same inputs give the same doubles.
        EXPECT_EQ(window->runLine()->text(), verdict) << m.what;
        EXPECT_EQ(drawn(plottable<QCPGraph>(distributions, kNoiseGaussian)), noise) << m.what;
        EXPECT_EQ(drawn(plottable<QCPGraph>(distributions, kSignalGaussian)), signal) << m.what;
        EXPECT_EQ(drawn(plottable<QCPGraph>(distributions, kSignalExact)), exactSignal) << m.what;
        EXPECT_EQ(drawn(plottable<QCPCurve>(roc, QStringLiteral("ROC prevista"))), predicted) << m.what;
        EXPECT_EQ(drawn(plottable<QCPGraph>(roc, QStringLiteral("punto previsto"))), point) << m.what;
        EXPECT_EQ(rowTexts(window->runsTable(), 0), row) << m.what;
        EXPECT_TRUE(roc->accessibleDescription().contains(verdict)) << m.what;

        EXPECT_FALSE(window->nextRunLine()->isHidden()) << m.what;
        EXPECT_TRUE(window->nextRunLine()->text().startsWith(m.next)) << window->nextRunLine()->text().toStdString();
        EXPECT_TRUE(roc->accessibleDescription().contains(window->nextRunLine()->text())) << m.what;
        const auto next = drawn(plottable<QCPCurve>(roc, QStringLiteral("prevista per la prossima corsa")));
        EXPECT_GT(next.size(), 10u) << m.what;
        // This holds after the threshold's move too because the earlier moves stay in force: a
        // threshold alone picks another point on a ROC curve, not another curve.
        EXPECT_NE(next, predicted) << m.what;
        EXPECT_EQ(drawn(plottable<QCPGraph>(roc, QStringLiteral("punto per la prossima corsa"))).size(), 1u) << m.what;
    }
}

// The bins are laid at the width for the run's own Beta, from its own threshold, whatever the
// controls read afterwards.
TEST_F(RocWindow, TheHistogramsBinsAreTheRunsOwnBetasWidth)
{
    // If the two widths were equal, a window that used the controls' Beta instead of the run's
    // would pass unnoticed.
    ASSERT_NE(histogramBinWidth(1600), histogramBinWidth(100));
    ::RocWindow *window = open();
    // run() sets the threshold and the Si/Ni but leaves Beta alone, so the run is made with 1600.
    control<QComboBox>("Combo1")->setEditText("1600");
    run();
    const auto beyond = plottable<QCPBars>(window->distributionPlot(), QStringLiteral("348° oltre la soglia: falsi allarmi"));
    const auto below = plottable<QCPBars>(window->distributionPlot(), QStringLiteral("fascio 18° (segnale + disturbo)"));
    ASSERT_TRUE(beyond && below);
    for (const char *beta : {"1600", "100"}) {
        control<QComboBox>("Combo1")->setEditText(beta);
        window->thresholdBox()->setValue(0.3);
        window->refresh();
        // In the first pass Beta is still the run's and only the threshold has moved to 0.3; in
        // the second Beta differs too. The width must be the same in both.
        EXPECT_DOUBLE_EQ(beyond->width(), histogramBinWidth(1600)) << beta;
        EXPECT_DOUBLE_EQ(below->width(), histogramBinWidth(1600)) << beta;
        // Bins laid from the run's threshold 0.1: every bar beyond it starts on or after it.
        for (const auto &[centre, density] : drawn(beyond))
            EXPECT_GE(centre - beyond->width() / 2, 0.1 - 1e-12) << beta;
        EXPECT_TRUE(window->runLine()->text().contains("Beta 1600, soglia 0.1")) << beta;
    }
    // The false alarms are hatched and drawn over the detections, so both show where they overlap.
    const auto detections = plottable<QCPBars>(window->distributionPlot(), QStringLiteral("18° oltre la soglia: rivelazioni"));
    ASSERT_NE(detections, nullptr);
    EXPECT_NE(beyond->brush().style(), Qt::SolidPattern);
    EXPECT_NE(beyond->brush().style(), Qt::NoBrush);
    int detectionsAt = -1, alarmsAt = -1;
    for (int i = 0; i < window->distributionPlot()->plottableCount(); ++i) {
        detectionsAt = window->distributionPlot()->plottable(i) == detections ? i : detectionsAt;
        alarmsAt = window->distributionPlot()->plottable(i) == beyond ? i : alarmsAt;
    }
    // Within one layer QCustomPlot draws the plottables in the order they were added, so a higher
    // index is on top only as long as the two share the layer.
    EXPECT_EQ(beyond->layer(), detections->layer());
    EXPECT_GT(alarmsAt, detectionsAt) << "drawn later, so on top";
}

// During a run the operating point and its prediction are over the steps done so far.
TEST_F(RocWindow, DuringARunTheFiguresSayTheStepsTheyDivideBy)
{
    ::RocWindow *window = open();
    control<QScrollBar>("VScroll1")->setValue(100);
    control<QScrollBar>("HScroll1")->setValue(24);
    click("Check1");
    // Stopped at 300 of the 1000 steps, so a figure divided by the whole run, or a prediction made
    // for it, would name the wrong number of steps. The run is left going on.
    for (int tick = 0; tick < 300; ++tick)
        emit timer()->timeout();
    window->refresh();
    EXPECT_TRUE(window->runLine()->text().startsWith("Corsa in corso (Si/Ni -6 dB, Beta 100, soglia 0.1), su 300 passi: "))
        << window->runLine()->text().toStdString();
    const QString description = window->rocPlot()->accessibleDescription();
    EXPECT_TRUE(description.startsWith("Punto di lavoro su 300 passi alla soglia 0.1")) << description.toStdString();
    EXPECT_TRUE(description.contains("punto previsto su 300 passi")) << description.toStdString();
    EXPECT_TRUE(window->distributionPlot()->accessibleDescription().startsWith("Istogrammi di 300 passi"));
}

// A run whose threshold moved while it went on follows no one prediction: it is judged for none
// and says so, and no law is drawn over its histograms.
TEST_F(RocWindow, ARunWhoseSettingsChangedIsJudgedForNone)
{
    ::RocWindow *window = open();
    click("Check1");
    for (int tick = 0; tick < 500; ++tick)
        emit timer()->timeout();
    // Moved between two steps of the same run: the first 500 were counted against the starting
    // threshold and the rest against 0.05, so no single threshold describes the total.
    window->thresholdBox()->setValue(0.05);
    for (int tick = 0; tick < 500; ++tick)
        emit timer()->timeout();
    window->refresh();
    ASSERT_EQ(window->runsTable()->rowCount(), 1);
    EXPECT_EQ(window->runsTable()->item(0, kRunsColumnJudgement)->text(), QStringLiteral("nessuno: impostazioni cambiate"));
    // Column 8 is the predicted P(FA). A dash and not 0, which would read as a prediction of no
    // false alarms.
    EXPECT_EQ(window->runsTable()->item(0, 8)->text(), QStringLiteral("\u2014")) << "no prediction for it";
    EXPECT_TRUE(window->runLine()->text().contains("nessuna previsione la giudica")) << window->runLine()->text().toStdString();
    // An empty drawing and not a missing one: the plottable keeps its place and its name, and
    // plottable() would fail the test if it were gone.
    EXPECT_TRUE(drawn(plottable<QCPGraph>(window->distributionPlot(), kSignalGaussian)).empty());
    EXPECT_TRUE(drawn(plottable<QCPGraph>(window->distributionPlot(), kSignalExact)).empty());
    EXPECT_TRUE(drawn(plottable<QCPGraph>(window->rocPlot(), QStringLiteral("punto previsto"))).empty());
    EXPECT_TRUE(window->nextRunLine()->text().startsWith("Per la prossima corsa (")) << "what the controls give now";
}

// A predicted P(FA) of about 10^-5 (threshold 0.3, Beta 100) reads with two significant digits,
// not 0, in the table, the CSV and the plot's description; the captions keep their one decimal.
TEST_F(RocWindow, SmallRatesKeepTwoSignificantDigits)
{
    ::RocWindow *window = open();
    run();
    run(300);
    const QStringList row = rowTexts(window->runsTable(), 1);
    EXPECT_EQ(row[3], "0.3");
    const double percent = 100 * exact::predictedFalseAlarm(0.3, 100);
    // The pattern below fits only percentages of this size, so the prediction is first checked to
    // lie between 0.0001 and 0.01.
    ASSERT_GT(percent, 1e-4);
    ASSERT_LT(percent, 1e-2);
    // Two or three zeros after the point, then exactly two digits of which the first is not zero:
    // 0.0012 and 0.00012 match, 0 and 0.001 do not.
    EXPECT_TRUE(QRegularExpression("^0\\.000?[1-9][0-9]$").match(row[8]).hasMatch()) << row[8].toStdString();
    // Rounding to two significant digits moves a number by at most half a unit of the second,
    // which is 5 % at worst, near 10; 6 % leaves a little room.
    EXPECT_NEAR(row[8].toDouble(), percent, percent * 0.06) << "P(FA) prevista %, to two digits";
    EXPECT_EQ(row[4], caption("Label11"));
    EXPECT_TRUE(window->distributionPlot()->accessibleDescription().contains(
        QStringLiteral("previsti %1 % dalla legge esatta").arg(row[8])))
        << window->distributionPlot()->accessibleDescription().toStdString();
    // Field 10 is column 8 of the table, moved on by the two intervals that the CSV splits.
    EXPECT_EQ(window->csvText().split('\n')[2].split(';')[10], row[8]);
}

// The outputs for scripts: header lines, then one line a step, numbers with a full stop and
// ',' between fields under an Italian locale too, and no byte-order mark.
TEST_F(RocWindow, TheOutputsForScriptsAreWrittenInTheCLocaleUnderAnyLocale)
{
    // A default-constructed QLocale is a copy of the default in force, kept so that it can be put
    // back and the other tests do not run in Italian.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Made again after the change of locale, so that the form and its second window are built
    // under the Italian one. The fixed seed makes the run repeatable and gives the header a known
    // value to carry.
    form = std::make_unique<Form1>(std::optional<std::uint64_t>(7));
    MainWindow::SetUp();
    ::RocWindow *window = open();
    run();
    ASSERT_EQ(caption("Label18"), "0,1") << "the window writes the Italian decimal comma";

    const QString answer = folder.filePath("uscite");
    dialog.answer(answer);
    QTest::mouseClick(window->findChildren<QPushButton *>()[2], Qt::LeftButton);
    // Restored as soon as the file is written. The texts read from the windows afterwards were
    // formatted before this, which is why the expected ones below are given their comma by hand.
    QLocale::setDefault(before);
    const QByteArray bytes = written(answer + ".csv");
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.split('\n');
    int header = 0;
    while (header < lines.size() && lines[header].startsWith('#'))
        ++header;
    ASSERT_LT(header, lines.size());
    // Everything before the column names, without the last newline. The searches below include the
    // newlines around a line, so that a value such as 0.1 cannot match the start of a longer one.
    const QByteArray headers = bytes.left(bytes.indexOf("\npasso,"));
    EXPECT_TRUE(headers.contains("\n# soglia: 0.1\n")) << headers.toStdString();
    EXPECT_TRUE(headers.contains("\n# si_ni_db: -6\n"));
    EXPECT_TRUE(headers.contains("\n# seme: 7\n"));
    EXPECT_TRUE(headers.contains("\n# pfa_prevista: 0."));
    EXPECT_EQ(lines[header], "passo,doppia_uscita_18,doppia_uscita_348");
    ASSERT_EQ(lines.size(), header + 1 + 1000 + 1) << "the header, 1000 steps, the end";
    EXPECT_EQ(lines.back(), "");

    std::vector<double> x18, x348;
    int alarms = 0;
    for (int i = 0; i < 1000; ++i) {
        const QList<QByteArray> fields = lines[header + 1 + i].split(',');
        ASSERT_EQ(fields.size(), 3) << i;
        EXPECT_EQ(fields[0].toInt(), i + 1);
        bool ok18 = false, ok348 = false;
        // Read back with the C locale, where a decimal comma would be refused; it would also have
        // split the line into more than three fields.
        x18.push_back(QLocale::c().toDouble(QString::fromLatin1(fields[1]), &ok18));
        x348.push_back(QLocale::c().toDouble(QString::fromLatin1(fields[2]), &ok348));
        ASSERT_TRUE(ok18 && ok348) << lines[header + 1 + i].toStdString();
        // Strictly above, as the step itself counts: an output exactly on the threshold is no
        // alarm. This is the doubled output of beam 348, so it is compared with the threshold
        // directly.
        alarms += x348.back() > 0.1;
    }
    // Over 1000 steps the percentage is the count divided by ten: 37 alarms give 3.7, written 3,7
    // in the caption.
    EXPECT_EQ(QString::number(alarms / 10.0).replace('.', ','), caption("Label11"))
        << "the steps' outputs are those the run counted";
    const MeasuredSeparation measured = measuredSeparation(x18, x348);
    // A run's interval is about 0,012 either side: three decimals tell its ends apart.
    const double half = (measured.aucInterval.high - measured.aucInterval.low) / 2;
    // The bounds keep the reason for three decimals true: a half width between 0.01 and 0.1 shows
    // in the second decimal, and the third tells it more finely.
    ASSERT_GE(half, 0.01);
    ASSERT_LT(half, 0.1);
    // Column 15 is the measured area. It is computed here from the numbers in the file, so
    // agreement also shows that the file kept enough digits of each pair.
    EXPECT_EQ(window->runsTable()->item(0, 15)->text(), QString::number(measured.auc, 'f', 3).replace('.', ','))
        << "AUC misurata, from the same pairs";
}

} // namespace

namespace {

// On a 1366×768 screen, and on 1920×1080 at scale 1.5 (1280×720 logical pixels), the window
// placed as the main window places it fits the screen with its frame, and every legend entry
// and axis title of both plots is drawn whole within its plot.
TEST_F(RocWindow, OnASmallScreenItFitsAndNoLegendOrAxisTitleIsCut)
{
    ::RocWindow *window = open();
    run();
    // With the next run's prediction too, the longest legend.
    control<QScrollBar>("HScroll1")->setValue(12);
    struct Screen {
        const char *what;
        QRect available;
    };
    // Left, top, right and bottom of a window frame, the top one with the title bar. The test
    // brings its own, so it does not depend on the frame of the platform it runs on.
    const QMargins frame(4, 32, 4, 4);
    // In the third case a panel takes the first 24 pixels, so the window has to start below them
    // and 744 are left.
    for (const Screen &s : {Screen{"1366x768", QRect(0, 0, 1366, 768)}, Screen{"1920x1080 at 1.5", QRect(0, 0, 1280, 720)},
                            Screen{"1366x768 with a panel", QRect(0, 24, 1366, 744)}}) {
        // As narrow as the main window opens it where there is no room beside the layout.
        const int width = std::max(640, window->minimumSizeHint().width());
        // The wanted place is flush with the right edge: right() is the last pixel inside, so on
        // 1366 a width of 640 starts at 1365 + 1 - 640 = 726. The wanted height of 820 exceeds
        // each of the three screens, so fittedGeometry() has to reduce it.
        const QRect fitted =
            fittedGeometry(QRect(s.available.right() + 1 - width, s.available.top(), width, 820), frame, s.available);
        EXPECT_LE(fitted.bottom() + frame.bottom(), s.available.bottom()) << s.what;
        EXPECT_GE(fitted.top() - frame.top(), s.available.top()) << s.what;
        EXPECT_LE(fitted.right() + frame.right(), s.available.right()) << s.what;
        window->setGeometry(fitted);
        QApplication::processEvents();
        window->refresh();
        // Qt does not let a window shrink below its minimum size, so a different size here means
        // that the contents ask for more than the screen has.
        ASSERT_EQ(window->size(), fitted.size()) << s.what << ": the window can be as small as the screen needs";
        for (LivePlot *plot : {static_cast<LivePlot *>(window->distributionPlot()), static_cast<LivePlot *>(window->rocPlot())}) {
            // Drawn at once and not queued, because the legend's rectangles are brought up to date
            // by the layout done in a replot.
            plot->replot(QCustomPlot::rpImmediateRefresh);
            const std::string name = plot->objectName().toStdString();
            ASSERT_GE(plot->legend->itemCount(), 7);
            for (int i = 0; i < plot->legend->itemCount(); ++i) {
                QCPAbstractLegendItem *item = plot->legend->item(i);
                if (!item)
                    continue; // an empty cell of the grid
                // An entry narrower than its own minimum would have its text cut even while its
                // rectangle lies inside the plot, so both are checked.
                EXPECT_GE(item->outerRect().width(), item->minimumOuterSizeHint().width())
                    << s.what << " " << name << " " << i;
                EXPECT_TRUE(plot->rect().contains(item->outerRect()))
                    << s.what << " " << name << " legend entry " << i << " lies outside the plot";
            }
            const QFontMetrics metrics(plot->xAxis->labelFont());
            for (const QString &line : plot->xAxis->label().split('\n'))
                EXPECT_LE(metrics.horizontalAdvance(line), plot->width()) << s.what << " " << name << " " << line.toStdString();
            // The vertical axis title is drawn turned by a quarter, so its length is measured
            // against the height of the axes.
            EXPECT_LE(metrics.horizontalAdvance(plot->yAxis->label()), plot->axisRect()->height()) << s.what << " " << name;
            EXPECT_GT(plot->axisRect()->height(), 100) << s.what << " " << name << ": room left for the data";
        }
        // Without word wrap the long lines would set a minimum width for the window and keep it
        // from fitting.
        for (QLabel *line : {window->runLine(), window->nextRunLine()})
            EXPECT_TRUE(line->wordWrap());
    }
}

} // namespace
