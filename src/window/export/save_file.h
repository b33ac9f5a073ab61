#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to a temporary file in the target's folder and renames it over the target
// only once every write, the final flush and the sync to disk have succeeded, so a failed write
// leaves an existing file as it was and makes none. On failure, the reason goes to *error when
// it is given.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
