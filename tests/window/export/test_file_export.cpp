/*
 * Drives the export of a file from the dialog to the bytes on disk, with a scripted dialog giving
 * the answers and recording what it was asked. The tests follow one path: settling the name and
 * format, asking before a replacement, writing, and reporting a failure. Failures are real ones,
 * made with a limit on file size, paths that cannot exist and, when run as root, a small file
 * system that is filled and then made read-only. The folder offered by the dialog is shared by all
 * exports in the process, so the test that examines it puts it back at the end.
 */
#include "support/file_size_limit.h"
#include "support/message_box_closer.h"
#include "support/scripted_file_dialog.h"
#include "window/export/file_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Differs from everything the fixture exports, so comparing bytes tells a kept file from a
// replaced one.
const QByteArray kOld = "il file di prima\n";

// A file that cannot be opened gives the same empty array as an empty file. Comparing with kOld
// therefore also fails when the file has vanished.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failure in here leaves only this helper, and
// the calling test goes on with the failure recorded.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Shared by the SVG and PDF formats. False means the painter could not start on the device or
// could not finish, which is how a drawing reports failure to the export.
bool paintSquare(QPaintDevice &device)
{
    QPainter painter(&device);
    if (!painter.isActive())
        return false;
    painter.fillRect(QRect(10, 10, 100, 50), Qt::red);
    return painter.end();
}

// What a window would offer: a table and a picture, in the formats the program writes.
struct FileExport : testing::Test {
    QTemporaryDir folder;
    QWidget parent;
    ScriptedFileDialog dialog;
    const QSize size{960, 540};
    const QByteArray table = "a;b\n1;2\n"; // smaller than any write buffer

    // The functions inside the formats capture this fixture, so a request made from them must not
    // outlive the test.
    QList<ExportFormat> formats() const
    {
        // The order matters: tests use 0 for PNG, 1 for SVG, 2 for PDF and 3 for CSV, both as the
        // dialog's filter and as an index into this list.
        return {ExportFormat::png(QStringLiteral("Immagine PNG (*.png)"),
                                  [this] {
                                      QImage image(size, QImage::Format_RGB32);
                                      // A new QImage has undefined pixels until it is filled.
                                      image.fill(Qt::white);
                                      return image;
                                  }),
                ExportFormat::svg(QStringLiteral("Disegno SVG (*.svg)"), size, QStringLiteral("Titolo"),
                                  QStringLiteral("Descrizione"), paintSquare),
                ExportFormat::pdf(QStringLiteral("Documento PDF (*.pdf)"), size, QStringLiteral("Titolo"), paintSquare),
                ExportFormat::bytes(QStringLiteral("Testo CSV (*.csv)"), QStringLiteral("csv"),
                                    [this](QByteArray &bytes, QString &) {
                                        bytes = table;
                                        return true;
                                    })};
    }
    ExportRequest request() const { return {QStringLiteral("Salva"), QStringLiteral("grafici"), formats()}; }
    QString path(const char *name) const { return folder.filePath(QString::fromUtf8(name)); }
    // Hidden entries are listed too, so a temporary file left behind under a dotted name is
    // noticed.
    QStringList everything() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(FileExport, TheNameTakesTheChosenFiltersSuffixOnlyWhenItHasNoneOfTheFormats)
{
    // A suffix counts only if it belongs to one of the formats, in either case: "grafici.v2" keeps
    // its ending and gains ".svg", while "GRAFICI.PDF" stays as typed. A final dot is not a
    // suffix, so "grafici." becomes "grafici..png". Filter 7 lies outside the list and falls back
    // to the first.
    const struct {
        const char *typed;
        int chosen;
        const char *settled;
        int format;
    } cases[] = {
        {"grafici", 0, "grafici.png", 0},
        {"grafici", 1, "grafici.svg", 1},
        {"grafici", 2, "grafici.pdf", 2},
        {"grafici", 3, "grafici.csv", 3},
        {"grafici.svg", 0, "grafici.svg", 1}, // the suffix typed wins over the filter
        {"GRAFICI.PDF", 0, "GRAFICI.PDF", 2},
        {"grafici.v2", 1, "grafici.v2.svg", 1},
        {"grafici.", 0, "grafici..png", 0},
        {"/dev/full", 0, "/dev/full.png", 0},
        {"grafici", 7, "grafici.png", 0}, // no such filter: the first
    };
    for (const auto &item : cases) {
        // Starts at a value that is no format's index, so a call that leaves it unset fails the
        // check below.
        int format = -1;
        EXPECT_EQ(settledFileName(QString::fromUtf8(item.typed), formats(), item.chosen, &format),
                  QString::fromUtf8(item.settled))
            << item.typed << " with filter " << item.chosen;
        EXPECT_EQ(format, item.format) << item.typed << " with filter " << item.chosen;
    }
}

// A bare name while the file with the filter's suffix is there: the question is about that
// file, a No keeps its bytes and brings the dialog back with the name the file would have had.
TEST_F(FileExport, ABareNameAsksAboutTheFileWithItsSuffixAndNoKeepsIt)
{
    for (const int filter : {0, 1, 2, 3}) {
        // What a bare name should turn into, such as "esistente.png" for filter 0. The dialog is
        // given the name without the suffix.
        const QString target = path("esistente") + QLatin1Char('.') + formats()[filter].suffix;
        writePlain(target, kOld);
        dialog.answer(path("esistente"), filter);
        // One answer and one No are scripted. After the No the dialog opens again, finds no answer
        // left and counts as cancelled, which ends the export.
        dialog.reply(false);
        EXPECT_EQ(exportFile(&parent, request()), ExportOutcome::Cancelled) << qPrintable(target);
        EXPECT_EQ(dialog.replaceQuestions, QStringList{target});
        EXPECT_EQ(contents(target), kOld) << qPrintable(target);
        // Two entries are needed before the second can be examined on the next lines.
        ASSERT_EQ(dialog.questions.size(), 2u) << "the dialog again after the No";
        EXPECT_EQ(dialog.questions[1].suggestedPath, target);
        EXPECT_EQ(dialog.questions[1].filter, filter);

        // The recorded questions pile up across exports, so they are cleared before the same name
        // is tried with a Yes, and again before the next filter.
        dialog.questions.clear();
        dialog.replaceQuestions.clear();
        dialog.answer(path("esistente"), filter);
        dialog.reply(true);
        EXPECT_EQ(exportFile(&parent, request()), ExportOutcome::Written);
        EXPECT_EQ(dialog.replaceQuestions, QStringList{target});
        EXPECT_NE(contents(target), kOld) << qPrintable(target) << " is replaced after a Yes";
        dialog.questions.clear();
        dialog.replaceQuestions.clear();
    }
    // Four formats leave four files: neither the bare name nor any temporary file may remain.
    EXPECT_EQ(everything().size(), 4) << "one file a format, nothing else: " << qPrintable(everything().join(", "));
}

TEST_F(FileExport, ANewNameIsWrittenInTheChosenFormatWithoutAQuestion)
{
    // The first bytes identify what was really written, whatever the suffix says. In the PNG entry
    // the hex escape ends before the P, which is not a hex digit, so the text is four bytes long.
    const struct {
        int filter;
        const char *file;
        QByteArray start;
    } cases[] = {{0, "nuovo.png", "\x89PNG"}, {1, "nuovo.svg", "<?xml"}, {2, "nuovo.pdf", "%PDF"}, {3, "nuovo.csv", "a;b"}};
    for (const auto &item : cases) {
        dialog.answer(path("nuovo"), item.filter);
        EXPECT_EQ(exportFile(&parent, request()), ExportOutcome::Written);
        EXPECT_TRUE(contents(path(item.file)).startsWith(item.start)) << item.file;
    }
    EXPECT_TRUE(dialog.replaceQuestions.isEmpty());
    // The name as typed, without a suffix, must not have been created beside the real file.
    EXPECT_FALSE(QFileInfo::exists(path("nuovo")));
}

// The drawings are at 96 dpi: a picture 960 pixels wide is 10 inches on paper in both formats.
TEST_F(FileExport, VectorFormatsAreAtNinetySixDotsAnInch)
{
    // No filter is given, so the typed suffix alone picks the format.
    for (const char *name : {"grafici.svg", "grafici.pdf"}) {
        dialog.answer(path(name));
        ASSERT_EQ(exportFile(&parent, request()), ExportOutcome::Written) << name;
    }
    const QString svg = QString::fromUtf8(contents(path("grafici.svg")));
    // 960 / 96 = 10 inches = 254 mm, and 540 / 96 = 5.625 inches = 142.875 mm.
    EXPECT_TRUE(svg.contains(QStringLiteral("width=\"254mm\""))) << qPrintable(svg.left(400));
    EXPECT_TRUE(svg.contains(QStringLiteral("height=\"142.875mm\""))) << qPrintable(svg.left(400));
    // The view box stays in pixels, so the drawing's coordinates are the same as on screen and
    // only the outer size is physical.
    EXPECT_EQ(QSvgRenderer(path("grafici.svg")).viewBox(), QRect(QPoint(0, 0), size));

    // The page's box, in points, 72 an inch.
    const QString pdf = QString::fromLatin1(contents(path("grafici.pdf")));
    // Latin-1 turns each byte into one character, so the compressed parts of the PDF do not
    // disturb the search for the page's box.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(pdf);
    ASSERT_TRUE(box.hasMatch());
    // 10 inches by 72 is 720 points, and 5.625 by 72 is 405. Half a point is allowed for rounding
    // of the page size.
    EXPECT_NEAR(box.captured(1).toDouble(), 720, 0.5);
    EXPECT_NEAR(box.captured(2).toDouble(), 405, 0.5);
}

// Where the file cannot be written the message names it and the reason, says an old file is
// kept only when there is one, and the folder is as it was.
TEST_F(FileExport, AFailureSaysSoNamesTheFileAndKeepsWhatWasThere)
{
    // Two old files to be replaced, and a plain file that one case uses as if it were a folder.
    // All are written before any limit on size is in force.
    writePlain(path("vecchio.csv"), kOld);
    writePlain(path("vecchio.png"), kOld);
    writePlain(path("un-file"), kOld);
    // The limits are below what each export needs: the table is 8 bytes against a limit of 4. The
    // two cases without a limit fail because of the path, one through a missing folder and the
    // other through a file in a folder's place.
    const struct {
        const char *name;
        std::optional<rlim_t> diskFull; // no file may grow past so many bytes, as on a full disk
        bool existed;
    } cases[] = {
        {"vecchio.csv", 4, true}, // a small table fails only at the final flush
        {"nuovo.csv", 4, false},
        {"vecchio.png", 64, true},
        {"nuovo.svg", 64, false},
        {"manca/nuovo.csv", std::nullopt, false},
        {"un-file/nuovo.pdf", std::nullopt, false},
    };
    for (const auto &item : cases) {
        const QStringList before = everything();
        // A new closer for each round, so the text checked below belongs to this export.
        MessageBoxCloser closer;
        dialog.answer(path(item.name));
        // The Yes serves the old files, so that the export goes past the question and fails in the
        // writing itself.
        dialog.reply(true);
        ExportOutcome outcome;
        {
            // The limit lives only in this block, around the export, and is gone before the checks
            // read files and report.
            std::optional<FileSizeLimit> limit;
            if (item.diskFull) {
                limit.emplace(*item.diskFull);
                ASSERT_TRUE(limit->isActive());
            }
            outcome = exportFile(&parent, request());
        }
        EXPECT_EQ(outcome, ExportOutcome::Failed) << item.name;
        EXPECT_TRUE(closer.shown().contains(QStringLiteral("Impossibile scrivere"))) << qPrintable(closer.shown());
        EXPECT_TRUE(closer.shown().contains(path(item.name))) << qPrintable(closer.shown());
        // Checks both directions: the words about the old file must appear when there was one and
        // must be absent when there was none.
        EXPECT_EQ(closer.shown().contains(QStringLiteral("resta com'era")), item.existed) << qPrintable(closer.shown());
        EXPECT_EQ(everything(), before) << item.name << ": no file made, none left behind";
        // All three old files are read after every case, not only the one aimed at.
        for (const char *old : {"vecchio.csv", "vecchio.png", "un-file"})
            EXPECT_EQ(contents(path(old)), kOld) << item.name;
    }
}

// A small tmpfs of its own, mounted for the length of a test by root (unmounted after): a
// real file system to fill up and to make read-only.
class ScratchFileSystem {
public:
    // Does not throw when the mount is impossible: it keeps the reason, and the test asks
    // isMounted() and skips itself.
    explicit ScratchFileSystem(const QString &where) : m_where(QFile::encodeName(where))
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("needs root to mount a tmpfs");
            return;
        }
        // The size is kept at 64 KiB so that filling it takes a moment. errno is read straight
        // after the failed call, before anything else can change it.
        if (::mount("tmpfs", m_where.constData(), "tmpfs", 0, "size=64k") != 0) {
            m_why = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~ScratchFileSystem()
    {
        // Only a mount made here is undone. MNT_DETACH takes it out of the tree even if something
        // still has a file open, so the temporary folder around it can be removed afterwards.
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    // A copy would unmount the same place a second time.
    ScratchFileSystem(const ScratchFileSystem &) = delete;
    ScratchFileSystem &operator=(const ScratchFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &whyNot() const { return m_why; }
    // Fills what room is left with one file, which the write of it ends with ENOSPC.
    bool fill(const QString &filler) const
    {
        // Unbuffered, so lack of room shows in write() itself and ends the loop; with a buffer it
        // could come out only at a later flush.
        QFile file(filler);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'r');
        // At most 16 blocks of 4096 bytes fit in 64 KiB, so the loop ends soon, at the first write
        // that is short or fails.
        while (file.write(block) == block.size()) {
        }
        return true;
    }
    bool makeReadOnly() const
    {
        // Changes the existing mount instead of adding another over it. The kernel refuses while a
        // file there is open for writing, so the files must be closed first.
        return ::mount("tmpfs", m_where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

private:
    QByteArray m_where;
    bool m_mounted = false;
    QString m_why;
};

// On a real full disk and a real read-only one the message gives the reason in the program's
// Italian, under the C locale, whose system words are English.
TEST_F(FileExport, AFullAndAReadOnlyFileSystemAreSaidInItalian)
{
    const QString mount = path("disco");
    // The mount point must exist before the constructor below runs. The disk is a local of the
    // test, so it is unmounted before the fixture removes the folder.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("disco")));
    const ScratchFileSystem disk(mount);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.whyNot());
    // Copied into a string, because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    // Written before the disk is filled, while there is still room for it.
    writePlain(mount + QStringLiteral("/vecchio.csv"), kOld);
    ASSERT_TRUE(disk.fill(mount + QStringLiteral("/riempitivo")));
    // The full disk must come first: the old file and the filler need a writable file system, and
    // nothing here turns it back from read-only.
    const struct {
        const char *what;
        const char *reason;
    } cases[] = {{"a full disk", "spazio esaurito sul dispositivo"}, {"a read-only disk", "file system di sola lettura"}};
    for (const auto &item : cases) {
        if (std::string(item.what) == "a read-only disk") {
            // With the filler gone there is room again, so the next failures can come only from
            // the read-only state. It has to go before the remount, after which nothing can be
            // deleted.
            ASSERT_TRUE(QFile::remove(mount + QStringLiteral("/riempitivo")));
            ASSERT_TRUE(disk.makeReadOnly());
        }
        for (const char *name : {"vecchio.csv", "nuovo.csv", "nuovo.png"}) {
            const QString target = mount + QLatin1Char('/') + QString::fromLatin1(name);
            MessageBoxCloser closer;
            dialog.answer(target);
            dialog.reply(true);
            EXPECT_EQ(exportFile(&parent, request()), ExportOutcome::Failed) << item.what << ": " << name;
            const QString said = QStringLiteral("Impossibile scrivere il file \u00AB") + target + QStringLiteral("\u00BB: ")
                                 + QString::fromUtf8(item.reason) + QLatin1Char('.');
            // Only the beginning is compared, since the message may go on to say that the old file
            // is kept.
            EXPECT_TRUE(closer.shown().startsWith(said)) << item.what << ": " << qPrintable(closer.shown());
            EXPECT_EQ(contents(mount + QStringLiteral("/vecchio.csv")), kOld) << item.what;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(FileExport, ACancelledDialogWritesNothingAndSaysNothing)
{
    // No answer is scripted, which the dialog treats as a cancel.
    MessageBoxCloser closer;
    EXPECT_EQ(exportFile(&parent, request()), ExportOutcome::Cancelled);
    EXPECT_TRUE(everything().isEmpty());
    EXPECT_TRUE(closer.shown().isEmpty());
}

// Every dialog opens where the last file was written, whichever window asked.
TEST_F(FileExport, EveryDialogOpensInTheFolderChosenLast)
{
    // Remembered for two uses: the first dialog must open here, and the value is put back at the
    // end.
    const QString first = exportFolder();
    EXPECT_TRUE(QFileInfo(first).isDir()) << qPrintable(first);
    dialog.answer(path("sotto"));
    ASSERT_EQ(exportFile(&parent, request()), ExportOutcome::Written);
    // The suggestion is the folder in force before this export, with the request's base name and
    // the suffix of its first format.
    EXPECT_EQ(dialog.questions[0].suggestedPath, QDir(first).filePath(QStringLiteral("grafici.png")));

    // A request with other texts and only the CSV format, like that of another window. It must
    // still open in the folder just used, now suggesting "corse.csv".
    const ExportRequest other{QStringLiteral("Esporta dati"), QStringLiteral("corse"), {formats()[3]}};
    // Nothing is scripted, so this export is cancelled; only what the dialog was offered matters.
    exportFile(&parent, other);
    ASSERT_EQ(dialog.questions.size(), 2u);
    EXPECT_EQ(dialog.questions[1].suggestedPath, path("corse.csv"));
    EXPECT_EQ(dialog.questions[1].filters, QStringList{QStringLiteral("Testo CSV (*.csv)")});

    MessageBoxCloser closer;
    // The folder "manca" does not exist, so the write fails, and the next dialog must still open
    // in the last folder that worked.
    dialog.answer(path("manca/dentro.csv"));
    EXPECT_EQ(exportFile(&parent, other), ExportOutcome::Failed);
    exportFile(&parent, other);
    EXPECT_EQ(dialog.questions.back().suggestedPath, path("corse.csv")) << "a folder that is not there is not kept";
    // The fixture's folder is deleted after the test, so later exports in this process must not be
    // left pointing to it.
    setExportFolder(first);
}

} // namespace
