/*
 * Turns a campaign's result into three CSV tables: measured rates by Si/Ni point, families of ROC
 * curves, and the required Si/Ni with its losses and gains. Each table has a header function and a
 * row function that share no column list, so a column added, dropped or moved in one must change
 * in the other. Rows are built by appending to a string through a few small helpers, with an empty
 * cell for a missing optional value. The first and third tables read only numbers already in the
 * result, while the ROC table computes its curves from the result and a model, on several threads.
 */
#include "core/campaign/campaign_csv.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <system_error>
#include <thread>
#include <vector>

namespace terna::campaign {

namespace {

// std::to_chars takes no locale and writes the shortest text that reads back exactly.
void field(std::string &out, double value)
{
    char text[32];
    // Negative zero equals 0 as well, so it is written as "0" and not "-0". A NaN fails the
    // comparison and passes through, so a prediction not yet computed appears as "nan", not as an
    // empty cell.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value == 0 ? 0.0 : value);
    out.append(text, error == std::errc() ? end : text);
}

void field(std::string &out, std::int64_t value)
{
    // An int64 needs at most 20 characters with its sign, so 24 leave room.
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, error == std::errc() ? end : text);
}

// Writes the comma before the value, so the first cell of a row must go through field or a plain
// append. T has to be double or std::int64_t: an int16_t converts equally well to both field
// overloads and would not compile, hence the casts of the length below.
template <typename T>
void fields(std::string &out, const T &value)
{
    out += ',';
    field(out, value);
}

// An optional value: empty when missing.
void fields(std::string &out, const std::optional<double> &value)
{
    out += ',';
    if (value)
        field(out, *value);
}

// Four cells, in the order the ROC header names them: value, lower bound, upper bound, prediction.
void rateFields(std::string &out, const Rate &rate)
{
    fields(out, rate.value);
    fields(out, rate.interval.low);
    fields(out, rate.interval.high);
    fields(out, rate.predicted);
}

void crossingFields(std::string &out, const std::optional<theory::MeasuredCrossing> &crossing)
{
    if (crossing) {
        fields(out, crossing->dB);
        fields(out, crossing->low);
        fields(out, crossing->high);
    } else {
        // Three commas stand for the three empty cells, so the columns after a missing crossing
        // stay aligned.
        out += ",,,";
    }
}

const char *lawName(InputLaw law) { return law == InputLaw::gaussian ? "gaussiani" : "uniformi"; }

} // namespace

// The optional groups come after the 12 fixed columns, in the order the rows append them: with the
// linear correlator 16 columns, with importance sampling too 20, and with a law other than uniform
// 21.
std::string campaignCsvHeader(bool linear, bool importance, InputLaw law)
{
    std::string header = "sini_db,beta,passi,pfa_obiettivo,soglia,pfa,pfa_ic_inf,pfa_ic_sup,pd,pd_ic_inf,pd_ic_sup,pd_prevista";
    if (linear)
        header += ",pd_lineare,pd_lineare_ic_inf,pd_lineare_ic_sup,pd_lineare_prevista";
    if (importance)
        header += ",pfa_importanza,pfa_importanza_es,pfa_importanza_ic_inf,pfa_importanza_ic_sup";
    if (law != InputLaw::uniform)
        header += ",ingressi";
    return header;
}

std::string campaignCsv(const CampaignResult &result)
{
    const bool linear = result.settings.linear;
    const bool importance = result.settings.rareFalseAlarms;
    const InputLaw law = result.settings.law;
    std::string out = campaignCsvHeader(linear, importance, law) + '\n';
    for (const LengthResult &length : result.lengths) {
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            const TargetResult &target = length.targets[t];
            // The P(FA) cells belong to the target, not to the point, so they repeat on each Si/Ni
            // row of that target.
            for (const PointResult &point : length.points[t]) {
                field(out, point.dB);
                fields(out, std::int64_t(length.length));
                // These are the steps of the Si/Ni point; the noise steps behind the measured
                // P(FA) are not in this table.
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
                if (law != InputLaw::uniform) {
                    out += ',';
                    out += lawName(law);
                }
                out += '\n';
            }
        }
    }
    return out;
}

std::string rocFamilyCsvHeader()
{
    return "ingressi,beta,sini_db,soglia,passi_rumore,pfa,pfa_ic_inf,pfa_ic_sup,pfa_prevista,passi,pd,pd_ic_inf,pd_ic_sup,"
           "pd_prevista";
}

std::string rocFamilyCsv(const CampaignResult &result, const DetectionModel &model, std::span<const double> dBs)
{
    // The curves asked for, in the file's order; each predicted from a distribution of its own, so
    // they are made on every core, one curve at a time, and written in that order.
    std::vector<std::pair<std::size_t, std::size_t>> curves;
    for (std::size_t l = 0; l < result.lengths.size(); ++l) {
        for (std::size_t i = 0; i < result.lengths[l].outputs.size(); ++i) {
            // Dereferenced unchecked: outputs holds Si/Ni points alone, and the noise beam, which
            // has no dB, is kept apart in LengthResult::noise.
            const double dB = *result.lengths[l].outputs[i].dB;
            // An empty list asks for every point. Otherwise the match is exact equality of
            // doubles, so a caller must pass the values the result holds: 0.1 + 0.2 would not find
            // a point at 0.3.
            if (dBs.empty() || std::find(dBs.begin(), dBs.end(), dB) != dBs.end())
                curves.emplace_back(l, i);
        }
    }
    // Sized before the threads start and never resized while they run, so each worker can fill its
    // own element without a lock.
    std::vector<std::string> rows(curves.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add gives each index to one thread only; a thread stops at the first index past
        // the end. The model is thus called from several threads at once.
        for (std::size_t c; (c = next.fetch_add(1)) < curves.size();) {
            const auto [l, i] = curves[c];
            const LengthResult &length = result.lengths[l];
            std::string &out = rows[c];
            // A curve whose point or noise beam has no steps comes back empty and adds no row.
            for (const MeasuredRocPoint &p : measuredRoc(result, l, i, model).points) {
                out += lawName(result.settings.law);
                fields(out, std::int64_t(length.length));
                fields(out, *length.outputs[i].dB);
                fields(out, p.threshold);
                fields(out, p.falseAlarm.steps);
                rateFields(out, p.falseAlarm);
                fields(out, p.detection.steps);
                rateFields(out, p.detection);
                out += '\n';
            }
        }
    };
    {
        // hardware_concurrency may return 0, hence the floor of 1. With 3 curves on 8 cores this
        // gives 3: two pool threads and the caller. With no curves the pool stays empty and work
        // returns at once.
        const std::size_t threads = std::min<std::size_t>(curves.size(), std::max(1u, std::thread::hardware_concurrency()));
        // The jthreads join when this block closes, so all rows are complete before they are read
        // below.
        std::vector<std::jthread> pool;
        for (std::size_t k = 1; k < threads; ++k)
            pool.emplace_back(work);
        work();
    }
    std::string out = rocFamilyCsvHeader() + '\n';
    for (const std::string &r : rows)
        out += r;
    return out;
}

std::string requiredSiNiCsvHeader()
{
    return "ingressi,beta,pfa_obiettivo,pd_obiettivo,sini_prevista_db,sini_db,sini_ic_inf,sini_ic_sup,"
           "sini_lineare_prevista_db,sini_lineare_db,sini_lineare_ic_inf,sini_lineare_ic_sup,"
           "perdita_prevista_db,perdita_db,perdita_ic_inf,perdita_ic_sup,perdita_riferimento_db,"
           "guadagno_previsto_db,guadagno_db";
}

std::string requiredSiNiCsv(const CampaignResult &result)
{
    std::string out = requiredSiNiCsvHeader() + '\n';
    for (const LengthResult &length : result.lengths) {
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            const TargetResult &target = length.targets[t];
            for (std::size_t k = 0; k < target.required.size(); ++k) {
                const RequiredSiNi &r = target.required[k];
                out += lawName(result.settings.law);
                fields(out, std::int64_t(length.length));
                fields(out, target.falseAlarm);
                fields(out, r.detection);
                fields(out, r.predicted);
                crossingFields(out, r.measured);
                fields(out, r.predictedLinear);
                crossingFields(out, r.measuredLinear);
                fields(out, r.predictedLoss());
                crossingFields(out, r.measuredLoss());
                fields(out, result.lossReference);
                // The gains are laid out by target, then level: with two levels, the second target
                // (t = 1) at 0.9 (k = 1) is entry 1 * 2 + 1 = 3. A gain spans all the lengths, so
                // the same one repeats in each length's rows.
                const std::size_t g = t * kRequiredDetections.size() + k;
                // A result with fewer gains than this index leaves both gain cells empty.
                fields(out, g < result.gains.size() ? result.gains[g].predicted : std::nullopt);
                fields(out, g < result.gains.size() ? result.gains[g].measured : std::nullopt);
                out += '\n';
            }
        }
    }
    return out;
}

} // namespace terna::campaign
