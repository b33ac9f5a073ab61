/*
 * Chains open, write and commit; the first failure ends in one shared error exit.
 */
#include "window/save_file.h"

#include <QSaveFile>

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // A short write skips commit, so the target is not replaced.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false; // QSaveFile's destructor removes the temporary file
}
