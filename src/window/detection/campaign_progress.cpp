/*
 * Turns the engine's progress counts and results into the numbers and Italian sentences that the
 * progress bar and the status line show. Each function computes its answer from its arguments
 * alone. progressReading serves a running campaign and takes its pace and time left from speedText
 * and durationText; campaignEndTexts serves one that has ended, and campaignOpenedTexts one read
 * from a file, whose finished points pointsDone recounts from the stored chains.
 */
#include "window/detection/campaign_progress.h"

#include "window/shared/number_text.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace terna::campaign;

namespace {

// Steps a second in words a reader takes in at a glance: "850 mila", "3,2 milioni".
QString speedText(double perSecond)
{
    // One decimal is kept by rounding to tenths of a million: 3,240,000 gives 32.4, then 32, then
    // 3.2.
    if (perSecond >= 1e6)
        return QStringLiteral("%1 milioni").arg(numberToText(std::round(perSecond / 1e5) / 10));
    if (perSecond >= 1e3)
        return QStringLiteral("%1 mila").arg(std::lround(perSecond / 1e3));
    return QString::number(std::lround(perSecond));
}

} // namespace

QString durationText(double seconds)
{
    // Rounding up before the split into minutes keeps the seconds below 60: 59.2 becomes 60 and
    // reads 1 min 0 s. A negative duration reads 0 s.
    const int whole = std::max(0, int(std::ceil(seconds)));
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

ProgressReading progressReading(const Progress &p, const std::optional<ChainsPhase> &chains)
{
    ProgressReading reading;
    // A prediction and a chain count one each; a range past what the bar holds is scaled down.
    const std::int64_t total = p.predictionsTotal + p.chainsTotal, done = p.predictionsDone + p.chainsDone;
    // The bar counts in int, so both counts are divided by one scale: a total of 5,000,000,000
    // gives a scale of 3 and a maximum of 1,666,666,666, while a total below INT_MAX keeps a scale
    // of 1.
    const std::int64_t scale = total / INT_MAX + 1;
    // At least 1, even with nothing to count, since Qt draws a range of 0 to 0 as a busy
    // indicator.
    reading.maximum = int(std::max<std::int64_t>(1, total / scale));
    reading.value = int(std::clamp<std::int64_t>(done / scale, 0, reading.maximum));
    if (!chains) {
        reading.text = p.predictionsTotal > 0
                           ? QStringLiteral("Previsioni: %1 di %2").arg(p.predictionsDone).arg(p.predictionsTotal)
                           : QStringLiteral("Soglie e previsioni\u2026");
        return reading;
    }
    reading.text = QStringLiteral("%1 di %2 punti").arg(p.pointsDone).arg(p.pointsTotal);
    // Only steps done since the chains began enter the pace: 3,000,000 of them in 4 s make 750,000
    // a second, and 90,000,000 still to do then read 2 min 0 s.
    const double steps = double(p.stepsDone - chains->stepsAtStart);
    // The pace divides the steps left below, so it must be above zero.
    if (chains->seconds < ProgressReading::kRateSeconds || steps <= 0) {
        reading.text += QStringLiteral(" \u00b7 velocit\u00e0 in misura\u2026");
        return reading;
    }
    const double perSecond = steps / chains->seconds;
    reading.text += QStringLiteral(" \u00b7 %1 passi al secondo \u00b7 %2 rimasti")
                        .arg(speedText(perSecond), durationText(double(p.stepsTotal - p.stepsDone) / perSecond));
    return reading;
}

CampaignEndTexts campaignEndTexts(const Progress &last, bool partial, std::uint64_t seed, double seconds)
{
    if (partial) {
        return {QStringLiteral("Interrotta: %1 di %2 punti").arg(last.pointsDone).arg(last.pointsTotal),
                QStringLiteral("Campagna interrotta: risultati parziali, %1 di %2 punti (seme %3).")
                    .arg(last.pointsDone)
                    .arg(last.pointsTotal)
                    .arg(seed)};
    }
    const QString duration = durationText(seconds);
    return {QStringLiteral("%1 punti in %2").arg(last.pointsTotal).arg(duration),
            QStringLiteral("Campagna completa: %1 punti in %2 (seme %3).").arg(last.pointsTotal).arg(duration).arg(seed)};
}

PointsDone pointsDone(const CampaignResult &result)
{
    const CampaignSettings &settings = result.settings;
    const std::int64_t noiseChains = noiseSteps(settings) / kStepsPerChain, pointChains = settings.steps / kStepsPerChain;
    const bool last = settings.steps % kStepsPerChain != 0;
    PointsDone points;
    for (const LengthResult &length : result.lengths) {
        for (std::size_t p = 0; p < length.counted.size(); ++p) {
            const CountedChains &counted = length.counted[p];
            // The first entry of a length is its noise, with its own number of chains. The others
            // also need a last, shorter chain exactly when the steps do not divide evenly: with
            // chains of 1000 steps, 2500 steps ask for 2 whole chains and a last one.
            const bool done = p == 0 ? counted.wholeChains() == noiseChains
                                     : counted.wholeChains() == pointChains && counted.last.has_value() == last;
            points.done += done;
            ++points.total;
        }
    }
    return points;
}

CampaignEndTexts campaignOpenedTexts(const CampaignResult &result, const QString &fileName)
{
    const PointsDone points = pointsDone(result);
    if (result.partial) {
        return {QStringLiteral("Aperta, interrotta: %1 di %2 punti").arg(points.done).arg(points.total),
                QStringLiteral("Campagna aperta da \u00ab%1\u00bb: interrotta, %2 di %3 punti (seme %4). Continua la "
                               "completa.")
                    .arg(fileName)
                    .arg(points.done)
                    .arg(points.total)
                    .arg(result.settings.seed)};
    }
    return {QStringLiteral("Aperta: %1 punti").arg(points.total),
            QStringLiteral("Campagna aperta da \u00ab%1\u00bb: completa, %2 punti (seme %3).")
                .arg(fileName)
                .arg(points.total)
                .arg(result.settings.seed)};
}
