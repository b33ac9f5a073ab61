#include "window/export/save_file.h"

#include "core/files/error_reason.h"
#include "core/files/file_replacement.h"

#include <QFile>

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    terna::files::WriteError failure;
    if (terna::files::replaceFile(QFile::encodeName(path).toStdString(),
                                  std::string_view(bytes.constData(), std::size_t(bytes.size())), &failure))
        return true;
    // The core's Italian words, the same as the command line's, whatever the locale: Qt's own
    // catalogue has a few reasons and the system's words follow the locale.
    if (error)
        *error = QString::fromStdString(terna::files::writeErrorReason(failure));
    return false;
}
