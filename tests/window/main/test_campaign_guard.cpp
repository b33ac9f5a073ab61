#include "support/message_box_answer.h"
#include "support/message_box_closer.h"
#include "support/scripted_file_dialog.h"
#include "support/window_fixture.h"
#include "window/detection/curves_window.h"
#include "window/main/campaign_guard.h"
#include "window/main/main_menu.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace terna::campaign;

namespace {

// The main window as the program makes it: its menu, and the question before a campaign is lost.
struct CampaignGuard : MainWindow {
    QTemporaryDir folder;
    ScriptedFileDialog dialog;

    void SetUp() override
    {
        installMainMenu(*form);
        installCampaignGuard(*form);
        MainWindow::SetUp();
    }

    // A campaign of the third window that runs far longer than the test.
    ::CurvesWindow *startLongCampaign()
    {
        form->showCurvesWindow();
        ::CurvesWindow *curves = form->curvesWindow();
        curves->seedEdit()->setText(QStringLiteral("3"));
        curves->stepsBox()->setValue(int(kMaximumSteps));
        EXPECT_TRUE(curves->start());
        EXPECT_TRUE(QTest::qWaitFor([curves] { return curves->result() != nullptr; }, 60'000));
        return curves;
    }
};

// Closing the main window (as Alt+F4 does) or Ctrl+Q while a campaign runs asks first; Annulla
// keeps both windows open and the campaign running; "Interrompi senza salvare" ends it and lets
// the window close.
TEST_F(CampaignGuard, ClosingTheProgramWhileACampaignRunsAsksAndAnnullaKeepsItRunning)
{
    ::CurvesWindow *curves = startLongCampaign();
    {
        MessageBoxAnswer user(QStringLiteral("Annulla"));
        EXPECT_FALSE(form->close());
        EXPECT_EQ(user.asked, QStringList{QStringLiteral("Una campagna \u00e8 in corso. Interromperla?")});

        // Ctrl+Q, from the main window: the program goes on, until the test ends it.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QWidget *beta = control<QComboBox>("Combo1")->lineEdit();
        beta->setFocus();
        QTimer::singleShot(0, beta, [beta] { QTest::keyClick(beta, Qt::Key_Q, Qt::ControlModifier); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        giveUp.start(3000);
        EXPECT_EQ(QApplication::exec(), 99) << "Ctrl+Q ended the program past the question";
        EXPECT_EQ(user.asked.size(), 2);
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(curves->isVisible());
    EXPECT_TRUE(curves->isRunning());

    MessageBoxAnswer user(QStringLiteral("Interrompi senza salvare"));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(user.asked.size(), 1);
    EXPECT_FALSE(curves->isRunning());
    EXPECT_TRUE(curves->result()->partial);
}

// "Interrompi e salva…" from the main window saves what the campaign measured, then closes; a
// save cancelled keeps the window open with the result on it.
TEST_F(CampaignGuard, StoppingAndSavingFromTheMainWindowKeepsWhatWasMeasured)
{
    ::CurvesWindow *curves = startLongCampaign();
    {
        MessageBoxAnswer user(QStringLiteral("Interrompi e salva\u2026"));
        EXPECT_FALSE(form->close()) << "the save was cancelled";
    }
    EXPECT_FALSE(curves->isRunning());
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(curves->result(), nullptr);

    // Stopped already: the window closes without another question, and a campaign started again
    // is saved on the way out.
    ASSERT_TRUE(curves->start());
    dialog.answer(folder.filePath("fino-a-qui"));
    MessageBoxAnswer user(QStringLiteral("Interrompi e salva\u2026"));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(user.asked.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("fino-a-qui.json")));
}

// With no campaign running the main window closes without a question, the third window open or
// not.
TEST_F(CampaignGuard, WithNoCampaignRunningItClosesWithoutAQuestion)
{
    MessageBoxCloser closer;
    form->showCurvesWindow();
    EXPECT_TRUE(form->close());
    QTest::qWait(50);
    EXPECT_EQ(closer.shown(), QString());
}

} // namespace
