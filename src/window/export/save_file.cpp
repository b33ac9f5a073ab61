#include "window/export/save_file.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        file.cancelWriting(); // commit() then removes the temporary file and renames nothing
        file.commit();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    // A write smaller than the device's buffer fails only here, on a full disk for instance, and
    // commit() alone would not say so.
    if (!file.flush())
        return fail(file.errorString());
    // Some file systems report a lack of room only when the data reach the disk.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
