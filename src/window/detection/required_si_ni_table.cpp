/*
 * Flattens a campaign result into rows, one for a length, a target and a detection level, and
 * writes them as cells for the table, as prose and as CSV text. The table and the CSV both walk
 * the result through forEachRow, so their rows come in the same order; the summary loops over
 * target and level first, to put the lengths side by side on one line. A missing value becomes a
 * dash on the screen and an empty field in the CSV. The loss columns hang on the same linear flag
 * in headers and rows, which keeps the two equally wide.
 */
#include "window/detection/required_si_ni_table.h"

#include "window/export/spreadsheet_csv.h"
#include "window/shared/number_text.h"
#include "window/widgets/data_table.h"

#include <QHeaderView>
#include <QTableWidget>

#include <cmath>
#include <optional>

using namespace terna::campaign;

namespace {

const QString kNothing = QStringLiteral("\u2014");

// An absent value gives the dash, so a computed 0 stays distinct from a value that is not there.
QString dbText(const std::optional<double> &value)
{
    return value ? fixedText(*value, 2) : kNothing;
}

// An interval's end: an infinite one says the crossing's interval runs past the range.
QString endText(double value)
{
    // The sign tells which end of the range was passed: minus infinity lies before the start, plus
    // infinity beyond the end.
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("prima dell'inizio") : QStringLiteral("oltre la fine");
    return fixedText(value, 2);
}

// The gains lie in one flat array, the level running fastest: with two levels, target 1 at level 0
// is at 1 * 2 + 0 = 2. An index past the end gives null, so callers test the pointer. It points
// into the result and must not outlive it.
const IntegrationGain *gainOf(const CampaignResult &result, std::size_t target, std::size_t level)
{
    const std::size_t at = target * kRequiredDetections.size() + level;
    return at < result.gains.size() ? &result.gains[at] : nullptr;
}

// What each row shows, before it is written as text for the screen or for a file.
struct RequiredRow {
    int length = 0;
    double falseAlarm = 0;
    double detection = 0; // the level of P(D)
    // Points into the result being walked. forEachRow always sets it, so the callbacks dereference
    // it without a test.
    const RequiredSiNi *required = nullptr;
    // Null when the result holds no gain for this target and level. A gain does not depend on the
    // length, so the same one appears again on the rows of each length.
    const IntegrationGain *gain = nullptr;
};

// Calls each with a temporary row, lengths outermost and levels innermost: two lengths, one target
// and two levels give length 0 at both levels, then length 1 at both. The callback runs before
// this returns, so it may capture locals by reference.
template <typename Each>
void forEachRow(const CampaignResult &result, Each each)
{
    for (const LengthResult &length : result.lengths) {
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            const TargetResult &target = length.targets[t];
            // The required entries are indexed without a check, so each target must hold one for
            // each of kRequiredDetections, in the same order.
            for (std::size_t level = 0; level < kRequiredDetections.size(); ++level)
                each(RequiredRow{length.length, target.falseAlarm, kRequiredDetections[level], &target.required[level],
                                  gainOf(result, t, level)});
        }
    }
}

} // namespace

RequiredSiNiTexts requiredSiNiTexts(const CampaignResult &result)
{
    const bool linear = result.settings.linear;
    RequiredSiNiTexts texts;
    texts.headers = QStringList{QStringLiteral("Beta"), QStringLiteral("P(FA)"), QStringLiteral("P(D)"),
                                QStringLiteral("Si/Ni prevista dB"), QStringLiteral("Si/Ni misurata dB"),
                                QStringLiteral("Si/Ni 95 %"), QStringLiteral("Guadagno previsto dB a raddoppio"),
                                QStringLiteral("Guadagno misurato dB a raddoppio")};
    // These four headers must keep the number and order of the four cells added to each row below,
    // or the columns shift: 8 columns without them, 12 with them.
    if (linear) {
        texts.headers << QStringLiteral("Perdita misurata dB") << QStringLiteral("Perdita 95 %")
                      << QStringLiteral("Perdita prevista dB") << QStringLiteral("Riferimento dB");
    }
    forEachRow(result, [&](const RequiredRow &row) {
        const RequiredSiNi &required = *row.required;
        // The predicted cell needs predictionDone as well as a value. A measured crossing fills
        // two cells, its dB and its interval, and both fall back to the dash together.
        QStringList cells{QString::number(row.length), numberToText(row.falseAlarm), numberToText(row.detection),
                          required.predictionDone ? dbText(required.predicted) : kNothing,
                          required.measured ? fixedText(required.measured->dB, 2) : kNothing,
                          required.measured ? endText(required.measured->low) + QStringLiteral(" \u2013 ")
                                                  + endText(required.measured->high)
                                            : kNothing,
                          row.gain ? dbText(row.gain->predicted) : kNothing, row.gain ? dbText(row.gain->measured) : kNothing};
        if (linear) {
            // The loss is itself optional even where this row has a measured crossing, so it is
            // tested on its own. The reference belongs to the whole result and is the same on each
            // row.
            const std::optional<terna::theory::MeasuredCrossing> loss = required.measuredLoss();
            cells << (loss ? fixedText(loss->dB, 2) : kNothing)
                  << (loss ? endText(loss->low) + QStringLiteral(" \u2013 ") + endText(loss->high) : kNothing)
                  << (required.predictionDone ? dbText(required.predictedLoss()) : kNothing)
                  << fixedText(result.lossReference, 2);
        }
        texts.rows.push_back(cells);
    });
    return texts;
}

// Builds one line for each target and level, holding a part for each length, and a closing line
// with the reference loss when the correlator is linear. A result without lengths gives an empty
// string, without even the final dot.
QString requiredSiNiSummary(const CampaignResult &result)
{
    QStringList lines;
    if (result.lengths.empty())
        return {};
    // The first length sets how many targets are read, so the other lengths must have at least as
    // many, in the same order: the P(FA) in the line's heading also comes from the first.
    const std::size_t targets = result.lengths.front().targets.size();
    for (std::size_t t = 0; t < targets; ++t) {
        for (std::size_t level = 0; level < kRequiredDetections.size(); ++level) {
            QStringList parts;
            for (const LengthResult &length : result.lengths) {
                const RequiredSiNi &required = length.targets[t].required[level];
                QString part = QStringLiteral("Beta %1 ").arg(length.length);
                part += required.measured ? QStringLiteral("%1 dB").arg(fixedText(required.measured->dB, 2))
                                          : QStringLiteral("non misurata");
                if (required.predicted)
                    part += QStringLiteral(" (prevista %1)").arg(fixedText(*required.predicted, 2));
                if (result.settings.linear) {
                    // A measured loss takes precedence; the predicted one is written only in its
                    // absence and says so in its wording.
                    if (const auto loss = required.measuredLoss())
                        part += QStringLiteral(", perdita %1 dB").arg(fixedText(loss->dB, 2));
                    else if (const auto predicted = required.predictedLoss())
                        part += QStringLiteral(", perdita prevista %1 dB").arg(fixedText(*predicted, 2));
                }
                parts << part;
            }
            // The level is written as a percentage, 0.5 as 50, while P(FA) stays a fraction.
            QString line = QStringLiteral("Si/Ni richiesto a P(FA) %1, P(D) %2 %: ")
                               .arg(numberToText(result.lengths.front().targets[t].falseAlarm),
                                    numberToText(kRequiredDetections[level] * 100))
                           + parts.join(QStringLiteral("; "));
            // The gain is taken over all the lengths, so it follows their parts once instead of
            // being repeated in each.
            if (const IntegrationGain *gain = gainOf(result, t, level); gain && gain->measured)
                line += QStringLiteral("; guadagno %1 dB a raddoppio").arg(fixedText(*gain->measured, 2));
            lines << line;
        }
    }
    if (result.settings.linear)
        lines << QStringLiteral("Perdita di riferimento del correlatore a 1 bit per questi ingressi: %1 dB")
                     .arg(fixedText(result.lossReference, 2));
    // The separator ends each line but the last, which gets its dot here: A and B become "A.", a
    // new line, then "B.".
    return lines.join(QStringLiteral(".\n")) + QLatin1Char('.');
}

// Writes the rows of the table with interval ends in fields of their own, so that a spreadsheet
// can calculate with them: 9 fields a row, or 14 with the linear correlator.
QString requiredSiNiCsv(const CampaignResult &result, const QString &point)
{
    const auto number = [&point](const std::optional<double> &value) {
        if (!value)
            return QString();
        // A negative zero also compares equal to 0 and is written as 0, not -0. The shortest form
        // still reads back as the same double, so no precision is lost.
        QString text = QString::number(*value == 0 ? 0.0 : *value, 'g', QLocale::FloatingPointShortest);
        // QString::number writes a dot whatever the locale, so replacing the dot is enough to
        // apply the separator asked for.
        text.replace(QLatin1Char('.'), point);
        return text;
    };
    const bool linear = result.settings.linear;
    QStringList header{QStringLiteral("beta"), QStringLiteral("pfa_obiettivo"), QStringLiteral("pd_obiettivo"),
                       QStringLiteral("sini_prevista_db"), QStringLiteral("sini_db"), QStringLiteral("sini_ic_inf"),
                       QStringLiteral("sini_ic_sup"), QStringLiteral("guadagno_previsto_db"), QStringLiteral("guadagno_db")};
    if (linear) {
        header << QStringLiteral("perdita_db") << QStringLiteral("perdita_ic_inf") << QStringLiteral("perdita_ic_sup")
               << QStringLiteral("perdita_prevista_db") << QStringLiteral("perdita_riferimento_db");
    }
    QString text = spreadsheetCsvLine(header);
    // An infinite end has no number to write, so it becomes an absent value and then an empty
    // field.
    const auto finite = [](double value) { return std::isinf(value) ? std::nullopt : std::optional<double>(value); };
    forEachRow(result, [&](const RequiredRow &row) {
        const RequiredSiNi &required = *row.required;
        const auto &measured = required.measured;
        QStringList fields{QString::number(row.length), number(row.falseAlarm), number(row.detection),
                           number(required.predicted), measured ? number(measured->dB) : QString(),
                           measured ? number(finite(measured->low)) : QString(),
                           measured ? number(finite(measured->high)) : QString(),
                           row.gain ? number(row.gain->predicted) : QString(), row.gain ? number(row.gain->measured) : QString()};
        if (linear) {
            const auto loss = required.measuredLoss();
            fields << (loss ? number(loss->dB) : QString()) << (loss ? number(finite(loss->low)) : QString())
                   << (loss ? number(finite(loss->high)) : QString()) << number(required.predictedLoss())
                   << number(result.lossReference);
        }
        // Lines are appended with nothing between them, so spreadsheetCsvLine is relied on for the
        // line end.
        text += spreadsheetCsvLine(fields);
    });
    return text;
}

// Can be called again on the same table: the counts are set first, which drops surplus rows and
// columns, such as the four loss columns when the next result is not linear, and the remaining
// cells are reused.
void showRequiredSiNi(QTableWidget *table, const CampaignResult &result)
{
    const RequiredSiNiTexts texts = requiredSiNiTexts(result);
    table->setColumnCount(int(texts.headers.size()));
    table->setHorizontalHeaderLabels(texts.headers);
    table->setRowCount(int(texts.rows.size()));
    for (std::size_t r = 0; r < texts.rows.size(); ++r) {
        for (qsizetype c = 0; c < texts.rows[r].size(); ++c) {
            // An item is made only for a cell that has none; setItem hands its ownership to the
            // table. The alignment is set just then, and later calls change the text alone.
            QTableWidgetItem *item = table->item(int(r), int(c));
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table->setItem(int(r), int(c), item);
            }
            if (item->text() != texts.rows[r][c])
                item->setText(texts.rows[r][c]);
        }
    }
}
