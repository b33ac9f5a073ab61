#include "core/reports/run_table.h"

#include "core/theory/distributions.h"
#include "core/theory/exact_prediction.h"
#include "core/sim/sample_loop.h"
#include "core/rules/run_counts.h"

#include <cmath>

namespace terna {

RunRow runRow(const CompletedRun &run)
{
    RunRow row;
    row.number = run.number;
    row.dB = run.settings.dB;
    row.length = run.settings.length;
    row.threshold = run.settings.threshold;
    row.allarmi = run.allarmi;
    row.rivelazioni = run.rivelazioni;
    row.falseAlarm = rateOverRun(run.allarmi);
    row.detection = rateOverRun(run.rivelazioni);
    row.falseAlarmInterval = theory::wilsonInterval(run.allarmi, run.conteggi);
    row.detectionInterval = theory::wilsonInterval(run.rivelazioni, run.conteggi);
    // The exact prediction for the run's own settings and the sums it started from.
    const exact::RatePrediction predicted = exact::predictedRates(run.settings, run.startSums);
    row.predictedFalseAlarm = predicted.falseAlarm;
    row.predictedDetection = predicted.detection;
    row.settingsChanged = run.settingsChanged;
    row.judgement = exact::judgeRun(run);
    row.predictedSeparation = exact::predictedSeparation(run.settings.dB, run.settings.length);
    return row;
}

std::vector<RunRow> runRows(const std::vector<CompletedRun> &runs)
{
    std::vector<RunRow> rows;
    rows.reserve(runs.size());
    for (const CompletedRun &run : runs)
        rows.push_back(runRow(run));
    return rows;
}

double predictedSweepOutput(double dB, int length)
{
    // The leaky sum starts at 0 and after N samples of decay a = 1 - 1/L holds on average
    // p L (1 - a^N), where p = (1 + m) / 2 is the coincidence rate and m the mean of twice the
    // steady output; its variance is p (1 - p) (1 - a^2N) / (1 - a^2). So the output x = sum / L - 1/2
    // has mean mu = p (1 - a^N) - 1/2 and, as (1 - a^2) L^2 = 2L - 1, the deviation of the steady
    // output times sqrt(1 - a^2N). The point is max(0, x), whose mean for a normal x is
    // mu Phi(mu / sigma) + sigma phi(mu / sigma): near 0 dB and below, well above max(0, mu).
    const double m = theory::meanDoubledOutputAtDb(dB);
    const double decay = 1 - 1.0 / length;
    const double mu = (1 + m) / 2 * (1 - std::pow(decay, kSamplesPerBlock)) - 0.5;
    const double sigma = theory::doubledOutputDeviation(m, length) / 2 *
                         std::sqrt(1 - std::pow(decay, 2 * kSamplesPerBlock));
    const double z = mu / sigma;
    return mu * theory::normalTail(-z) + sigma * Gaussian{0, 1}.density(z);
}

std::vector<SweepRow> sweepRows(const std::vector<SweepPoint> &points, int length)
{
    std::vector<SweepRow> rows;
    rows.reserve(points.size());
    for (const SweepPoint &point : points)
        rows.push_back({point.dB, point.uscita, exact::predictedSweepOutput(point.dB, length)});
    return rows;
}

} // namespace terna
