#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPaintDevice;
class QWidget;

// Every file the program writes goes through here: the window's picture, the plots, the tables.
// A window describes what it can write as a list of formats and calls exportFile(); the user is
// asked for a name in one file dialog, the name gets its suffix before anything is asked about
// it, a file already there is replaced only when the user agrees and only by a file written
// whole, and a failure is told in a message box naming the file and the reason.

// Makes a file's bytes; false, with the reason, when they cannot be made.
using MakeBytes = std::function<bool(QByteArray &bytes, QString &reason)>;
// Paints the picture on a device the export has prepared (an SVG or PDF page of the picture's
// size at 96 dpi, one logical pixel a dot); false when nothing could be painted.
using PaintPicture = std::function<bool(QPaintDevice &device)>;
// The picture as an image, null when it cannot be made.
using MakeImage = std::function<QImage()>;

// One format a file can be written in: the file dialog's filter, the suffix that marks it, and
// how the bytes are made.
struct ExportFormat {
    QString filter; // "Immagine PNG (*.png)"
    QString suffix; // "png", without the dot
    MakeBytes makeBytes;

    // The usual formats, made from what a window can give.
    static ExportFormat bytes(QString filter, QString suffix, MakeBytes make);
    static ExportFormat png(QString filter, MakeImage image);
    static ExportFormat svg(QString filter, QSize size, QString title, QString description, PaintPicture paint);
    static ExportFormat pdf(QString filter, QSize size, QString title, PaintPicture paint);
};

// The formats every picture of a plot is saved in, the one list both windows offer: PNG (chosen
// at first) from the image, then SVG, described for assistive technology, and PDF, painted as
// drawings of the picture's size.
QList<ExportFormat> pictureFormats(QSize size, const QString &title, const QString &description, MakeImage image,
                                   PaintPicture paint);

// What one save offers: the title of its dialog and messages, the name suggested (without its
// suffix: the chosen format adds it) and the formats, the first chosen at first.
struct ExportRequest {
    QString title;
    QString suggestedName;
    QList<ExportFormat> formats;
};

// The questions a save asks the user. The program's is the file dialog (fileDialogAsker());
// the tests put their own answers in its place with ScopedFileAsker.
class FileAsker {
public:
    struct Question {
        QString title;
        QString suggestedPath; // in the folder the dialogs share, with the first format's suffix
        QStringList filters;
        QStringList suffixes; // each filter's, without the dot
        int filter = 0; // the filter chosen at first
    };
    struct Answer {
        QString path; // as the user gave it, perhaps without a suffix
        int filter = 0; // the filter chosen when the user accepted
    };

    virtual ~FileAsker() = default;
    // Where to write; nothing when the user cancels.
    virtual std::optional<Answer> askFile(QWidget *parent, const Question &question) = 0;
    // Which file to read (question.suggestedPath names the folder, question.filters what it
    // lists); nothing when the user cancels.
    virtual std::optional<QString> askFileToOpen(QWidget *parent, const Question &question) = 0;
    // Whether to replace the file at path, which is there already; it is the file that will be written.
    virtual bool confirmReplace(QWidget *parent, const QString &title, const QString &path) = 0;
};

// The non-native file dialog in Italian and a question box for the replacement.
std::unique_ptr<FileAsker> fileDialogAsker();

// Puts an asker in place of the one every export uses, for as long as it lives.
class ScopedFileAsker {
public:
    explicit ScopedFileAsker(std::unique_ptr<FileAsker> asker);
    ~ScopedFileAsker();
    ScopedFileAsker(const ScopedFileAsker &) = delete;
    ScopedFileAsker &operator=(const ScopedFileAsker &) = delete;

private:
    std::unique_ptr<FileAsker> m_previous;
};

enum class ExportOutcome { Written, Cancelled, Failed };

// Asks where to write, settles the name, asks about replacing it when it is there (and asks for
// another name after a No), writes the file and reports a failure. The folder chosen becomes
// the one every dialog opens in next. *written, when given, becomes the name of the file written.
ExportOutcome exportFile(QWidget *parent, const ExportRequest &request, QString *written = nullptr);

// Writes the file at a name the user already gave, in the format its suffix names (the first
// format when none does), and reports a failure in a message box; false then.
bool writeExport(QWidget *parent, const QString &title, const QString &path, const QList<ExportFormat> &formats);

// The name with the chosen format's suffix when it has none of the formats' own; *format becomes
// the index of the format the file is written in.
QString settledFileName(const QString &path, const QList<ExportFormat> &formats, int chosen, int *format = nullptr);

// Asks for a file to read, in the folder the dialogs share, which becomes its folder; nothing
// when the user cancels.
std::optional<QString> askFileToOpen(QWidget *parent, const QString &title, const QStringList &filters);

// The folder the dialogs open in: the user's Pictures at first (home when there is none), then
// the last one chosen, kept from one start to the next where the program keeps its settings
// (KeptSettings); an empty folder forgets it.
QString exportFolder();
void setExportFolder(const QString &folder);

// What the message box says when a file could not be written.
QString exportFailureText(const QString &path, const QString &reason, bool keptExisting);
