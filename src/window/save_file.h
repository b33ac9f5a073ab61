#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to a temporary file beside the target and renames it over the target only
// once all is written, so a failed write leaves an existing file as it was. On failure, the
// reason goes to *error when it is given.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
