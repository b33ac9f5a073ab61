#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The CSV both windows write for spreadsheets: fields separated by ';' (which no number holds in
// any locale, so the locale's decimal comma can stay), a field quoted where it holds ';', a quote
// or a line break; the file UTF-8 with a byte-order mark, without which Excel reads "n°" and "–"
// in a legacy code page.
QString spreadsheetCsvLine(const QStringList &fields);
QByteArray spreadsheetCsvBytes(const QString &text);
