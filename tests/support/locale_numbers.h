#pragma once

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>

// The user's locale for the length of a scope.
struct DefaultLocale {
    QLocale previous;
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

// The locales whose separators the window's numbers are checked in: the Italian comma, and the
// Arabic decimal separator U+066B, two bytes in UTF-8, where the locale has digits of its own.
inline QLocale italianLocale() { return QLocale(QLocale::Italian, QLocale::Italy); }
inline QLocale arabicLocale() { return QLocale(QLocale::Arabic, QLocale::Egypt); }

// A text's numbers as this locale writes them, checked against the locale itself, not against
// another text of the program: no NUL, none of the locale's own digits, no other separator between
// two digits, and the locale's between two digits at least `atLeast` times.
inline testing::AssertionResult numbersUseTheLocalesSeparator(const QLocale &locale, const QString &text, int atLeast)
{
    const QString separator = locale.decimalPoint();
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        return testing::AssertionFailure() << "a NUL at " << nul << " of " << text.toStdString();
    if (text.contains(QRegularExpression(QStringLiteral("[\u0660-\u0669\u06F0-\u06F9]"))))
        return testing::AssertionFailure() << "the locale's own digits in " << text.toStdString();
    for (const QString &other : {QStringLiteral("."), QStringLiteral(","), QStringLiteral("\u066B")}) {
        if (other == separator)
            continue;
        const QRegularExpression between(QStringLiteral("[0-9]") + QRegularExpression::escape(other) + QStringLiteral("[0-9]"));
        if (const QRegularExpressionMatch m = between.match(text); m.hasMatch())
            return testing::AssertionFailure() << "\"" << other.toStdString() << "\" between digits at "
                                               << m.capturedStart() << " of " << text.toStdString();
    }
    const QRegularExpression own(QStringLiteral("[0-9]") + QRegularExpression::escape(separator) + QStringLiteral("[0-9]"));
    int count = 0;
    for (auto it = own.globalMatch(text); it.hasNext(); it.next())
        ++count;
    if (count < atLeast)
        return testing::AssertionFailure() << count << " numbers with \"" << separator.toStdString() << "\", fewer than "
                                           << atLeast << ", in " << text.toStdString();
    return testing::AssertionSuccess();
}

// A rate's percentage as the locale reads it back: the cell's number, to the decimals it shows,
// is 100 times the rate; "< 0<separator>0000001" for a rate above 0 below 10^-9.
inline testing::AssertionResult readsAsPercentage(const QLocale &locale, const QString &cell, double rate)
{
    const QString separator = locale.decimalPoint();
    if (rate > 0 && rate * 100 < 1e-7) {
        if (cell == QStringLiteral("< 0") + separator + QStringLiteral("0000001"))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "\"" << cell.toStdString() << "\" for " << rate;
    }
    bool ok = false;
    const double value = locale.toDouble(cell, &ok);
    if (!ok)
        return testing::AssertionFailure() << "\"" << cell.toStdString() << "\" is no number in "
                                           << locale.name().toStdString() << " (for " << rate << ")";
    const qsizetype point = cell.indexOf(separator);
    const int decimals = point < 0 ? 0 : int(cell.size() - point - separator.size());
    const double half = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
    if (std::abs(value - 100 * rate) > half)
        return testing::AssertionFailure() << "\"" << cell.toStdString() << "\" for " << 100 * rate << " %";
    return testing::AssertionSuccess();
}

// The decimals a text shows after the locale's separator.
inline int decimalsAfterSeparator(const QLocale &locale, const QString &number)
{
    const qsizetype point = number.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : int(number.size() - point - locale.decimalPoint().size());
}
