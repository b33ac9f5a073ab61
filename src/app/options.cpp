#include "app/options.h"

#include "core/rules/typed_number.h"

#include <QRegularExpression>
#include <QStringList>

QString dashedName(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString failure(const QString &what)
{
    return kProgram + QStringLiteral(": ") + what + QStringLiteral(" (--help per l'aiuto)\n");
}

QString wrongValue(const QString &option, const QString &value, const QString &wanted)
{
    return failure(QStringLiteral("valore non valido per --") + option + QStringLiteral(": «") + value
                   + QStringLiteral("», serve ") + wanted);
}

std::optional<std::uint64_t> unsignedNumber(const QString &text)
{
    // Digits only: toULongLong would also take a sign or blanks around the number.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const std::uint64_t value = text.toULongLong(&ok, 10);
    if (!ok || !digits.match(text).hasMatch())
        return std::nullopt;
    return value;
}

std::optional<double> realNumber(const QString &text)
{
    return terna::typedNumber(text.toStdString());
}

namespace {

template <typename T>
std::optional<std::vector<T>> listOf(const QString &text, std::optional<T> (*read)(const QString &))
{
    std::vector<T> values;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const std::optional<T> value = read(item);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

} // namespace

std::optional<std::vector<std::uint64_t>> unsignedList(const QString &text)
{
    return listOf(text, &unsignedNumber);
}

std::optional<std::vector<double>> realList(const QString &text)
{
    return listOf(text, &realNumber);
}

std::optional<RealRange> realRange(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    const std::optional<double> from = realNumber(parts[0]);
    const std::optional<double> to = realNumber(parts[1]);
    const std::optional<double> step = realNumber(parts[2]);
    if (!from || !to || !step)
        return std::nullopt;
    return RealRange{*from, *to, *step};
}
