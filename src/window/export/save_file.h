#pragma once

#include <QByteArray>
#include <QString>

// Every export's write, through the program's one writer (core/files/file_replacement.h): the
// bytes replace the file whole or not at all, a link is followed, the old file's permissions are
// kept and a device is written as it is. On failure, the reason goes to *error when it is given, in
// Italian (core/files/error_reason.h).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
