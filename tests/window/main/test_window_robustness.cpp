#include "core/sim/length_rule.h"
#include "support/message_box_closer.h"
#include "support/window_fixture.h"
#include "window/main/form_controls.h"
#include "window/main/qt_form_runtime.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <fstream>
#include <random>

using namespace terna;

namespace {

struct HostileText {
    const char *what;
    QString text;
    std::int16_t length;
};

// Combo1's edit field accepts anything a user types or pastes.
TEST_F(MainWindow, AnyTextInTheBetaBoxGivesTheLengthOfTheRule)
{
    const QtFormRuntime runtime(form->controls());
    auto *combo = control<QComboBox>("Combo1");
    const QString megabyte = QStringLiteral("6400") + QString(1 << 20, QLatin1Char('0'));
    for (const HostileText &c : {HostileText{"empty", "", 100}, {"blanks", "   ", 100},
                                 {"a control character", QStringLiteral("6400\u0001"), 100},
                                 {"a tab", QStringLiteral("\t6400"), 100},
                                 {"full-width digits", QStringLiteral("\uFF16\uFF14\uFF10\uFF10"), 100},
                                 {"Arabic-Indic digits", QStringLiteral("\u0666\u0664\u0660\u0660"), 100},
                                 {"invalid UTF-8", QString::fromUtf8("\xff\xfe" "6400"), 100},
                                 {"a megabyte", megabyte, 100}, {"a sign", "+6400", 100},
                                 {"exact 6400", "6400", 6400}, {"exact 1600", "1600", 1600},
                                 {"exact 100", "100", 100}}) {
        combo->setEditText(c.text);
        EXPECT_EQ(lengthFromCombo(runtime), c.length) << c.what;
    }
}

TEST_F(MainWindow, RandomTextsGiveOneOfTheSevenLengthsOnlyWhenExact)
{
    const QtFormRuntime runtime(form->controls());
    auto *combo = control<QComboBox>("Combo1");
    const QString alphabet = QStringLiteral("0123468 .e+-\u00A0\uFF10");
    const QStringList exact = {"100", "200", "400", "800", "1600", "3200", "6400"};
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int size = int(random() % 6);
        for (int k = 0; k < size; ++k)
            text += alphabet[int(random() % unsigned(alphabet.size()))];
        if (random() % 4 == 0)
            text = exact[int(random() % 7)] + (random() % 2 ? QString() : text);
        combo->setEditText(text);
        const int index = int(exact.indexOf(text));
        EXPECT_EQ(lengthFromCombo(runtime), index < 0 ? 100 : text.toInt()) << text.toStdString();
    }
}

long residentPeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Files, pipes and sockets the process holds. The wake-up eventfds of Qt's pool threads come and
// go with the threads, which Qt starts on demand and retires when idle, so they are not counted.
int openFiles()
{
    int count = 0;
    for (const QFileInfo &entry :
         QDir("/proc/self/fd").entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        count += !entry.symLinkTarget().contains(QLatin1String("anon_inode"));
    return count;
}

// Ticks are delivered as the timer delivers them, back to back, so that 50 runs take seconds.
void fullRun(const MainWindow &window)
{
    window.click("Check1");
    auto *box = window.control<QCheckBox>("Check1");
    for (int tick = 0; tick < 1000; ++tick)
        emit window.timer()->timeout();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(window.caption("Label12"), "1000");
}

TEST_F(MainWindow, FiftyRunsAndAHundredSweepsKeepMemoryAndHandlesFlat)
{
    // A few runs first, so that what is allocated once (caches, the first tooltip, the first
    // completed run filed) is in the peak before it is taken; a leak grows with every run after.
    for (int run = 0; run < 5; ++run) {
        fullRun(*this);
        click("Command2");
        QApplication::processEvents();
    }
    [[maybe_unused]] const long peakAfterFirst = residentPeakKiB();
    const int files = openFiles();
    const int children = int(form->findChildren<QObject *>().size());

    for (int run = 5; run < 50; ++run) {
        fullRun(*this);
        click("Command2");
        click("Command2");
        QApplication::processEvents();
    }
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so there the peak grows by design and
    // LeakSanitizer checks for leaks instead.
    EXPECT_LT(residentPeakKiB() - peakAfterFirst, 512) << "KiB of peak resident memory";
#endif
    EXPECT_EQ(openFiles(), files);
    EXPECT_EQ(int(form->findChildren<QObject *>().size()), children);
    EXPECT_FALSE(timer()->isTicking());
}

// A fault that the controls' ranges never allow, made through a control's property: the user
// is told which operation failed, the program ends with a failure status, and from then on
// nothing more is drawn or counted.
TEST_F(MainWindow, AFaultIsReportedAndEndsTheProgram)
{
    const MessageBoxCloser closer;
    auto *bar = control<QScrollBar>("HScroll1");
    QTimer::singleShot(0, [bar] {
        bar->setMinimum(-32768); // 18 - (-32768) overflows 16 bits
        bar->setValue(-32768);
    });
    EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
    EXPECT_TRUE(closer.shown().contains("Si/Ni")) << closer.shown().toStdString();
    EXPECT_EQ(caption("Label3"), "18");
    const QImage before = control<DrawingSurface>("Form1Surface")->image();
    click("Check1");
    emit timer()->timeout();
    click("Command1");
    EXPECT_EQ(caption("Label12"), "") << "nothing is counted";
    EXPECT_EQ(control<DrawingSurface>("Form1Surface")->image(), before) << "nothing is drawn";
    EXPECT_FALSE(timer()->isTicking());
}

TEST_F(MainWindow, ANonFiniteAmplitudeIsReportedByTheStep)
{
    const MessageBoxCloser closer;
    auto *bar = control<QScrollBar>("HScroll1");
    bar->blockSignals(true);
    bar->setMinimum(-32000); // 10^(32018 / 20) overflows
    bar->setValue(-32000);
    bar->blockSignals(false);
    QTimer::singleShot(0, [&] {
        click("Check1");
        emit timer()->timeout();
    });
    EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
    EXPECT_TRUE(closer.shown().contains("ampiezza")) << closer.shown().toStdString();
    EXPECT_EQ(caption("Label12"), "");
}

} // namespace
