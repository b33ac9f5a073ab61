#include "app/command_line.h"

#include "app/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace {

// Qt's own help text starts with "Usage:" and an executable name it cannot know before the
// application exists; this one is Italian throughout.
QString helpText(const QList<QCommandLineOption> &options)
{
    QStringList names;
    qsizetype width = 0;
    for (const QCommandLineOption &option : options) {
        QStringList dashedNames;
        for (const QString &name : option.names())
            dashedNames << dashedName(name);
        QString shown = dashedNames.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            shown += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
        if (option.names().constFirst().size() > 1)
            shown.prepend(QStringLiteral("    "));
        names << shown;
        width = std::max(width, shown.size());
    }
    QString text = QStringLiteral("Uso: ") + kProgram + QStringLiteral(" [opzioni]\n\n")
                   + QStringLiteral("Simulatore dinamico della terna Si/Ni, P(FA), P(D): le statistiche di\n"
                                    "rivelazione di un correlatore a un bit con media esponenziale.\n\nOpzioni:\n");
    // Descriptions wrapped at blanks to fit 79 columns, as Qt's own help does.
    const qsizetype indent = width + 4;
    for (qsizetype i = 0; i < options.size(); ++i) {
        QString line = QStringLiteral("  ") + names[i].leftJustified(width + 2);
        for (const QString &word : options[i].description().split(QLatin1Char(' '))) {
            if (line.size() > indent && line.size() + 1 + word.size() > 79) {
                text += line + QLatin1Char('\n');
                line = QString(indent, QLatin1Char(' '));
            } else if (line.size() > indent) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

// The batch mode's options (parsed in curve_command.cpp), the second part of the one help text.
// Written here rather than beside their parser because the batch mode takes its exit statuses and
// this help from this file: an include back would make the two include each other.
QString curveHelpText()
{
    return QStringLiteral(
        "\nCurve di rivelazione senza finestra (P(D) contro Si/Ni a P(FA) fissata):\n"
        "    --curve <FILE>        Esegue la campagna su tutti i core e scrive le curve\n"
        "                          in FILE come CSV (- per lo standard output). Esce\n"
        "                          con 0 a campagna completa, 1 se FILE non si può\n"
        "                          scrivere, 2 per un'opzione errata, 130 se\n"
        "                          interrotta con Ctrl+C.\n"
        "    --beta <L,...>        Lunghezze Beta tra 100, 200, 400, 800, 1600, 3200,\n"
        "                          6400 (predefinita 100).\n"
        "    --pfa <P,...>         P(FA) obiettivo, da 1e-6 a 0.5 (da 1e-10 con\n"
        "                          --importanza; predefinite 0.01,0.001).\n"
        "    --sini <DA:A:PASSO>   Si/Ni in dB, da -30 a +30 (predefinito -18:6:1).\n"
        "    --passi <N>           Passi per punto, da 1000 a 10000000 (predefinito\n"
        "                          10000).\n"
        "    --passi-rumore <N>    Passi di rumore al più per misurare le P(FA) di\n"
        "                          ogni Beta, da 1000 a 10000000000 (predefinito\n"
        "                          10000000): se ne usano quanti ne servono per un\n"
        "                          errore relativo del 10 % sulla P(FA) più piccola,\n"
        "                          mai meno dei passi per punto.\n"
        "    --seme <N>            Seme della campagna (senza: dall'orologio).\n"
        "    --thread <K>          Thread di calcolo (predefinito: uno per core).\n"
        "    --lineare             Aggiunge il correlatore lineare sugli stessi\n"
        "                          campioni.\n"
        "    --importanza          Misura anche le P(FA) per campionamento d'importanza,\n"
        "                          al 10 % in poche migliaia di passi, accanto al\n"
        "                          conteggio (colonne pfa_importanza).\n"
        "Esempio:\n"
        "  simulatore-terna --curve curve.csv --beta 100,3200 --pfa 0.01,0.001 \\\n"
        "      --sini -18:6:1 --passi 10000 --seme 5 --lineare\n");
}

// With every option known, parsing fails on a value where none is taken (--roc=1) or on a value
// option given last, with nothing after it (--seme). The parser's own error text is English and
// does not say which, so the arguments are walked as the parser reads them; the first misuse is
// named. Only long options take values, and only long ones can be given one with '='.
QString misusedOption(const QStringList &arguments, const QList<QCommandLineOption> &options, const QString &qtError)
{
    const auto find = [&options](const QString &name) -> const QCommandLineOption * {
        for (const QCommandLineOption &option : options) {
            if (option.names().contains(name))
                return &option;
        }
        return nullptr;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break; // all that follows is positional
        if (!argument.startsWith(QLatin1String("--")))
            continue;
        const qsizetype assign = argument.indexOf(QLatin1Char('='));
        const QString name = argument.mid(2, assign < 0 ? -1 : assign - 2);
        const QCommandLineOption *option = find(name);
        if (!option)
            continue;
        const bool takesValue = !option->valueName().isEmpty();
        if (!takesValue && assign >= 0)
            return QStringLiteral("l'opzione --") + name + QStringLiteral(" non accetta valori: «") + argument
                   + QStringLiteral("»");
        if (takesValue && assign < 0) {
            if (i + 1 == arguments.size())
                return QStringLiteral("manca il valore dell'opzione --") + name;
            ++i; // the next argument is its value, whatever it looks like
        }
    }
    return QStringLiteral("argomenti non validi (") + qtError + QLatin1Char(')');
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra questo aiuto ed esce."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra la versione ed esce."));
    const QCommandLineOption seed(QStringLiteral("seme"),
                                  QStringLiteral("Rende la simulazione ripetibile: il generatore parte dal seme N "
                                                 "(intero senza segno) e si rimescola a ogni passo con un contatore "
                                                 "di passi invece che con l'ora del giorno."),
                                  QStringLiteral("N"));
    const QCommandLineOption roc(QStringLiteral("roc"), QStringLiteral("Apre all'avvio anche la finestra delle curve ROC."));
    const QCommandLineOption scale(QStringLiteral("scala"),
                                   QStringLiteral("Ingrandisce l'intera finestra del fattore F, da 1 a 4 (per i "
                                                  "proiettori e gli schermi ad alta densità); un fattore per cui la "
                                                  "finestra non entra nello schermo si riduce quanto basta."),
                                   QStringLiteral("F"));
    const QList<QCommandLineOption> options{help, version, seed, roc, scale};

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(options);

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Fail;
        result.text = failure(parser.unknownOptionNames().isEmpty()
                                  ? misusedOption(arguments, options, parser.errorText())
                                  : QStringLiteral("opzione sconosciuta ") + dashedName(parser.unknownOptionNames().constFirst()));
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = helpText(options) + curveHelpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = kProgram + QStringLiteral(" " TERNA_VERSION "\n");
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Fail;
        result.text = failure(QStringLiteral("argomento inatteso «") + parser.positionalArguments().constFirst()
                              + QStringLiteral("»"));
        return result;
    }

    if (parser.isSet(seed)) {
        const QString text = parser.value(seed);
        const std::optional<std::uint64_t> value = unsignedNumber(text);
        if (!value) {
            result.action = CommandLine::Action::Fail;
            result.text = wrongValue(QStringLiteral("seme"), text,
                                     QStringLiteral("un intero senza segno fino a 18446744073709551615"));
            return result;
        }
        result.options.seed = *value;
    }
    if (parser.isSet(scale)) {
        const QString text = parser.value(scale);
        // Either decimal separator: 1,5 reads as an Italian would write it.
        const std::optional<double> value = realNumber(text);
        if (!value || *value < kMinimumScale || *value > kMaximumScale) {
            result.action = CommandLine::Action::Fail;
            result.text = wrongValue(QStringLiteral("scala"), text, QStringLiteral("un numero da 1 a 4"));
            return result;
        }
        result.options.scale = *value;
    }
    result.options.roc = parser.isSet(roc);
    return result;
}
