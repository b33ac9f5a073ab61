#include "window/shared/desktop_identity.h"
#include "window/shared/kept_settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A store in a folder of the test's own.
struct KeptSettings : testing::Test {
    QTemporaryDir folder;
    QString file() const { return folder.filePath(QStringLiteral("kept.conf")); }

    // The file's text with a line under [group] added, as a hand or a damaged disk would write it.
    void writeFile(const QString &text) const
    {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }
};

// The file is the user's configuration folder's, named after the application's id: where
// XDG_CONFIG_HOME says, ~/.config without it.
TEST_F(KeptSettings, TheFileIsNamedAfterTheApplicationsIdInTheConfigurationFolder)
{
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    EXPECT_EQ(::KeptSettings::defaultFileName(), folder.filePath(desktopId() + QStringLiteral(".conf")));
    EXPECT_EQ(desktopId(), QStringLiteral("io.github.simulatore_terna.SimulatoreTerna"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(::KeptSettings::defaultFileName(), QDir::home().filePath(QStringLiteral(".config/") + desktopId() + QStringLiteral(".conf")));
    if (!before.isNull())
        qputenv("XDG_CONFIG_HOME", before);
}

// Each kind of value reads back as it was written, from another store on the same file, and
// only from its own key.
TEST_F(KeptSettings, EachKindReadsBackWhatWasWrittenFromItsOwnKey)
{
    {
        ::KeptSettings kept(file());
        kept.setText(QStringLiteral("a/testo"), QStringLiteral("uno, due; tre \u00e8"));
        kept.setNumber(QStringLiteral("a/numero"), 0.1 + 0.2);
        kept.setInteger(QStringLiteral("a/intero"), 10'000'000'000);
        kept.setFlag(QStringLiteral("a/vero"), true);
        kept.setFlag(QStringLiteral("a/falso"), false);
        kept.setNumbers(QStringLiteral("a/numeri"), {100, 1e-4, -18.5});
        kept.setNumbers(QStringLiteral("a/nessuno"), {});
        kept.setList(QStringLiteral("a/lista"), {QStringLiteral("/a b/c,d.json"), QStringLiteral("/e")});
        kept.setBytes(QStringLiteral("a/byte"), QByteArray("\x01\x02\xff geometria", 13));
    }
    const ::KeptSettings kept(file());
    EXPECT_EQ(kept.text(QStringLiteral("a/testo")), QStringLiteral("uno, due; tre \u00e8"));
    EXPECT_EQ(kept.number(QStringLiteral("a/numero"), 0, 1), 0.1 + 0.2);
    EXPECT_EQ(kept.integer(QStringLiteral("a/intero"), 0, 20'000'000'000), 10'000'000'000);
    EXPECT_EQ(kept.flag(QStringLiteral("a/vero")), true);
    EXPECT_EQ(kept.flag(QStringLiteral("a/falso")), false);
    EXPECT_EQ(kept.numbers(QStringLiteral("a/numeri"), -30, 1000), (QList<double>{100, 1e-4, -18.5}));
    EXPECT_EQ(kept.numbers(QStringLiteral("a/nessuno"), 0, 1), QList<double>());
    EXPECT_EQ(kept.list(QStringLiteral("a/lista")), (QStringList{QStringLiteral("/a b/c,d.json"), QStringLiteral("/e")}));
    EXPECT_EQ(kept.bytes(QStringLiteral("a/byte")), QByteArray("\x01\x02\xff geometria", 13));
    EXPECT_EQ(kept.text(QStringLiteral("a/altro")), std::nullopt);
    EXPECT_EQ(kept.number(QStringLiteral("a/intero"), 0, 1), std::nullopt) << "out of the range asked";
}

// A value that does not read as its kind gives nothing, so the caller keeps its default; none
// stops the program.
TEST_F(KeptSettings, AValueThatDoesNotReadAsItsKindGivesNothing)
{
    writeFile(QStringLiteral("[a]\n"
                             "numero=uno\n"
                             "infinito=inf\n"
                             "intero=12.5\n"
                             "grande=99999999999999999999999\n"
                             "vero=si\n"
                             "numeri=1 due 3\n"
                             "lista_come_testo=a, b\n"
                             "byte=***\n"
                             "vuoto=\n"
                             "\x01\x02=\xff\n"
                             "[rotto\n"));
    const ::KeptSettings kept(file());
    EXPECT_EQ(kept.number(QStringLiteral("a/numero"), -1e9, 1e9), std::nullopt);
    EXPECT_EQ(kept.number(QStringLiteral("a/infinito"), -1e300, 1e300), std::nullopt);
    EXPECT_EQ(kept.integer(QStringLiteral("a/intero"), 0, 100), std::nullopt);
    EXPECT_EQ(kept.integer(QStringLiteral("a/grande"), 0, std::numeric_limits<qint64>::max()), std::nullopt);
    EXPECT_EQ(kept.flag(QStringLiteral("a/vero")), std::nullopt);
    EXPECT_EQ(kept.numbers(QStringLiteral("a/numeri"), 0, 10), std::nullopt);
    EXPECT_EQ(kept.text(QStringLiteral("a/lista_come_testo")), std::nullopt) << "an unquoted comma makes a list";
    EXPECT_EQ(kept.bytes(QStringLiteral("a/byte")), std::nullopt);
    EXPECT_EQ(kept.bytes(QStringLiteral("a/vuoto")), std::nullopt);
    EXPECT_EQ(kept.number(QStringLiteral("a/vuoto"), 0, 1), std::nullopt);
}

// The recent campaigns: the newest first, each once, as absolute names, at most eight; a name
// the program would not have written is dropped on reading.
TEST_F(KeptSettings, RecentCampaignsAreTheNewestFirstEachOnce)
{
    ::KeptSettings kept(file());
    for (int i = 0; i < 10; ++i)
        addRecentCampaign(kept, folder.filePath(QStringLiteral("c%1.json").arg(i)));
    addRecentCampaign(kept, folder.filePath(QStringLiteral("c5.json")));
    QStringList expected{folder.filePath(QStringLiteral("c5.json"))};
    for (int i = 9; expected.size() < kMostRecentCampaigns; --i) {
        if (i != 5)
            expected << folder.filePath(QStringLiteral("c%1.json").arg(i));
    }
    EXPECT_EQ(recentCampaigns(kept), expected);
    removeRecentCampaign(kept, expected[1]);
    expected.removeAt(1);
    EXPECT_EQ(recentCampaigns(::KeptSettings(file())), expected);

    kept.setList(kept_keys::kRecentCampaigns, {QStringLiteral("relativo.json"), QStringLiteral("/a.json"), QStringLiteral("/a.json")});
    EXPECT_EQ(recentCampaigns(kept), QStringList{QStringLiteral("/a.json")});
}

// Restoring the defaults empties the file and tells whoever listens.
TEST_F(KeptSettings, RestoringTheDefaultsEmptiesTheFile)
{
    ::KeptSettings kept(file());
    for (const QString &key : kept_keys::kAll)
        kept.setText(key, QStringLiteral("1"));
    kept.sync();
    ASSERT_EQ(::KeptSettings(file()).keys().size(), qsizetype(kept_keys::kAll.size()));
    QSignalSpy restored(&kept, &::KeptSettings::restored);
    kept.restoreDefaults();
    EXPECT_EQ(restored.size(), 1);
    EXPECT_TRUE(kept.keys().isEmpty());
    EXPECT_TRUE(::KeptSettings(file()).keys().isEmpty());
}

// Every key the program writes is named where the user reads what is kept: the man page and the
// README.
TEST_F(KeptSettings, EveryKeyIsNamedInTheManPageAndTheReadme)
{
    for (const char *document : {TERNA_DATA_DIR "/simulatore-terna.1", TERNA_DATA_DIR "/../README.md"}) {
        QFile in(QString::fromUtf8(document));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << document;
        // The man page escapes its hyphens and underscores may be set apart; read it plain.
        const QString text = QString::fromUtf8(in.readAll()).remove(QStringLiteral("\\"));
        for (const QString &key : kept_keys::kAll)
            EXPECT_TRUE(text.contains(key)) << document << " does not name " << key.toStdString();
        EXPECT_TRUE(text.contains(desktopId() + QStringLiteral(".conf"))) << document;
    }
}

// A window keeps its place and size: a new one under the same key opens where the last was
// left, moved and resized; without a store nothing is kept.
TEST_F(KeptSettings, AWindowOpensWhereTheLastWithItsKeyWasLeft)
{
    ::KeptSettings kept(file());
    const ScopedKeptSettings keeping(&kept);
    const QRect left(QPoint(130, 90), QSize(520, 410));
    {
        QWidget window;
        keepGeometry(&window, QStringLiteral("finestre/prova"));
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(left);
        QTest::qWait(20);
        ASSERT_EQ(window.geometry(), left);
    }
    ASSERT_TRUE(kept.bytes(QStringLiteral("finestre/prova")));
    QWidget again;
    keepGeometry(&again, QStringLiteral("finestre/prova"));
    again.resize(300, 200);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), left);

    QWidget other;
    keepGeometry(&other, QStringLiteral("finestre/altra"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_EQ(other.size(), QSize(300, 200)) << "another key keeps nothing of this one's";
}

} // namespace
