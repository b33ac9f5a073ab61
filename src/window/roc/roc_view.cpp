/*
 * Turns the state of a recording into one snapshot of figures and then into Italian sentences.
 * makeRocView does the counting and the theory, filling predictions only where they apply. runText
 * and nextRunText read that snapshot without recomputing, so they must test the same flags, judged
 * and showNext, before using the fields those guard. The small formatters set the decimals, so
 * that a measured figure and its prediction read alike.
 */
#include "window/roc/roc_view.h"

#include "core/theory/distributions.h"
#include "core/rules/run_counts.h"
#include "window/shared/number_text.h"

#include <algorithm>
#include <cmath>

using namespace terna;

// Before the first step the run shown is the next one; afterwards it is the recorded run with its
// own settings and start, whatever the controls now say.
RocView makeRocView(const RocSource &source)
{
    RocView v;
    const RunRecord &record = *source.record;
    // The view keeps a pointer into the source's record, not a copy, so it must not outlive that
    // record.
    v.record = &record;
    v.steps = record.size();
    v.next = source.next;
    v.nextStart = source.nextStart;
    if (v.steps == 0) {
        // Nothing recorded yet: the run to show is the one the controls will start.
        v.run = source.next;
        v.runStart = source.nextStart;
    } else {
        v.run = source.run;
        v.runStart = source.runStart;
        v.judged = !source.runChanged;
        // A full record counts as finished only once its run is listed as completed, since the
        // number is read from the back of that list.
        v.finished = v.steps == kStepsPerRun && !record.completedRuns().empty();
        v.number = v.finished ? record.completedRuns().back().number : 0;
        // Counted against the run's own threshold, not the next run's, so moving the control does
        // not alter these counts.
        v.falseAlarms = countAbove(record.doubled348(), v.run.threshold);
        v.detections = countAbove(record.doubled18(), v.run.threshold);
        v.falseAlarmInterval = theory::wilsonInterval(v.falseAlarms, v.steps);
        v.detectionInterval = theory::wilsonInterval(v.detections, v.steps);
        v.measuredSeparation = measuredSeparation(record.doubled18(), record.doubled348());
    }
    if (v.judged) {
        // With no steps yet, the prediction and its expected intervals are worked out for one
        // step, never for zero.
        v.predicted = exact::predictedRates(v.run, v.runStart, std::max(v.steps, 1));
        v.expectedFalseAlarm = theory::expectedInterval(v.predicted.falseAlarm, std::max(v.steps, 1));
        v.expectedDetection = theory::expectedInterval(v.predicted.detection, std::max(v.steps, 1));
        v.predictedSeparation = exact::predictedSeparation(v.run.dB, v.run.length);
    }
    // A run whose settings changed shows the next one even when both settings are equal, because
    // it has no prediction of its own to stand in.
    v.showNext = v.steps > 0 && (!v.judged || !(v.next == v.run));
    if (v.showNext) {
        v.nextPredicted = exact::predictedRates(v.next, v.nextStart);
        v.nextSeparation = exact::predictedSeparation(v.next.dB, v.next.length);
    }
    return v;
}

QString percentWithSign(double rate)
{
    return rateText(rate) + QStringLiteral(" %");
}

QString deflectionText(double dPrime)
{
    return fixedText(dPrime, 2);
}

int areaDecimals(const theory::Interval &interval)
{
    constexpr int kFewest = 2, kMost = 6;
    const double half = (interval.high - interval.low) / 2;
    // Written as a negation so that NaN is caught along with zero and reversed ends; none of them
    // has a logarithm that converts to int.
    if (!(half > 0))
        return kFewest;
    return std::clamp(1 - int(std::floor(std::log10(half))), kFewest, kMost);
}

QString areaText(double area, int decimals)
{
    return fixedText(area, decimals);
}

QString settingsText(const RunSettings &settings)
{
    return QStringLiteral("Si/Ni %1 dB, Beta %2, soglia %3")
        .arg(numberToText(settings.dB))
        .arg(settings.length)
        .arg(numberToText(settings.threshold));
}

namespace {

// The wording depends on whether the unrounded rate lies in the expected interval, so a rate that
// prints equal to an end may still fall outside.
QString verdict(const char *name, double rate, double predicted, const theory::Interval &expected)
{
    // The estimate and its prediction with the same decimals, so that they read as comparable.
    const auto [measured, prevista] = rateTextsAlike(rate, predicted);
    return QStringLiteral("%1 %2 %, %3 %4 \u2013 %5 (prevista %6 %)")
        .arg(QLatin1String(name), measured,
             expected.contains(rate) ? QStringLiteral("entro l'intervallo previsto")
                                     : QStringLiteral("fuori dall'intervallo previsto"),
             rateText(expected.low), percentWithSign(expected.high), prevista);
}

// d' and the area predicted, the area with the decimals given.
QString separationText(const char *which, const exact::Separation &s, int decimals)
{
    return QStringLiteral("deflessione d\u2032 %1 %2, AUC %1 %3")
        .arg(QLatin1String(which), deflectionText(s.dPrime), areaText(s.auc, decimals));
}

} // namespace

QString runText(const RocView &v)
{
    if (v.steps == 0) {
        return QStringLiteral("Nessun passo ancora. Per la corsa che parte (%1): P(FA) prevista %2, P(D) prevista %3; %4.")
            .arg(settingsText(v.run), percentWithSign(v.predicted.falseAlarm), percentWithSign(v.predicted.detection),
                 separationText("prevista", v.predictedSeparation, kRunAreaDecimals));
    }
    const QString which = v.finished ? QStringLiteral("Corsa %1").arg(v.number) : QStringLiteral("Corsa in corso");
    const MeasuredSeparation &m = v.measuredSeparation;
    // The predicted area with the measured one's decimals, which its interval sets.
    const int decimals = areaDecimals(m.aucInterval);
    const QString measured =
        QStringLiteral("deflessione d\u2032 misurata %1, AUC misurata %2 (%3 \u2013 %4, 95 %)")
            .arg(deflectionText(m.dPrime), areaText(m.auc, decimals), areaText(m.aucInterval.low, decimals),
                 areaText(m.aucInterval.high, decimals));
    // Must return before the verdicts below, because the predictions and expected intervals are
    // filled only for a judged run.
    if (!v.judged) {
        return QStringLiteral("%1 (partita con %2), su %3 passi: impostazioni cambiate durante la corsa, nessuna "
                              "previsione la giudica. P(FA) %4, P(D) %5; %6.")
            .arg(which, settingsText(v.run))
            .arg(v.steps)
            .arg(percentWithSign(v.falseAlarm()), percentWithSign(v.detection()), measured);
    }
    QString predicted = separationText("prevista", v.predictedSeparation, decimals);
    predicted[0] = predicted[0].toUpper(); // it starts a sentence
    // Each arg call fills the lowest-numbered markers left, so the calls must keep the order of
    // the numbers.
    return QStringLiteral("%1 (%2), su %3 passi: %4; %5. %6; %7.")
        .arg(which, settingsText(v.run))
        .arg(v.steps)
        .arg(verdict("P(FA)", v.falseAlarm(), v.predicted.falseAlarm, v.expectedFalseAlarm),
             verdict("P(D)", v.detection(), v.predicted.detection, v.expectedDetection), predicted, measured);
}

// Empty when there is no separate next run to describe; its predictions are computed only when
// showNext is set.
QString nextRunText(const RocView &v)
{
    if (!v.showNext)
        return QString();
    return QStringLiteral("Per la prossima corsa (%1): P(FA) prevista %2, P(D) prevista %3; %4.")
        .arg(settingsText(v.next), percentWithSign(v.nextPredicted.falseAlarm),
             percentWithSign(v.nextPredicted.detection),
             separationText("prevista", v.nextSeparation, kRunAreaDecimals));
}
