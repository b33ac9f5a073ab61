/*
 * Works the main window's menu as a user would, by shortcuts pressed on its controls or by
 * triggering its items, and checks the files, windows and message boxes that follow. The fixture
 * installs the menu, waits for the window to be active, and lets press queue the save dialog's
 * answer just before the key is sent. Tests set answer first, then press, then look at the result.
 * Message boxes are met by a closer or an answerer that has to exist before the action that raises
 * them.
 */
#include "support/file_size_limit.h"
#include "support/message_box_answer.h"
#include "support/message_box_closer.h"
#include "support/scripted_file_dialog.h"
#include "support/window_fixture.h"
#include "window/shared/help_window.h"
#include "window/detection/curves_window.h"
#include "window/main/main_menu.h"
#include "window/shared/kept_settings.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <qcustomplot.h>

using namespace terna;

namespace {

// The window with its menu, the file names the save dialog will be answered given beforehand.
struct MainMenu : MainWindow {
    QTemporaryDir folder;
    mutable ScriptedFileDialog dialog; // a shortcut's press answers it
    QString answer; // the name the next dialog is answered with, none when empty

    // Counts over the whole test, since press empties the queued answers and replies but leaves
    // the questions.
    int asked() const { return int(dialog.questions.size()); }

    void SetUp() override
    {
        // The menu goes in before the base SetUp runs. The wait for activation comes last because
        // Qt delivers a window's shortcuts only while that window is active.
        installMenu(*form);
        MainWindow::SetUp();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Takes the window as an argument so that a test which replaces form can give the new one its
    // menu as well.
    void installMenu(Form1 &window)
    {
        installMainMenu(window);
    }

    // Matches the whole text, the closing "…" included. With no match it records a failure and
    // returns null.
    QAction *action(const QString &text) const
    {
        for (QAction *action : form->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << "no menu item " << qPrintable(text);
        return nullptr;
    }

    // Where the focus may be when a shortcut is pressed: on a button, in the Beta field, on a bar.
    std::vector<QWidget *> focusPlaces() const
    {
        return {control("Command1"), control<QComboBox>("Combo1")->lineEdit(), control("VScroll1")};
    }

    // A shortcut, once the window is active again (after a message box, for instance).
    void press(QWidget *place, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        place->setFocus();
        // An empty answer queues no name, which is how a test has the dialog cancelled.
        if (!answer.isEmpty())
            dialog.answer(answer);
        dialog.reply(true);
        QTest::keyClick(place, key, modifiers);
        // Whatever the key did not use up is dropped, so a press that opened no dialog cannot pass
        // its answer on to the next one.
        dialog.answers.clear();
        dialog.replies.clear();
    }

    // Null until the guide has first been opened, as the help window is looked up among the form's
    // children.
    HelpWindow *help() const { return form->findChild<HelpWindow *>(); }
};

TEST_F(MainMenu, OffersItsItemsWithWindowWideShortcuts)
{
    const struct {
        const char *text;
        QKeySequence shortcut;
    } items[] = {
        {"Salva immagine della finestra…", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Guida", QKeySequence(Qt::Key_F1)},
        {"Informazioni", QKeySequence()},
        {"Ripristina impostazioni predefinite…", QKeySequence()},
        {"Esci", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto &item : items) {
        QAction *found = action(QString::fromUtf8(item.text));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->shortcut(), item.shortcut) << item.text;
        EXPECT_EQ(found->shortcutContext(), Qt::WindowShortcut) << item.text;
        // Qt matches an action's shortcut through the widgets the action was added to, so it has
        // to be on the window itself for the keys to work from any control.
        EXPECT_TRUE(form->actions().contains(found)) << item.text << " is the window's, not only the menu's";
    }
}

// Shift+F10 does what the Menu key does: on a control with no menu of its own (the bars and the
// Beta field have theirs), the window's,
// and from wherever the focus is.
TEST_F(MainMenu, ShiftF10OpensTheWindowsMenu)
{
    for (const char *name : {"Command1", "Check1", "Command3"}) {
        press(control(name), Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->menu()->isVisible(); }, 2000)) << name;
        // Hidden again before the next control, or the menu left open by this one would satisfy
        // the next check.
        form->menu()->hide();
    }
    press(control("Command1"), Qt::Key_F10);
    // Nothing can be waited for when nothing should happen, so a short pause gives a menu opened
    // by mistake the time to appear.
    QTest::qWait(50);
    EXPECT_FALSE(form->menu()->isVisible()) << "F10 alone opens nothing";
}

TEST_F(MainMenu, CtrlSSavesThePngOfTheWindowAsShownWhereverTheFocusIs)
{
    click("Command1"); // a blue curve, so the picture is more than the empty frame
    int saved = 0;
    for (QWidget *place : focusPlaces()) {
        // The increment comes after the name is made: the first file is finestra0.png, and saved
        // is already 1 when it is compared with the number of dialogs asked.
        answer = folder.filePath(QStringLiteral("finestra%1.png").arg(saved++));
        press(place, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(asked(), saved) << qPrintable(place->objectName());
        const QImage image(answer, "PNG");
        ASSERT_FALSE(image.isNull()) << qPrintable(answer);
        // The picture is in device pixels: a window of 600 by 400 on a screen of ratio 2 gives
        // 1200 by 800.
        EXPECT_EQ(image.size(), form->size() * form->devicePixelRatio());
        EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32) == screen()) << "the picture is the window as shown";
    }
}

TEST_F(MainMenu, CtrlSSavesAnSvgDrawingOfTheWindow)
{
    click("Command1");
    answer = folder.filePath(QStringLiteral("finestra.svg"));
    press(form.get(), Qt::Key_S, Qt::ControlModifier);
    QSvgRenderer drawing(answer);
    ASSERT_TRUE(drawing.isValid()) << qPrintable(answer);
    // The drawing's box is in the window's own units, so here the pixel ratio plays no part.
    EXPECT_EQ(drawing.viewBox(), QRect(QPoint(0, 0), form->size()));

    QImage rendered(form->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before the drawing is rendered over it.
    rendered.fill(Qt::white);
    QPainter painter(&rendered);
    drawing.render(&painter);
    painter.end();
    // Unlike the PNG, the drawing is not compared pixel by pixel with the screen. One pixel in the
    // frame's colour and more than 300 blue ones in the plot are enough to show that both were
    // drawn.
    const QRgb foreground = control<DrawingSurface>("Form1Surface")->foreground().rgb();
    EXPECT_EQ(rendered.pixel(at(2760, 500)), foreground) << "the frame's corner";
    EXPECT_GT(countColour(rendered, kBluePixel, plot()), 300) << "the computed curve";
}

TEST_F(MainMenu, AFailedWriteSaysSoAndACancelledDialogSavesNothing)
{
    // A plain file standing where the path needs a folder makes the write fail for either format.
    QFile plain(folder.filePath(QStringLiteral("documento")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const char *name : {"documento/finestra.png", "documento/finestra.svg"}) {
        MessageBoxCloser closer;
        answer = folder.filePath(QString::fromLatin1(name));
        press(form.get(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(closer.shown().contains(QStringLiteral("Impossibile scrivere"))) << qPrintable(closer.shown());
        EXPECT_TRUE(closer.shown().contains(answer)) << qPrintable(closer.shown());
    }

    MessageBoxCloser closer;
    answer.clear();
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    press(form.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_TRUE(closer.shown().isEmpty()) << qPrintable(closer.shown());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
}

TEST_F(MainMenu, AFailedWriteLeavesTheFileThatWasThereAndASaveReplacesIt)
{
    const QByteArray before = "immagine di prima\n";
    QDir(folder.path()).mkdir(QStringLiteral("cartella.png"));
    // With the limit on, a picture has to be longer than 4096 bytes for its write to fail, so the
    // first two cases depend on the window giving pictures larger than that.
    const struct {
        const char *name;
        bool diskFull; // no file may grow past a few kilobytes, as on a full disk
        bool isPng;
    } cases[] = {
        {"finestra.png", true, true},
        {"finestra.svg", true, false},
        {"cartella.png", false, true}, // a folder where the file should go
    };
    for (const auto &item : cases) {
        answer = folder.filePath(QString::fromLatin1(item.name));
        const bool aFolder = QFileInfo(answer).isDir();
        // The block closes the old file before the key is pressed, so its bytes are on disk when
        // the save begins.
        if (!aFolder) {
            QFile old(answer);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(before);
        }
        const auto everything = [this] {
            return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList there = everything();
        {
            MessageBoxCloser closer;
            std::optional<FileSizeLimit> limit;
            if (item.diskFull) {
                limit.emplace(4096);
                ASSERT_TRUE(limit->isActive());
            }
            press(form.get(), Qt::Key_S, Qt::ControlModifier);
            // Lifted as soon as the key press returns, so that the limit covers the save and
            // nothing after it.
            limit.reset();
            EXPECT_TRUE(closer.shown().contains(QStringLiteral("Impossibile scrivere"))) << item.name << ": "
                                                                                           << qPrintable(closer.shown());
            EXPECT_TRUE(closer.shown().contains(answer)) << qPrintable(closer.shown());
        }
        EXPECT_EQ(everything(), there) << item.name << ": no temporary file is left behind";
        // The folder case ends here: it has no earlier bytes to read back, and a second save would
        // fail just as the first did.
        if (aFolder) {
            EXPECT_TRUE(QFileInfo(answer).isDir());
            continue;
        }
        QFile old(answer);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), before) << item.name << ": the file that was there is as it was";
        old.close();

        MessageBoxCloser closer;
        // The same name is still in answer and the limit is gone, so this save goes through and
        // must replace the old bytes without a message.
        press(form.get(), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(50);
        EXPECT_TRUE(closer.shown().isEmpty()) << qPrintable(closer.shown());
        if (item.isPng) {
            const QImage image(answer, "PNG");
            EXPECT_EQ(image.size(), form->size() * form->devicePixelRatio()) << item.name << " is replaced";
        } else {
            EXPECT_EQ(QSvgRenderer(answer).viewBox(), QRect(QPoint(0, 0), form->size())) << item.name << " is replaced";
        }
    }
}

TEST_F(MainMenu, F1OpensOneHelpWindowWithTheGuide)
{
    EXPECT_EQ(help(), nullptr);
    for (QWidget *place : focusPlaces()) {
        press(place, Qt::Key_F1);
        ASSERT_NE(help(), nullptr) << qPrintable(place->objectName());
        EXPECT_TRUE(help()->isVisible());
        help()->close();
    }
    // Closing hides the window without destroying it. After three presses and three closes there
    // is still one, where a new window at each press would give three.
    EXPECT_EQ(form->findChildren<HelpWindow *>().size(), 1) << "pressed again, the same window comes back";
    EXPECT_TRUE(help()->isWindow());
    EXPECT_EQ(help()->windowTitle(), QString::fromUtf8(kHelpTitle));
    const QString guide = help()->toPlainText();
    for (const char *part : {"Che cosa mostra la finestra", "I comandi", "Avvio/Pausa", "Crsp = f(Si/Ni)",
                             "intervallo di Wilson al 95 %", "Distribuzioni e curva ROC", "Che cosa corregge questo programma",
                             "--seme", "--roc", "--scala"})
        EXPECT_TRUE(guide.contains(QString::fromUtf8(part))) << part;
}

TEST_F(MainMenu, AboutNamesTheVersionTheLicenceTheSeedAndTheLibraries)
{
    // The space after the number makes sure it ends there, so that 70 would not pass for 7. The
    // last seed is the largest 64-bit unsigned value, which would come out as -1 if it were
    // handled as signed.
    const struct {
        std::optional<std::uint64_t> seed;
        const char *shown;
    } cases[] = {
        {std::nullopt, "Seme in uso: dall'orologio"},
        {7, "Seme in uso: 7 "},
        {18446744073709551615ull, "Seme in uso: 18446744073709551615 "},
    };
    for (const auto &item : cases) {
        // The seed is given when the window is made, so each case replaces the fixture's window.
        // The menu installed in SetUp went with the old one and has to be installed again.
        form = std::make_unique<Form1>(item.seed);
        installMenu(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        MessageBoxCloser closer;
        action(QStringLiteral("Informazioni"))->trigger();
        const QString about = closer.shown();
        EXPECT_TRUE(about.contains(QStringLiteral("versione " TERNA_VERSION))) << qPrintable(about);
        EXPECT_TRUE(about.contains(QStringLiteral("GPL-3.0-or-later"))) << qPrintable(about);
        EXPECT_TRUE(about.contains(QString::fromUtf8(item.shown))) << qPrintable(about);
        EXPECT_TRUE(about.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()))) << qPrintable(about);
        EXPECT_TRUE(about.contains(QStringLiteral("QCustomPlot " QCUSTOMPLOT_VERSION_STR))) << qPrintable(about);
    }
}

TEST_F(MainMenu, CtrlQEndsTheProgramWithStatusZero)
{
    QWidget *beta = control<QComboBox>("Combo1")->lineEdit();
    beta->setFocus();
    // A timer of zero sends the key once exec is running, because a request to quit made before
    // the event loop starts has no effect.
    QTimer::singleShot(0, beta, [beta] { QTest::keyClick(beta, Qt::Key_Q, Qt::ControlModifier); });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // If the shortcut does nothing, the loop ends after five seconds with 99 and the check fails,
    // where otherwise the test would hang.
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

// "Ripristina impostazioni predefinite…" asks first; agreed to, it empties the settings' file,
// puts the third window's controls back to their defaults and the dialogs' folder back to the
// first; the controls are kept again from their next change.
TEST_F(MainMenu, RestoringTheDefaultsAsksThenForgetsWhatIsKept)
{
    ::KeptSettings kept(folder.filePath(QStringLiteral("kept.conf")));
    // Declared after kept, and so destroyed before it: the settings outlive the guard that points
    // to them.
    const ScopedKeptSettings keeping(&kept);
    form->showCurvesWindow();
    CurvesWindow *curves = form->curvesWindow();
    curves->seedEdit()->setText(QStringLiteral("42"));
    curves->linearBox()->setChecked(true);
    setExportFolder(folder.path());
    addRecentCampaign(kept, folder.filePath(QStringLiteral("c.json")));
    keepScale(kept, 1.5);
    const QStringList keys = kept.keys();
    // Makes sure that something was really kept, or the empty lists checked further down would
    // prove nothing.
    ASSERT_TRUE(keys.contains(kept_keys::kSeed));
    ASSERT_TRUE(keys.contains(kept_keys::kFolder));

    {
        MessageBoxAnswer user(QStringLiteral("Annulla"));
        action(QStringLiteral("Ripristina impostazioni predefinite\u2026"))->trigger();
        EXPECT_EQ(user.asked, QStringList{QStringLiteral("Ripristinare le impostazioni predefinite?")});
    }
    // After Annulla both the kept keys and the control are as they were, so nothing is cleared
    // before the question is answered.
    EXPECT_EQ(kept.keys(), keys);
    EXPECT_EQ(curves->seedEdit()->text(), QStringLiteral("42"));

    {
        MessageBoxAnswer user(QStringLiteral("Ripristina"));
        action(QStringLiteral("Ripristina impostazioni predefinite\u2026"))->trigger();
        EXPECT_EQ(user.asked.size(), 1);
    }
    EXPECT_EQ(kept.keys(), QStringList());
    // A second KeptSettings on the same file shows that the keys are gone from disk too, not just
    // from the object in memory.
    EXPECT_EQ(::KeptSettings(folder.filePath(QStringLiteral("kept.conf"))).keys(), QStringList());
    // Putting the controls back is itself a change to them, and changes are kept. The empty lists
    // above therefore also show that the restore leaves none of the defaults written.
    EXPECT_TRUE(curves->settingsPanel()->controls() == CampaignControls{});
    EXPECT_NE(exportFolder(), folder.path());
    curves->seedEdit()->setText(QStringLiteral("7"));
    // Keeping goes on after the restore: the next edit is written straight away, with no restart
    // or new window.
    EXPECT_EQ(kept.text(kept_keys::kSeed), QStringLiteral("7"));
}

} // namespace
