#pragma once

#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/measured_separation.h"
#include "core/handlers/experimental_curve.h"
#include "core/sim/run_record.h"

#include <QString>

#include <optional>
#include <vector>

// What the second window reads from the main window at each refresh; it never writes to it
// except through the threshold bar.
struct RocSource {
    const terna::RunRecord *record = nullptr;
    // The run in the record: the settings its steps were recorded with (its first step's), whether
    // a later step ran with others, and the sums its first step found.
    terna::RunSettings run;
    bool runChanged = false;
    terna::StartSums runStart;
    // The controls now, what the next run would take, and the sums it would start from.
    terna::RunSettings next;
    terna::StartSums nextStart;
    const std::vector<terna::SweepPoint> *sweep = nullptr;
    int sweepLength = 100; // the Beta the last sweep ran with
};

// What the plots and the line of predictions show at one refresh, every figure of the run taken
// with the run's own settings and over the steps it has done.
struct RocView {
    const terna::RunRecord *record = nullptr;
    int steps = 0;                           // the run's steps so far, what its figures divide by
    terna::RunSettings run;                  // the next run's settings while there are no steps
    std::optional<terna::StartSums> runStart;
    bool judged = true;                      // no setting changed during the run: its predictions apply
    bool finished = false;                   // its 1000 steps are done: the last completed run
    int number = 0;                          // the run's number in the table, when finished

    int falseAlarms = 0;                     // over the steps, at the run's threshold
    int detections = 0;
    terna::theory::Interval falseAlarmInterval{0, 0}; // 95 % Wilson
    terna::theory::Interval detectionInterval{0, 0};
    terna::exact::RatePrediction predicted;  // over the same steps, from the run's sums
    terna::theory::Interval expectedFalseAlarm{0, 0};
    terna::theory::Interval expectedDetection{0, 0};
    terna::exact::Separation predictedSeparation;
    terna::MeasuredSeparation measuredSeparation;

    // The controls differ from the run's settings (or the run is judged for none): the next run's
    // prediction is shown apart.
    bool showNext = false;
    terna::RunSettings next;
    std::optional<terna::StartSums> nextStart;
    terna::exact::RatePrediction nextPredicted;
    terna::exact::Separation nextSeparation;

    double falseAlarm() const { return steps ? double(falseAlarms) / steps : 0; }
    double detection() const { return steps ? double(detections) / steps : 0; }
    bool falseAlarmInside() const { return expectedFalseAlarm.contains(falseAlarm()); }
    bool detectionInside() const { return expectedDetection.contains(detection()); }
};

RocView makeRocView(const RocSource &source);

// A rate's percentage by the program's rule (rateText) with " %" after it: "7,6 %".
QString percentWithSign(double rate);
// The deflection d' with two decimals, with the locale's separator.
QString deflectionText(double dPrime);
// The decimals of an area under the ROC and of its interval's ends: as many as give the
// interval's half-width two significant digits (three for a run's 1000 steps, whose half-width
// is about 0,012), two at least.
int areaDecimals(const terna::theory::Interval &interval);
// For an area with no measured interval beside it: the decimals a whole run's interval needs.
inline constexpr int kRunAreaDecimals = 3;
QString areaText(double area, int decimals);
// Si/Ni, Beta and Soglia, as "Si/Ni -6 dB, Beta 100, soglia 0,1".
QString settingsText(const terna::RunSettings &settings);

// The lines under the plots: the run against its prediction, and the next run's apart.
QString runText(const RocView &view);
QString nextRunText(const RocView &view);
