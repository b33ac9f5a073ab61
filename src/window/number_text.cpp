/*
 * Writes whole values below 1e15 through an integer and all others with up to 15 significant
 * digits, then puts in the locale's decimal separator.
 */
#include "window/number_text.h"

#include "core/rules/run_counts.h"

#include <cmath>

QString numberToText(double value, const QLocale &locale)
{
    // Negative zero gets no sign, so it reads 0.
    const QString sign = std::signbit(value) && value != 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15 && magnitude == std::floor(magnitude))
        return sign + QString::number(qint64(magnitude));

    QString text = QString::number(magnitude, 'g', 15);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return sign + text;
}

QString percentText(double rate)
{
    return numberToText(terna::roundedPercent(rate));
}

QString percentOverRunText(int count)
{
    return numberToText(terna::percentOverRun(count));
}
