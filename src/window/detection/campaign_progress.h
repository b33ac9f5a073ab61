#pragma once

#include "core/campaign/campaign.h"

#include <QString>

#include <cstdint>
#include <optional>

// What the progress bar says of a running campaign. Its range runs over every phase, the
// predictions of the points and then the chains, so that it is full when the campaign ends and
// not before; its text names the phase, the points done (a point is done when all its chains
// are; each Beta's noise, on which P(FA) is measured, counts as one), and once the chains have
// run for kRateSeconds the steps a second and the time left at that pace. Before then no time is
// given: a pace read over the first chains, or over the predictions, says nothing of the rest.
struct ProgressReading {
    int value = 0, maximum = 1;
    QString text;

    static constexpr double kRateSeconds = 1;
};

// How long the chains have been running, and the steps done when they began.
struct ChainsPhase {
    double seconds = 0;
    std::int64_t stepsAtStart = 0;
};
// `chains` is nothing while the predictions are computed.
ProgressReading progressReading(const terna::campaign::Progress &progress, const std::optional<ChainsPhase> &chains);

// A duration as the progress and the status line give it: "45 s", "3 min 7 s".
QString durationText(double seconds);

// What the progress bar and the status line say of a campaign that ended after `seconds`: the
// points it did of its last progress, stopped or complete, and its seed.
struct CampaignEndTexts {
    QString bar, status;
};
CampaignEndTexts campaignEndTexts(const terna::campaign::Progress &last, bool partial, std::uint64_t seed,
                                  double seconds);

// The points of a result with all their chains counted, and its points in all (each Beta's noise
// counting as one), as the engine's progress counts them.
struct PointsDone {
    std::int64_t done = 0, total = 0;
};
PointsDone pointsDone(const terna::campaign::CampaignResult &result);

// What the progress bar and the status line say of a campaign opened from a file.
CampaignEndTexts campaignOpenedTexts(const terna::campaign::CampaignResult &result, const QString &fileName);
