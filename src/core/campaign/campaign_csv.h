#pragma once

#include "core/campaign/campaign.h"

#include <span>
#include <string>

namespace terna::campaign {

// A campaign's results as CSV for programs, the same bytes in every locale: ',' between fields,
// '.' for the decimal point, a header row, one row for each length, target and Si/Ni (in that
// order), rates as fractions written with the fewest digits that read back to the same double.
// With Gaussian inputs each row ends in one more column, ingressi, "gaussiani": a file of the
// main window's uniform inputs keeps its columns.
std::string campaignCsv(const CampaignResult &result);

// The header row without its newline; importance adds the P(FA) by importance sampling, its
// standard error and its 95 % interval, and a law other than uniform the column that names it.
std::string campaignCsvHeader(bool linear, bool importance = false, InputLaw law = InputLaw::uniform);

// The family of ROC curves of one campaign (measuredRoc), one row for each length, Si/Ni and
// threshold, the thresholds from the highest down: for the Si/Ni listed in dBs (every point of
// the campaign when empty; a Si/Ni the campaign lacks gives no rows), with the model's
// predictions, which must be for the campaign's input law. Written as campaignCsv writes.
std::string rocFamilyCsv(const CampaignResult &result, const DetectionModel &model, std::span<const double> dBs = {});
std::string rocFamilyCsvHeader();

// The required Si/Ni of one campaign, one row for each length, target and level of P(D): predicted
// and measured, with the measured crossing's interval, for the one-bit correlator and the linear
// one, the loss and its reference, and the integration gain of the target and level. An empty
// field where a value is missing (no crossing in the range, no linear correlator measured); an
// interval's open end as -inf or inf.
std::string requiredSiNiCsv(const CampaignResult &result);
std::string requiredSiNiCsvHeader();

} // namespace terna::campaign
