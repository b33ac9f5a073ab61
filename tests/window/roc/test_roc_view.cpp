#include "core/reports/run_table.h"
#include "core/theory/coincidence.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/measured_separation.h"
#include "support/locale_numbers.h"
#include "support/step_fixture.h"
#include "window/export/spreadsheet_csv.h"
#include "window/roc/roc_tables.h"
#include "window/roc/roc_view.h"

#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace terna;

// A run as the record holds it, written by hand: `steps` steps at one setting, the first
// `alarms` outputs of beam 348 and the first `detections` of beam 18 above its threshold, the
// next `atThreshold` of each on it exactly (not above: the step counts strictly above), the
// rest below; after `completedBefore` whole runs, and completed itself when `complete`.
struct Steps {
    int steps = 0;
    int alarms = 0;
    int detections = 0;
    int atThreshold = 0;
    int completedBefore = 0;
    bool complete = false;
};

RunRecord recorded(const RunSettings &settings, const StartSums &start, const Steps &s)
{
    RunRecord record;
    for (int run = 0; run < s.completedBefore; ++run) {
        for (int step = 0; step < kStepsPerRun; ++step)
            record.addStep(step == 0, 0.5, 0.0, settings);
        record.completeRun(kStepsPerRun, 0, kStepsPerRun);
    }
    record.setStartSums(start);
    const double half = settings.threshold / 2; // twice it is the threshold exactly
    for (int step = 0; step < s.steps; ++step) {
        const auto output = [&](int above) {
            return step < above ? half + 0.01 : step < above + s.atThreshold ? half : half - 0.01;
        };
        record.addStep(step == 0, output(s.detections), output(s.alarms), settings);
    }
    if (s.complete)
        record.completeRun(kStepsPerRun, s.alarms, s.detections);
    return record;
}

void expectSame(const theory::Interval &a, const theory::Interval &b, const std::string &what)
{
    EXPECT_EQ(a.low, b.low) << what;
    EXPECT_EQ(a.high, b.high) << what;
}

void expectSame(const exact::RatePrediction &a, const exact::RatePrediction &b, const std::string &what)
{
    EXPECT_EQ(a.falseAlarm, b.falseAlarm) << what;
    EXPECT_EQ(a.detection, b.detection) << what;
}

void expectSame(const exact::Separation &a, const exact::Separation &b, const std::string &what)
{
    EXPECT_EQ(a.dPrime, b.dPrime) << what;
    EXPECT_EQ(a.auc, b.auc) << what;
}

void expectSame(const MeasuredSeparation &a, const MeasuredSeparation &b, const std::string &what)
{
    EXPECT_EQ(a.dPrime, b.dPrime) << what;
    EXPECT_EQ(a.auc, b.auc) << what;
    expectSame(a.aucInterval, b.aucInterval, what + ", the area's interval");
}

// The run, the settings the controls hold and the sums each starts from: the run from sums of
// zero and the next from the settled ones, at a Beta whose memory outlasts many steps, so that a
// view that takes one start for the other, or predicts over the whole run what only some steps
// have done, is told apart.
const RunSettings kRun{-6, 6400, 0.1};
const RunSettings kMoved{0, 400, 0.2};
const StartSums kFromZero{0, 0};
const StartSums kSettled{6400 * exact::signalCoincidence(-6), 6400 * exact::noiseCoincidence()};

struct ViewCase {
    const char *what;
    Steps steps;
    bool runChanged;
    RunSettings next;
    bool judged;
    bool finished;
    int number;
    bool showNext;
};

const ViewCase kViewCases[] = {
    {"no step yet: the run the controls will start", {}, false, kMoved, true, false, 0, false},
    {"a run going on", {300, 37, 120, 5}, false, kRun, true, false, 0, false},
    {"a run going on with the controls moved", {300, 37, 120, 5}, false, kMoved, true, false, 0, true},
    {"a run whose settings changed", {300, 37, 120, 5}, true, kRun, false, false, 0, true},
    {"a first run's last step before it is completed", {1000, 80, 400, 3}, false, kRun, true, false, 0, false},
    {"the second run, finished", {1000, 80, 400, 3, 1, true}, false, kRun, true, true, 2, false},
    {"a finished run whose settings changed", {1000, 80, 400, 3, 1, true}, true, kMoved, false, true, 2, true},
};

// What the view takes from where: the run's own settings, sums and steps once it has any, the
// controls' before; the counts strictly above the run's threshold with their Wilson intervals;
// the predictions over the steps done, and none for a run whose settings changed; the next
// run's predicted over a whole run, apart, when it differs or the run is judged for none.
TEST(RocView, TakesEachFigureFromTheRunItJudges)
{
    const std::vector<SweepPoint> sweep;
    // The fixture tells the starts and the step counts apart, or no mix-up could show.
    ASSERT_NE(exact::predictedRates(kRun, kFromZero, 300).detection, exact::predictedRates(kRun, kSettled, 300).detection);
    ASSERT_NE(exact::predictedRates(kRun, kFromZero, 300).detection, exact::predictedRates(kRun, kFromZero).detection);
    for (const ViewCase &c : kViewCases) {
        const RunRecord record = recorded(kRun, kFromZero, c.steps);
        const RocSource source{&record, kRun, c.runChanged, kFromZero, c.next, kSettled, &sweep, 100};
        const RocView view = makeRocView(source);
        const std::string what = c.what;
        const int steps = c.steps.steps;
        const RunSettings &shown = steps ? kRun : c.next;
        const StartSums &start = steps ? kFromZero : kSettled;

        EXPECT_EQ(view.record, &record) << what;
        EXPECT_EQ(view.steps, steps) << what;
        EXPECT_EQ(view.run, shown) << what;
        ASSERT_TRUE(view.runStart) << what;
        EXPECT_EQ(view.runStart->somma18, start.somma18) << what;
        EXPECT_EQ(view.judged, c.judged) << what;
        EXPECT_EQ(view.finished, c.finished) << what;
        EXPECT_EQ(view.number, c.number) << what;
        EXPECT_EQ(view.falseAlarms, c.steps.alarms) << what << ": strictly above the run's threshold";
        EXPECT_EQ(view.detections, c.steps.detections) << what << ": strictly above the run's threshold";
        EXPECT_EQ(view.falseAlarm(), steps ? double(c.steps.alarms) / steps : 0) << what;
        EXPECT_EQ(view.detection(), steps ? double(c.steps.detections) / steps : 0) << what;
        const theory::Interval none{0, 0};
        expectSame(view.falseAlarmInterval, steps ? theory::wilsonInterval(c.steps.alarms, steps) : none, what);
        expectSame(view.detectionInterval, steps ? theory::wilsonInterval(c.steps.detections, steps) : none, what);
        expectSame(view.measuredSeparation,
                   steps ? measuredSeparation(record.doubled18(), record.doubled348()) : MeasuredSeparation{},
                   what + ", measured");

        const int over = std::max(steps, 1);
        const exact::RatePrediction predicted = c.judged ? exact::predictedRates(shown, start, over) : exact::RatePrediction{};
        expectSame(view.predicted, predicted, what + ", predicted over the steps done");
        expectSame(view.expectedFalseAlarm, c.judged ? theory::expectedInterval(predicted.falseAlarm, over) : none, what);
        expectSame(view.expectedDetection, c.judged ? theory::expectedInterval(predicted.detection, over) : none, what);
        expectSame(view.predictedSeparation, c.judged ? exact::predictedSeparation(shown.dB, shown.length) : exact::Separation{},
                   what + ", predicted");

        EXPECT_EQ(view.showNext, c.showNext) << what;
        EXPECT_EQ(view.next, c.next) << what;
        ASSERT_TRUE(view.nextStart) << what;
        EXPECT_EQ(view.nextStart->somma348, kSettled.somma348) << what;
        expectSame(view.nextPredicted, c.showNext ? exact::predictedRates(c.next, kSettled) : exact::RatePrediction{},
                   what + ", the next run over a whole run");
        expectSame(view.nextSeparation,
                   c.showNext ? exact::predictedSeparation(c.next.dB, c.next.length) : exact::Separation{},
                   what + ", the next run's");
    }
}

// The lines under the plots say which run they speak of, and whether its predictions judge it;
// the next run's line only while it is shown apart.
TEST(RocView, TheLinesUnderThePlotsSayWhichRunAndWhetherItIsJudged)
{
    const DefaultLocale italian(italianLocale());
    const std::vector<SweepPoint> sweep;
    const struct {
        std::size_t viewCase;
        const char *runStart;
        const char *runHas; // a part only this kind of line has
        const char *nextStart;
    } cases[] = {
        {0, "Nessun passo ancora. Per la corsa che parte (Si/Ni 0 dB, Beta 400, soglia 0,2): P(FA) prevista ",
         "deflessione d\u2032 prevista", nullptr},
        {1, "Corsa in corso (Si/Ni -6 dB, Beta 6400, soglia 0,1), su 300 passi: P(FA) 12,3 %, ",
         "dall'intervallo previsto", nullptr},
        {2, "Corsa in corso (Si/Ni -6 dB, Beta 6400, soglia 0,1), su 300 passi: P(FA) 12,3 %, ",
         "(prevista ", "Per la prossima corsa (Si/Ni 0 dB, Beta 400, soglia 0,2): P(FA) prevista "},
        {3, "Corsa in corso (partita con Si/Ni -6 dB, Beta 6400, soglia 0,1), su 300 passi: impostazioni cambiate "
            "durante la corsa, nessuna previsione la giudica. P(FA) 12,3 %, P(D) 40 %; ",
         "AUC misurata", "Per la prossima corsa (Si/Ni -6 dB, Beta 6400, soglia 0,1): P(FA) prevista "},
        {5, "Corsa 2 (Si/Ni -6 dB, Beta 6400, soglia 0,1), su 1000 passi: P(FA) 8 %, ", "Deflessione d\u2032 prevista",
         nullptr},
    };
    for (const auto &item : cases) {
        const ViewCase &c = kViewCases[item.viewCase];
        const RunRecord record = recorded(kRun, kFromZero, c.steps);
        const RocSource source{&record, kRun, c.runChanged, kFromZero, c.next, kSettled, &sweep, 100};
        const RocView view = makeRocView(source);
        const QString run = runText(view);
        EXPECT_TRUE(run.startsWith(QString::fromUtf8(item.runStart))) << c.what << ": " << run.toStdString();
        EXPECT_TRUE(run.contains(QString::fromUtf8(item.runHas))) << c.what << ": " << run.toStdString();
        const QString next = nextRunText(view);
        if (item.nextStart)
            EXPECT_TRUE(next.startsWith(QString::fromUtf8(item.nextStart))) << c.what << ": " << next.toStdString();
        else
            EXPECT_TRUE(next.isEmpty()) << c.what << ": " << next.toStdString();
    }
}

// The second window's figures by its view's functions alone, from a seeded run of the step, in
// Italian and in Arabic: the lines under the plots and the table's row and CSV with the locale's
// separator, each rate read back by the locale as what it stands for; the measured and predicted
// rates of a verdict with the same decimals; d' named the deflection; the areas with the three
// decimals a run's interval (about 0,012 either side) needs.
TEST(RocView, TheRunLineAndTheTableWriteTheLocalesSeparator)
{
    Simulation sim;
    sim.form.scrollValues[Control::HScroll1] = 24; // -6 dB
    sim.state.soglia = 0.1;
    sim.steps(1000);
    const RunRecord &record = sim.step.record();
    ASSERT_EQ(record.completedRuns().size(), 1u);
    const std::vector<SweepPoint> sweep;
    const RocSource source{&record, record.runSettings(), record.runSettingsChanged(), record.startSums(),
                           {-6, 100, 0.3}, {sim.state.somma18, sim.state.somma348}, &sweep, 100};
    const RunRow row = runRow(record.completedRuns().front());

    for (const QLocale &locale : {italianLocale(), arabicLocale()}) {
        const DefaultLocale scoped(locale);
        const std::string name = locale.name().toStdString();
        const QString point = QRegularExpression::escape(locale.decimalPoint());
        const RocView view = makeRocView(source);
        ASSERT_TRUE(view.finished);
        ASSERT_TRUE(view.showNext);
        const QString run = runText(view);
        EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, run, 10)) << name;
        EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, nextRunText(view), 4)) << name;
        const QString area = QStringLiteral("0") + point + QStringLiteral("[0-9]{3}");
        EXPECT_TRUE(run.contains(QRegularExpression(QStringLiteral("\\. Deflessione d\u2032 prevista [0-9]+") + point +
                                                    QStringLiteral("[0-9]{2}, AUC prevista ") + area + QStringLiteral(";"))))
            << run.toStdString();
        EXPECT_TRUE(run.contains(QRegularExpression(QStringLiteral("deflessione d\u2032 misurata -?[0-9]+") + point +
                                                    QStringLiteral("[0-9]{2}, AUC misurata ") + area + QStringLiteral(" \\(") +
                                                    area + QStringLiteral(" \u2013 ") + area + QStringLiteral(", 95 %\\)"))))
            << run.toStdString();
        EXPECT_TRUE(nextRunText(view).contains(QRegularExpression(QStringLiteral("AUC prevista ") + area)));
        const QRegularExpression verdict(QStringLiteral("(P\\(FA\\)|P\\(D\\)) ([^ ]+) %, [^(]*\\(prevista ([^ ]+) %\\)"));
        int verdicts = 0;
        for (auto it = verdict.globalMatch(run); it.hasNext(); ++verdicts) {
            const QRegularExpressionMatch m = it.next();
            EXPECT_EQ(decimalsAfterSeparator(locale, m.captured(2)), decimalsAfterSeparator(locale, m.captured(3)))
                << m.captured(0).toStdString();
        }
        EXPECT_EQ(verdicts, 2) << run.toStdString();

        RocTables tables;
        tables.update(source);
        QTableWidget *table = tables.runsTable();
        ASSERT_EQ(table->rowCount(), 1);
        const std::map<QString, double> rates{{QStringLiteral("P(FA) %"), row.allarmi / 1000.0},
                                              {QStringLiteral("P(FA) 95 % da"), row.falseAlarmInterval.low},
                                              {QStringLiteral("P(FA) 95 % a"), row.falseAlarmInterval.high},
                                              {QStringLiteral("P(D) %"), row.rivelazioni / 1000.0},
                                              {QStringLiteral("P(D) 95 % da"), row.detectionInterval.low},
                                              {QStringLiteral("P(D) 95 % a"), row.detectionInterval.high},
                                              {QStringLiteral("P(FA) prevista %"), row.predictedFalseAlarm},
                                              {QStringLiteral("P(D) prevista %"), row.predictedDetection}};
        const QStringList lines = tables.csvText(source).split(QLatin1Char('\n'));
        const QStringList headers = lines[0].split(QLatin1Char(';'));
        const QStringList fields = lines[1].split(QLatin1Char(';'));
        ASSERT_EQ(headers.size(), fields.size());
        int checked = 0;
        for (qsizetype i = 0; i < headers.size(); ++i) {
            if (const auto rate = rates.find(headers[i]); rate != rates.end()) {
                EXPECT_TRUE(readsAsPercentage(locale, fields[i], rate->second)) << name << " " << headers[i].toStdString();
                ++checked;
            }
        }
        EXPECT_EQ(checked, 8);
        EXPECT_TRUE(headers.contains(QStringLiteral("Deflessione d\u2032 prevista")));
        EXPECT_TRUE(headers.contains(QStringLiteral("Deflessione d\u2032 misurata")));
        EXPECT_TRUE(fields[headers.indexOf(QStringLiteral("AUC prevista"))].contains(QRegularExpression(QStringLiteral("^") + area + QStringLiteral("$"))))
            << fields.join(';').toStdString();
        EXPECT_FALSE(spreadsheetCsvBytes(tables.csvText(source)).contains('\0')) << name;
        EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, tables.csvText(source), 8)) << name;
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(0, c)->text();
        EXPECT_TRUE(numbersUseTheLocalesSeparator(locale, cells.join(QLatin1Char(' ')), 8)) << name;
    }
}

} // namespace
