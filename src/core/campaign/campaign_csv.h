#pragma once

#include "core/campaign/campaign.h"

#include <string>

namespace terna::campaign {

// A campaign's results as CSV for programs, the same bytes in every locale: ',' between fields,
// '.' for the decimal point, a header row, one row for each length, target and Si/Ni (in that
// order), rates as fractions written with the fewest digits that read back to the same double.
std::string campaignCsv(const CampaignResult &result);

// The header row without its newline; importance adds the P(FA) by importance sampling, its
// standard error and its 95 % interval.
std::string campaignCsvHeader(bool linear, bool importance = false);

} // namespace terna::campaign
