#pragma once

#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/sim/run_record.h"
#include "core/handlers/experimental_curve.h"
#include "core/rules/run_counts.h"

#include <vector>

namespace terna {

// A row of the table of completed runs: the rates as the captions show them (counts over the
// run's steps), their 95 % Wilson intervals and what the exact distributions predict for
// the settings and the sums the run started with. Rates are fractions, 0 ... 1.
struct RunRow {
    int number = 0;
    int dB = 0;
    int length = 0;
    double threshold = 0;
    int allarmi = 0;       // counts over the run, shown as percentOverRun
    int rivelazioni = 0;
    double falseAlarm = 0;
    double detection = 0;
    theory::Interval falseAlarmInterval{0, 0};
    theory::Interval detectionInterval{0, 0};
    double predictedFalseAlarm = 0;
    double predictedDetection = 0;
    bool settingsChanged = false;
    // The run against its prediction; not judged when a setting changed during it.
    exact::RunJudgement judgement;
    // d' and the area under the ROC predicted from the exact laws for the run's settings (the
    // measured ones need the run's outputs, which the record keeps only for its last run).
    exact::Separation predictedSeparation;
};

RunRow runRow(const CompletedRun &run);
std::vector<RunRow> runRows(const std::vector<CompletedRun> &runs);

// A point of the experimental sweep with what theory predicts for it: the mean of the output of
// a beam-18 average filled from 0 over one block of samples, floored at 0 as the point is (the
// mean of the floored output, not the floored mean).
struct SweepRow {
    double dB = 0;
    double uscita = 0;
    double predicted = 0;
};

// The Gaussian model of a point's mean; the rows take the exact one (exact::predictedSweepOutput)
// for the sweep's own length.
double predictedSweepOutput(double dB, int length);
std::vector<SweepRow> sweepRows(const std::vector<SweepPoint> &points, int length);

} // namespace terna
