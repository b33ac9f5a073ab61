#pragma once

#include <QLocale>
#include <QString>

// A number as a caption shows it: integers as plain digits, "-" first when negative; other
// numbers in their shortest form of at most 15 significant digits, no group separator. Only the
// decimal separator is the locale's, the Arabic one included: digits, sign and exponent are
// written in ASCII everywhere, also where the locale has digits of its own.
QString numberToText(double value, const QLocale &locale = QLocale());

// A rate (0 ... 1) as a percentage to one decimal (roundedPercent), without the sign: "7,6".
QString percentText(double rate);
// A count over a whole run as the percentage its caption shows (percentOverRun): "25".
QString percentOverRunText(int count);
