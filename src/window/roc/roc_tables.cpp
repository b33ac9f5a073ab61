#include "window/roc/roc_tables.h"

#include "core/reports/rate_text.h"
#include "core/reports/run_table.h"
#include "window/export/spreadsheet_csv.h"
#include "window/shared/number_text.h"
#include "window/widgets/data_table.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

using namespace terna;

namespace {

const QString kNone = QStringLiteral("\u2014");

// A prediction of a run judged for none (a setting changed during it) is left out.
QString predicted(const RunRow &row, const QString &text)
{
    return row.settingsChanged ? kNone : text;
}

QString judgement(const RunRow &row)
{
    if (!row.judgement.judged)
        return QStringLiteral("nessuno: impostazioni cambiate");
    const bool fa = row.judgement.falseAlarmInside;
    const bool d = row.judgement.detectionInside;
    if (fa && d)
        return QStringLiteral("entro il previsto");
    if (!fa && !d)
        return QStringLiteral("P(FA) e P(D) fuori dal previsto");
    return fa ? QStringLiteral("P(D) fuori dal previsto") : QStringLiteral("P(FA) fuori dal previsto");
}

// A prediction beside the percentage a caption showed for its count: with its own two
// significant digits below 1 %, and never fewer decimals than the caption ("1,0" beside "1,2",
// not "1"), so that the two columns compare digit for digit.
QString besideCaption(double predicted, int count)
{
    const int captionDecimals = count % int(kCountsPerPercent) == 0 ? 0 : 1;
    return rateText(predicted, std::max(percentDecimals(predicted), captionDecimals));
}

// What a row shows besides the run's own figures: the seed the program runs with and what was
// measured on the run's outputs, when the window saw it end.
struct RowContext {
    const QString &seed;
    const MeasuredSeparation *measured;
};

// A run's row as the table shows it and the CSV writes it: one column a line, its header and
// its cell.
struct RunColumn {
    QString header;
    QString (*cell)(const RunRow &row, const RowContext &context) = nullptr;
    // An interval instead of a cell: one "from – to" cell in the table, two columns in the CSV,
    // so that a spreadsheet takes both ends as numbers; none when it is not known.
    std::optional<theory::Interval> (*interval)(const RunRow &row, const RowContext &context) = nullptr;
    Qt::Alignment alignment = Qt::AlignRight;
};

const std::vector<RunColumn> kRunColumns{
    {QStringLiteral("n°"), [](const RunRow &r, const RowContext &) { return QString::number(r.number); }},
    {QStringLiteral("Si/Ni (dB)"), [](const RunRow &r, const RowContext &) { return numberToText(r.dB); }},
    {QStringLiteral("Beta"), [](const RunRow &r, const RowContext &) { return QString::number(r.length); }},
    {QStringLiteral("Soglia"), [](const RunRow &r, const RowContext &) { return numberToText(r.threshold); }},
    // P(FA) % and P(D) % as the captions show them.
    {QStringLiteral("P(FA) %"), [](const RunRow &r, const RowContext &) { return percentOverRunText(r.allarmi); }},
    {QStringLiteral("P(FA) 95 %"), nullptr, [](const RunRow &r, const RowContext &) { return std::optional(r.falseAlarmInterval); }},
    {QStringLiteral("P(D) %"), [](const RunRow &r, const RowContext &) { return percentOverRunText(r.rivelazioni); }},
    {QStringLiteral("P(D) 95 %"), nullptr, [](const RunRow &r, const RowContext &) { return std::optional(r.detectionInterval); }},
    {QStringLiteral("P(FA) prevista %"),
     [](const RunRow &r, const RowContext &) { return predicted(r, besideCaption(r.predictedFalseAlarm, r.allarmi)); }},
    {QStringLiteral("P(D) prevista %"),
     [](const RunRow &r, const RowContext &) { return predicted(r, besideCaption(r.predictedDetection, r.rivelazioni)); }},
    {QStringLiteral("Impostazioni cambiate"),
     [](const RunRow &r, const RowContext &) {
         return r.settingsChanged ? QStringLiteral("sì, durante la corsa") : QStringLiteral("no");
     },
     nullptr, Qt::AlignLeft},
    {QStringLiteral("Giudizio"), [](const RunRow &r, const RowContext &) { return judgement(r); }, nullptr, Qt::AlignLeft},
    {QStringLiteral("Deflessione d\u2032 prevista"),
     [](const RunRow &r, const RowContext &) { return predicted(r, deflectionText(r.predictedSeparation.dPrime)); }},
    {QStringLiteral("Deflessione d\u2032 misurata"),
     [](const RunRow &, const RowContext &c) { return c.measured ? deflectionText(c.measured->dPrime) : kNone; }},
    // The predicted area with the measured one's decimals where there is one.
    {QStringLiteral("AUC prevista"),
     [](const RunRow &r, const RowContext &c) {
         return predicted(r, areaText(r.predictedSeparation.auc,
                                      c.measured ? areaDecimals(c.measured->aucInterval) : kRunAreaDecimals));
     }},
    {QStringLiteral("AUC misurata"),
     [](const RunRow &, const RowContext &c) {
         return c.measured ? areaText(c.measured->auc, areaDecimals(c.measured->aucInterval)) : kNone;
     }},
    {QStringLiteral("AUC 95 %"), nullptr,
     [](const RunRow &, const RowContext &c) {
         return c.measured ? std::optional(c.measured->aucInterval) : std::nullopt;
     }},
    {QStringLiteral("Seme"), [](const RunRow &, const RowContext &c) { return c.seed; }},
};

// The area's interval is written with the decimals its width needs, as the area; the rates' as rates.
bool isArea(const RunColumn &column)
{
    return column.header.startsWith(QStringLiteral("AUC"));
}

std::pair<QString, QString> intervalEnds(const RunColumn &column, const theory::Interval &range)
{
    if (isArea(column)) {
        const int decimals = areaDecimals(range);
        return {areaText(range.low, decimals), areaText(range.high, decimals)};
    }
    return {rateText(range.low), rateText(range.high)};
}

QString intervalCell(const RunColumn &column, const RunRow &row, const RowContext &context)
{
    const std::optional<theory::Interval> range = column.interval(row, context);
    if (!range)
        return kNone;
    const auto [low, high] = intervalEnds(column, *range);
    return low + QStringLiteral(" \u2013 ") + high;
}

QStringList runHeaders()
{
    QStringList headers;
    for (const RunColumn &column : kRunColumns)
        headers << column.header;
    return headers;
}

QStringList runCells(const RunRow &row, const RowContext &context)
{
    QStringList cells;
    for (const RunColumn &column : kRunColumns)
        cells << (column.interval ? intervalCell(column, row, context) : column.cell(row, context));
    return cells;
}

QStringList runCsvHeaders()
{
    QStringList headers;
    for (const RunColumn &column : kRunColumns) {
        if (column.interval)
            headers << column.header + QStringLiteral(" da") << column.header + QStringLiteral(" a");
        else
            headers << column.header;
    }
    return headers;
}

QStringList runCsvFields(const RunRow &row, const RowContext &context)
{
    QStringList fields;
    for (const RunColumn &column : kRunColumns) {
        if (!column.interval) {
            fields << column.cell(row, context);
        } else if (const std::optional<theory::Interval> range = column.interval(row, context)) {
            const auto [low, high] = intervalEnds(column, *range);
            fields << low << high;
        } else {
            fields << kNone << kNone;
        }
    }
    return fields;
}

// The plot draws C, twice the output; the headers say so, since the table lists the output.
const QStringList kSweepColumns{QStringLiteral("Si/Ni (dB)"), QStringLiteral("Uscita = C/2"),
                                QStringLiteral("Uscita prevista")};

QString fourDecimals(double value)
{
    return numberToText(std::round(value * 1e4) / 1e4);
}

QStringList sweepCells(const SweepRow &row)
{
    return {numberToText(row.dB), fourDecimals(row.uscita), fourDecimals(row.predicted)};
}

QTableWidget *makeTable(const QStringList &columns, const QString &name)
{
    QTableWidget *table = makeDataTable(name);
    table->setColumnCount(int(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    // Every column as wide as its widest cell, the last one too (a stretched last column would
    // cut a long seed where the table is narrow): the table scrolls across instead.
    table->horizontalHeader()->setStretchLastSection(false);
    return table;
}

void setRow(QTableWidget *table, int row, const QStringList &cells,
            const std::function<Qt::Alignment(int column)> &alignment = {})
{
    for (int column = 0; column < int(cells.size()); ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment((alignment ? alignment(column) : Qt::AlignRight) | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
}


} // namespace

RocTables::RocTables(QWidget *parent)
    : QTabWidget(parent), m_runs(makeTable(runHeaders(), QStringLiteral("Corse"))),
      m_sweep(makeTable(kSweepColumns, QStringLiteral("Ultima curva sperimentale")))
{
    addTab(m_runs, QStringLiteral("&Corse"));
    addTab(m_sweep, QStringLiteral("&Ultima curva sperimentale"));
}

const MeasuredSeparation *RocTables::measured(int run) const
{
    const auto found = m_measured.find(run);
    return found == m_measured.end() ? nullptr : &found->second;
}

void RocTables::noteRunEnd(const RocSource &source)
{
    // The record keeps the outputs of its last run only until the next run's first step.
    const RunRecord &record = *source.record;
    if (record.size() != kStepsPerRun || record.completedRuns().empty())
        return;
    const int number = record.completedRuns().back().number;
    if (!m_measured.contains(number))
        m_measured.emplace(number, measuredSeparation(record.doubled18(), record.doubled348()));
}

void RocTables::update(const RocSource &source)
{
    noteRunEnd(source);
    const std::vector<CompletedRun> &runs = source.record->completedRuns();
    const int shown = m_runs->rowCount();
    if (int(runs.size()) != shown) {
        m_runs->setRowCount(int(runs.size()));
        for (int i = shown; i < int(runs.size()); ++i)
            setRow(m_runs, i, runCells(runRow(runs[std::size_t(i)]), {m_seedText, measured(runs[std::size_t(i)].number)}),
                   [](int column) { return kRunColumns[std::size_t(column)].alignment; });
        m_runs->scrollToBottom();
    }

    const std::vector<SweepPoint> &sweep = *source.sweep;
    const auto same = [](const SweepPoint &a, const SweepPoint &b) { return a.dB == b.dB && a.uscita == b.uscita; };
    if (std::equal(sweep.begin(), sweep.end(), m_shownSweep.begin(), m_shownSweep.end(), same))
        return;
    m_shownSweep = sweep;
    const std::vector<SweepRow> rows = sweepRows(sweep, source.sweepLength);
    m_sweep->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i)
        setRow(m_sweep, i, sweepCells(rows[std::size_t(i)]));
}

QString RocTables::csvText(const RocSource &source) const
{
    QString text = spreadsheetCsvLine(runCsvHeaders());
    for (const RunRow &row : runRows(source.record->completedRuns()))
        text += spreadsheetCsvLine(runCsvFields(row, {m_seedText, measured(row.number)}));
    text += QLatin1Char('\n');
    text += spreadsheetCsvLine(kSweepColumns);
    for (const SweepRow &row : sweepRows(*source.sweep, source.sweepLength))
        text += spreadsheetCsvLine(sweepCells(row));
    return text;
}
