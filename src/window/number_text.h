#pragma once

#include <QLocale>
#include <QString>

// A number as a caption shows it: integers as plain digits, "-" first when negative; other
// numbers in their shortest form of at most 15 significant digits, with the locale's decimal
// separator and no group separator.
QString numberToText(double value, const QLocale &locale = QLocale());
