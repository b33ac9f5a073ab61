#include "window/widgets/typed_number_box.h"

#include "window/shared/number_text.h"

#include <algorithm>

TypedNumberBox::TypedNumberBox(QWidget *parent) : QDoubleSpinBox(parent) {}

QString TypedNumberBox::numberText(const QString &text) const
{
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    number = number.trimmed();
    const QString separator = decimalSeparator(locale());
    if (separator != QLatin1String(".") && separator != QLatin1String(","))
        number.replace(separator, QStringLiteral("."));
    return number;
}

QValidator::State TypedNumberBox::validate(QString &input, int &) const
{
    const QString number = numberText(input);
    if (minimum() >= 0 && number.startsWith(QLatin1Char('-')))
        return QValidator::Invalid;
    const std::optional<double> value = fieldNumber(number);
    if (!value) {
        // What more typing can still make a number ("", "-", "1,", "2e-") waits for it.
        return fieldNumber(number + QLatin1Char('0')) ? QValidator::Intermediate : QValidator::Invalid;
    }
    const qsizetype exponent = number.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QString mantissa = exponent < 0 ? number : number.left(exponent);
    const qsizetype point = std::max(mantissa.indexOf(QLatin1Char('.')), mantissa.indexOf(QLatin1Char(',')));
    if (point >= 0 && mantissa.size() - point - 1 > decimals())
        return QValidator::Invalid;
    // Beyond the range more keys may still bring it back ("6" on its way to "6e-1"); Enter
    // leaves the last value within it.
    return *value >= minimum() && *value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

double TypedNumberBox::valueFromText(const QString &text) const
{
    const std::optional<double> value = fieldNumber(numberText(text));
    if (!value)
        return this->value();
    // Rounded to the decimals shown as the box rounds a value it is given ("1234e-3" is 1,23).
    return QString::number(*value, 'f', decimals()).toDouble();
}

QString TypedNumberBox::textFromValue(double value) const
{
    QString text = QString::number(value, 'f', decimals());
    text.replace(QLatin1Char('.'), decimalSeparator(locale()));
    return text;
}

void TypedNumberBox::fixup(QString &) const {}
