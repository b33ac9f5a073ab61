#pragma once

#include "core/campaign/campaign.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terna::campaign {

// A campaign kept in a file, to be reopened and continued: JSON text (the format is described in
// the man page and in docs/DESIGN.md), its name, version and a CRC-32 of its bytes inside it. It
// holds what cannot be computed again quickly, and nothing derived: the settings and seed, the
// thresholds, and for every point the chains counted with their counts and the predictions
// computed. The rates, intervals and losses are computed again by the engine when it is opened.

// One point of a saved campaign, the noise beam or a Si/Ni: its chains and counts (the whole
// chains' with no histogram, the last chain's with its own), the histogram of all its steps, and
// for each target its predictions, NaN where the campaign stopped before computing them.
struct SavedPoint {
    CountedChains counted;
    OutputHistogram histogram;
    std::vector<double> predicted;  // the noise beam's P(FA), a Si/Ni's exact P(D)
    std::vector<double> gaussian;   // a Si/Ni's Gaussian P(D); empty for the noise beam

    bool operator==(const SavedPoint &) const;
};

struct SavedLength {
    std::int16_t length = 0;
    std::vector<double> thresholds;        // each target's, on twice the one-bit output
    std::vector<double> linearThresholds;  // each target's, when the linear correlator runs
    // Each target's importance sampling, with rareFalseAlarms: none where not yet measured.
    std::vector<std::optional<RareFalseAlarmResult>> importance;
    // Each target's required Si/Ni at each level of kRequiredDetections, once predicted.
    struct Required {
        bool done = false;
        std::array<std::optional<double>, kRequiredDetections.size()> oneBit, linear;
        bool operator==(const Required &) const = default;
    };
    std::vector<Required> required;
    SavedPoint noise;
    std::vector<SavedPoint> points;        // each Si/Ni in order

    bool operator==(const SavedLength &) const;
};

struct SavedCampaign {
    CampaignSettings settings;
    bool partial = false;
    std::vector<SavedLength> lengths;

    bool operator==(const SavedCampaign &) const;
};

// The format's name and the version this program writes (it reads every version up to it).
inline constexpr std::string_view kCampaignFormat = "simulatore-terna/campagna";
inline constexpr int kCampaignFileVersion = 1;

// What a campaign's result keeps: the engine's result, stopped or whole.
SavedCampaign savedCampaign(const CampaignResult &result);

// The file's text: UTF-8, one field a line, each list of numbers on one line, ending with the
// check of its bytes.
std::string campaignFileText(const SavedCampaign &saved);

// What reading a file gives: the campaign, or one message in Italian naming the line (for text
// that is no JSON, or stops short) or the field (for a field missing, of another kind, out of its
// range, or at odds with the rest) that it holds none by; a file whose check does not match its
// bytes, as one with a count changed, is refused too. Nothing is taken from a file refused.
struct CampaignFileReading {
    std::optional<SavedCampaign> campaign;
    std::string error;
};
CampaignFileReading readCampaignFile(std::string_view text);

// What the campaign has counted, as Campaign takes it to go on: from a file, or from a result.
CountedCampaign countedCampaign(const SavedCampaign &saved);
CountedCampaign countedCampaign(const CampaignResult &result);

// The predictions of a saved campaign: its thresholds, and the predictions it holds; those it
// lacks come from `fallback`. Continuing a campaign thus computes only what it had not.
DetectionModel savedModel(std::shared_ptr<const SavedCampaign> saved, DetectionModel fallback);

// The result a saved campaign shows, the same in every number as the result it was saved from:
// the engine assembles it from the counts and predictions saved, computing no prediction.
CampaignResult reopenedResult(const SavedCampaign &saved);

// Why a saved campaign cannot be continued to these settings (empty when it can): only the
// steps a point and the cap on the noise steps may change, and neither below what is counted.
std::string continuationError(const SavedCampaign &saved, const CampaignSettings &settings);

} // namespace terna::campaign
