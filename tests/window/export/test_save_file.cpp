/*
 * Runs writeFileAtomically against small prepared folders and checks what is left on disk and
 * which reason is reported. Each case builds its own Folder, makes one write, and then compares
 * the listing, the files' contents or the error text with what is expected. Where a case needs a
 * full disk, a FileSizeLimit lives in an inner scope around the write, so it is gone before the
 * checks run. The second test also changes the locale and the installed translator, which belong
 * to the whole process, and so puts both back.
 */
#include "support/file_size_limit.h"
#include "window/export/save_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace {

const QByteArray kBefore = "contenuto di prima\n";

// A file that cannot be opened gives the same empty array as an empty one. The checks still tell
// them apart from success, since the bytes they expect are never empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT leaves just the function it stands in, and needs that function to return void. A
// failure here is recorded, but the constructor and the test that called it go on.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A folder with a file already there, a subfolder with a file in it, and a plain file that a
// name might wrongly take for a folder.
struct Folder {
    QTemporaryDir dir;

    Folder()
    {
        writePlain(path("vecchio.txt"), kBefore);
        // The subfolder has to exist before dentro.txt is written, because opening a QFile for
        // writing makes no folders.
        QDir(dir.path()).mkdir(QStringLiteral("cartella"));
        writePlain(path("cartella/dentro.txt"), kBefore);
        writePlain(path("documento"), kBefore);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Bare names from both levels in one list, at first cartella, documento, vecchio.txt and
    // dentro.txt. Hidden entries are included so that a temporary file with a dotted name would
    // show up too.
    QStringList everything() const
    {
        QStringList names;
        for (const char *folder : {".", "cartella"})
            names << QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return names;
    }
};

TEST(SaveFile, ReplacesTheFileWholeOrLeavesWhatWasThere)
{
    QByteArray bytes(64 * 1024, '\0');
    // The letters repeat every 26 bytes, so the last one, at index 65535, is 'a' + 15, a 'p'. A
    // piece lost or moved changes the comparison, which a run of one letter could hide.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);

    const struct {
        const char *target;
        std::optional<rlim_t> sizeLimit; // the disk full after so many bytes
        bool written;
        qsizetype size = 64 * 1024; // a small file fails only when its buffer is flushed
    } cases[] = {
        {"nuovo.txt", std::nullopt, true},
        {"vecchio.txt", std::nullopt, true},
        {"vecchio.txt", 4096, false},
        {"nuovo.txt", 4096, false},
        {"vecchio.txt", 10, false, 100},
        {"nuovo.txt", 10, false, 100},
        {"cartella", std::nullopt, false},
        {"documento/figlio.txt", std::nullopt, false},
    };
    for (const auto &item : cases) {
        const Folder folder;
        const QStringList before = folder.everything();
        const QString target = folder.path(item.target);
        QString error;
        bool written = false;
        {
            std::optional<FileSizeLimit> limit;
            if (item.sizeLimit) {
                limit.emplace(*item.sizeLimit);
                // Without this check, a limit that did not take hold would look like a write that
                // wrongly succeeded.
                ASSERT_TRUE(limit->isActive());
            }
            written = writeFileAtomically(target, bytes.left(item.size), &error);
        }
        const QString shown = QString::fromLatin1(item.target) + QStringLiteral(" of %1 bytes").arg(item.size)
                              + (item.sizeLimit ? QStringLiteral(" past the size limit") : QString());
        EXPECT_EQ(written, item.written) << qPrintable(shown);
        if (item.written) {
            EXPECT_EQ(contents(target), bytes.left(item.size)) << qPrintable(shown);
            EXPECT_TRUE(error.isEmpty()) << qPrintable(shown);
            QStringList expected = before;
            // Replacing vecchio.txt adds no name, while nuovo.txt adds one. It is appended at the
            // end, out of the listing's order, so both lists are sorted before they are compared.
            if (!expected.contains(QString::fromLatin1(item.target)))
                expected << QString::fromLatin1(item.target);
            expected.sort();
            QStringList now = folder.everything();
            now.sort();
            EXPECT_EQ(now, expected) << qPrintable(shown) << ": nothing else is left behind";
        } else {
            EXPECT_FALSE(error.isEmpty()) << qPrintable(shown);
            EXPECT_EQ(folder.everything(), before) << qPrintable(shown) << ": no file made, none left behind";
            EXPECT_EQ(contents(folder.path("vecchio.txt")), kBefore) << qPrintable(shown);
            EXPECT_EQ(contents(folder.path("cartella/dentro.txt")), kBefore) << qPrintable(shown);
            EXPECT_EQ(contents(folder.path("documento")), kBefore) << qPrintable(shown);
            EXPECT_TRUE(QFileInfo(folder.path("cartella")).isDir()) << qPrintable(shown);
        }
    }
}

// The reason a dialog gives is the program's Italian whatever the locale and whether Qt's
// Italian catalogue is loaded or not: the system's words would follow the locale, and Qt's
// catalogue holds only a few (it had "Existing file … is not writable" in English beside "Spazio
// esaurito sul dispositivo").
TEST(SaveFile, SaysWhyInItalianWhateverTheLocale)
{
    const struct {
        const char *target;
        std::optional<rlim_t> sizeLimit;
        const char *reason;
    } cases[] = {
        {"cartella", std::nullopt, "il nome è quello di una cartella"},
        {"manca/nuovo.txt", std::nullopt, "file o cartella inesistente"},
        {"documento/figlio.txt", std::nullopt, "una parte del percorso non è una cartella"},
        {"vecchio.txt", 10, "file troppo grande"},
    };
    QTranslator catalogue;
    const bool italian = catalogue.load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // With a null name setlocale just reports the current locale. The text is copied because later
    // calls may overwrite the buffer it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char *locale : {"C", "en_US.UTF-8", "it_IT.UTF-8"}) {
        // A locale that is not installed gives null and leaves the current one as it was, so its
        // round is skipped.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        for (const bool translated : {false, true}) {
            // The catalogue is installed in the second pass alone, since the condition stops at
            // translated in the first. Where qtbase_it could not be loaded, that pass is skipped.
            if (translated && !(italian && QCoreApplication::installTranslator(&catalogue)))
                continue;
            for (const auto &item : cases) {
                const Folder folder;
                QString error;
                {
                    std::optional<FileSizeLimit> limit;
                    if (item.sizeLimit)
                        limit.emplace(*item.sizeLimit);
                    EXPECT_FALSE(writeFileAtomically(folder.path(item.target), QByteArray(100, 'x'), &error)) << item.target;
                }
                EXPECT_EQ(error, QString::fromUtf8(item.reason))
                    << item.target << " in " << locale << (translated ? " with Qt's catalogue" : "");
            }
            // Taken out again so that the next locale's first pass runs without it.
            QCoreApplication::removeTranslator(&catalogue);
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

} // namespace
