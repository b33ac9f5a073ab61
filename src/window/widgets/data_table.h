#pragma once

#include <QString>

class QTableWidget;

// A read-only table of figures for both windows' tables: whole rows selected, cells sized to their
// text, no row numbers, and Ctrl+C copying the selected cells tab-separated, one line a row, as a
// spreadsheet pastes them.
QTableWidget *makeDataTable(const QString &name);
