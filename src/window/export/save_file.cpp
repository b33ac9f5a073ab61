#include "window/export/save_file.h"

#include "core/files/file_replacement.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

namespace {

// The reason as the dialogs have always given it: Qt's own words, in Qt's Italian catalogue,
// for a folder and for a file that may not be written, and the system's for the rest.
QString reasonText(const terna::files::WriteError &error, const QString &path)
{
    if (error.number == EISDIR)
        return QCoreApplication::translate("QSaveFile", "Filename refers to a directory");
    if (error.readOnlyTarget)
        return QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable").arg(path);
    return qt_error_string(error.number);
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    terna::files::WriteError failure;
    if (terna::files::replaceFile(QFile::encodeName(path).toStdString(),
                                  std::string_view(bytes.constData(), std::size_t(bytes.size())), &failure))
        return true;
    if (error)
        *error = reasonText(failure, path);
    return false;
}
