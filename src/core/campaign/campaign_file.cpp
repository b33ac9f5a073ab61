/*
 * Moves a campaign between three forms: the engine's result, a SavedCampaign, and JSON text that
 * ends in a CRC-32 of itself. Saving goes through savedCampaign and then campaignFileText; reading
 * goes through readCampaignFile, where the first fault is thrown as a Refusal and comes back as a
 * message with its place. reopenedResult rebuilds a result by running the engine on the saved
 * counts (countedCampaign) with a model that answers from the saved predictions (savedModel). The
 * writer and the reader state the same fields separately, so a change to the format has to be made
 * in both. NaN in memory and null in the file both mark a prediction not computed.
 */
#include "core/campaign/campaign_file.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace terna::campaign {

namespace {

// Insertion order kept: the file reads top-down, its name and version first, its check last.
using Json = nlohmann::ordered_json;

// The text around the check's digits, byte for byte as writeJson lays out the last field of the
// root: ": " after the key, then the newline, the closing brace and the final newline.
// campaignFileText and checkBytes find the digits by it, so a change of layout in writeJson has to
// be repeated here.
constexpr std::string_view kCheckField = "\"controllo\": \"crc32:";
constexpr std::string_view kCheckEnd = "\"\n}\n";
constexpr std::size_t kCheckDigits = 8;

// NaN counts as equal to NaN: with == alone, a saved campaign with a prediction not computed would
// differ from its own copy.
bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The form of std::equal with both ends: lists of different lengths are unequal, and the shorter
// is not read past its end.
bool sameNumbers(const std::vector<double> &a, const std::vector<double> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameNumber);
}

bool sameImportance(const std::optional<RareFalseAlarmResult> &a, const std::optional<RareFalseAlarmResult> &b)
{
    // With either one missing, the two are equal just when both are missing; past this line both
    // can be dereferenced.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return sameNumber(a->estimate, b->estimate) && sameNumber(a->standardError, b->standardError)
           && sameNumber(a->relativeError, b->relativeError) && sameNumber(a->interval.low, b->interval.low)
           && sameNumber(a->interval.high, b->interval.high) && a->trials == b->trials && a->groups == b->groups
           && a->above == b->above && a->steps == b->steps && sameNumber(a->tilt, b->tilt)
           && a->plan.groups == b->plan.groups && a->plan.trialsPerGroup == b->plan.trialsPerGroup
           && sameNumber(a->plan.relativeVariance, b->plan.relativeVariance) && a->partial == b->partial;
}

// ---------------------------------------------------------------------------------------------
// Writing

Json numberOrNull(double value)
{
    // prediction() turns the null back into NaN when the file is read.
    return std::isnan(value) ? Json(nullptr) : Json(value);
}

// One entry for each value, unknown ones included: an entry's index is its target, so none can be
// left out.
Json numbersOrNulls(const std::vector<double> &values)
{
    Json list = Json::array();
    for (const double value : values)
        list.push_back(numberOrNull(value));
    return list;
}

// An integer of 128 bits as decimal text: JSON's numbers hold no such integer in every reader.
std::string int128Text(__int128 value)
{
    // Zero would not enter the loop below and would come out as an empty text, which int128()
    // refuses.
    if (value == 0)
        return "0";
    const bool negative = value < 0;
    // Negated as an unsigned number: the lowest __int128, -2^127, has no positive counterpart in
    // the signed type, while the unsigned one wraps to its magnitude.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    // The digits come out from the lowest up, each put in front of the others: 305 gives "5",
    // "05", "305".
    while (magnitude > 0) {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Told apart by position alone, the sum first and the squares second; readSums takes them in the
// same order.
Json sumsJson(const OutputSums &sums)
{
    return Json::array({int128Text(sums.sum), int128Text(sums.squares)});
}

// Only the bins from first() on are written: a "primo" of 3 with two counts stands for bins 3 and
// 4.
Json histogramJson(const OutputHistogram &histogram)
{
    Json object = Json::object();
    object["bit"] = histogram.binBits();
    object["primo"] = histogram.first();
    object["conteggi"] = std::vector<std::int64_t>(histogram.counts().begin(), histogram.counts().end());
    return object;
}

// A point's or a chain's counts: its steps, the steps above each threshold, the sums of the
// outputs, and the histogram of twice the one-bit output.
void putCounts(Json &object, const ChainCounts &counts, const OutputHistogram &histogram, std::size_t targets, bool linear)
{
    // The steps are the total that readCounts uses as the upper bound of each count above a
    // threshold, and that the histogram's counts have to add up to.
    object["passi"] = counts.steps;
    // Just the first `targets` entries are in use; readCounts asks for a list of exactly that
    // size.
    object["sopra"] = std::vector<std::int64_t>(counts.above.begin(), counts.above.begin() + std::ptrdiff_t(targets));
    if (linear)
        object["sopra_lineare"] =
            std::vector<std::int64_t>(counts.aboveLin.begin(), counts.aboveLin.begin() + std::ptrdiff_t(targets));
    object["somme"] = sumsJson(counts.outputs);
    if (linear)
        object["somme_lineari"] = sumsJson(counts.linearOutputs);
    object["istogramma"] = histogramJson(histogram);
}

// Writes a point of the campaign, or the noise beam when dB is missing. The noise beam gets
// neither "sini_db" nor "gaussiana", and readPoint refuses them there.
Json pointJson(const SavedPoint &point, std::optional<double> dB, std::size_t targets, bool linear)
{
    Json object = Json::object();
    if (dB)
        object["sini_db"] = *dB;
    // The point's totals, its last chain included; readPoint takes the last chain off again to get
    // the whole chains' counts.
    putCounts(object, point.counted.counts(), point.histogram, targets, linear);
    Json chains = Json::array();
    // Each range is half open: [0, 4] in the file means chains 0 to 3.
    for (const ChainRange &range : point.counted.whole)
        chains.push_back(Json::array({range.first, range.end}));
    object["catene"] = chains;
    // The short last chain is written on its own as well as inside the totals: a campaign
    // continued with more steps starts from the whole chains alone, so its part must be known to
    // be subtracted.
    if (point.counted.last) {
        Json last = Json::object();
        last["catena"] = point.counted.lastChain;
        putCounts(last, *point.counted.last, point.counted.last->histogram, targets, linear);
        object["ultima_catena"] = last;
    }
    object["prevista"] = numbersOrNulls(point.predicted);
    if (dB)
        object["gaussiana"] = numbersOrNulls(point.gaussian);
    return object;
}

// An importance sampling as the file keeps it; an infinite relative error (no trial above the
// threshold) as null.
Json importanceJson(const std::optional<RareFalseAlarmResult> &measured)
{
    // null keeps the place of a target not measured yet; complete() takes it as work still to do.
    if (!measured)
        return nullptr;
    const RareFalseAlarmResult &r = *measured;
    Json object = Json::object();
    object["stima"] = r.estimate;
    object["errore_standard"] = r.standardError;
    // JSON has no infinity. Just this field reads null back as infinity; the other numbers of the
    // object refuse null.
    object["errore_relativo"] = std::isfinite(r.relativeError) ? Json(r.relativeError) : Json(nullptr);
    object["ic"] = Json::array({r.interval.low, r.interval.high});
    object["prove"] = r.trials;
    object["gruppi"] = r.groups;
    object["sopra"] = r.above;
    object["passi"] = r.steps;
    object["inclinazione"] = r.tilt;
    object["piano"] = Json::object(
        {{"gruppi", r.plan.groups}, {"prove_per_gruppo", r.plan.trialsPerGroup}, {"varianza_relativa", r.plan.relativeVariance}});
    return object;
}

// One field a line, and each list that holds no object on one line, so that a diff shows the
// point whose counts changed.
void writeJson(std::string &out, const Json &value, int depth)
{
    // Two spaces for each level.
    const auto indent = [&out](int d) { out.append(std::size_t(2 * d), ' '); };
    // One object among the items is enough to give each item its own line; a list of numbers, or
    // of pairs such as the chains, stays on one line.
    const bool holdsObjects =
        value.is_array() && std::any_of(value.begin(), value.end(), [](const Json &item) { return item.is_object(); });
    // An empty object skips this branch and is written by dump() at the end, as {}.
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        std::size_t i = 0;
        for (const auto &[key, item] : value.items()) {
            indent(depth + 1);
            // The key goes through dump() too, which adds the quotes and any escapes.
            out += Json(key).dump() + ": ";
            writeJson(out, item, depth + 1);
            // i counts the fields already written, this one included, so the last gets no comma:
            // JSON allows none before a closing brace.
            out += ++i < value.size() ? ",\n" : "\n";
        }
        indent(depth);
        out += '}';
    } else if (holdsObjects) {
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            indent(depth + 1);
            writeJson(out, value[i], depth + 1);
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        indent(depth);
        out += ']';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0)
                out += ", ";
            // Same depth, as nothing inside starts a new line: two chain ranges come out as [[0,
            // 4], [6, 8]].
            writeJson(out, value[i], depth);
        }
        out += ']';
    } else {
        // dump() writes a double with digits that read back to the same double. readPoint's exact
        // comparison of "sini_db" and savedModel's exact search by threshold rest on this.
        out += value.dump();
    }
}

// The CRC-32 of the whole text as eight lowercase hexadecimal digits. Both callers pass the text
// with zeros where the digits go, as a check cannot cover its own value.
std::string checkOf(std::string_view text)
{
    // The inner call gives zlib's starting value. crc32_z takes the length as a size_t, so a long
    // text is not cut to the range of uInt.
    const uLong crc = crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(text.data()), text.size());
    char digits[kCheckDigits + 1];
    // uLong can be 64 bits wide; the mask keeps 32, so the digits fit the buffer, and %08lx keeps
    // leading zeros: 0x1a2b becomes "00001a2b".
    std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(crc & 0xffffffffUL));
    return digits;
}

// ---------------------------------------------------------------------------------------------
// Reading: every field checked, the first fault thrown with its place.

struct Refusal {
    // The fault's place and its reason, as readCampaignFile hands them to its caller.
    std::string message;
};

// Ends the whole reading by an exception, so the code after a failed check can rely on what was
// checked. An empty path, used for faults of the file as a whole, leaves the reason alone without
// a colon.
[[noreturn]] void refuse(const std::string &path, const std::string &why)
{
    throw Refusal{path.empty() ? why : path + ": " + why};
}

// Builds the place shown in a message: "rumore" and "catene" give "rumore.catene". Fields of the
// root have an empty path and so no leading dot.
std::string join(const std::string &path, std::string_view name)
{
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// Counted from 0, as in "lunghezze[0].punti[2]".
std::string at(const std::string &path, std::size_t i)
{
    return path + "[" + std::to_string(i) + "]";
}

std::string quoted(std::string_view text)
{
    return "\u00ab" + std::string(text) + "\u00bb";
}

std::string shortText(const Json &value)
{
    // Up to 40 bytes are shown as they are; a longer text is cut to 37 and gets "...", 40 in all,
    // so that a long list does not bury the reason that follows it.
    std::string text = value.dump();
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Returns a reference into the parsed document, good for as long as the root in readCampaign
// stands. A missing field is a fault here; fields that may be missing are looked up with find or
// contains instead.
const Json &field(const Json &object, std::string_view name, const std::string &path)
{
    const auto found = object.find(name);
    if (found == object.end())
        refuse(path, "manca il campo " + quoted(name));
    return *found;
}

// Refuses a field that is not in the list, so a field added to the writer must be added to the
// matching list too. That a listed field is present is checked by field(), not here.
void onlyFields(const Json &object, std::initializer_list<std::string_view> allowed, const std::string &path)
{
    for (const auto &[key, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            refuse(join(path, key), "campo sconosciuto a questo formato");
    }
}

const Json &object(const Json &parent, std::string_view name, const std::string &path)
{
    const Json &value = field(parent, name, path);
    if (!value.is_object())
        refuse(join(path, name), "non è un oggetto JSON");
    return value;
}

// With a size the list must have exactly that many items, and the callers then index it without
// further checks. nullopt takes any length, the empty list included.
const Json &list(const Json &parent, std::string_view name, const std::string &path, std::optional<std::size_t> size)
{
    const Json &value = field(parent, name, path);
    if (!value.is_array())
        refuse(join(path, name), "non è una lista");
    if (size && value.size() != *size)
        refuse(join(path, name), std::to_string(value.size()) + " valori invece di " + std::to_string(*size));
    return value;
}

std::int64_t integer(const Json &value, const std::string &path, std::int64_t minimum, std::int64_t maximum)
{
    // Strict about the kind: 3.0, true and "3" are all refused where an integer is due.
    if (!value.is_number_integer())
        refuse(path, shortText(value) + " non è un intero");
    // An unsigned value past 2^63 - 1 has to be caught before the conversion below:
    // 18446744073709551615 would turn into -1 and could pass a range that starts at -1.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        refuse(path, shortText(value) + " fuori da " + std::to_string(minimum) + " ... " + std::to_string(maximum));
    const auto number = value.get<std::int64_t>();
    // Both ends are allowed; a caller that passes the same value twice asks for that value alone.
    if (number < minimum || number > maximum)
        refuse(path, std::to_string(number) + " fuori da " + std::to_string(minimum) + " ... " + std::to_string(maximum));
    return number;
}

// Takes integers as well: 3 reads as 3.0. The range is left to the caller.
double number(const Json &value, const std::string &path)
{
    if (!value.is_number())
        refuse(path, shortText(value) + " non è un numero");
    return value.get<double>();
}

// A probability, or NaN for null: a prediction not computed.
double prediction(const Json &value, const std::string &path)
{
    if (value.is_null())
        return std::numeric_limits<double>::quiet_NaN();
    const double p = number(value, path);
    // Written as a negated "inside" test, so that a NaN would fail it too; "p < 0 || p > 1" would
    // let one through.
    if (!(p >= 0 && p <= 1))
        refuse(path, shortText(value) + " fuori da 0 ... 1");
    return p;
}

bool flag(const Json &value, const std::string &path)
{
    // 0 and 1 are refused: the writer puts true or false.
    if (!value.is_boolean())
        refuse(path, shortText(value) + " non è true o false");
    return value.get<bool>();
}

double finiteNumber(const Json &value, const std::string &path, double minimum, double maximum)
{
    const double x = number(value, path);
    // Both ends are allowed, and the negated form refuses NaN. The bounds in the message go
    // through Json, which writes them as short as the file's own numbers.
    if (!(x >= minimum && x <= maximum))
        refuse(path, shortText(value) + " fuori da " + Json(minimum).dump() + " ... " + Json(maximum).dump());
    return x;
}

// The reverse of importanceJson: null for the whole object means not measured, while null for the
// relative error alone means infinite.
std::optional<RareFalseAlarmResult> readImportance(const Json &json, const std::string &path)
{
    if (json.is_null())
        return std::nullopt;
    if (!json.is_object())
        refuse(path, "non è un oggetto JSON né null");
    onlyFields(json, {"stima", "errore_standard", "errore_relativo", "ic", "prove", "gruppi", "sopra", "passi", "inclinazione", "piano"},
               path);
    constexpr double kBig = std::numeric_limits<double>::max();
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    RareFalseAlarmResult r;
    r.estimate = finiteNumber(field(json, "stima", path), join(path, "stima"), 0, 1);
    r.standardError = finiteNumber(field(json, "errore_standard", path), join(path, "errore_standard"), 0, kBig);
    const Json &relative = field(json, "errore_relativo", path);
    r.relativeError = relative.is_null() ? std::numeric_limits<double>::infinity()
                                         : finiteNumber(relative, join(path, "errore_relativo"), 0, kBig);
    const Json &interval = list(json, "ic", path, 2);
    r.interval.low = finiteNumber(interval[0], join(path, "ic") + "[0]", 0, 1);
    // The low end just read is the lower bound of the high one, so the interval cannot be
    // reversed: after 0.2, a high end of 0.1 is refused.
    r.interval.high = finiteNumber(interval[1], join(path, "ic") + "[1]", r.interval.low, 1);
    r.trials = integer(field(json, "prove", path), join(path, "prove"), 0, kMost);
    r.groups = integer(field(json, "gruppi", path), join(path, "gruppi"), 0, kMost);
    // Bounded by the trials, which must therefore be read first.
    r.above = integer(field(json, "sopra", path), join(path, "sopra"), 0, r.trials);
    r.steps = integer(field(json, "passi", path), join(path, "passi"), 0, kMost);
    r.tilt = finiteNumber(field(json, "inclinazione", path), join(path, "inclinazione"), -kBig, kBig);
    const std::string planPath = join(path, "piano");
    const Json &plan = object(json, "piano", path);
    onlyFields(plan, {"gruppi", "prove_per_gruppo", "varianza_relativa"}, planPath);
    r.plan.groups = integer(field(plan, "gruppi", planPath), join(planPath, "gruppi"), 0, kMost);
    // The upper bound is that of int, so the cast loses nothing; the smallest plan allowed has one
    // trial in a group.
    r.plan.trialsPerGroup =
        int(integer(field(plan, "prove_per_gruppo", planPath), join(planPath, "prove_per_gruppo"), 1, std::numeric_limits<int>::max()));
    r.plan.relativeVariance =
        finiteNumber(field(plan, "varianza_relativa", planPath), join(planPath, "varianza_relativa"), 0, kBig);
    return r;
}

// Checks the kind of each field, then hands the settings as a whole to settingsError. readCampaign
// calls it before the lengths, because their sizes, steps and Si/Ni are all checked against these
// settings.
CampaignSettings readSettings(const Json &root)
{
    const std::string path = "impostazioni";
    const Json &json = object(root, path, "");
    onlyFields(json,
               {"beta", "pfa_obiettivo", "sini_da_db", "sini_a_db", "sini_passo_db", "passi_per_punto",
                "passi_rumore_max", "seme", "ingressi", "correlatore_lineare", "campionamento_importanza"},
               path);
    CampaignSettings settings;
    // Emptied first: push_back would otherwise add the file's lengths after whatever a default
    // CampaignSettings holds.
    settings.lengths.clear();
    const Json &lengths = list(json, "beta", path, std::nullopt);
    // The upper limit of 30000 also keeps the cast to int16_t exact, as that type ends at 32767.
    for (std::size_t i = 0; i < lengths.size(); ++i)
        settings.lengths.push_back(std::int16_t(integer(lengths[i], at(join(path, "beta"), i), 1, 30000)));
    settings.falseAlarms.clear();
    const Json &targets = list(json, "pfa_obiettivo", path, std::nullopt);
    for (std::size_t i = 0; i < targets.size(); ++i)
        settings.falseAlarms.push_back(number(targets[i], at(join(path, "pfa_obiettivo"), i)));
    // Only the kind is checked here; the range of Si/Ni is judged with the other settings by
    // settingsError below.
    settings.dbFrom = number(field(json, "sini_da_db", path), join(path, "sini_da_db"));
    settings.dbTo = number(field(json, "sini_a_db", path), join(path, "sini_a_db"));
    settings.dbStep = number(field(json, "sini_passo_db", path), join(path, "sini_passo_db"));
    settings.steps = integer(field(json, "passi_per_punto", path), join(path, "passi_per_punto"), kMinimumSteps, kMaximumSteps);
    settings.noiseCap =
        integer(field(json, "passi_rumore_max", path), join(path, "passi_rumore_max"), kMinimumNoiseCap, kMaximumNoiseCap);
    // A text: a seed past 2^53 reads the same in every reader of JSON.
    const Json &seed = field(json, "seme", path);
    // A seed that is not a string becomes an empty text and is refused below with the other
    // faults; get<std::string>() on it would throw the library's own exception, without the place.
    const std::string seedText = seed.is_string() ? seed.get<std::string>() : std::string();
    const auto parsed = std::from_chars(seedText.data(), seedText.data() + seedText.size(), settings.seed);
    // from_chars stops at the first character it cannot use, so "12x" would pass as 12 without the
    // test that the whole text was consumed. A number too large for the seed shows up in ec.
    if (!seed.is_string() || seedText.empty() || parsed.ec != std::errc() || parsed.ptr != seedText.data() + seedText.size()
        || seedText.find_first_not_of("0123456789") != std::string::npos)
        refuse(join(path, "seme"), shortText(seed) + " non è un intero da 0 a 18446744073709551615 tra virgolette");
    const Json &law = field(json, "ingressi", path);
    // A value of another kind compares unequal to both texts and so ends in the refusal.
    if (law == "uniformi")
        settings.law = InputLaw::uniform;
    else if (law == "gaussiani")
        settings.law = InputLaw::gaussian;
    else
        refuse(join(path, "ingressi"), shortText(law) + " non è \"uniformi\" né \"gaussiani\"");
    settings.linear = flag(field(json, "correlatore_lineare", path), join(path, "correlatore_lineare"));
    settings.rareFalseAlarms =
        flag(field(json, "campionamento_importanza", path), join(path, "campionamento_importanza"));
    // An empty text means that settingsError has nothing to object to.
    if (const std::string why = settingsError(settings); !why.empty())
        refuse(path, why);
    return settings;
}

// Reads what int128Text wrote. An integer outside quotes is refused, even a small one.
__int128 int128(const Json &value, const std::string &path)
{
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    const bool negative = !text.empty() && text[0] == '-';
    // One minus sign is taken off; in "--5" the second stays among the digits and is refused.
    const std::string digits = negative ? text.substr(1) : text;
    // 38 digits stay below 2^127.
    if (!value.is_string() || digits.empty() || digits.size() > 38 || digits.find_first_not_of("0123456789") != std::string::npos)
        refuse(path, shortText(value) + " non è un intero tra virgolette");
    __int128 number = 0;
    // Adds a digit at a time: "120" goes through 1, 12 and 120.
    for (const char c : digits)
        number = number * 10 + (c - '0');
    return negative ? -number : number;
}

OutputSums readSums(const Json &json, std::string_view name, const std::string &path)
{
    const Json &pair = list(json, name, path, 2);
    OutputSums sums;
    sums.sum = int128(pair[0], at(join(path, name), 0));
    sums.squares = int128(pair[1], at(join(path, name), 1));
    // The plain sum may be negative, a sum of squares may not.
    if (sums.squares < 0)
        refuse(at(join(path, name), 1), "una somma di quadrati negativa");
    return sums;
}

// A histogram on the length's grid, holding `steps` steps, its first and last bins reached.
OutputHistogram readHistogram(const Json &json, const std::string &path, int binBits, std::int64_t steps)
{
    const std::string place = join(path, "istogramma");
    const Json &histogram = object(json, "istogramma", path);
    onlyFields(histogram, {"bit", "primo", "conteggi"}, place);
    // The same value as minimum and maximum: just the grid of this length is accepted, since the
    // counts of another bin width could not be added to those of a continued campaign.
    const auto bits = integer(field(histogram, "bit", place), join(place, "bit"), binBits, binBits);
    // Twice the output lies in [-1, 1]: bins -1 to 2^(bits + 1).
    const std::int64_t highest = std::int64_t(1) << (bits + 1);
    // With 3 bits the highest bin is 2^4 = 16, so the first may lie from -1 to 16.
    const std::int64_t first = integer(field(histogram, "primo", place), join(place, "primo"), -1, highest);
    const Json &values = list(histogram, "conteggi", place, std::nullopt);
    // The last bin is first + size - 1: from bin 14, three counts end at 16 and fit a grid of 3
    // bits, four end at 17 and are refused.
    if (first + std::int64_t(values.size()) - 1 > highest)
        refuse(join(place, "conteggi"), "bin oltre la griglia");
    std::vector<std::int64_t> counts;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // No bin can hold more than all the steps.
        counts.push_back(integer(values[i], at(join(place, "conteggi"), i), 0, steps));
        total += counts.back();
    }
    // Zeros at either end are refused, so a histogram with counts has a single way to be written.
    // An empty list passes here and fits just a point of 0 steps, by the total below.
    if (!counts.empty() && (counts.front() == 0 || counts.back() == 0))
        refuse(join(place, "conteggi"), "il primo e l'ultimo bin non sono raggiunti");
    // Ties the histogram to the steps of the same point or chain: a count altered in one of the
    // two places shows up here.
    if (total != steps)
        refuse(join(place, "conteggi"), std::to_string(total) + " passi invece di " + std::to_string(steps));
    return OutputHistogram::fromCounts(int(bits), first, std::move(counts));
}

// Reads the counts but leaves their histogram to the caller, who keeps it in a different place for
// a point and for a last chain. The counts above a threshold are bounded by the steps just read,
// and these by `most`.
ChainCounts readCounts(const Json &json, const std::string &path, std::size_t targets, bool linear, std::int64_t most)
{
    ChainCounts counts;
    counts.steps = integer(field(json, "passi", path), join(path, "passi"), 0, most);
    const Json &above = list(json, "sopra", path, targets);
    for (std::size_t t = 0; t < targets; ++t)
        counts.above[t] = integer(above[t], at(join(path, "sopra"), t), 0, counts.steps);
    // Without the linear correlator its counts and sums keep their initial values; readPoint
    // refuses a file that has them all the same.
    if (linear) {
        const Json &aboveLin = list(json, "sopra_lineare", path, targets);
        for (std::size_t t = 0; t < targets; ++t)
            counts.aboveLin[t] = integer(aboveLin[t], at(join(path, "sopra_lineare"), t), 0, counts.steps);
    }
    counts.outputs = readSums(json, "somme", path);
    if (linear)
        counts.linearOutputs = readSums(json, "somme_lineari", path);
    return counts;
}

// One value for each target, null read as NaN.
std::vector<double> readPredictions(const Json &json, std::string_view name, const std::string &path, std::size_t targets)
{
    const Json &values = list(json, name, path, targets);
    std::vector<double> predictions;
    for (std::size_t t = 0; t < targets; ++t)
        predictions.push_back(prediction(values[t], at(join(path, name), t)));
    // A point's predictions are computed together: all or none.
    const auto known = std::count_if(predictions.begin(), predictions.end(), [](double p) { return !std::isnan(p); });
    // With 3 targets, 0 or 3 known predictions pass, while 1 or 2 are refused.
    if (known != 0 && known != std::ptrdiff_t(targets))
        refuse(join(path, name), "alcune previsioni nulle e altre no");
    return predictions;
}

// A point: its counts, its chains (each within the point's own `wholeChains`), its last chain
// when the steps a point are not whole chains (lastSteps, 0 for the noise beam), its predictions.
SavedPoint readPoint(const Json &json, const std::string &path, const CampaignSettings &settings, std::int64_t wholeChains,
                     int lastSteps, std::optional<double> dB, int binBits)
{
    if (!json.is_object())
        refuse(path, "non è un oggetto JSON");
    // The allowed fields follow from dB: the noise beam has no Si/Ni, no Gaussian prediction and
    // no short last chain.
    if (dB)
        onlyFields(json, {"sini_db", "passi", "sopra", "sopra_lineare", "somme", "somme_lineari", "istogramma", "catene",
                          "ultima_catena", "prevista", "gaussiana"},
                   path);
    else
        onlyFields(json, {"passi", "sopra", "sopra_lineare", "somme", "somme_lineari", "istogramma", "catene", "prevista"},
                   path);
    // The lists above allow the linear fields in any campaign; whether they belong is decided here
    // by the settings.
    for (const char *linearOnly : {"sopra_lineare", "somme_lineari"}) {
        if (!settings.linear && json.contains(linearOnly))
            refuse(join(path, linearOnly), "conteggi lineari in una campagna senza correlatore lineare");
    }
    const std::size_t targets = settings.falseAlarms.size();
    if (dB) {
        const double written = number(field(json, "sini_db", path), join(path, "sini_db"));
        // Compared exactly: the points are matched to dbPoints() by index, and savedModel later
        // finds them by their exact Si/Ni.
        if (written != *dB)
            refuse(join(path, "sini_db"), shortText(field(json, "sini_db", path)) + " invece di "
                                              + Json(*dB).dump() + ", il punto delle impostazioni");
    }
    SavedPoint point;
    // At most all the whole chains and the short last one; a point of a stopped campaign may have
    // fewer.
    const ChainCounts total =
        readCounts(json, path, targets, settings.linear, wholeChains * kStepsPerChain + lastSteps);
    // Checked against the total steps, so it includes the last chain.
    point.histogram = readHistogram(json, path, binBits, total.steps);

    const Json &chains = list(json, "catene", path, std::nullopt);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const std::string place = at(join(path, "catene"), i);
        if (!chains[i].is_array() || chains[i].size() != 2)
            refuse(place, "non è una coppia [prima, fine)");
        // The end is one past the last chain, so it may equal wholeChains. Each number is checked
        // alone here; the ranges together go to countedChainsError below.
        point.counted.whole.push_back(
            {integer(chains[i][0], place + "[0]", 0, wholeChains), integer(chains[i][1], place + "[1]", 0, wholeChains)});
    }
    // The steps are counted again from the chains, to be compared with the total written: ranges
    // [0, 4) and [6, 8) hold 6 chains, so 6 * kStepsPerChain steps.
    std::int64_t steps = 0;
    for (const ChainRange &range : point.counted.whole)
        steps += (range.end - range.first) * kStepsPerChain;
    // Missing while the campaign has not reached it; complete() then takes the point as
    // unfinished.
    if (const auto last = json.find("ultima_catena"); last != json.end()) {
        const std::string place = join(path, "ultima_catena");
        if (!last->is_object())
            refuse(place, "non è un oggetto JSON");
        onlyFields(*last, {"catena", "passi", "sopra", "sopra_lineare", "somme", "somme_lineari", "istogramma"}, place);
        if (lastSteps == 0)
            refuse(place, "un'ultima catena più corta dove i passi per punto sono catene intere");
        // One index is allowed: the whole chains run from 0 to wholeChains - 1, and the short one
        // comes right after them.
        point.counted.lastChain = integer(field(*last, "catena", place), join(place, "catena"), wholeChains, wholeChains);
        point.counted.last = readCounts(*last, place, targets, settings.linear, lastSteps);
        point.counted.last->histogram = readHistogram(*last, place, binBits, point.counted.last->steps);
        // readCounts has set just an upper bound. A chain is either counted to its end or not
        // kept, so fewer steps are a fault too.
        if (point.counted.last->steps != lastSteps)
            refuse(join(place, "passi"), std::to_string(point.counted.last->steps) + " invece dei " + std::to_string(lastSteps)
                                             + " dell'ultima catena di ogni punto");
        steps += lastSteps;
    }
    if (total.steps != steps)
        refuse(join(path, "passi"), std::to_string(total.steps) + ", ma le catene del punto ne contano " + std::to_string(steps));
    // The whole chains' counts are the point's less its last chain's; their histogram is kept
    // whole in point.histogram, as a campaign's result holds it.
    point.counted.wholeCounts = total;
    // Splits the total back into its whole chains and its last one: 900 steps above a threshold,
    // 40 of them in the last chain, leave 860. A negative remainder means that the two sets of
    // counts do not belong together.
    if (point.counted.last) {
        ChainCounts &whole = point.counted.wholeCounts;
        const ChainCounts &last = *point.counted.last;
        for (std::size_t t = 0; t < targets; ++t) {
            whole.above[t] -= last.above[t];
            whole.aboveLin[t] -= last.aboveLin[t];
            if (whole.above[t] < 0 || whole.aboveLin[t] < 0)
                refuse(join(path, "ultima_catena"), "conta più del punto intero");
        }
        whole.steps -= lastSteps;
        whole.outputs.sum -= last.outputs.sum;
        whole.outputs.squares -= last.outputs.squares;
        whole.linearOutputs.sum -= last.linearOutputs.sum;
        whole.linearOutputs.squares -= last.linearOutputs.squares;
        if (whole.outputs.squares < 0 || whole.linearOutputs.squares < 0)
            refuse(join(path, "ultima_catena"), "somme maggiori di quelle del punto intero");
        // Just the check is wanted here, and the difference is dropped; countedCampaign computes
        // it again when the whole chains' histogram is needed.
        if (!withoutPart(point.histogram, last.histogram))
            refuse(join(path, "ultima_catena.istogramma"), "non è una parte dell'istogramma del punto");
    }
    // Called after the subtraction, because it judges the split counts and the ranges as the
    // engine will receive them.
    if (const std::string why = countedChainsError(point.counted, wholeChains, targets, settings.linear); !why.empty())
        refuse(path, why);

    point.predicted = readPredictions(json, "prevista", path, targets);
    if (dB)
        point.gaussian = readPredictions(json, "gaussiana", path, targets);
    return point;
}

// A target's required Si/Ni at each level: predicted or not, and each value, null where no Si/Ni
// reaches the level.
SavedLength::Required readRequired(const Json &json, const std::string &path)
{
    if (!json.is_object())
        refuse(path, "non è un oggetto JSON");
    onlyFields(json, {"calcolato", "previsto", "previsto_lineare"}, path);
    SavedLength::Required required;
    // Tells two kinds of null apart: with true, a null level is one that no Si/Ni reaches; with
    // false, the levels have not been computed.
    required.done = flag(field(json, "calcolato", path), join(path, "calcolato"));
    // The two fields have the same form, so one loop fills both arrays through a pointer to each.
    for (const auto &[name, values] : {std::pair{"previsto", &required.oneBit}, std::pair{"previsto_lineare", &required.linear}}) {
        const Json &list_ = list(json, name, path, kRequiredDetections.size());
        for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
            // A null leaves the level's optional empty.
            if (!list_[k].is_null())
                (*values)[k] = finiteNumber(list_[k], at(join(path, name), k), -1000, 1000);
        }
    }
    // A value beside "calcolato": false would be lost, as savedModel looks at the values just when
    // the target is done.
    if (!required.done && (std::any_of(required.oneBit.begin(), required.oneBit.end(), [](auto v) { return v.has_value(); })
                           || std::any_of(required.linear.begin(), required.linear.end(), [](auto v) { return v.has_value(); })))
        refuse(path, "Si/Ni previsti per un obiettivo non ancora calcolato");
    return required;
}

// Reads one length against the length the settings have at the same index. The order matters:
// readCampaign and reopenedResult pair lengths, targets and points by index.
SavedLength readLength(const Json &json, const std::string &path, const CampaignSettings &settings, std::int16_t length)
{
    if (!json.is_object())
        refuse(path, "non è un oggetto JSON");
    onlyFields(json, {"beta", "soglie", "soglie_lineari", "importanza", "richiesto", "rumore", "punti"}, path);
    SavedLength saved;
    saved.length = std::int16_t(integer(field(json, "beta", path), join(path, "beta"), 1, 30000));
    if (saved.length != length)
        refuse(join(path, "beta"), std::to_string(saved.length) + " invece di " + std::to_string(length) + " delle impostazioni");
    const std::size_t targets = settings.falseAlarms.size();
    const Json &thresholds = list(json, "soglie", path, targets);
    for (std::size_t t = 0; t < targets; ++t) {
        const double threshold = number(thresholds[t], at(join(path, "soglie"), t));
        // Both ends are excluded, and the negated form would refuse NaN.
        if (!(threshold > -1 && threshold < 1))
            refuse(at(join(path, "soglie"), t), shortText(thresholds[t]) + " fuori da -1 ... 1");
        saved.thresholds.push_back(threshold);
    }
    if (settings.linear) {
        const Json &linearThresholds = list(json, "soglie_lineari", path, targets);
        for (std::size_t t = 0; t < targets; ++t) {
            const double threshold = number(linearThresholds[t], at(join(path, "soglie_lineari"), t));
            // The engine computes these again; a file of another build may differ in the last digits.
            const double own = linear::threshold(settings.falseAlarms[t], length);
            // A relative tolerance: for a threshold of 0.05 the difference may be up to 5e-11. The
            // file's own value is the one kept.
            if (!(std::abs(threshold - own) <= 1e-9 * std::abs(own)))
                refuse(at(join(path, "soglie_lineari"), t), shortText(linearThresholds[t])
                                                                + " non è la soglia del correlatore lineare per questa P(FA)");
            saved.linearThresholds.push_back(threshold);
        }
    } else if (json.contains("soglie_lineari")) {
        refuse(join(path, "soglie_lineari"), "soglie lineari in una campagna senza correlatore lineare");
    }
    // The field must be present when the settings ask for importance sampling and absent when they
    // do not, as for the linear thresholds above.
    if (settings.rareFalseAlarms) {
        const Json &importance = list(json, "importanza", path, targets);
        for (std::size_t t = 0; t < targets; ++t)
            saved.importance.push_back(readImportance(importance[t], at(join(path, "importanza"), t)));
    } else if (json.contains("importanza")) {
        refuse(join(path, "importanza"), "campionamento d'importanza in una campagna che non lo fa");
    }
    const Json &required = list(json, "richiesto", path, targets);
    for (std::size_t t = 0; t < targets; ++t)
        saved.required.push_back(readRequired(required[t], at(join(path, "richiesto"), t)));
    // One bin width for the length, shared by the noise beam and all its points.
    const int binBits = histogramBits(length);
    // The noise beam is made of whole chains: 0 steps in a last chain, and no Si/Ni.
    saved.noise = readPoint(object(json, "rumore", path), join(path, "rumore"), settings,
                            noiseSteps(settings) / kStepsPerChain, 0, std::nullopt, binBits);
    const std::vector<double> db = settings.dbPoints();
    const Json &points = list(json, "punti", path, db.size());
    // Splits the steps of a point into whole chains and a rest: if a chain had 1000 steps, 2500
    // would make 2 whole chains and a last one of 500.
    for (std::size_t i = 0; i < db.size(); ++i)
        saved.points.push_back(readPoint(points[i], at(join(path, "punti"), i), settings, settings.steps / kStepsPerChain,
                                         int(settings.steps % kStepsPerChain), db[i], binBits));
    return saved;
}

// Whether the chains, the predictions of P(FA) and P(D) and the importance samplings are all
// there. The required Si/Ni are left out: readCampaign judges them apart, as a finished campaign
// may lack them.
bool complete(const SavedCampaign &saved)
{
    const std::int64_t noiseChains = noiseSteps(saved.settings) / kStepsPerChain;
    const std::int64_t pointChains = saved.settings.steps / kStepsPerChain;
    const bool hasLast = saved.settings.steps % kStepsPerChain != 0;
    // The last chain must be present when the steps leave a rest and absent when they do not. For
    // the noise beam it is expected absent.
    const auto done = [](const SavedPoint &point, std::int64_t chains, bool last) {
        return point.counted.wholeChains() == chains && point.counted.last.has_value() == last
               && std::none_of(point.predicted.begin(), point.predicted.end(), [](double p) { return std::isnan(p); });
    };
    for (const SavedLength &length : saved.lengths) {
        if (!done(length.noise, noiseChains, false))
            return false;
        for (const auto &importance : length.importance) {
            if (!importance)
                return false;
        }
        for (const SavedPoint &point : length.points) {
            if (!done(point, pointChains, hasLast))
                return false;
        }
    }
    return true;
}

// The line and column of a byte of the text, from 1.
std::pair<std::size_t, std::size_t> lineOf(std::string_view text, std::size_t byte)
{
    // A fault at the end of the text can lie past its last byte; the position is cut to the size.
    const std::string_view before = text.substr(0, std::min(byte, text.size()));
    const std::size_t line = std::size_t(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t lineStart = before.rfind('\n');
    return {line, before.size() - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1};
}

// Requires the check to be the last field in the writer's own layout, then compares it with the
// CRC-32 of the text. Because the text itself is checked and not the parsed values, a change of
// spacing alone is refused too.
void checkBytes(std::string_view text, const Json &root)
{
    // Searched from the end, since the check is the last field.
    const std::size_t place = text.rfind(kCheckField);
    const std::size_t digits = place == std::string_view::npos ? 0 : place + kCheckField.size();
    const Json &written = field(root, "controllo", "");
    // The order of the tests matters: a field not found stops the test before any substr, and the
    // exact size ensures that eight digits and the ending follow. The parsed value must also
    // match, so the digits found are those of the root's field.
    if (place == std::string_view::npos || text.size() != digits + kCheckDigits + kCheckEnd.size()
        || text.substr(digits + kCheckDigits) != kCheckEnd || !written.is_string()
        || written.get<std::string>() != "crc32:" + std::string(text.substr(digits, kCheckDigits)))
        refuse("controllo", "non è l'ultimo campo del file, scritto come lo scrive il programma");
    // campaignFileText computed the check with eight zeros in this place, so they are put back
    // before computing it again.
    std::string zeroed(text);
    zeroed.replace(digits, kCheckDigits, kCheckDigits, '0');
    if (checkOf(zeroed) != text.substr(digits, kCheckDigits))
        refuse("controllo", "non corrisponde al contenuto: il file è stato modificato o danneggiato dopo il salvataggio");
}

// Goes from the general to the particular: valid JSON, then the format and its version, the
// settings, and the lengths checked against them. The check of the bytes comes last, so that a
// fault found in a field is reported with its place and not just as a damaged file.
SavedCampaign readCampaign(std::string_view text)
{
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &error) {
        // The parser's byte is the one after the fault, counted from 1.
        const std::size_t byte = error.byte > 0 ? std::size_t(error.byte) - 1 : 0;
        const auto [line, column] = lineOf(text, byte);
        // A parse that fails at or past the last byte ran out of text, so the message speaks of a
        // file cut short instead of giving a column.
        if (byte >= text.size())
            refuse("riga " + std::to_string(line), "il file finisce a metà (troncato?)");
        refuse("riga " + std::to_string(line) + ", colonna " + std::to_string(column), "testo JSON non valido");
    }
    if (!root.is_object() || !root.contains("formato"))
        refuse("", "non è un file di campagna di simulatore-terna (manca il campo " + quoted("formato") + ")");
    const Json &format = root["formato"];
    // The kind is tested first: get<std::string>() on another kind would throw.
    if (!format.is_string() || format.get<std::string>() != kCampaignFormat)
        refuse("formato", shortText(format) + ": non è un file di campagna di simulatore-terna");
    const Json &version = field(root, "versione", "");
    if (!version.is_number_integer() || version.get<std::int64_t>() < 1)
        refuse("versione", shortText(version) + " non è una versione del formato");
    if (version.get<std::int64_t>() > kCampaignFileVersion)
        refuse("versione", std::to_string(version.get<std::int64_t>()) + ": questo programma legge i file fino alla versione "
                               + std::to_string(kCampaignFileVersion));
    // After the version: a file of a newer format is reported as such, and not for the first field
    // this reader does not know.
    onlyFields(root, {"formato", "versione", "impostazioni", "interrotta", "lunghezze", "controllo"}, "");

    SavedCampaign saved;
    saved.settings = readSettings(root);
    saved.partial = flag(field(root, "interrotta", ""), "interrotta");
    const Json &lengths = list(root, "lunghezze", "", saved.settings.lengths.size());
    for (std::size_t l = 0; l < lengths.size(); ++l)
        saved.lengths.push_back(readLength(lengths[l], at("lunghezze", l), saved.settings, saved.settings.lengths[l]));
    // A campaign whose model predicts no required Si/Ni leaves them not computed, and is whole.
    const bool allRequired = std::all_of(saved.lengths.begin(), saved.lengths.end(), [](const SavedLength &l) {
        // Asks for every target of every length. It enters just the second test below.
        return std::all_of(l.required.begin(), l.required.end(), [](const SavedLength::Required &r) { return r.done; });
    });
    // The two tests are not opposites. A campaign that claims to be finished must have every chain
    // and prediction that complete() looks at, but may lack the required Si/Ni; one that claims to
    // be stopped must lack something, the required Si/Ni included.
    if (!saved.partial && !complete(saved))
        refuse("interrotta", "false, ma alla campagna mancano catene o previsioni");
    if (saved.partial && complete(saved) && allRequired)
        refuse("interrotta", "true, ma la campagna ha ogni catena e ogni previsione");
    checkBytes(text, root);
    return saved;
}

} // namespace

bool SavedPoint::operator==(const SavedPoint &other) const
{
    return counted == other.counted && histogram == other.histogram && sameNumbers(predicted, other.predicted)
           && sameNumbers(gaussian, other.gaussian);
}

// Doubles are compared exactly, with no tolerance, NaN aside: what is written and read back is
// expected to be the same numbers.
bool SavedLength::operator==(const SavedLength &other) const
{
    return length == other.length && sameNumbers(thresholds, other.thresholds)
           && sameNumbers(linearThresholds, other.linearThresholds)
           && std::equal(importance.begin(), importance.end(), other.importance.begin(), other.importance.end(), sameImportance)
           && required == other.required && noise == other.noise && points == other.points;
}

bool SavedCampaign::operator==(const SavedCampaign &other) const
{
    // The settings are compared member by member, so a member added to CampaignSettings has to be
    // added here to count.
    const CampaignSettings &a = settings, &b = other.settings;
    return a.lengths == b.lengths && a.falseAlarms == b.falseAlarms && a.dbFrom == b.dbFrom && a.dbTo == b.dbTo
           && a.dbStep == b.dbStep && a.steps == b.steps && a.seed == b.seed && a.linear == b.linear
           && a.noiseCap == b.noiseCap && a.rareFalseAlarms == b.rareFalseAlarms && a.law == b.law && partial == other.partial
           && lengths == other.lengths;
}

// Turns the result around: the engine keeps points by target and then by Si/Ni, the saved form
// keeps each Si/Ni with a list over the targets. The settings decide whether the linear thresholds
// and the importance samplings are copied, as they decide which fields the file has.
SavedCampaign savedCampaign(const CampaignResult &result)
{
    SavedCampaign saved;
    saved.settings = result.settings;
    saved.partial = result.partial;
    const std::size_t targets = result.settings.falseAlarms.size();
    for (const LengthResult &length : result.lengths) {
        SavedLength kept;
        kept.length = length.length;
        for (const TargetResult &target : length.targets) {
            kept.thresholds.push_back(target.threshold);
            if (result.settings.linear)
                kept.linearThresholds.push_back(target.linearThreshold);
            // The noise beam's predictions are gathered in this loop over the targets; its counts
            // follow after the loop.
            kept.noise.predicted.push_back(target.measured.predicted);
            if (result.settings.rareFalseAlarms)
                kept.importance.push_back(target.importance);
            SavedLength::Required required;
            // One flag serves the whole target, taken from its first level; reopenedResult gives
            // it back to each level.
            required.done = target.required[0].predictionDone;
            for (std::size_t k = 0; k < kRequiredDetections.size(); ++k) {
                required.oneBit[k] = target.required[k].predicted;
                required.linear[k] = target.required[k].predictedLinear;
            }
            kept.required.push_back(required);
        }
        // A point without a histogram gets a default one.
        const auto histogramOf = [](const PointOutputs &outputs) {
            return outputs.histogram ? *outputs.histogram : OutputHistogram();
        };
        // The counted points have the noise beam at index 0 and the i-th Si/Ni at i + 1, while
        // length.outputs starts from the first Si/Ni.
        kept.noise.counted = length.counted.at(0);
        kept.noise.histogram = histogramOf(length.noise);
        // The number of points is read from the first target's list, which is there just when
        // there is a target.
        const std::size_t points = targets > 0 ? length.points[0].size() : 0;
        for (std::size_t i = 0; i < points; ++i) {
            SavedPoint point;
            point.counted = length.counted.at(i + 1);
            point.histogram = histogramOf(length.outputs.at(i));
            for (std::size_t t = 0; t < targets; ++t) {
                // Target first and point second in the result; the opposite in the saved form.
                point.predicted.push_back(length.points[t][i].detection.predicted);
                point.gaussian.push_back(length.points[t][i].gaussianDetection);
            }
            kept.points.push_back(std::move(point));
        }
        saved.lengths.push_back(std::move(kept));
    }
    return saved;
}

// Builds the document field by field in the order it is read, since the Json type keeps insertion
// order, and fills in the check last. The check has to be the root's last field, or checkBytes
// refuses the file.
std::string campaignFileText(const SavedCampaign &saved)
{
    const CampaignSettings &s = saved.settings;
    const std::size_t targets = s.falseAlarms.size();
    Json root = Json::object();
    root["formato"] = kCampaignFormat;
    root["versione"] = kCampaignFileVersion;
    Json settings = Json::object();
    settings["beta"] = s.lengths;
    settings["pfa_obiettivo"] = s.falseAlarms;
    settings["sini_da_db"] = s.dbFrom;
    settings["sini_a_db"] = s.dbTo;
    settings["sini_passo_db"] = s.dbStep;
    settings["passi_per_punto"] = s.steps;
    settings["passi_rumore_max"] = s.noiseCap;
    // As a text, the form readSettings asks for.
    settings["seme"] = std::to_string(s.seed);
    settings["ingressi"] = s.law == InputLaw::gaussian ? "gaussiani" : "uniformi";
    settings["correlatore_lineare"] = s.linear;
    settings["campionamento_importanza"] = s.rareFalseAlarms;
    root["impostazioni"] = settings;
    root["interrotta"] = saved.partial;
    // The Si/Ni of the points are not kept in SavedPoint; they come from the settings by index.
    const std::vector<double> db = s.dbPoints();
    Json lengths = Json::array();
    for (const SavedLength &length : saved.lengths) {
        Json json = Json::object();
        json["beta"] = length.length;
        json["soglie"] = length.thresholds;
        if (s.linear)
            json["soglie_lineari"] = length.linearThresholds;
        if (s.rareFalseAlarms) {
            Json importance = Json::array();
            for (const auto &measured : length.importance)
                importance.push_back(importanceJson(measured));
            json["importanza"] = importance;
        }
        Json required = Json::array();
        for (const SavedLength::Required &r : length.required) {
            // A level without a value is written as null so that the list keeps one entry for each
            // level, the size readRequired asks for.
            const auto values = [](const auto &levels) {
                Json list = Json::array();
                for (const std::optional<double> &v : levels)
                    list.push_back(v ? Json(*v) : Json(nullptr));
                return list;
            };
            required.push_back(Json::object({{"calcolato", r.done}, {"previsto", values(r.oneBit)}, {"previsto_lineare", values(r.linear)}}));
        }
        json["richiesto"] = required;
        json["rumore"] = pointJson(length.noise, std::nullopt, targets, s.linear);
        Json points = Json::array();
        // at() throws if the saved length has more points than the settings give, instead of
        // writing a wrong Si/Ni.
        for (std::size_t i = 0; i < length.points.size(); ++i)
            points.push_back(pointJson(length.points[i], db.at(i), targets, s.linear));
        json["punti"] = points;
        lengths.push_back(json);
    }
    root["lunghezze"] = lengths;
    // Eight zeros hold the place of the check while it is computed; the real digits have the same
    // length, so nothing moves.
    root["controllo"] = "crc32:" + std::string(kCheckDigits, '0');
    std::string text;
    writeJson(text, root, 0);
    // Added before the check is computed: the final newline is covered by it and is part of
    // kCheckEnd.
    text += '\n';
    const std::size_t digits = text.rfind(kCheckField) + kCheckField.size();
    // checkOf runs before replace changes the text, so it sees the zeros, just as checkBytes does.
    text.replace(digits, kCheckDigits, checkOf(text));
    return text;
}

// Gives back either the campaign or a message: the exceptions of the reading stop here.
CampaignFileReading readCampaignFile(std::string_view text)
{
    try {
        return {readCampaign(text), {}};
    } catch (const Refusal &refusal) {
        return {std::nullopt, refusal.message};
    } catch (const nlohmann::json::exception &error) {
        // A value of a kind the checks above let through would land here; none should.
        return {std::nullopt, std::string("valore inatteso nel file (") + error.what() + ")"};
    }
}

CountedCampaign countedCampaign(const CampaignResult &result)
{
    // Goes through the saved form, so a campaign continued from memory and one continued from a
    // file start from the same counts.
    return countedCampaign(savedCampaign(result));
}

CountedCampaign countedCampaign(const SavedCampaign &saved)
{
    // The whole chains' histogram, which a campaign continued starts from, is the point's less
    // its last chain's (readCampaignFile has checked that it holds it).
    const auto withHistogram = [](const SavedPoint &point) {
        // A copy, since the histogram of the whole chains is filled in here and `saved` stays as
        // it is.
        CountedChains counted = point.counted;
        const OutputHistogram none;
        // Without a last chain an empty histogram is taken away, which leaves the point's own.
        counted.wholeCounts.histogram =
            withoutPart(point.histogram, counted.last ? counted.last->histogram : none).value_or(OutputHistogram());
        return counted;
    };
    CountedCampaign counted;
    // One flat list, length by length: the noise beam first, then its points in order of Si/Ni.
    // With 2 lengths of 3 points each, the second noise beam is at index 4.
    for (const SavedLength &length : saved.lengths) {
        counted.points.push_back(withHistogram(length.noise));
        for (const SavedPoint &point : length.points)
            counted.points.push_back(withHistogram(point));
        // One entry for each length and target in the same order, empty where not measured; no
        // entries at all when the campaign does no importance sampling.
        counted.rare.insert(counted.rare.end(), length.importance.begin(), length.importance.end());
    }
    return counted;
}

// A model that answers from the saved predictions and asks the fallback for what they lack.
// Questions are matched by exact equality of doubles, so a threshold must be the one
// model.threshold gave, not a value close to it. The functions share one Lookup, which keeps the
// saved campaign alive for as long as the model or a copy of it exists.
DetectionModel savedModel(std::shared_ptr<const SavedCampaign> saved, DetectionModel fallback)
{
    // The saved length and target a threshold belongs to, the point of a Si/Ni.
    struct Lookup {
        std::shared_ptr<const SavedCampaign> saved;
        // The Si/Ni of the saved points by index; the binary search below needs them in ascending
        // order.
        std::vector<double> db;
        const SavedLength *length(int beta) const
        {
            for (const SavedLength &l : saved->lengths) {
                if (l.length == beta)
                    return &l;
            }
            return nullptr;
        }
        // The index of the target whose threshold is exactly this one; if two targets had the same
        // threshold, the first would be taken.
        static std::optional<std::size_t> target(const SavedLength &l, double threshold)
        {
            const auto found = std::find(l.thresholds.begin(), l.thresholds.end(), threshold);
            return found == l.thresholds.end() ? std::nullopt : std::optional(std::size_t(found - l.thresholds.begin()));
        }
        const SavedPoint *point(const SavedLength &l, double dB) const
        {
            // lower_bound gives the first point not below dB, which need not be dB itself: among
            // -10, -9.5 and -9, asking for -9.4 finds -9, and the equality test turns it into no
            // point.
            const auto found = std::lower_bound(db.begin(), db.end(), dB);
            return found != db.end() && *found == dB ? &l.points[std::size_t(found - db.begin())] : nullptr;
        }
    };
    auto lookup = std::make_shared<const Lookup>(Lookup{saved, saved->settings.dbPoints()});
    DetectionModel model;
    // Found by P(FA) in the settings, whose targets have the same indices as the thresholds of
    // each length.
    model.threshold = [lookup, f = fallback.threshold](double pfa, int beta) {
        const std::vector<double> &targets = lookup->saved->settings.falseAlarms;
        const auto found = std::find(targets.begin(), targets.end(), pfa);
        if (const SavedLength *l = lookup->length(beta); l && found != targets.end())
            return l->thresholds[std::size_t(found - targets.begin())];
        return f(pfa, beta);
    };
    model.falseAlarm = [lookup, f = fallback.falseAlarm](double threshold, int beta) {
        if (const SavedLength *l = lookup->length(beta)) {
            // A NaN is a prediction the campaign had not reached, so the question goes on to the
            // fallback.
            if (const auto t = Lookup::target(*l, threshold); t && !std::isnan(l->noise.predicted[*t]))
                return l->noise.predicted[*t];
        }
        return f(threshold, beta);
    };
    // Makes both detection functions: they search alike and differ in the list they read and in
    // the fallback they ask.
    const auto detection = [lookup](std::function<double(double, double, int)> f, bool gaussian) {
        return [lookup, f, gaussian](double threshold, double dB, int beta) {
            if (const SavedLength *l = lookup->length(beta)) {
                const auto t = Lookup::target(*l, threshold);
                const SavedPoint *p = lookup->point(*l, dB);
                if (t && p) {
                    const double value = gaussian ? p->gaussian[*t] : p->predicted[*t];
                    if (!std::isnan(value))
                        return value;
                }
            }
            return f(threshold, dB, beta);
        };
    };
    model.detection = detection(fallback.detection, false);
    model.gaussianDetection = detection(fallback.gaussianDetection, true);
    model.requiredSiNi = [lookup, f = fallback.requiredSiNi](const exact::DetectionGoal &goal,
                                                            exact::Correlator correlator) -> std::optional<double> {
        const std::vector<double> &targets = lookup->saved->settings.falseAlarms;
        const auto t = std::find(targets.begin(), targets.end(), goal.falseAlarm);
        const auto k = std::find(kRequiredDetections.begin(), kRequiredDetections.end(), goal.detection);
        if (const SavedLength *l = lookup->length(goal.length); l && t != targets.end() && k != kRequiredDetections.end()) {
            const SavedLength::Required &r = l->required[std::size_t(t - targets.begin())];
            // Once the target is done an empty value is an answer too, that no Si/Ni reaches the
            // level, and the fallback is not asked to search again.
            if (r.done)
                return (correlator == exact::Correlator::oneBit ? r.oneBit : r.linear)[std::size_t(k - kRequiredDetections.begin())];
        }
        // This fallback may be unset, and the question then has no answer. The other fallback
        // functions are called without such a test, so they must be set.
        return f ? f(goal, correlator) : std::nullopt;
    };
    model.falseAlarms = fallback.falseAlarms;
    model.detections = fallback.detections;
    // The law comes from the saved campaign and not from the fallback, as the saved predictions
    // were made for it.
    model.law = lookup->saved->settings.law;
    return model;
}

// Rebuilds the result by running the engine on the saved counts, so that rates and intervals are
// derived by the same code as in a fresh campaign. The loops after the run then restore what the
// file says was not known.
CampaignResult reopenedResult(const SavedCampaign &saved)
{
    // Nothing computed: a prediction the file lacks stays unknown.
    const auto unknown = [](auto...) { return std::numeric_limits<double>::quiet_NaN(); };
    DetectionModel none{unknown, unknown, unknown, unknown};
    // No value for any question; whether that means "not reached" or "not computed" is settled
    // below by the saved flag.
    none.requiredSiNi = [](const exact::DetectionGoal &, exact::Correlator) { return std::optional<double>(); };
    none.law = saved.settings.law;
    const auto shared = std::make_shared<const SavedCampaign>(saved);
    Campaign campaign(saved.settings, savedModel(shared, none), countedCampaign(saved));
    CampaignResult result = campaign.run({1, {}, false});
    // The engine computes the linear correlator's predictions itself: those of points whose
    // predictions the campaign had not reached stay unknown, as they were.
    for (std::size_t l = 0; l < result.lengths.size(); ++l) {
        // The result and the saved campaign have the lengths, targets and points in the same
        // order, so one index serves both.
        LengthResult &length = result.lengths[l];
        const SavedLength &kept = saved.lengths[l];
        for (std::size_t t = 0; t < length.targets.size(); ++t) {
            // The one-bit prediction tells whether the campaign had reached this point; the linear
            // one is made unknown along with it.
            if (std::isnan(kept.noise.predicted[t]))
                length.targets[t].measuredLin.predicted = std::numeric_limits<double>::quiet_NaN();
            // Required Si/Ni not predicted by the campaign (stopped, or a model without them) stay so.
            for (RequiredSiNi &required : length.targets[t].required)
                required.predictionDone = kept.required[t].done;
            for (std::size_t i = 0; i < length.points[t].size(); ++i) {
                // The indices are swapped: target first in the result, point first in the saved
                // form.
                if (std::isnan(kept.points[i].predicted[t]))
                    length.points[t][i].detectionLin.predicted = std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    // The saved state replaces the one the run arrived at.
    result.partial = saved.partial;
    return result;
}

// Says why a saved campaign cannot be continued with these settings; an empty text means that it
// can. The counts hold for the lengths, thresholds, Si/Ni, seed and law they were made with, so
// just the amount of steps may change.
std::string continuationError(const SavedCampaign &saved, const CampaignSettings &settings)
{
    const CampaignSettings &from = saved.settings;
    if (settings.lengths != from.lengths || settings.falseAlarms != from.falseAlarms || settings.dbFrom != from.dbFrom
        || settings.dbTo != from.dbTo || settings.dbStep != from.dbStep || settings.seed != from.seed
        || settings.linear != from.linear || settings.rareFalseAlarms != from.rareFalseAlarms || settings.law != from.law)
        return "si possono cambiare solo i passi per punto e i passi di rumore al massimo";
    // Equal steps are allowed: a stopped campaign can be taken up again as it was.
    if (settings.steps < from.steps)
        return "passi per punto meno dei " + std::to_string(from.steps) + " già contati";
    // The cap on noise steps may even be lowered, as long as the noise chains already counted
    // still fit.
    const std::int64_t noiseChains = noiseSteps(settings) / kStepsPerChain;
    for (const SavedLength &length : saved.lengths) {
        // The end of the last range stands for the number of chains reached: with chains up to
        // [36, 40) counted, the new settings must give at least 40 noise chains. A noise beam with
        // no chains yet sets no limit.
        if (!length.noise.counted.whole.empty() && length.noise.counted.whole.back().end > noiseChains)
            return "passi di rumore meno di quelli già contati";
    }
    return {};
}

} // namespace terna::campaign
