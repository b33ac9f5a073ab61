#include "core/campaign/campaign_csv.h"

#include <charconv>
#include <system_error>

namespace terna::campaign {

namespace {

// std::to_chars takes no locale and writes the shortest text that reads back exactly.
void field(std::string &out, double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value == 0 ? 0.0 : value);
    out.append(text, error == std::errc() ? end : text);
}

void field(std::string &out, std::int64_t value)
{
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, error == std::errc() ? end : text);
}

template <typename T>
void fields(std::string &out, const T &value)
{
    out += ',';
    field(out, value);
}

} // namespace

std::string campaignCsvHeader(bool linear, bool importance)
{
    std::string header = "sini_db,beta,passi,pfa_obiettivo,soglia,pfa,pfa_ic_inf,pfa_ic_sup,pd,pd_ic_inf,pd_ic_sup,pd_prevista";
    if (linear)
        header += ",pd_lineare,pd_lineare_ic_inf,pd_lineare_ic_sup,pd_lineare_prevista";
    if (importance)
        header += ",pfa_importanza,pfa_importanza_es,pfa_importanza_ic_inf,pfa_importanza_ic_sup";
    return header;
}

std::string campaignCsv(const CampaignResult &result)
{
    const bool linear = result.settings.linear;
    const bool importance = result.settings.rareFalseAlarms;
    std::string out = campaignCsvHeader(linear, importance) + '\n';
    for (const LengthResult &length : result.lengths) {
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            const TargetResult &target = length.targets[t];
            for (const PointResult &point : length.points[t]) {
                field(out, point.dB);
                fields(out, std::int64_t(length.length));
                fields(out, point.detection.steps);
                fields(out, target.falseAlarm);
                fields(out, target.threshold);
                fields(out, target.measured.value);
                fields(out, target.measured.interval.low);
                fields(out, target.measured.interval.high);
                fields(out, point.detection.value);
                fields(out, point.detection.interval.low);
                fields(out, point.detection.interval.high);
                fields(out, point.detection.predicted);
                if (linear) {
                    fields(out, point.detectionLin.value);
                    fields(out, point.detectionLin.interval.low);
                    fields(out, point.detectionLin.interval.high);
                    fields(out, point.detectionLin.predicted);
                }
                if (importance) {
                    // Empty until the target's importance sampling is done.
                    if (const auto &is = target.importance) {
                        fields(out, is->estimate);
                        fields(out, is->standardError);
                        fields(out, is->interval.low);
                        fields(out, is->interval.high);
                    } else {
                        out += ",,,,";
                    }
                }
                out += '\n';
            }
        }
    }
    return out;
}

} // namespace terna::campaign
