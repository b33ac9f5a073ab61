/*
 * Carries the campaign controls and the scale of P(D) to the settings store and back, one key a
 * value. Writing is direct; reading distrusts the store, since a value may be absent or not fit
 * its control. The controls start from the defaults of CampaignControls and each value that passes
 * its check replaces one, so a bad entry costs only its own field. The words written for the scale
 * and the law are the ones compared on reading, so the two directions must change together.
 */
#include "window/detection/kept_campaign.h"

#include "window/shared/kept_settings.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

using namespace terna::campaign;

namespace {

// The numbers kept under a key when every one is among those allowed.
template <typename T, std::size_t N>
std::optional<std::vector<T>> among(const KeptSettings &settings, const QString &key, const std::array<T, N> &allowed)
{
    // The widest finite bounds, so that membership in the allowed values decides and not a range.
    const std::optional<QList<double>> kept =
        settings.numbers(key, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    if (!kept)
        return std::nullopt;
    std::vector<T> values;
    for (const double number : *kept) {
        const auto found = std::find(allowed.begin(), allowed.end(), number);
        // One unknown or repeated number refuses the whole list: with 1 and 2 allowed, "1 2"
        // passes, while "1 3" and "1 1" give nothing. The comparison is exact, so a fractional
        // target must come back from the store as the same double.
        if (found == allowed.end() || std::find(values.begin(), values.end(), *found) != values.end())
            return std::nullopt;
        values.push_back(*found);
    }
    return values;
}

template <typename T>
QList<double> numberList(const std::vector<T> &values)
{
    QList<double> numbers;
    for (const T value : values)
        numbers << double(value);
    return numbers;
}

// The words of the scales in the file.
const std::pair<ProbabilityScale, const char *> kScaleWords[] = {
    {ProbabilityScale::Linear, "lineare"}, {ProbabilityScale::Normal, "probabilita"}, {ProbabilityScale::Logarithmic, "logaritmica"}};

} // namespace

void keepDetectionScale(KeptSettings &settings, ProbabilityScale scale)
{
    // A scale without a row in kScaleWords writes nothing and leaves the word kept before.
    for (const auto &[kind, word] : kScaleWords) {
        if (kind == scale)
            settings.setText(kept_keys::kDetectionScale, QString::fromLatin1(word));
    }
}

std::optional<ProbabilityScale> keptDetectionScale(const KeptSettings &settings)
{
    const std::optional<QString> word = settings.text(kept_keys::kDetectionScale);
    for (const auto &[kind, name] : kScaleWords) {
        // An empty optional equals no word, so a missing key falls through to nothing just as an
        // unknown word does.
        if (word == QLatin1String(name))
            return kind;
    }
    return std::nullopt;
}

void keepCampaignControls(KeptSettings &settings, const CampaignControls &controls)
{
    namespace keys = kept_keys;
    settings.setNumbers(keys::kLengths, numberList(controls.lengths));
    settings.setNumbers(keys::kFalseAlarms, numberList(controls.falseAlarms));
    settings.setText(keys::kOtherFalseAlarm, controls.otherFalseAlarm);
    settings.setNumber(keys::kDbFrom, controls.dbFrom);
    settings.setNumber(keys::kDbTo, controls.dbTo);
    settings.setNumber(keys::kDbStep, controls.dbStep);
    settings.setInteger(keys::kSteps, controls.steps);
    settings.setInteger(keys::kNoiseCap, controls.noiseCap);
    settings.setText(keys::kSeed, controls.seed);
    settings.setFlag(keys::kLinear, controls.linear);
    settings.setFlag(keys::kImportance, controls.rareFalseAlarms);
    // Any law other than gaussian is written as "uniformi".
    settings.setText(keys::kInputLaw, controls.law == terna::InputLaw::gaussian ? QStringLiteral("gaussiani")
                                                                                : QStringLiteral("uniformi"));
}

CampaignControls keptCampaignControls(const KeptSettings &settings)
{
    namespace keys = kept_keys;
    CampaignControls controls;
    if (const auto lengths = among(settings, keys::kLengths, terna::kLengths))
        controls.lengths = *lengths;
    if (const auto targets = among(settings, keys::kFalseAlarms, CampaignSettingsPanel::kFalseAlarms))
        controls.falseAlarms = *targets;
    // Only the length is checked here: the text comes back as typed, whether or not it reads as a
    // number.
    if (const auto other = settings.text(keys::kOtherFalseAlarm); other && other->size() <= 40)
        controls.otherFalseAlarm = *other;
    // The number, integer and flag fields fall back through value_or on what the controls already
    // hold, which is still the default at that point.
    controls.dbFrom = settings.number(keys::kDbFrom, kMinimumDb, kMaximumDb).value_or(controls.dbFrom);
    controls.dbTo = settings.number(keys::kDbTo, kMinimumDb, kMaximumDb).value_or(controls.dbTo);
    controls.dbStep = settings.number(keys::kDbStep, CampaignSettingsPanel::kSmallestDbStep, kMaximumDb).value_or(controls.dbStep);
    controls.steps = settings.integer(keys::kSteps, kMinimumSteps, kMaximumSteps).value_or(controls.steps);
    controls.noiseCap = settings.integer(keys::kNoiseCap, kMinimumNoiseCap, kMaximumNoiseCap).value_or(controls.noiseCap);
    // \A and \z hold the whole text to digits, where $ would let a final newline through. Zero
    // digits match too, so a seed left empty is kept as empty.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{0,20}\\z"));
    if (const auto seed = settings.text(keys::kSeed); seed && digits.match(*seed).hasMatch())
        controls.seed = *seed;
    controls.linear = settings.flag(keys::kLinear).value_or(controls.linear);
    controls.rareFalseAlarms = settings.flag(keys::kImportance).value_or(controls.rareFalseAlarms);
    // With the key missing both comparisons are false and the default law stays.
    if (const auto law = settings.text(keys::kInputLaw); law == QStringLiteral("gaussiani"))
        controls.law = terna::InputLaw::gaussian;
    else if (law == QStringLiteral("uniformi"))
        controls.law = terna::InputLaw::uniform;
    return controls;
}
