#include "rate_columns.h"

#include "support/locale_numbers.h"
#include "window/detection/curves_table.h"
#include "window/export/spreadsheet_csv.h"
#include "window/shared/number_text.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace terna::campaign;

namespace {

// A rate as a campaign's result holds it: its count over its steps, its interval and prediction.
Rate rate(std::int64_t count, std::int64_t steps, double low, double high, double predicted)
{
    Rate r;
    r.count = count;
    r.steps = steps;
    r.value = steps ? double(count) / double(steps) : 0;
    r.interval = {low, high};
    r.predicted = predicted;
    return r;
}

// A campaign's result written by hand, with numbers whose texts are known: at each length and
// target two Si/Ni, -1.5 and -1 dB, of 1000 steps; every figure differs from the others by
// length, target and point, so that a cell that reads the wrong one shows it.
CampaignResult handResult(std::vector<std::int16_t> lengths, std::vector<double> targets, bool linear)
{
    CampaignResult result;
    result.settings.lengths = lengths;
    result.settings.falseAlarms = targets;
    result.settings.dbFrom = -1.5;
    result.settings.dbTo = -1;
    result.settings.dbStep = 0.5;
    result.settings.steps = 1000;
    result.settings.seed = 42;
    result.settings.noiseCap = 2'000'000;
    result.settings.linear = linear;
    result.chainsDone = result.chainsTotal = std::int64_t(lengths.size() * targets.size() * 2);
    for (std::size_t l = 0; l < lengths.size(); ++l) {
        LengthResult length;
        length.length = lengths[l];
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const int shift = int(10 * l + t); // tells the lengths and targets apart
            TargetResult target;
            target.falseAlarm = targets[t];
            target.threshold = 0.123456789 + shift;
            target.measured = rate(125 + shift, 10'000, 0.0105, 0.0149, 0.012);
            target.linearThreshold = 2.5 + shift;
            target.measuredLin = rate(98 + shift, 10'000, 0.008, 0.0119, 0.0101);
            target.loss50 = 1.234 + shift;
            target.required[0].predictionDone = true;
            target.required[0].predicted = -1.125 + shift;
            target.required[0].measured = terna::theory::MeasuredCrossing{-1.25 + shift, -1.5 + shift, -1.0 + shift};
            length.targets.push_back(target);
            std::vector<PointResult> points(2);
            points[0] = {-1.5, rate(250 + shift, 1000, 0.224, 0.278, 0.2468), 0.2, rate(400 + shift, 1000, 0.37, 0.431, 0.41)};
            points[1] = {-1, rate(500 + shift, 1000, 0.469, 0.531, 0.5), 0.45, rate(600 + shift, 1000, 0.57, 0.63, 0.61)};
            length.points.push_back(points);
        }
        result.lengths.push_back(length);
    }
    return result;
}

// The text with each decimal point between two digits written as `separator`.
QString withSeparator(const QString &text, const QString &separator)
{
    QString written = text;
    written.replace(QRegularExpression(QStringLiteral("(?<=[0-9])\\.(?=[0-9])")), separator);
    return written;
}

// One campaign's CSV in each locale: a table of the campaign by hand, the linear correlator
// with it or not, the campaign complete or stopped with one point unmeasured.
struct CsvCase {
    const char *what;
    bool linear;
    bool partial;
    QString expected; // with full stops: the locale's separator takes their place
};

const QString kSummary = QStringLiteral("Catene completate;2;2\n"
                                        "Seme;42\n"
                                        "Passi per punto;1000\n"
                                        "Passi di rumore al massimo;2000000\n"
                                        "\n");
const QString kPointsHeader =
    QStringLiteral("sini_db;beta;passi;pfa_obiettivo;soglia;pfa;pfa_ic_inf;pfa_ic_sup;pd;pd_ic_inf;pd_ic_sup;pd_prevista");
const QString kTargetsHeader =
    QStringLiteral("beta;pfa_obiettivo;soglia;pfa_passi;pfa_conteggio;pfa;pfa_ic_inf;pfa_ic_sup;pfa_prevista");
// The required Si/Ni: the level at P(D) 0.5 measured and predicted, the one at 0.9 reached in no
// Si/Ni of the range; no gain with one Beta.
const QString kRequired = QStringLiteral(
    "\nbeta;pfa_obiettivo;pd_obiettivo;sini_prevista_db;sini_db;sini_ic_inf;sini_ic_sup;guadagno_previsto_db;guadagno_db\n"
    "100;0.01;0.5;-1.125;-1.25;-1.5;-1;;\n"
    "100;0.01;0.9;;;;;;\n");
const QString kRequiredLinear = QStringLiteral(
    "\nbeta;pfa_obiettivo;pd_obiettivo;sini_prevista_db;sini_db;sini_ic_inf;sini_ic_sup;guadagno_previsto_db;guadagno_db;"
    "perdita_db;perdita_ic_inf;perdita_ic_sup;perdita_prevista_db;perdita_riferimento_db\n"
    "100;0.01;0.5;-1.125;-1.25;-1.5;-1;;;;;;;0\n"
    "100;0.01;0.9;;;;;;;;;;;0\n");

std::vector<CsvCase> csvCases()
{
    const QString target = QStringLiteral("100;0.01;0.123456789;10000;125;0.0125;0.0105;0.0149;0.012");
    const QString linearTarget = QStringLiteral(";2.5;98;0.0098;0.008;0.0119;0.0101;1.234;\n");
    const QString firstPoint = QStringLiteral("-1.5;100;1000;0.01;0.123456789;0.0125;0.0105;0.0149;0.25;0.224;0.278;0.2468");
    const QString secondPoint = QStringLiteral("-1;100;1000;0.01;0.123456789;0.0125;0.0105;0.0149;0.5;0.469;0.531;0.5");
    const QString linearHeaders = QStringLiteral(";pd_lineare;pd_lineare_ic_inf;pd_lineare_ic_sup;pd_lineare_prevista");
    const QString linearTargetHeaders =
        QStringLiteral(";soglia_lineare;pfa_lineare_conteggio;pfa_lineare;pfa_lineare_ic_inf;pfa_lineare_ic_sup;"
                       "pfa_lineare_prevista;perdita_50_db;perdita_90_db");
    const QString complete = QStringLiteral("Curve di rivelazione;completa\n") + kSummary;
    const QString stopped = QStringLiteral("Curve di rivelazione;interrotta: risultati parziali\n") + kSummary;
    return {
        {"one-bit alone", false, false,
         complete + kPointsHeader + "\n" + firstPoint + "\n" + secondPoint + "\n\n" + kTargetsHeader + "\n" + target + "\n"
             + kRequired},
        {"with the linear correlator", true, false,
         complete + kPointsHeader + linearHeaders + "\n" + firstPoint + ";0.4;0.37;0.431;0.41\n" + secondPoint
             + ";0.6;0.57;0.63;0.61\n\n" + kTargetsHeader + linearTargetHeaders + "\n" + target + linearTarget
             + kRequiredLinear},
        // The second point has no steps yet: no row for it.
        {"stopped before the second point", false, true,
         stopped + kPointsHeader + "\n" + firstPoint + "\n\n" + kTargetsHeader + "\n" + target + "\n" + kRequired},
    };
}

// curvesCsv byte for byte, for a campaign written by hand: the summary, a blank line, the points
// with the command line's columns, a blank line, the targets, a blank line, the required Si/Ni; ';' between fields, '\n' after each
// line and nothing else, every number in full with the locale's separator (two bytes in Arabic,
// never a NUL), and, written out, UTF-8 after a byte-order mark.
TEST(CurvesCsv, WritesEachSectionFieldAndSeparatorAsTheSpreadsheetReadsThem)
{
    for (const QLocale &locale : {QLocale::c(), italianLocale(), arabicLocale()}) {
        const DefaultLocale scoped(locale);
        for (const CsvCase &c : csvCases()) {
            CampaignResult result = handResult({100}, {0.01}, c.linear);
            if (c.partial) {
                result.partial = true;
                result.lengths[0].points[0][1].detection = Rate{};
            }
            const std::string where = locale.name().toStdString() + ", " + c.what;
            const QString csv = curvesCsv(result);
            EXPECT_EQ(csv.toStdString(), withSeparator(c.expected, locale.decimalPoint()).toStdString()) << where;

            const QByteArray bytes = spreadsheetCsvBytes(csv);
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << where;
            EXPECT_FALSE(bytes.contains('\0')) << where;
            EXPECT_FALSE(bytes.contains('\r')) << where;
            EXPECT_TRUE(bytes.endsWith("\n")) << where;
            EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), csv) << where << ": UTF-8 as it is";
            // Each section's rows as wide as its header.
            const QStringList sections = csv.split(QStringLiteral("\n\n"));
            ASSERT_EQ(sections.size(), 4) << where;
            for (int s = 1; s < 4; ++s) {
                const QStringList rows = sections[s].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &row : rows)
                    EXPECT_EQ(row.count(QLatin1Char(';')), rows.front().count(QLatin1Char(';'))) << where << ": " << row.toStdString();
            }
        }
        if (locale.decimalPoint() != QStringLiteral(".")) {
            const QString csv = curvesCsv(handResult({100}, {0.01}, true));
            EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, csv, 20)) << locale.name().toStdString();
        }
    }
}

// The lengths, then the targets, then the Si/Ni: the order of the rows of every section, in the
// CSV as in the tables.
TEST(CurvesCsv, RunsOverTheLengthsThenTheTargetsThenTheSiNi)
{
    const DefaultLocale scoped(QLocale::c());
    const CampaignResult result = handResult({100, 400}, {0.01, 0.001}, false);
    const QStringList sections = curvesCsv(result).split(QStringLiteral("\n\n"));
    ASSERT_EQ(sections.size(), 4);
    QStringList points, targets, required;
    for (const QString &row : sections[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        points << row.section(QLatin1Char(';'), 0, 3);
    for (const QString &row : sections[2].split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        targets << row.section(QLatin1Char(';'), 0, 2);
    for (const QString &row : sections[3].split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
        required << row.section(QLatin1Char(';'), 0, 4);
    EXPECT_EQ(points.join(QLatin1Char(' ')).toStdString(),
              "-1.5;100;1000;0.01 -1;100;1000;0.01 -1.5;100;1000;0.001 -1;100;1000;0.001 "
              "-1.5;400;1000;0.01 -1;400;1000;0.01 -1.5;400;1000;0.001 -1;400;1000;0.001");
    EXPECT_EQ(targets.join(QLatin1Char(' ')).toStdString(),
              "100;0.01;0.123456789 100;0.001;1.123456789 400;0.01;10.123456789 400;0.001;11.123456789");
    EXPECT_EQ(required.join(QLatin1Char(' ')).toStdString(),
              "100;0.01;0.5;-1.125;-1.25 100;0.01;0.9;; 100;0.001;0.5;-0.125;-0.25 100;0.001;0.9;; "
              "400;0.01;0.5;8.875;8.75 400;0.01;0.9;; 400;0.001;0.5;9.875;9.75 400;0.001;0.9;;");
}

// The tables' columns, by kind and with the linear correlator or not.
TEST(CurvesTable, HasTheColumnsOfItsKind)
{
    struct Case {
        CurvesTable::Kind kind;
        bool linear;
        QStringList headers;
    };
    const QStringList points{"Si/Ni (dB)", "Beta", "P(FA) obiettivo", "Soglia", "P(FA) %", "P(FA) 95 %", "P(D) %",
                             "P(D) 95 %", "P(D) prevista %", "P(D) gaussiana %"};
    const QStringList losses{"Beta", "P(FA) obiettivo", "Soglia", "P(FA) %", "P(FA) 95 %", "P(FA) prevista %"};
    const Case cases[] = {
        {CurvesTable::Kind::Points, false, points + QStringList{"Fuori dall'intervallo"}},
        {CurvesTable::Kind::Points, true,
         points + QStringList{"P(D) lineare %", "P(D) lineare 95 %", "P(D) lineare prevista %", "Fuori dall'intervallo"}},
        {CurvesTable::Kind::Losses, false, losses},
        {CurvesTable::Kind::Losses, true,
         losses + QStringList{"Soglia lineare", "P(FA) lineare %", "P(FA) lineare 95 %", "Perdita a P(D) 50 % (dB)",
                              "Perdita a P(D) 90 % (dB)"}},
    };
    for (const Case &c : cases) {
        CurvesTable table(c.kind);
        EXPECT_EQ(table.rowCount(), 0) << "no campaign, no rows";
        table.setResult(std::make_shared<const CampaignResult>(handResult({100, 400}, {0.01, 0.001}, c.linear)));
        QStringList headers;
        for (int column = 0; column < table.columnCount(); ++column) {
            headers << table.header(column);
            EXPECT_EQ(table.isText(column), table.header(column) == QStringLiteral("Fuori dall'intervallo"))
                << table.header(column).toStdString();
        }
        EXPECT_EQ(headers.join(QLatin1Char('|')).toStdString(), c.headers.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(table.rowCount(), c.kind == CurvesTable::Kind::Points ? 8 : 4);
        table.setResult(nullptr);
        EXPECT_EQ(table.rowCount(), 0);
        EXPECT_EQ(table.columnCount(), 0);
    }
}

// Each cell of the points' table from its own figure: the row's place (lengths, then targets, then
// Si/Ni), the threshold to five significant digits, each rate by its own column with the
// decimals its interval and prediction need, and the predictions found outside their interval.
TEST(CurvesTable, EachCellOfThePointsShowsItsOwnFigure)
{
    const DefaultLocale scoped(italianLocale());
    CampaignResult result = handResult({100, 400}, {0.01, 0.001}, true);
    // Outside: the first target's P(FA) at 100, a point's P(D) and another's linear P(D).
    result.lengths[0].targets[0].measured.predicted = 0.02;
    result.lengths[0].points[0][1].detection.predicted = 0.6;
    result.lengths[1].points[1][0].detectionLin.predicted = 0.2;
    CurvesTable table(CurvesTable::Kind::Points);
    table.setResult(std::make_shared<const CampaignResult>(result));
    ASSERT_EQ(table.rowCount(), 8);
    const auto cell = [&](int row, const char *header) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (table.header(c) == QString::fromUtf8(header))
                return table.cell(row, c).toStdString();
        }
        ADD_FAILURE() << "no column " << header;
        return std::string();
    };
    const char *places[][4] = {{"-1,5", "100", "0,01", "0,12346"}, {"-1", "100", "0,01", "0,12346"},
                               {"-1,5", "100", "0,001", "1,1235"}, {"-1", "100", "0,001", "1,1235"},
                               {"-1,5", "400", "0,01", "10,123"},  {"-1", "400", "0,01", "10,123"},
                               {"-1,5", "400", "0,001", "11,123"}, {"-1", "400", "0,001", "11,123"}};
    for (int row = 0; row < 8; ++row) {
        const std::size_t l = std::size_t(row / 4), t = std::size_t(row / 2 % 2), d = std::size_t(row % 2);
        const TargetResult &target = result.lengths[l].targets[t];
        const PointResult &point = result.lengths[l].points[t][d];
        const std::string where = "row " + std::to_string(row);
        EXPECT_EQ(cell(row, "Si/Ni (dB)"), places[row][0]) << where;
        EXPECT_EQ(cell(row, "Beta"), places[row][1]) << where;
        EXPECT_EQ(cell(row, "P(FA) obiettivo"), places[row][2]) << where;
        EXPECT_EQ(cell(row, "Soglia"), places[row][3]) << where;
        const RateTexts falseAlarm = measuredTexts(target.measured), detection = measuredTexts(point.detection),
                        linear = measuredTexts(point.detectionLin);
        EXPECT_EQ(cell(row, "P(FA) %"), falseAlarm.value.toStdString()) << where;
        EXPECT_EQ(cell(row, "P(FA) 95 %"), falseAlarm.interval().toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) %"), detection.value.toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) 95 %"), detection.interval().toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) prevista %"), predictedText(point.detection.predicted, detection).toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) gaussiana %"), predictedText(point.gaussianDetection, detection).toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) lineare %"), linear.value.toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) lineare 95 %"), linear.interval().toStdString()) << where;
        EXPECT_EQ(cell(row, "P(D) lineare prevista %"), predictedText(point.detectionLin.predicted, linear).toStdString())
            << where;
        EXPECT_TRUE(numbersUseTheLocalesSeparator(italianLocale(), QString::fromStdString(cell(row, "P(D) 95 %")), 2)) << where;
    }
    // The texts themselves, for one row: 25,0 % of 1000 steps with its interval, its prediction
    // with the same decimals.
    EXPECT_EQ(cell(0, "P(D) %"), "25,0");
    EXPECT_EQ(cell(0, "P(D) 95 %"), "22,4 \u2013 27,8");
    EXPECT_EQ(cell(0, "P(D) prevista %"), "24,7");
    EXPECT_EQ(cell(0, "P(D) lineare %"), "40,0");
    EXPECT_EQ(cell(0, "Fuori dall'intervallo"), "P(FA) prevista");
    EXPECT_EQ(cell(1, "Fuori dall'intervallo"), "P(FA) prevista, P(D) prevista");
    EXPECT_EQ(cell(2, "Fuori dall'intervallo"), "");
    EXPECT_EQ(cell(6, "Fuori dall'intervallo"), "P(D) lineare prevista");
}

// Each row of the targets' table: its threshold, its P(FA) and the linear correlator's, and the
// losses to a hundredth of a dB, empty where the curves did not cross.
TEST(CurvesTable, EachRowOfTheLossesShowsItsTarget)
{
    const DefaultLocale scoped(italianLocale());
    CampaignResult result = handResult({100, 400}, {0.01, 0.001}, true);
    result.lengths[1].targets[0].loss90 = -0.005;
    CurvesTable table(CurvesTable::Kind::Losses);
    table.setResult(std::make_shared<const CampaignResult>(result));
    ASSERT_EQ(table.rowCount(), 4);
    struct Row {
        const char *length, *target, *threshold, *linearThreshold, *loss50, *loss90;
    };
    const Row rows[] = {{"100", "0,01", "0,12346", "2,5", "1,23", ""},
                        {"100", "0,001", "1,1235", "3,5", "2,23", ""},
                        {"400", "0,01", "10,123", "12,5", "11,23", "-0,01"},
                        {"400", "0,001", "11,123", "13,5", "12,23", ""}};
    for (int row = 0; row < 4; ++row) {
        const TargetResult &target = result.lengths[std::size_t(row / 2)].targets[std::size_t(row % 2)];
        const RateTexts measured = measuredTexts(target.measured), linear = measuredTexts(target.measuredLin);
        const std::vector<std::string> expected{rows[row].length,
                                                rows[row].target,
                                                rows[row].threshold,
                                                measured.value.toStdString(),
                                                measured.interval().toStdString(),
                                                predictedText(target.measured.predicted, measured).toStdString(),
                                                rows[row].linearThreshold,
                                                linear.value.toStdString(),
                                                linear.interval().toStdString(),
                                                rows[row].loss50,
                                                rows[row].loss90};
        std::vector<std::string> cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells.push_back(table.cell(row, c).toStdString());
        EXPECT_EQ(cells, expected) << "row " << row;
    }
}

// A row reads the same in another result of the campaign while its counts, steps and
// predictions do, and not when any of them changed.
TEST(CurvesTable, TellsARowThatChangedFromOneThatDidNot)
{
    const CampaignResult before = handResult({100}, {0.01, 0.001}, true);
    CurvesTable points(CurvesTable::Kind::Points), losses(CurvesTable::Kind::Losses);
    points.setResult(std::make_shared<const CampaignResult>(before));
    losses.setResult(std::make_shared<const CampaignResult>(before));
    for (int row = 0; row < points.rowCount(); ++row)
        EXPECT_TRUE(points.sameRow(row, before)) << row;
    struct Change {
        const char *what;
        std::function<void(CampaignResult &)> make;
        int pointRow; // the one row of the points that changed
        int lossRow;  // the one row of the losses, -1 when none did
    };
    const Change changes[] = {
        {"a point's count", [](CampaignResult &r) { ++r.lengths[0].points[1][0].detection.count; }, 2, -1},
        {"a point's linear prediction", [](CampaignResult &r) { r.lengths[0].points[0][1].detectionLin.predicted = 0.3; }, 1,
         -1},
        {"a point's Gaussian prediction", [](CampaignResult &r) { r.lengths[0].points[1][1].gaussianDetection = 0.3; }, 3, -1},
        {"a target's noise steps", [](CampaignResult &r) { ++r.lengths[0].targets[1].measured.steps; }, 2, 1},
        {"a target's loss", [](CampaignResult &r) { r.lengths[0].targets[0].loss90 = 2.0; }, 0, 0},
    };
    for (const Change &c : changes) {
        CampaignResult after = before;
        c.make(after);
        for (int row = 0; row < points.rowCount(); ++row) {
            // A target's change shows in each of its points' rows.
            const bool changed = row == c.pointRow || (c.lossRow >= 0 && row / 2 == c.lossRow);
            EXPECT_EQ(points.sameRow(row, after), !changed) << c.what << ", point row " << row;
        }
        for (int row = 0; row < losses.rowCount(); ++row)
            EXPECT_EQ(losses.sameRow(row, after), row != c.lossRow) << c.what << ", loss row " << row;
    }
}

// Each rate of the targets' table by its column: the value its percentage stands for.
std::map<QString, double> lossRates(const TargetResult &target)
{
    return {{QStringLiteral("P(FA) %"), target.measured.value},
            {QStringLiteral("P(FA) 95 % da"), target.measured.interval.low},
            {QStringLiteral("P(FA) 95 % a"), target.measured.interval.high},
            {QStringLiteral("P(FA) prevista %"), target.measured.predicted},
            {QStringLiteral("P(FA) lineare %"), target.measuredLin.value},
            {QStringLiteral("P(FA) lineare 95 % da"), target.measuredLin.interval.low},
            {QStringLiteral("P(FA) lineare 95 % a"), target.measuredLin.interval.high}};
}

// The decimals a cell shows after the locale's separator.
int decimalsShown(const QLocale &locale, const QString &cell)
{
    const qsizetype point = cell.indexOf(locale.decimalPoint());
    return point < 0 ? 0 : int(cell.size() - point - locale.decimalPoint().size());
}

// A table's row as the CSV once had it: each interval's cell as its two ends, in columns named
// " da" and " a" after it; the headers and the fields.
std::pair<QStringList, QStringList> expandedRow(const CurvesTable &table, int row)
{
    QStringList headers, fields;
    for (int c = 0; c < table.columnCount(); ++c) {
        const QString cell = table.cell(row, c);
        if (table.header(c).endsWith(QStringLiteral("95 %"))) {
            const QStringList ends = cell.split(QStringLiteral(" \u2013 "));
            EXPECT_EQ(ends.size(), 2) << cell.toStdString();
            headers << table.header(c) + QStringLiteral(" da") << table.header(c) + QStringLiteral(" a");
            fields << ends.value(0) << ends.value(1);
        } else {
            headers << table.header(c);
            fields << cell;
        }
    }
    return {headers, fields};
}

// The tables and the CSV of a campaign, by the view's functions alone, in Italian and in Arabic:
// every rate read back by the locale as what it stands for, the CSV with the locale's separator
// and nothing else between digits, and no NUL, which a separator cut to one byte becomes.
TEST(CurvesTable, RatesAndTheCsvWriteTheLocalesSeparator)
{
    CampaignSettings settings;
    settings.lengths = {100};
    settings.falseAlarms = {0.01, 0.001};
    settings.dbFrom = -8;
    settings.dbTo = -4;
    settings.dbStep = 2;
    settings.steps = 2000;
    settings.seed = 5;
    settings.linear = true;
    Campaign campaign(settings, exactModel());
    const CampaignResult result = campaign.run({1, {}});
    ASSERT_FALSE(result.partial);

    const auto shared = std::make_shared<const CampaignResult>(result);
    for (const QLocale &locale : {italianLocale(), arabicLocale()}) {
        const DefaultLocale scoped(locale);
        const std::string name = locale.name().toStdString();
        CurvesTable points(CurvesTable::Kind::Points);
        points.setResult(shared);
        int rates = 0;
        int row = 0;
        for (const LengthResult &length : result.lengths) {
            for (std::size_t t = 0; t < length.targets.size(); ++t) {
                for (const PointResult &point : length.points[t]) {
                    const std::string where = name + " point row " + std::to_string(row);
                    const auto [headers, fields] = expandedRow(points, row);
                    rates += checkRates(locale, headers, fields, pointRates(length.targets[t], point), where);
                    EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, fields.join(QLatin1Char(' ')), 4)) << where;
                    ++row;
                }
            }
        }
        EXPECT_EQ(rates, row * 12) << name;

        CurvesTable losses(CurvesTable::Kind::Losses);
        losses.setResult(shared);
        for (int t = 0; t < losses.rowCount(); ++t) {
            const auto [lossHeaders, fields] = expandedRow(losses, t);
            const qsizetype measured = lossHeaders.indexOf(QStringLiteral("P(FA) %"));
            const qsizetype predicted = lossHeaders.indexOf(QStringLiteral("P(FA) prevista %"));
            ASSERT_GE(measured, 0);
            ASSERT_GE(predicted, 0);
            const std::string where = name + " loss row " + std::to_string(t);
            EXPECT_EQ(checkRates(locale, lossHeaders, fields, lossRates(result.lengths[0].targets[std::size_t(t)]), where), 7);
            EXPECT_EQ(decimalsShown(locale, fields[measured]), decimalsShown(locale, fields[predicted]))
                << where << ": the measured P(FA) " << fields[measured].toStdString() << " and the predicted "
                << fields[predicted].toStdString() << " with the same decimals";
        }

        const QString csv = curvesCsv(result);
        EXPECT_FALSE(spreadsheetCsvBytes(csv).contains('\0')) << name;
        EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, csv, int(row) * 6)) << name;
    }
}

// A measured rate and its interval's ends read apart wherever they are different numbers.
TEST(CurvesTable, IntervalsHaveTheDigitsThatTellTheirEndsApart)
{
    struct Case {
        std::int64_t k, n;
        QString value, low, high;
    };
    const auto rate = [](std::int64_t k, std::int64_t n) {
        Rate r;
        r.count = k;
        r.steps = n;
        r.value = double(k) / double(n);
        r.interval = terna::theory::wilsonInterval(int(k), int(n));
        return r;
    };
    const Case cases[] = {
        // The rule's own texts where they already tell the ends apart.
        {93, 1000, QStringLiteral("9.3"), QStringLiteral("7.7"), QStringLiteral("11.3")},
        // The decimals of the most precise of them: "0.98 (0.80 – 1.2)" has them all at two.
        {98, 10'000, QStringLiteral("0.98"), QStringLiteral("0.80"), QStringLiteral("1.19")},
        // P(FA) 0.01 over 10^7 noise steps, which read "1 (0.99 – 1)".
        {100'000, 10'000'000, QStringLiteral("1.00"), QStringLiteral("0.99"), QStringLiteral("1.01")},
        // P(D) near 86 % over 4·10^6 steps, which read "86.3 (86.3 – 86.3)".
        {3'451'480, 4'000'000, QStringLiteral("86.29"), QStringLiteral("86.25"), QStringLiteral("86.32")},
        // Near 100 %, where the rule rounds the value to 100.
        {9998, 10'000, QStringLiteral("99.98"), QStringLiteral("99.93"), QStringLiteral("99.99")},
        // The exact ends.
        {0, 1000, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0.38")},
        {1000, 1000, QStringLiteral("100"), QStringLiteral("99.6"), QStringLiteral("100")},
        // All of 10^5, whose lower end rounds to 100.0 at the rule's decimal.
        {100'000, 100'000, QStringLiteral("100"), QStringLiteral("99.996"), QStringLiteral("100")},
    };
    for (const Case &c : cases) {
        const Rate r = rate(c.k, c.n);
        const RateTexts texts = measuredTexts(r);
        const std::string what = std::to_string(c.k) + " of " + std::to_string(c.n);
        EXPECT_EQ(texts.value.toStdString(), c.value.toStdString()) << what;
        EXPECT_EQ(texts.low.toStdString(), c.low.toStdString()) << what;
        EXPECT_EQ(texts.high.toStdString(), c.high.toStdString()) << what;
        if (r.interval.low < r.value) {
            EXPECT_NE(texts.low, texts.value) << what;
        }
        if (r.interval.high > r.value) {
            EXPECT_NE(texts.high, texts.value) << what;
        }
        // Each text within half its last decimal of its number.
        for (const auto &[text, number] : {std::pair{texts.value, r.value}, std::pair{texts.low, r.interval.low},
                                           std::pair{texts.high, r.interval.high}}) {
            const qsizetype point = text.indexOf('.');
            const int decimals = point < 0 ? 0 : int(text.size() - point - 1);
            EXPECT_NEAR(text.toDouble(), number * 100, 0.5 * std::pow(10.0, -decimals) + 1e-12) << what;
        }
    }
    // The prediction beside it with the same decimals, or more where it needs them.
    EXPECT_EQ(predictedText(0.01, measuredTexts(rate(98, 10'000))), QStringLiteral("1.00"));
    EXPECT_EQ(predictedText(0.8639, measuredTexts(rate(3'451'480, 4'000'000))), QStringLiteral("86.39"));
    EXPECT_EQ(predictedText(1.2e-9, measuredTexts(rate(0, 1000))), rateText(1.2e-9));
    EXPECT_EQ(predictedText(0.5, RateTexts{}), rateText(0.5)) << "before anything is measured";
    EXPECT_EQ(predictedText(std::nan(""), measuredTexts(rate(98, 10'000))), QStringLiteral("\u2014")) << "not computed yet";
    // A prediction that needs more decimals gives them to the measured rate too.
    Rate finer = rate(50, 1000);
    finer.predicted = 0.0099;
    const RateTexts beside = measuredTexts(finer);
    EXPECT_EQ(beside.value.toStdString(), "5.00");
    EXPECT_EQ(beside.interval().toStdString(), "3.81 \u2013 6.53");
    EXPECT_EQ(predictedText(finer.predicted, beside).toStdString(), "0.99");
}

} // namespace
