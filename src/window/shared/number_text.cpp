/*
 * Turns numbers into text for the screen and typed text back into numbers. Formatting is done with
 * a point and ASCII digits, and the locale's separator is put in afterwards or handed to the core,
 * which holds the rules for percentages and typed numbers. The rest is conversion between
 * std::string and QString.
 */
#include "window/shared/number_text.h"

#include "core/reports/rate_text.h"
#include "core/rules/run_counts.h"
#include "core/rules/typed_number.h"

#include <cmath>

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string separatorUtf8()
{
    return decimalSeparator().toStdString();
}

} // namespace

QString decimalSeparator(const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? QStringLiteral(".") : point;
}

QString numberToText(double value, const QLocale &locale)
{
    // The sign is set apart from the digits, so that minus zero shows as "0".
    const QString sign = std::signbit(value) && value != 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::fabs(value);
    // Below 1e15 a whole number fits qint64 exactly. Anything else takes the general form: -2.5 in
    // a comma locale becomes "-" and "2.5", then "-2,5".
    if (magnitude < 1e15 && magnitude == std::floor(magnitude))
        return sign + QString::number(qint64(magnitude));

    QString text = QString::number(magnitude, 'g', 15);
    text.replace(QLatin1Char('.'), decimalSeparator(locale));
    return sign + text;
}

QString fixedText(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), decimalSeparator());
}

QString rateText(double rate)
{
    return fromUtf8(terna::percentNumber(rate, separatorUtf8()));
}

QString rateText(double rate, int decimals)
{
    return fromUtf8(terna::percentNumber(rate, separatorUtf8(), decimals));
}

std::pair<QString, QString> rateTextsAlike(double measured, double predicted)
{
    const auto [a, b] = terna::percentNumbersAlike(measured, predicted, separatorUtf8());
    return {fromUtf8(a), fromUtf8(b)};
}

QString percentOverRunText(int count)
{
    return numberToText(terna::percentOverRun(count));
}

std::optional<double> fieldNumber(const QString &text)
{
    return terna::typedNumber(text.trimmed().toStdString());
}
