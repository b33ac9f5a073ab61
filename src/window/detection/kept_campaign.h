#pragma once

#include "window/detection/campaign_settings_panel.h"
#include "window/widgets/probability_axis.h"

#include <optional>

class KeptSettings;

// The controls of "Campagna" as the store keeps them, each under its own key (kept_keys): the
// Betas and the targets ticked as numbers between blanks, the free target and the seed as typed,
// the range, the steps and the cap as numbers, the linear correlator and importance sampling as
// true or false, the input law as "uniformi" or "gaussiani".
void keepCampaignControls(KeptSettings &settings, const CampaignControls &controls);

// The controls kept: each the default where its key is missing or its value is not one the
// controls can show (a Beta or a target without a box, a seed that is not up to 20 digits, a
// number out of its field's range).
CampaignControls keptCampaignControls(const KeptSettings &settings);

// The scale of P(D) on the plot, kept as "lineare", "probabilita" or "logaritmica"; nothing when
// none is kept or the word is none of these.
void keepDetectionScale(KeptSettings &settings, ProbabilityScale scale);
std::optional<ProbabilityScale> keptDetectionScale(const KeptSettings &settings);
