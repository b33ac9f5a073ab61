/*
 * Turns the program's arguments into a CommandLine: an action with the text to show, or the
 * options to start with. One list of options feeds both the parser and the first part of the help,
 * while the batch mode's options are only described here, for the second part. The checks run in a
 * fixed order and the first that applies returns, so that order decides which message wins.
 * Nothing here prints or exits; the caller acts on the result.
 */
#include "app/command_line.h"

#include "app/options.h"
#include "core/campaign/campaign.h"
#include "core/campaign/chain.h"
#include "core/rules/lengths.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace {

// The longest line allowed, without its newline.
constexpr qsizetype kHelpColumns = 79;

// Words wrapped at blanks to fit the help's columns, as Qt's own help does: the first line
// starts with `lead`, the others with as many blanks.
QString wrapped(const QString &lead, const QString &words)
{
    // Words are gathered in line, which moves to text only when the next word would not fit; line
    // always begins with the lead or as many blanks.
    QString text;
    const qsizetype indent = lead.size();
    QString line = lead;
    for (const QString &word : words.split(QLatin1Char(' '))) {
        // The 1 is the blank before the word: a line of 70 takes a word of 8 (79 in all) but not
        // one of 9. A line that holds only its indent takes its word whatever the length, so an
        // overlong word stays whole and leaves no blank line before it.
        if (line.size() > indent && line.size() + 1 + word.size() > kHelpColumns) {
            text += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
        } else if (line.size() > indent) {
            line += QLatin1Char(' ');
        }
        line += word;
    }
    // The last line is still pending here. The result ends with a newline, so callers can join
    // blocks without adding one.
    return text + line + QLatin1Char('\n');
}

// Each option's names and value, then its description beside them, in a column of its own for
// each group of options.
QString optionsText(const QList<QCommandLineOption> &options)
{
    // A first pass builds the names and finds the widest, because the column of descriptions
    // cannot be placed until all of them are known.
    QStringList names;
    qsizetype width = 0;
    for (const QCommandLineOption &option : options) {
        QStringList dashedNames;
        for (const QString &name : option.names())
            dashedNames << dashedName(name);
        QString shown = dashedNames.join(QStringLiteral(", "));
        // Only an option that takes a value has a value name, shown in angle brackets.
        if (!option.valueName().isEmpty())
            shown += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
        // The first name decides: when it is longer than one letter the entry moves right by four,
        // the room that a dash, a letter, a comma and a blank take, so long names line up with
        // those that follow a short one.
        if (option.names().constFirst().size() > 1)
            shown.prepend(QStringLiteral("    "));
        names << shown;
        width = std::max(width, shown.size());
    }
    QString text;
    // Each lead is width + 4 characters, two blanks before the name and at least two after it, and
    // wrapped indents the following lines by as much. With a width of 20 the descriptions start
    // after 24 characters and have 55 left.
    for (qsizetype i = 0; i < options.size(); ++i)
        text += wrapped(QStringLiteral("  ") + names[i].leftJustified(width + 2), options[i].description());
    return text;
}

// Plain decimal digits with no group separators, so a limit in the help can be typed back as it
// reads. The wide parameter takes the 16-bit lengths and the campaign's larger limits alike.
QString number(std::int64_t value)
{
    return QString::number(value);
}

// The batch mode's options (parsed in curve_command.cpp) with their limits, the second part of
// the one help text. Written here rather than beside their parser because the batch mode takes
// its exit statuses and this help from this file: an include back would make the two include
// each other.
QList<QCommandLineOption> curveOptions()
{
    using namespace terna::campaign;
    // The last length is taken off so that it can follow "e" instead of a comma: 100, 200 and 400
    // would read "100, 200 e 400". This needs kLengths to have at least one entry, since takeLast
    // must not be called on an empty list.
    QStringList lengths;
    for (const std::int16_t length : terna::kLengths)
        lengths << number(length);
    const QString lastLength = lengths.takeLast();
    // Names and value names pass through Latin-1 and so should stay plain ASCII; accented words
    // belong in the description, which is a QString already.
    const auto option = [](const char *name, const QString &description, const char *value = "") {
        return QCommandLineOption(QString::fromLatin1(name), description, QString::fromLatin1(value));
    };
    // The help lists these in the order given here. Limits passed through number follow their
    // constants, but others are typed into the sentences, such as the 1e-6 to 0.5 of pfa, the -30
    // to +30 of sini and the default of 10000 steps, and must be edited by hand when the rule they
    // describe changes.
    return {
        option("curve",
               QStringLiteral("Esegue la campagna su tutti i core e scrive le curve in FILE come CSV (- per lo "
                              "standard output)."),
               "FILE"),
        option("beta",
               QStringLiteral("Lunghezze Beta separate da virgole, tra ") + lengths.join(QStringLiteral(", "))
                   + QStringLiteral(" e ") + lastLength + QStringLiteral(" (predefinita 100): --beta 100,3200."),
               "L,..."),
        option("pfa",
               QStringLiteral("P(FA) obiettivo separate da virgole, al più ") + number(kMaxTargets)
                   + QStringLiteral(", ciascuna da 1e-6 a 0.5, da 1e-10 con --importanza (predefinite 0.01,0.001). La virgola separa i valori "
                                    "e i decimali vogliono il punto: --pfa 1,5 è l'elenco di 1 e 5 (e si rifiuta), "
                                    "--pfa 0.5 un valore solo."),
               "P,..."),
        option("sini",
               QStringLiteral("Si/Ni in dB da DA a passi di PASSO fino ad A (compreso se vi cade), con -30 <= DA "
                              "<= A <= +30, PASSO > 0 e al più ")
                   + number(kMaximumPoints)
                   + QStringLiteral(" punti (predefinito -18:6:1). I due punti separano i tre numeri, e in ciascuno la "
                                    "virgola è decimale come il punto: --sini -18:6:1,5 va da -18 a 6 a passi di "
                                    "1,5."),
               "DA:A:PASSO"),
        option("passi",
               QStringLiteral("Passi per punto, un intero da ") + number(kMinimumSteps) + QStringLiteral(" a ")
                   + number(kMaximumSteps) + QStringLiteral(" (predefinito 10000)."),
               "N"),
        option("passi-rumore",
               QStringLiteral("Passi di rumore al più per misurare le P(FA) di ogni Beta, un intero da ")
                   + number(kMinimumNoiseCap) + QStringLiteral(" a ") + number(kMaximumNoiseCap)
                   + QStringLiteral(" (predefinito ") + number(kDefaultNoiseCap)
                   + QStringLiteral("): se ne usano quanti ne servono per un errore relativo del 10 % sulla P(FA) "
                                    "più piccola, mai meno dei passi per punto."),
               "N"),
        option("seme",
               QStringLiteral("Seme della campagna, un intero senza segno da 0 a 18446744073709551615 (senza: "
                              "dall'orologio)."),
               "N"),
        option("thread",
               QStringLiteral("Thread di calcolo, da 1 a ") + number(kMaximumThreads)
                   + QStringLiteral(" (predefinito: uno per core)."),
               "K"),
        option("lineare", QStringLiteral("Aggiunge il correlatore lineare sugli stessi campioni.")),
        option("importanza",
               QStringLiteral("Per campionamento d'importanza misura anche ogni P(FA) obiettivo, con il suo errore "
                              "standard e l'intervallo al 95 %, al 10 % in poche migliaia di passi anche a 1e-8, accanto "
                              "al conteggio (colonne pfa_importanza, pfa_importanza_es, pfa_importanza_ic_inf, "
                              "pfa_importanza_ic_sup).")),
        option("ingressi",
               QStringLiteral("Legge del segnale e dei disturbi: uniformi (la predefinita, quella della finestra) o "
                              "gaussiani, con la stessa varianza."),
               "LEGGE"),
        option("famiglia-roc",
               QStringLiteral("Scrive in FILE come CSV le curve ROC della stessa campagna, una per Si/Ni, misurate e "
                              "previste a ogni soglia."),
               "FILE"),
        option("sini-roc",
               QStringLiteral("Si/Ni delle curve ROC separati da virgole, ciascuno tra i punti di --sini "
                              "(predefiniti: tutti)."),
               "DB,..."),
        option("sini-richiesta",
               QStringLiteral("Scrive in FILE come CSV il Si/Ni richiesto per P(D) 0.5 e 0.9 a ogni Beta e P(FA), "
                              "previsto e misurato, con la perdita e il guadagno d'integrazione."),
               "FILE"),
        option("salva-campagna",
               QStringLiteral("Scrive anche la campagna in FILE come file di campagna (JSON), da riaprire nella "
                              "finestra o continuare con --continua; interrotta, vi scrive quello che ha misurato."),
               "FILE"),
        option("continua",
               QStringLiteral("Continua la campagna salvata in FILE, con le sue impostazioni e il suo seme, fino ai "
                              "passi di --passi e --passi-rumore: corrono solo le catene che mancano, e le curve sono "
                              "quelle di una campagna intera."),
               "FILE"),
    };
}

// Qt's own help text starts with "Usage:" and an executable name it cannot know before the
// application exists; this one is Italian throughout.
QString helpText(const QList<QCommandLineOption> &options)
{
    // The blocks with an empty lead wrap from the first column. The usage lines take the program's
    // name from kProgram, while the example at the end spells it out, so a new name has to be
    // changed there too.
    return QStringLiteral("Uso: ") + kProgram + QStringLiteral(" [opzioni]\n     ") + kProgram
           + QStringLiteral(" --curve FILE [opzioni della campagna]\n\n")
           + wrapped(QString(),
                     QStringLiteral("Simulatore dinamico della terna Si/Ni, P(FA), P(D): le statistiche di "
                                    "rivelazione di un correlatore a un bit con media esponenziale. Dal menu della "
                                    "finestra (clic destro) si aprono la finestra «Distribuzioni e curva ROC» (F2) "
                                    "e la finestra «Curve di rivelazione» (F3); --curve calcola le stesse curve di "
                                    "rivelazione senza finestra."))
           + QStringLiteral("\nOpzioni:\n") + optionsText(options)
           + QStringLiteral("\nCurve di rivelazione senza finestra (P(D) contro Si/Ni a P(FA) fissata):\n")
           + optionsText(curveOptions()) + QLatin1Char('\n')
           + wrapped(QString(),
                     QStringLiteral("Un valore che comincia con un trattino seguito da una lettera o da un altro "
                                    "trattino si rifiuta come un'opzione (--curve --lineare); - da solo e i numeri "
                                    "negativi (--sini -18:-6:1) sono valori, e un file con un nome così si scrive "
                                    "./-nome."))
           + QLatin1Char('\n')
           + wrapped(QString(),
                     QStringLiteral("Stato di uscita: 0 a buon fine; 1 se non si apre lo schermo o non si può "
                                    "scrivere l'aiuto, la versione o il FILE di --curve (una riga sullo standard "
                                    "error dice perché); 2 per un'opzione o un valore errato; 130 per una campagna "
                                    "di --curve interrotta con Ctrl+C, 128 + N se interrotta dal segnale N."))
           + QStringLiteral("\nEsempio:\n"
                            "  simulatore-terna --curve curve.csv --beta 100,3200 --pfa 0.01,0.001 \\\n"
                            "      --sini -18:6:1 --passi 10000 --seme 5 --lineare\n");
}

} // namespace

// The action is set only on the early returns; a line that passes every check keeps the default
// action and carries its choices in options. Parsing comes before the request for help, so an
// unknown option fails even beside --help, whereas --help with a bad seed still shows the help,
// because values are checked later.
CommandLine parseCommandLine(const QStringList &arguments)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra questo aiuto ed esce."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra la versione ed esce."));
    const QCommandLineOption seed(QStringLiteral("seme"),
                                  QStringLiteral("Rende la simulazione ripetibile: il generatore parte dal seme N "
                                                 "(un intero senza segno da 0 a 18446744073709551615) e si rimescola a ogni passo con un contatore "
                                                 "di passi invece che con l'ora del giorno."),
                                  QStringLiteral("N"));
    const QCommandLineOption roc(QStringLiteral("roc"), QStringLiteral("Apre all'avvio anche la finestra «Distribuzioni e curva ROC»."));
    const QCommandLineOption scale(QStringLiteral("scala"),
                                   QStringLiteral("Ingrandisce l'intera finestra del fattore F, da 1 a 4 con la virgola o il punto (1,5 o 1.5; per i "
                                                  "proiettori e gli schermi ad alta densità); un fattore per cui la "
                                                  "finestra non entra nello schermo si riduce quanto basta."),
                                   QStringLiteral("F"));
    // Only these five are known to the parser below: an option of the batch mode such as --beta is
    // refused here as unknown, although the help describes it. An option added to this list shows
    // up in the help as well.
    const QList<QCommandLineOption> options{help, version, seed, roc, scale};

    QCommandLineParser parser;
    // A single dash introduces one-letter options run together: -hv is -h and -v, and -roc is not
    // taken for --roc.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(options);

    CommandLine result;
    // Unlike process, parse neither prints nor ends the program on an error, which leaves the
    // wording and the exit status to this code. It skips the first argument as the program's name.
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Fail;
        // With no unknown name the error is of another kind, such as a value left out, and
        // misusedOption words it from the arguments and Qt's own text. Of several unknown options
        // only the first is named.
        result.text = parser.unknownOptionNames().isEmpty()
                          ? misusedOption(arguments, options, parser.errorText())
                          : failure(QStringLiteral("opzione sconosciuta ") + dashedName(parser.unknownOptionNames().constFirst()));
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = helpText(options);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        // The version is joined to its neighbours as adjacent literals, so TERNA_VERSION must be
        // defined as a quoted string.
        result.text = kProgram + QStringLiteral(" " TERNA_VERSION "\n");
        return result;
    }
    // Qt gives an option that needs a value the next argument even when that looks like an option:
    // in --seme --roc the seed would be "--roc" and the window would not be asked for. A text that
    // is not empty is the error to show.
    if (const QString optionLike = optionLikeValue(parser); !optionLike.isEmpty()) {
        result.action = CommandLine::Action::Fail;
        result.text = optionLike;
        return result;
    }
    // No argument is accepted outside the options, so a stray word is an error instead of being
    // ignored; the first one is quoted.
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Fail;
        result.text = failure(QStringLiteral("argomento inatteso «") + parser.positionalArguments().constFirst()
                              + QStringLiteral("»"));
        return result;
    }

    if (parser.isSet(seed)) {
        // If the option is repeated, value gives the last: --seme 3 --seme 5 starts from 5.
        const QString text = parser.value(seed);
        const std::optional<std::uint64_t> value = unsignedNumber(text);
        // The test is for a missing result and not for zero, because 0 is a valid seed.
        if (!value) {
            result.action = CommandLine::Action::Fail;
            result.text = wrongValue(QStringLiteral("seme"), text,
                                     QStringLiteral("un intero senza segno fino a 18446744073709551615"));
            return result;
        }
        // Without --seme this member keeps its default, so the caller can tell that no seed was
        // given only from that default.
        result.options.seed = *value;
    }
    if (parser.isSet(scale)) {
        const QString text = parser.value(scale);
        // Either decimal separator: 1,5 reads as an Italian would write it.
        const std::optional<double> value = realNumber(text);
        // Both ends are accepted. The message here and the help both spell out "da 1 a 4", so they
        // must change together with the two constants.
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
