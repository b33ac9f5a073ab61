/*
 * Asks the user for a path, makes the bytes of the format chosen and writes them to the file. An
 * ExportFormat joins a filter and a suffix to a function that builds the whole content in memory,
 * so a drawing that fails never reaches the disk. exportFile leads the way: it asks through the
 * current FileAsker, settles the suffix, remembers the folder, confirms a replacement and calls
 * writeExport. The asker and the remembered folder are statics shared by all callers;
 * ScopedFileAsker swaps the asker for the length of a scope.
 */
#include "window/export/file_export.h"

#include "window/export/save_file.h"
#include "window/shared/kept_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QSvgGenerator>

#include <utility>

namespace {

// Every drawing is measured in logical pixels, shown at 96 of them an inch as a browser shows
// an SVG, so one picture has one size in every format.
constexpr int kVectorDpi = 96;

// Made on first use and returned by reference, so that ScopedFileAsker can exchange the pointer
// itself.
std::unique_ptr<FileAsker> &currentAsker()
{
    static std::unique_ptr<FileAsker> asker = fileDialogAsker();
    return asker;
}

// The system can name a Pictures folder that does not exist, hence the test before it is preferred
// to the home folder.
QString firstFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// The folder chosen last, kept in the settings when the program keeps them.
QString &rememberedFolder()
{
    // The settings are read once, at the first call. After that this string is what counts, and
    // setExportFolder keeps the two in step.
    static QString folder = [] {
        const KeptSettings *kept = KeptSettings::current();
        return kept ? kept->text(kept_keys::kFolder).value_or(QString()) : QString();
    }();
    return folder;
}

// Returns the index of the first format with the path's suffix, or -1. Case is ignored, so "A.PNG"
// is a png, and only the part after the last dot counts.
int formatOfSuffix(const QString &path, const QList<ExportFormat> &formats)
{
    const QString suffix = QFileInfo(path).suffix();
    for (int i = 0; i < formats.size(); ++i) {
        if (suffix.compare(formats[i].suffix, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A name with one of the formats' suffixes gets the new filter's in its place, so that the
// suggested name follows the filter the user picks.
void followFilter(QFileDialog &dialog, const QStringList &suffixes, int filter)
{
    // This is the object name of the name field in Qt's own dialog, so the lookup depends on the
    // native dialog being turned off. Without the field, or with an unknown filter, the name stays
    // as it is.
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit || filter < 0 || filter >= suffixes.size())
        return;
    const QString name = edit->text();
    const QString suffix = QFileInfo(name).suffix();
    // An ending that is none of the formats' belongs to the name the user typed and is left alone.
    if (!suffixes.contains(suffix, Qt::CaseInsensitive))
        return;
    // Cuts the old suffix but keeps the dot: "curva.png" with the SVG filter becomes "curva." and
    // then "curva.svg".
    edit->setText(name.left(name.size() - suffix.size()) + suffixes[filter]);
}

// The asker that shows real dialogs. Each method blocks in exec until the user answers, so the
// dialogs can live on the stack and refer to the question.
class DialogAsker : public FileAsker {
public:
    std::optional<Answer> askFile(QWidget *parent, const Question &question) override
    {
        QFileDialog dialog(parent, question.title);
        dialog.setObjectName(QStringLiteral("ExportDialog"));
        // The same dialog on every desktop, in the program's language, and the question about
        // replacing a file asked here, once the name has its suffix.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(question.filters);
        if (question.filter >= 0 && question.filter < question.filters.size())
            dialog.selectNameFilter(question.filters[question.filter]);
        const QFileInfo suggested(question.suggestedPath);
        dialog.setDirectory(suggested.absolutePath());
        // The folder is set on its own and only the bare file name is selected in it.
        dialog.selectFile(suggested.fileName());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
            followFilter(dialog, question.suffixes, int(question.filters.indexOf(filter)));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // The filter's index is also the format's index, as both lists are filled in the same
        // order. It is -1 if the filter is not found, which settledFileName turns into 0.
        return Answer{dialog.selectedFiles().constFirst(), int(question.filters.indexOf(dialog.selectedNameFilter()))};
    }

    std::optional<QString> askFileToOpen(QWidget *parent, const Question &question) override
    {
        QFileDialog dialog(parent, question.title);
        dialog.setObjectName(QStringLiteral("OpenDialog"));
        dialog.setOptions(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(question.filters);
        // Here the suggested path is a folder, not a file as in askFile.
        dialog.setDirectory(question.suggestedPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    bool confirmReplace(QWidget *parent, const QString &title, const QString &path) override
    {
        QMessageBox box(QMessageBox::Question, title,
                        QStringLiteral("Il file \u00AB%1\u00BB esiste gi\u00E0.\nSostituirlo?").arg(QDir::toNativeSeparators(path)),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setObjectName(QStringLiteral("ReplaceQuestion"));
        // No is the default, so pressing Enter by habit does not replace a file; any answer other
        // than Yes counts as a refusal.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

// Runs paint on a buffer over bytes and sets the reason only on failure. The callers create their
// paint device inside paint, so it is gone, its output finished, by the time the bytes are tested
// for emptiness. After a failure bytes may hold part of a drawing and must not be used.
bool makeWithPainter(QByteArray &bytes, QString &reason, const std::function<bool(QBuffer &)> &paint)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !paint(buffer) || bytes.isEmpty()) {
        reason = QStringLiteral("il disegno non si \u00E8 potuto comporre");
        return false;
    }
    return true;
}

} // namespace

ExportFormat ExportFormat::bytes(QString filter, QString suffix, MakeBytes make)
{
    return {std::move(filter), std::move(suffix), std::move(make)};
}

// The image is made when the bytes are asked for, not when the format is listed, so offering PNG
// in the dialog costs no rendering. A null image counts as a failure.
ExportFormat ExportFormat::png(QString filter, MakeImage image)
{
    return {std::move(filter), QStringLiteral("png"), [image = std::move(image)](QByteArray &bytes, QString &reason) {
                const QImage picture = image();
                QBuffer buffer(&bytes);
                if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
                    reason = QStringLiteral("l'immagine non si \u00E8 potuta comporre");
                    return false;
                }
                return true;
            }};
}

ExportFormat ExportFormat::svg(QString filter, QSize size, QString title, QString description, PaintPicture paint)
{
    // Size and texts are captured by copy because the function is called after this one has
    // returned.
    return {std::move(filter), QStringLiteral("svg"),
            [=, paint = std::move(paint)](QByteArray &bytes, QString &reason) {
                return makeWithPainter(bytes, reason, [&](QBuffer &buffer) {
                    QSvgGenerator generator;
                    generator.setOutputDevice(&buffer);
                    generator.setResolution(kVectorDpi);
                    generator.setSize(size);
                    // A view box equal to the size makes one drawing unit one logical pixel.
                    generator.setViewBox(QRect(QPoint(0, 0), size));
                    generator.setTitle(title);
                    generator.setDescription(description);
                    return paint(generator);
                });
            }};
}

ExportFormat ExportFormat::pdf(QString filter, QSize size, QString title, PaintPicture paint)
{
    return {std::move(filter), QStringLiteral("pdf"),
            [=, paint = std::move(paint)](QByteArray &bytes, QString &reason) {
                return makeWithPainter(bytes, reason, [&](QBuffer &buffer) {
                    QPdfWriter pdf(&buffer);
                    pdf.setTitle(title);
                    pdf.setCreator(QStringLiteral("simulatore-terna"));
                    pdf.setResolution(kVectorDpi);
                    // Without margins the painter's origin is the corner of the page and the
                    // picture fills it: 960 by 480 pixels make a page of 720 by 360 points.
                    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
                    // Points are 72 an inch: the page is the picture at 96 dpi.
                    pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / kVectorDpi, QPageSize::Point));
                    return paint(pdf);
                });
            }};
}

// PNG comes first and is therefore the format used when neither suffix nor filter decides. The
// paint function is copied, since SVG and PDF each need their own; the image function has one user
// and is moved.
QList<ExportFormat> pictureFormats(QSize size, const QString &title, const QString &description, MakeImage image,
                                   PaintPicture paint)
{
    return {ExportFormat::png(QStringLiteral("Immagine PNG (*.png)"), std::move(image)),
            ExportFormat::svg(QStringLiteral("Disegno SVG (*.svg)"), size, title, description, paint),
            ExportFormat::pdf(QStringLiteral("Documento PDF (*.pdf)"), size, title, paint)};
}

// Installs the new asker and keeps the old one to put back. Nested scopes must end in reverse
// order, as they do for objects on the stack, or the wrong asker would return.
ScopedFileAsker::ScopedFileAsker(std::unique_ptr<FileAsker> asker) : m_previous(std::exchange(currentAsker(), std::move(asker)))
{
}

ScopedFileAsker::~ScopedFileAsker()
{
    currentAsker() = std::move(m_previous);
}

std::unique_ptr<FileAsker> fileDialogAsker()
{
    return std::make_unique<DialogAsker>();
}

// The fallback replaces the remembered folder in memory only; the kept settings are left to
// setExportFolder.
QString exportFolder()
{
    // A folder removed since it was chosen is forgotten.
    if (rememberedFolder().isEmpty() || !QFileInfo(rememberedFolder()).isDir())
        rememberedFolder() = firstFolder();
    return rememberedFolder();
}

// An empty folder removes the kept key, and the next exportFolder call starts again from
// firstFolder.
void setExportFolder(const QString &folder)
{
    rememberedFolder() = folder;
    if (KeptSettings *kept = KeptSettings::current()) {
        if (folder.isEmpty())
            kept->remove(kept_keys::kFolder);
        else
            kept->setText(kept_keys::kFolder, folder);
    }
}

std::optional<QString> askFileToOpen(QWidget *parent, const QString &title, const QStringList &filters)
{
    FileAsker::Question question;
    question.title = title;
    question.filters = filters;
    question.suggestedPath = exportFolder();
    const std::optional<QString> path = currentAsker()->askFileToOpen(parent, question);
    if (!path || path->isEmpty())
        return std::nullopt;
    // The folder is remembered only if it exists; the path is returned either way.
    if (QFileInfo(QFileInfo(*path).absolutePath()).isDir())
        setExportFolder(QFileInfo(*path).absolutePath());
    return path;
}

// A known suffix in the path beats the chosen filter: "curva.svg" under the PNG filter stays as it
// is and is reported as SVG. Without one the filter's suffix is added, "curva" becoming
// "curva.png". The format pointer may be null.
QString settledFileName(const QString &path, const QList<ExportFormat> &formats, int chosen, int *format)
{
    if (chosen < 0 || chosen >= formats.size())
        chosen = 0;
    const int bySuffix = formatOfSuffix(path, formats);
    if (format)
        *format = bySuffix >= 0 ? bySuffix : chosen;
    if (bySuffix >= 0 || formats.isEmpty())
        return path;
    // "grafici." is a name that ends in a dot, not one with an empty suffix to fill.
    return path + QLatin1Char('.') + formats[chosen].suffix;
}

QString exportFailureText(const QString &path, const QString &reason, bool keptExisting)
{
    QString text = QStringLiteral("Impossibile scrivere il file \u00AB%1\u00BB: %2.").arg(QDir::toNativeSeparators(path), reason);
    if (keptExisting)
        text += QStringLiteral("\nIl file che c'era resta com'era.");
    return text;
}

bool writeExport(QWidget *parent, const QString &title, const QString &path, const QList<ExportFormat> &formats)
{
    const int found = formatOfSuffix(path, formats);
    const int format = found >= 0 ? found : 0;
    // Noted before the write and tested again after a failure, so the message says the old file
    // remains only if it was there and still is.
    const bool existed = QFileInfo(path).isFile();
    QByteArray bytes;
    QString reason;
    // The order matters: the bytes are complete before the file is touched, and each step runs
    // only if the one before it succeeded.
    const bool written = !formats.isEmpty() && formats[format].makeBytes(bytes, reason)
                         && writeFileAtomically(path, bytes, &reason);
    if (!written) {
        QMessageBox box(QMessageBox::Warning, title, exportFailureText(path, reason, existed && QFileInfo(path).isFile()),
                        QMessageBox::Ok, parent);
        box.setObjectName(QStringLiteral("ExportFailure"));
        box.exec();
    }
    return written;
}

// Returns Cancelled when no path is given, and loops only when a replacement is refused. The
// request must hold at least one format.
ExportOutcome exportFile(QWidget *parent, const ExportRequest &request, QString *written)
{
    FileAsker &asker = *currentAsker();
    FileAsker::Question question;
    question.title = request.title;
    for (const ExportFormat &format : request.formats) {
        // Filters and suffixes are added in step with the formats, so one index serves all three
        // lists.
        question.filters << format.filter;
        question.suffixes << format.suffix;
    }
    QString suggested = request.suggestedName;
    for (;;) {
        question.suggestedPath = QDir(exportFolder()).filePath(settledFileName(suggested, request.formats, question.filter));
        const std::optional<FileAsker::Answer> answer = asker.askFile(parent, question);
        if (!answer || answer->path.isEmpty())
            return ExportOutcome::Cancelled;
        int format = 0;
        const QString path = settledFileName(answer->path, request.formats, answer->filter, &format);
        // Remembered before the replacement is confirmed, so after a No the dialog opens again in
        // the folder just chosen.
        if (QFileInfo(QFileInfo(path).absolutePath()).isDir())
            setExportFolder(QFileInfo(path).absolutePath());
        // The question is about the file that will be written, suffix and all; after a No the
        // dialog comes again with the same name.
        if (QFileInfo::exists(path) && !asker.confirmReplace(parent, request.title, path)) {
            suggested = QFileInfo(path).fileName();
            // Keeps the format that the refused name had, which its suffix may have decided
            // against the filter.
            question.filter = format;
            continue;
        }
        // Passing the settled format alone leaves writeExport no other to pick. It shows its own
        // failure message, so the caller need not add one.
        if (!writeExport(parent, request.title, path, {request.formats[format]}))
            return ExportOutcome::Failed;
        // Set on success only; after a cancel or a failure the caller's string is unchanged.
        if (written)
            *written = path;
        return ExportOutcome::Written;
    }
}
