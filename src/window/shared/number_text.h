#pragma once

#include <QLocale>
#include <QString>

#include <optional>
#include <utility>

// Numbers as this program writes them on screen and in the spreadsheet files: ASCII digits,
// sign and exponent in every locale, also where the locale has digits of its own; only the
// decimal separator is the locale's, the Arabic one (U+066B) included.

// The locale's decimal separator, as text: one character, which in UTF-8 may be several bytes.
QString decimalSeparator(const QLocale &locale = QLocale());

// A number as a caption shows it: integers as plain digits, "-" first when negative; other
// numbers in their shortest form of at most 15 significant digits, no group separator.
QString numberToText(double value, const QLocale &locale = QLocale());

// A number with a fixed count of decimals: "0,873".
QString fixedText(double value, int decimals);

// A rate (0 ... 1) as its percentage by the program's rule (percentNumber), without the sign:
// "7,6", "0,0012", "< 0,0000001"; 0 only for 0.
QString rateText(double rate);
// With the decimals given, to line up with a figure beside it: "1,00".
QString rateText(double rate, int decimals);
// A measured rate and its prediction with the same decimals (percentNumbersAlike).
std::pair<QString, QString> rateTextsAlike(double measured, double predicted);

// A count over a whole run as the percentage its caption shows (percentOverRun): "25".
QString percentOverRunText(int count);

// A number typed in a field, with a comma or a point whatever the locale, by the program's one
// rule (terna::typedNumber); blanks around it, which a field does not show, are left out.
std::optional<double> fieldNumber(const QString &text);
