/*
 * Follows a campaign through its file: a result becomes a SavedCampaign, then text, then a
 * SavedCampaign again, which is either reopened as a result or handed to a new Campaign to be
 * continued. The tests ask that this path loses no bit, that damaged text is refused with a
 * message naming the place, and that a continued campaign equals one run in a single go. They
 * share small settings, changed by helpers that work on copies, and text edits that fail the test
 * when they find nothing to change.
 */
#include "core/campaign/campaign_file.h"
#include "core/campaign/campaign_csv.h"
#include "support/campaign_results.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <stop_token>

using namespace terna;
using namespace terna::campaign;

namespace {

// Two lengths, two targets and three Si/Ni (-6, -4.5 and -3 dB). Tests below rely on these sizes:
// two counts a line, two thresholds, 2000 steps by default and a noise cap of 5000.
CampaignSettings smallSettings(std::int64_t steps = 2000, bool linear = true)
{
    CampaignSettings s;
    s.lengths = {100, 400};
    s.falseAlarms = {0.1, 0.01};
    s.dbFrom = -6;
    s.dbTo = -3;
    s.dbStep = 1.5;
    s.steps = steps;
    // It is 2^64 - 59, which as a double would round to 2^64; the file therefore holds it as a
    // string.
    s.seed = 18446744073709551557u; // past 2^53: a seed a reader of doubles would change
    s.linear = linear;
    s.noiseCap = 5000;
    return s;
}

CampaignSettings withImportance(CampaignSettings settings)
{
    settings.rareFalseAlarms = true;
    return settings;
}

// Sets the law of the settings alone; the caller has to pass a model of the same law, as the
// Gaussian case below does.
CampaignSettings gaussianInputs(CampaignSettings settings)
{
    settings.law = InputLaw::gaussian;
    return settings;
}

// The default model is a temporary that lives until the call has returned, so it outlasts the run.
CampaignResult runWhole(const CampaignSettings &settings, const DetectionModel &model = gaussianModel())
{
    Campaign campaign(settings, model);
    return campaign.run({3, {}});
}

// Stopped at its first report, while its predictions are still being computed.
CampaignResult runStopped(const CampaignSettings &settings)
{
    // Declared before the run because the callback refers to it. Asking for a stop again at a
    // later report changes nothing.
    std::stop_source stop;
    Campaign campaign(settings, gaussianModel());
    return campaign.run({2, [&](const Progress &) { stop.request_stop(); }}, stop.get_token());
}

// Saved, read back, reopened: the same saved campaign, the same text, the same result to the
// bits of every number; a campaign complete, one with a shorter last chain a point, one without
// the linear correlator and one stopped before some predictions were computed.
TEST(CampaignFile, ACampaignReadBackIsTheSavedOneAndReopensToTheSameResult)
{
    struct Case {
        const char *name;
        CampaignResult result;
    };
    // The order matters: the checks after the loop pick cases 3, 5 and 6 by index. The stopped
    // case asks for 200,000 steps a point, so that plenty of work is left when the stop arrives.
    const Case cases[] = {{"complete", runWhole(smallSettings())},
                          {"a last chain of 500 steps", runWhole(smallSettings(2500))},
                          {"one-bit only", runWhole(smallSettings(2000, false))},
                          {"with importance sampling", runWhole(withImportance(smallSettings()))},
                          {"with Gaussian inputs", runWhole(gaussianInputs(smallSettings()), gaussianModel(InputLaw::gaussian))},
                          {"with the required Si/Ni", runWhole(smallSettings(), exactModel())},
                          {"stopped", runStopped(smallSettings(200'000))}};
    ASSERT_EQ(std::size(cases), 7u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedCampaign saved = savedCampaign(c.result);
        const std::string text = campaignFileText(saved);
        const CampaignFileReading read = readCampaignFile(text);
        ASSERT_TRUE(read.campaign) << read.error;
        EXPECT_EQ(read.error, "");
        // Equality of the structures and equality of the text written again are separate checks:
        // the first would miss a difference in formatting, the second a member that is not
        // written.
        EXPECT_TRUE(*read.campaign == saved);
        EXPECT_EQ(campaignFileText(*read.campaign), text);
        const CampaignResult reopened = reopenedResult(*read.campaign);
        // The CSV alone would not do, since it holds only part of a result; difference compares
        // the results themselves and gives an empty string when they agree.
        EXPECT_EQ(campaign_results::difference(reopened, c.result), "");
        EXPECT_EQ(campaignCsv(reopened), campaignCsv(c.result));
    }
    // These make sure the cases hold what their names say. Without them a run that finished before
    // its stop, or one that used no importance sampling, would pass the loop without testing its
    // case.
    EXPECT_TRUE(cases[6].result.partial);
    EXPECT_TRUE(cases[3].result.lengths[1].targets[1].importance);
    EXPECT_TRUE(cases[5].result.lengths[0].targets[0].required[0].predictionDone);
}

// The text reads top-down: its name and version first, the settings, then each length's points,
// one field a line and each point's counts on one line, its check last.
TEST(CampaignFile, TheTextIsOneFieldALineWithItsCheckLast)
{
    const std::string text = campaignFileText(savedCampaign(runWhole(smallSettings())));
    // rfind with position 0 looks at the start only, so this asks that the text begins with these
    // lines.
    EXPECT_EQ(text.rfind("{\n  \"formato\": \"simulatore-terna/campagna\",\n  \"versione\": 1,\n  \"impostazioni\": {\n", 0), 0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("\n    \"seme\": \"18446744073709551557\",\n"), std::string::npos);
    // Two counts, one for each false alarm target. The leading newline and spaces pin the
    // indentation as well.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n          \"sopra\": \\[[0-9]+, [0-9]+\\],\n")));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n          \"catene\": \\[\\[0, 2\\]\\],\n")));
    // Eight lower-case hexadecimal digits, then just the closing brace and a newline up to the end
    // of the text.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  \"controllo\": \"crc32:[0-9a-f]{8}\"\n\\}\n$")));
}

// Changes the first occurrence alone. When there is none the test fails, so a case cannot pass for
// damaged while its text is still whole.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Removes the line where the match begins, even if the pattern runs on to the next one: a pattern
// of "passi" followed by "sopra" picks out a point's steps by what comes after them, and takes
// away the "passi" line only. The line has to end in a newline.
std::string withoutLine(const std::string &text, const std::string &containing)
{
    const std::size_t at = text.find(containing);
    EXPECT_NE(at, std::string::npos) << containing;
    if (at == std::string::npos)
        return text;
    // On the first line rfind gives npos, and npos + 1 wraps to 0, the start of the text.
    const std::size_t start = text.rfind('\n', at) + 1, end = text.find('\n', at) + 1;
    return text.substr(0, start) + text.substr(end);
}

// The first count of the first point, as the text has it, and the text with that count changed.
std::pair<std::string, std::string> firstPointCount(const std::string &text)
{
    // The match holds iterators into punti, which therefore has to be a named string that outlives
    // it; str() then copies the pieces out. The search starts at "punti" to pass over the noise
    // counts, which come earlier in a length.
    std::smatch match;
    const std::string punti = text.substr(text.find("\"punti\""));
    EXPECT_TRUE(std::regex_search(punti, match, std::regex("\"sopra\": \\[([0-9]+),")));
    return {match[0].str(), match[1].str()};
}

// A damaged or foreign file is refused with one message naming the line or the field; nothing is
// taken from it.
TEST(CampaignFile, ADamagedOrForeignFileIsRefusedNamingTheLineOrField)
{
    // The exact model, with the required Si/Ni: a campaign with every prediction.
    const std::string text = campaignFileText(savedCampaign(runWhole(smallSettings(), exactModel())));
    const auto [countText, count] = firstPointCount(text);
    // One more is still a plausible count, so no range check can object to it and the refusal has
    // to come from the check at the end of the file.
    const std::string plusOne = std::to_string(std::stoll(count) + 1);
    struct Case {
        const char *fault;
        std::string text;
        const char *named; // what the message names
    };
    // An edit leaves the old check in place, so most of these texts have a wrong check too. That
    // the message names a field shows that the fields are examined first: 999999 is past the 2000
    // steps and is reported as sopra[0], while a count changed by one is reported as controllo.
    // The last case puts a third threshold before the two that are there, hence 3 values instead
    // of 2.
    const Case cases[] = {
        {"a count changed by one", replaced(text, countText, "\"sopra\": [" + plusOne + ","), "controllo"},
        {"a count past its steps", replaced(text, countText, "\"sopra\": [999999,"), "lunghezze[0].punti[0].sopra[0]"},
        {"the line of a point's steps missing", withoutLine(text, "\"passi\": 2000,\n          \"sopra\""),
         "lunghezze[0].punti[0]: manca il campo \u00abpassi\u00bb"},
        {"a line of counts missing", withoutLine(text, "\"sopra_lineare\""),
         "lunghezze[0].rumore: manca il campo \u00absopra_lineare\u00bb"},
        {"cut in the middle", text.substr(0, text.size() / 2), "il file finisce a met\u00e0"},
        {"its last line cut", text.substr(0, text.size() - 2), "riga"},
        {"empty", "", "riga 1"},
        {"not text", std::string("\x89PNG\r\n\x1a\n", 8), "riga 1, colonna 1: testo JSON non valido"},
        {"another program's JSON", "{\"name\": \"x\", \"version\": 3}\n", "manca il campo \u00abformato\u00bb"},
        {"a list", "[1, 2, 3]\n", "non \u00e8 un file di campagna"},
        {"another format", replaced(text, "simulatore-terna/campagna", "altro/formato"), "formato"},
        {"a later version", replaced(text, "\"versione\": 1,", "\"versione\": 2,"), "versione: 2"},
        {"a seed as a number", replaced(text, "\"seme\": \"18446744073709551557\"", "\"seme\": 1"), "impostazioni.seme"},
        {"a field it does not know", replaced(text, "\"interrotta\": false,", "\"interrotta\": false,\n  \"nota\": 1,"),
         "nota: campo sconosciuto"},
        {"marked stopped though whole", replaced(text, "\"interrotta\": false", "\"interrotta\": true"), "interrotta"},
        {"a Si/Ni off the grid", replaced(text, "\"sini_db\": -6.0", "\"sini_db\": -5.0"), "lunghezze[0].punti[0].sini_db"},
        {"a chain past the point's", replaced(text, "\"catene\": [[0, 2]]", "\"catene\": [[0, 3]]"), "catene"},
        {"settings no campaign has", replaced(text, "\"passi_per_punto\": 2000", "\"passi_per_punto\": 20"),
         "impostazioni.passi_per_punto"},
        {"a threshold changed", replaced(text, "\"soglie\": [", "\"soglie\": [0.5, "), "soglie: 3 valori invece di 2"},
    };
    for (const Case &c : cases) {
        const CampaignFileReading read = readCampaignFile(c.text);
        EXPECT_FALSE(read.campaign) << c.fault;
        EXPECT_NE(read.error.find(c.named), std::string::npos) << c.fault << ": " << read.error;
        // The message has to stay on one line, whatever the text that caused it.
        EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.fault << ": one line";
    }
}

// However the file is cut short, and whichever digit of it is changed, it is refused: a file
// half-written or a count miscopied never opens as a campaign.
TEST(CampaignFile, EveryCutAndEveryChangedDigitIsRefused)
{
    // One chain's worth of steps and no linear correlator keep the text short. The test reads the
    // text once for each of its bytes and once for each digit, so its time grows with the square
    // of the length.
    const std::string text = campaignFileText(savedCampaign(runWhole(smallSettings(1000, false))));
    std::size_t cuts = 0, digits = 0;
    // Sizes run from 0 to one byte less than the whole, so a file that lacks just its final
    // newline is refused too.
    for (std::size_t size = 0; size < text.size(); ++size, ++cuts)
        EXPECT_FALSE(readCampaignFile(text.substr(0, size)).campaign) << "cut at " << size;
    // Digits are changed up to here; those of the check itself are left alone.
    const std::size_t check = text.rfind("crc32:");
    for (std::size_t i = 0; i < check; ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        std::string changed = text;
        // Another digit in the same place: 3 becomes 4, and 9 becomes 0 so as not to leave the
        // digits. The length stays the same, and the text mostly remains valid JSON with
        // believable values.
        changed[i] = text[i] == '9' ? '0' : char(text[i] + 1);
        const CampaignFileReading read = readCampaignFile(changed);
        EXPECT_FALSE(read.campaign) << "digit at " << i << " changed: " << text.substr(i > 30 ? i - 30 : 0, 60);
        ++digits;
    }
    std::printf("  %zu cuts and %zu changed digits of a file of %zu bytes refused\n", cuts, digits, text.size());
    // Guards against a loop that found hardly any digits and so proved nothing.
    EXPECT_GT(digits, 100u);
}

// A campaign of 10^4 steps a point saved, read back and continued to 2 * 10^4 writes the CSV of
// one campaign of 2 * 10^4, byte for byte, and computes no prediction the file holds.
TEST(CampaignFile, ACampaignReadBackAndContinuedCountsAsOneCampaignOfTheTotal)
{
    CampaignSettings settings = smallSettings(10'000);
    settings.noiseCap = kDefaultNoiseCap;
    Campaign first(settings, exactModel());
    const std::string text = campaignFileText(savedCampaign(first.run({3, {}})));
    const CampaignFileReading read = readCampaignFile(text);
    ASSERT_TRUE(read.campaign) << read.error;
    // savedModel takes a shared pointer, while continuationError and countedCampaign read the same
    // object through a reference.
    const auto saved = std::make_shared<const SavedCampaign>(*read.campaign);

    settings.steps = 20'000;
    ASSERT_EQ(continuationError(*saved, settings), "");
    // Atomic, so that the tally stays right even if the model is called from several threads.
    std::atomic<int> computed{0};
    DetectionModel counting = exactModel();
    // A second model for the lambdas to forward to. They hold it by reference, so it has to
    // outlive the continued run; calling counting from inside its own functions would recurse
    // without end.
    const DetectionModel exact = exactModel();
    counting.threshold = [&](double pfa, int length) { ++computed; return exact.threshold(pfa, length); };
    counting.falseAlarm = [&](double t, int length) { ++computed; return exact.falseAlarm(t, length); };
    counting.detection = [&](double t, double dB, int length) { ++computed; return exact.detection(t, dB, length); };
    counting.gaussianDetection = [&](double t, double dB, int length) {
        ++computed;
        return exact.gaussianDetection(t, dB, length);
    };
    // The local variable exact does not hide the namespace here, because a name before :: is
    // looked up among namespaces and types, not variables.
    counting.requiredSiNi = [&](const exact::DetectionGoal &goal, exact::Correlator correlator) {
        ++computed;
        return exact.requiredSiNi(goal, correlator);
    };
    // The saved predictions stand in front of the counting model, and the saved counts are where
    // the run starts: 10,000 steps a point are there already and 10,000 are to be added.
    Campaign continued(settings, savedModel(saved, counting), countedCampaign(*saved));
    const CampaignResult total = continued.run({3, {}});
    // The settings now ask for 20,000 steps, and this campaign starts from nothing. It uses a
    // plain exact model, so its predictions do not enter the tally.
    Campaign whole(settings, exactModel());
    const CampaignResult once = whole.run({3, {}});
    EXPECT_EQ(campaignCsv(total), campaignCsv(once));
    EXPECT_EQ(campaign_results::difference(total, once), "");
    // Zero is possible because the predictions take thresholds, lengths, Si/Ni and goals, not the
    // number of steps, so those of the shorter campaign still hold.
    EXPECT_EQ(computed.load(), 0) << "predictions computed again";
}

// Only the steps a point and the cap on the noise steps may change, and neither below what the
// file has counted.
TEST(CampaignFile, AContinuationChangesOnlyTheStepsAndNeverBelowTheCounted)
{
    const CampaignFileReading read = readCampaignFile(campaignFileText(savedCampaign(runWhole(smallSettings()))));
    ASSERT_TRUE(read.campaign) << read.error;
    // Refers into read, which has to stay alive to the end of the test.
    const SavedCampaign &saved = *read.campaign;
    struct Case {
        const char *change;
        std::function<void(CampaignSettings &)> apply;
        bool allowed;
    };
    // The file has 2000 steps a point and a noise cap of 5000, so 7500 and 90,000 are accepted
    // while 1000 is refused for either. Each of the other changes touches a single setting, so a
    // refusal can be put down to it. Keeping just one of the two lengths counts as a change as
    // well.
    const Case cases[] = {
        {"nothing", [](CampaignSettings &) {}, true},
        {"more steps", [](CampaignSettings &s) { s.steps = 7500; }, true},
        {"a higher cap", [](CampaignSettings &s) { s.noiseCap = 90'000; }, true},
        {"fewer steps", [](CampaignSettings &s) { s.steps = 1000; }, false},
        {"a lower cap", [](CampaignSettings &s) { s.noiseCap = 1000; }, false},
        {"another seed", [](CampaignSettings &s) { s.seed = 2; }, false},
        {"another Beta", [](CampaignSettings &s) { s.lengths = {100}; }, false},
        {"with importance sampling", [](CampaignSettings &s) { s.rareFalseAlarms = true; }, false},
        {"with Gaussian inputs", [](CampaignSettings &s) { s.law = InputLaw::gaussian; }, false},
        {"another target", [](CampaignSettings &s) { s.falseAlarms = {0.1, 0.001}; }, false},
        {"another range", [](CampaignSettings &s) { s.dbTo = 0; }, false},
        {"without the linear correlator", [](CampaignSettings &s) { s.linear = false; }, false},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so that changes do not pile up.
        CampaignSettings settings = saved.settings;
        c.apply(settings);
        // An empty message means that the continuation is allowed.
        EXPECT_EQ(continuationError(saved, settings).empty(), c.allowed) << c.change;
    }
}

} // namespace
