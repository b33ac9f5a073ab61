#include "core/analysis/run_table.h"

#include "core/sim/sample_loop.h"
#include "core/sim/simulation_step.h"

#include <algorithm>
#include <cmath>

namespace terna {

double rateOverRun(int count)
{
    // The captions divide by the run's length, not by the steps done.
    return count / double(SimulationStep::kStepsPerRun);
}

RunRow runRow(const CompletedRun &run)
{
    RunRow row;
    row.number = run.number;
    row.dB = run.settings.dB;
    row.lunghezza = run.settings.lunghezza;
    row.soglia = run.settings.soglia;
    row.allarmi = run.allarmi;
    row.rivelazioni = run.rivelazioni;
    row.falseAlarm = rateOverRun(run.allarmi);
    row.detection = rateOverRun(run.rivelazioni);
    row.falseAlarmInterval = theory::wilsonInterval(run.allarmi, run.conteggi);
    row.detectionInterval = theory::wilsonInterval(run.rivelazioni, run.conteggi);
    row.predictedFalseAlarm = theory::predictedFalseAlarm(run.settings.soglia, run.settings.lunghezza);
    row.predictedDetection = theory::predictedDetection(run.settings.soglia, run.settings.dB, run.settings.lunghezza);
    row.settingsChanged = run.settingsChanged;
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

double predictedSweepOutput(double dB, int lunghezza)
{
    // The leaky sum starts at 0 and after N samples holds on average p L (1 - (1 - 1/L)^N),
    // where p = (1 + m) / 2 is the coincidence rate and m the mean of twice the steady output.
    const double m = theory::meanDoubledOutputAtDb(dB);
    const double filled = 1 - std::pow(1 - 1.0 / lunghezza, kSamplesPerBlock);
    return std::max(0.0, (1 + m) / 2 * filled - 0.5);
}

std::vector<SweepRow> sweepRows(const std::vector<SweepPoint> &points, int lunghezza)
{
    std::vector<SweepRow> rows;
    rows.reserve(points.size());
    for (const SweepPoint &point : points)
        rows.push_back({point.dB, point.uscita, predictedSweepOutput(point.dB, lunghezza)});
    return rows;
}

} // namespace terna
