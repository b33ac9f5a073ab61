/*
 * Checks the texts that the run and sweep tables show, and the CSV written from them, against runs
 * built by hand. Outputs go step by step into a RunRecord, completeRun files the run with its
 * counts, and RocTables::update turns the record and the sweep, reached through a RocSource, into
 * cells. What is measured of a run depends on when update is called: before the next run's first
 * step it still finds the finished run's outputs, afterwards it does not. The Italian default
 * locale is in place before cells are written, so the expected numbers have decimal commas.
 */
#include "core/reports/run_table.h"
#include "core/theory/coincidence.h"
#include "core/theory/exact_prediction.h"
#include "support/locale_numbers.h"
#include "window/roc/roc_tables.h"
#include "window/roc/roc_view.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using namespace terna;

// A run whose threshold gives a predicted P(FA) of 5 % to many digits, and a caption of 5,3 %:
// the prediction beside it reads 5,0, not 5, and the caption's own text stays.
TEST(RocTables, APredictionBesideACaptionHasAtLeastItsDecimals)
{
    const int length = 100;
    // Working back from the probability gives a threshold with many digits and a prediction so
    // close to 5 % that dropping its zeros would show a bare 5.
    const double threshold = exact::thresholdForFalseAlarm(0.05, length);
    const RunSettings settings{-6, length, threshold};
    RunRecord record;
    // The sums where they settle, so that the run's prediction is the settled one.
    record.setStartSums({length * exact::signalCoincidence(-6), length * exact::noiseCoincidence()});
    // Out of 1000 steps these make 5,3 % and 41,2 %, each with the one decimal that the prediction
    // beside it has to match.
    const int alarms = 53, detections = 412;
    for (int step = 0; step < 1000; ++step) {
        // The outputs lie 0.01 to either side of half the threshold, so the first 412 signal
        // outputs and the first 53 noise outputs agree with the counts handed to completeRun.
        const double above = threshold / 2 + 0.01, below = threshold / 2 - 0.01;
        record.addStep(step == 0, step < detections ? above : below, step < alarms ? above : below, settings);
    }
    record.completeRun(1000, alarms, detections);
    const RunRow row = runRow(record.completedRuns().front());
    ASSERT_NEAR(row.predictedFalseAlarm, 0.05, 1e-6);
    const std::vector<SweepPoint> sweep;
    // The source holds pointers to the record and the sweep, so both must outlive it. The sweep
    // stays empty, as only the run's row is examined.
    const RocSource source{&record, settings, false, record.startSums(), settings, record.startSums(), &sweep, 100};
    const DefaultLocale italian(italianLocale());
    RocTables tables;
    tables.update(source);
    QTableWidget *table = tables.runsTable();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("5,3")) << "the caption's text";
    EXPECT_EQ(table->item(0, 8)->text(), QStringLiteral("5,0")) << "P(FA) prevista %";
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("41,2"));
    EXPECT_TRUE(readsAsPercentage(italianLocale(), table->item(0, 9)->text(), row.predictedDetection));
    EXPECT_GE(decimalsAfterSeparator(italianLocale(), table->item(0, 9)->text()), 1) << "P(D) prevista % beside 41,2";
}


// The CSV of both tables by itself: the runs' header with an interval's two ends as two columns,
// one line a completed run with the texts its cells show (an interval's cell its two ends), the
// predictions and what was measured left out ("—") where a run is judged for none or was not
// seen to end, a blank line, then the sweep's points with four decimals.
TEST(RocTables, TheCsvWritesTheTablesCellsWithAnIntervalAsTwoColumns)
{
    const DefaultLocale italian(italianLocale());
    const RunSettings settings{-6, 100, 0.1};
    const RunSettings moved{-6, 100, 0.3};
    RunRecord record;
    // 0.123456 has to be rounded to four decimals, and 0.5 shows that shorter values are not
    // padded with zeros.
    const std::vector<SweepPoint> sweep{{-6, 0.123456}, {0, 0.5}};
    const RocSource source{&record, settings, false, {}, settings, {}, &sweep, 100};
    RocTables tables;
    tables.setSeedText(QStringLiteral("12345"));
    // The first run seen to end, so measured; the second, its threshold moved halfway, not.
    const struct {
        int alarms;
        int detections;
        // Set for the run whose threshold goes from 0.1 to 0.3 at step 500. Its 300 detections and
        // 20 alarms all fall before that step, so from there on both outputs are 0.04, below half
        // of either threshold.
        bool moves;
    } runs[] = {{53, 412, false}, {20, 300, true}};
    for (const auto &run : runs) {
        for (int step = 0; step < kStepsPerRun; ++step) {
            const double above = 0.06, below = 0.04;
            record.addStep(step == 0, step < run.detections ? above : below, step < run.alarms ? above : below,
                           run.moves && step >= 500 ? moved : settings);
        }
        record.completeRun(kStepsPerRun, run.alarms, run.detections);
        // The first run is shown while its end is the last thing recorded; the second gets no
        // update until another step has followed it.
        if (!run.moves)
            tables.update(source);
    }
    // The next run's first step, which leaves the second run's outputs unmeasured.
    record.addStep(true, 0.04, 0.04, settings);
    tables.update(source);

    const QStringList lines = tables.csvText(source).split(QLatin1Char('\n'));
    // One header, two runs, a blank line, the sweep's header, its two points, and the empty piece
    // that split leaves after the final line break.
    ASSERT_EQ(lines.size(), 8) << tables.csvText(source).toStdString();
    const QStringList headers = lines[0].split(QLatin1Char(';'));
    EXPECT_EQ(headers, (QStringList{"n°", "Si/Ni (dB)", "Beta", "Soglia", "P(FA) %", "P(FA) 95 % da", "P(FA) 95 % a",
                                    "P(D) %", "P(D) 95 % da", "P(D) 95 % a", "P(FA) prevista %", "P(D) prevista %",
                                    "Impostazioni cambiate", "Giudizio", "Deflessione d\u2032 prevista",
                                    "Deflessione d\u2032 misurata", "AUC prevista", "AUC misurata", "AUC 95 % da",
                                    "AUC 95 % a", "Seme"}));
    QTableWidget *table = tables.runsTable();
    ASSERT_EQ(table->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QStringList fields = lines[1 + row].split(QLatin1Char(';'));
        // Equal sizes also keep fields[i + 1] below in range, since the header list checked above
        // puts an " a" column right after each " da".
        ASSERT_EQ(fields.size(), headers.size()) << row;
        QStringList cells;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // Folds the 21 CSV fields back into the table's 18 cells: an " a" field is skipped
            // here because the " da" before it has already taken it in.
            if (headers[i].endsWith(QStringLiteral(" a")))
                continue;
            // A missing interval is a dash in both of its fields but a single dash in its cell, so
            // it is not joined.
            const bool interval = headers[i].endsWith(QStringLiteral(" da"));
            cells << (interval && fields[i] != QStringLiteral("\u2014") ? fields[i] + QStringLiteral(" \u2013 ") + fields[i + 1]
                                                                       : fields[i]);
        }
        QStringList shown;
        for (int column = 0; column < table->columnCount(); ++column)
            shown << table->item(row, column)->text();
        EXPECT_EQ(cells, shown) << "run " << row + 1 << ": the CSV writes what the table shows";
    }
    const QStringList first = lines[1].split(QLatin1Char(';'));
    const QStringList second = lines[2].split(QLatin1Char(';'));
    // Finds a field by its column's header. The header must match exactly, as indexOf gives -1 for
    // an unknown one, which is no valid index.
    const auto field = [&](const QStringList &fields, const char *header) { return fields[headers.indexOf(QString::fromUtf8(header))]; };
    EXPECT_EQ(first.mid(0, 5), (QStringList{"1", "-6", "100", "0,1", "5,3"}));
    EXPECT_EQ(field(first, "Impostazioni cambiate"), "no");
    EXPECT_TRUE(readsAsPercentage(italianLocale(), field(first, "P(FA) 95 % da"), runRow(record.completedRuns()[0]).falseAlarmInterval.low));
    EXPECT_TRUE(readsAsPercentage(italianLocale(), field(first, "P(D) 95 % a"), runRow(record.completedRuns()[0]).detectionInterval.high));
    EXPECT_NE(field(first, "AUC misurata"), QStringLiteral("\u2014")) << "the first run was seen to end";
    EXPECT_EQ(field(first, "Seme"), "12345");
    // 20 alarms in 1000 steps read 2, with no decimal, and the threshold shown is the 0,1 the run
    // started with, not the 0,3 it moved to.
    EXPECT_EQ(second.mid(0, 5), (QStringList{"2", "-6", "100", "0,1", "2"}));
    EXPECT_EQ(field(second, "Impostazioni cambiate"), QStringLiteral("sì, durante la corsa"));
    EXPECT_EQ(field(second, "Giudizio"), QStringLiteral("nessuno: impostazioni cambiate"));
    // The predictions are dashes because the settings changed during the run, the measured values
    // because its end was not seen.
    for (const char *none : {"P(FA) prevista %", "P(D) prevista %", "Deflessione d\u2032 prevista", "AUC prevista",
                             "Deflessione d\u2032 misurata", "AUC misurata", "AUC 95 % da", "AUC 95 % a"})
        EXPECT_EQ(field(second, none), QStringLiteral("\u2014")) << none;
    EXPECT_EQ(field(second, "Seme"), "12345");

    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Si/Ni (dB);Uscita = C/2;Uscita prevista"));
    const std::vector<SweepRow> rows = sweepRows(sweep, 100);
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("-6;0,1235;"))) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("0;0,5;"))) << lines[6].toStdString();
    for (int i = 0; i < 2; ++i) {
        const QString predicted = lines[5 + i].split(QLatin1Char(';'))[2];
        // Half a unit of the fourth decimal is the most that rounding to four decimals can take
        // away or add.
        EXPECT_NEAR(italianLocale().toDouble(predicted), rows[std::size_t(i)].predicted, 0.5e-4) << predicted.toStdString();
        EXPECT_LE(decimalsAfterSeparator(italianLocale(), predicted), 4) << predicted.toStdString();
    }
    EXPECT_EQ(lines[7], QString()) << "the last line ends with a line break";
}

} // namespace
