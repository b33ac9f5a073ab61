/*
 * Words the errors of a wrong command line and turns typed option values into numbers. The error
 * texts are all built on one helper, so they share the program's name, the pointer to the help and
 * the closing newline. The number readers say nothing themselves: they return an empty optional
 * and leave the message to the caller. Lists and ranges are split first and each piece goes to a
 * single-number reader, so one bad piece refuses the whole text.
 */
#include "app/options.h"

#include "core/rules/typed_number.h"

#include <QHash>
#include <QRegularExpression>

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

QString misusedOption(const QStringList &arguments, const QList<QCommandLineOption> &options, const QString &qtError)
{
    // The result points into the caller's list, so the loop has to go by reference: a copy would
    // leave the pointer dangling.
    const auto find = [&options](const QString &name) -> const QCommandLineOption * {
        for (const QCommandLineOption &option : options) {
            if (option.names().contains(name))
                return &option;
        }
        return nullptr;
    };
    // Only long options take values, and only long ones can be given one with '='.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break; // all that follows is positional
        if (!argument.startsWith(QLatin1String("--")))
            continue;
        const qsizetype assign = argument.indexOf(QLatin1Char('='));
        // For "--roc=1" assign is 5, so 3 characters from position 2 give "roc"; without '=' the
        // length -1 takes the rest.
        const QString name = argument.mid(2, assign < 0 ? -1 : assign - 2);
        const QCommandLineOption *option = find(name);
        if (!option)
            continue;
        const bool takesValue = !option->valueName().isEmpty();
        if (!takesValue && assign >= 0)
            return failure(QStringLiteral("l'opzione --") + name + QStringLiteral(" non accetta valori: «") + argument
                           + QStringLiteral("»"));
        if (takesValue && assign < 0) {
            if (i + 1 == arguments.size())
                return failure(QStringLiteral("manca il valore dell'opzione --") + name);
            ++i; // the next argument is its value, as the parser took it
        }
    }
    // Reached when the walk finds no misuse it can name; the parser's own text is then passed on,
    // so the line still gives a reason.
    return failure(QStringLiteral("argomenti non validi (") + qtError + QLatin1Char(')'));
}

bool looksLikeOption(const QString &value)
{
    return value.size() >= 2 && value[0] == QLatin1Char('-')
           && (value[1] == QLatin1Char('-') || value[1].isLetter());
}

QString optionLikeValue(const QCommandLineParser &parser)
{
    // optionNames() lists every option as found, repeats too; values() lists one option's values
    // in the same order, so the n-th time a name is found its value is the n-th.
    QHash<QString, qsizetype> seen;
    for (const QString &name : parser.optionNames()) {
        const QStringList values = parser.values(name);
        // A name not met yet starts at 0, so "--seme 1 --seme 2" checks value 0 on the first pass
        // and value 1 on the second.
        const qsizetype index = seen[name]++;
        // An option that takes no value has an empty list here, and the bound check passes over
        // it.
        if (index < values.size() && looksLikeOption(values[index]))
            return failure(QStringLiteral("il valore di ") + dashedName(name) + QStringLiteral(" sembra un'opzione: «")
                           + values[index] + QStringLiteral("»"));
    }
    return QString();
}

std::optional<std::uint64_t> unsignedNumber(const QString &text)
{
    // Digits only: toULongLong would also take a sign or blanks around the number.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const std::uint64_t value = text.toULongLong(&ok, 10);
    // Both tests are needed: ok turns false above 18446744073709551615, which digits alone would
    // let through.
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
    // The split keeps empty items, so "100,,3200" gives three and the empty one in the middle
    // makes unsignedList refuse the whole list.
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
    // Checked before indexing: "-18:6:1" has three parts, "-18:6" only two.
    if (parts.size() != 3)
        return std::nullopt;
    const std::optional<double> from = realNumber(parts[0]);
    const std::optional<double> to = realNumber(parts[1]);
    const std::optional<double> step = realNumber(parts[2]);
    if (!from || !to || !step)
        return std::nullopt;
    // Neither the order of the ends nor the sign of the step is checked here; a zero step passes
    // too.
    return RealRange{*from, *to, *step};
}
