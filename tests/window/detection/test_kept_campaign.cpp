/*
 * Checks that the controls of a campaign survive being written to a settings file and read back,
 * one control at a time and all together. changes() supplies single departures from the defaults
 * with their keys, and fieldOf() finds the field behind a key so that a test can reset just that
 * one. The round-trip tests write through one store in an inner block and read through another
 * opened later on the same path, so what is compared has gone through the file. The last test uses
 * no file and goes from campaign settings to controls, through a panel, and back to settings.
 */
#include "window/detection/campaign_settings_panel.h"
#include "window/detection/kept_campaign.h"
#include "window/shared/kept_settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace terna::campaign;

namespace {

// One row of the table: a label for failure messages, the key whose stored text must change, and
// the edit itself. The edit works in place, so it can start from fresh defaults or be stacked on
// earlier edits.
struct Change {
    const char *control;
    QString key;
    std::function<void(CampaignControls &)> apply;
};

// Each control of "Campagna" changed from its default, one at a time, with the key it is kept under.
std::vector<Change> changes()
{
    namespace keys = kept_keys;
    // Thirteen rows for twelve keys, since both Beta rows are kept under kLengths. Some values sit
    // at the edges of a type: the seed is 2^64 - 1, and the noise cap of 4,000,000,000 does not
    // fit a signed 32-bit integer. A row must differ from the default, or the first test stops on
    // it.
    return {
        {"Beta", keys::kLengths, [](CampaignControls &c) { c.lengths = {400, 6400}; }},
        {"no Beta", keys::kLengths, [](CampaignControls &c) { c.lengths = {}; }},
        {"P(FA)", keys::kFalseAlarms, [](CampaignControls &c) { c.falseAlarms = {0.1, 0.0001}; }},
        {"Altro valore", keys::kOtherFalseAlarm, [](CampaignControls &c) { c.otherFalseAlarm = QStringLiteral("0,005"); }},
        {"Si/Ni da", keys::kDbFrom, [](CampaignControls &c) { c.dbFrom = -21.5; }},
        {"a", keys::kDbTo, [](CampaignControls &c) { c.dbTo = 12.25; }},
        {"passo", keys::kDbStep, [](CampaignControls &c) { c.dbStep = 0.05; }},
        {"Passi per punto", keys::kSteps, [](CampaignControls &c) { c.steps = 2'500'000; }},
        {"Passi di rumore al massimo", keys::kNoiseCap, [](CampaignControls &c) { c.noiseCap = 4'000'000'000; }},
        {"Seme", keys::kSeed, [](CampaignControls &c) { c.seed = QStringLiteral("18446744073709551615"); }},
        {"Correlatore lineare", keys::kLinear, [](CampaignControls &c) { c.linear = true; }},
        {"Campionamento d'importanza", keys::kImportance, [](CampaignControls &c) { c.rareFalseAlarms = true; }},
        {"Ingressi", keys::kInputLaw, [](CampaignControls &c) { c.law = terna::InputLaw::gaussian; }},
    };
}

// The field of the controls a key keeps, copied from one set of controls to another.
std::function<void(CampaignControls &, const CampaignControls &)> fieldOf(const QString &key)
{
    namespace keys = kept_keys;
    using Copy = std::function<void(CampaignControls &, const CampaignControls &)>;
    // Each entry pairs a key with a copy of exactly one field. A control added to the damage test
    // needs its entry here too, otherwise the lookup ends in the failure below.
    const std::pair<QString, Copy> fields[] = {
        {keys::kLengths, [](CampaignControls &to, const CampaignControls &from) { to.lengths = from.lengths; }},
        {keys::kFalseAlarms, [](CampaignControls &to, const CampaignControls &from) { to.falseAlarms = from.falseAlarms; }},
        {keys::kOtherFalseAlarm,
         [](CampaignControls &to, const CampaignControls &from) { to.otherFalseAlarm = from.otherFalseAlarm; }},
        {keys::kDbFrom, [](CampaignControls &to, const CampaignControls &from) { to.dbFrom = from.dbFrom; }},
        {keys::kDbTo, [](CampaignControls &to, const CampaignControls &from) { to.dbTo = from.dbTo; }},
        {keys::kDbStep, [](CampaignControls &to, const CampaignControls &from) { to.dbStep = from.dbStep; }},
        {keys::kSteps, [](CampaignControls &to, const CampaignControls &from) { to.steps = from.steps; }},
        {keys::kNoiseCap, [](CampaignControls &to, const CampaignControls &from) { to.noiseCap = from.noiseCap; }},
        {keys::kSeed, [](CampaignControls &to, const CampaignControls &from) { to.seed = from.seed; }},
        {keys::kLinear, [](CampaignControls &to, const CampaignControls &from) { to.linear = from.linear; }},
        {keys::kImportance,
         [](CampaignControls &to, const CampaignControls &from) { to.rareFalseAlarms = from.rareFalseAlarms; }},
        {keys::kInputLaw, [](CampaignControls &to, const CampaignControls &from) { to.law = from.law; }},
    };
    // The function is returned by value, so it stays usable after the local table is gone.
    for (const auto &[name, copy] : fields) {
        if (name == key)
            return copy;
    }
    // Records a failure without stopping the test. The do-nothing function returned next keeps the
    // caller from calling an empty std::function, which would throw.
    ADD_FAILURE() << "no field for " << key.toStdString();
    return [](CampaignControls &, const CampaignControls &) {};
}

// A new fixture is built for each test, so no test finds a file kept by another, and the folder is
// removed with the fixture.
struct KeptCampaign : testing::Test {
    QTemporaryDir folder;
    // Only composes the path; the file appears when a store writes to it.
    QString file() const { return folder.filePath(QStringLiteral("kept.conf")); }
};

// Each control, changed alone on the panel and kept, comes back on a new panel from another
// store on the same file, and only that control: a setting written and not read back, or read
// from another's key, shows here.
TEST_F(KeptCampaign, EachControlComesBackAloneFromItsOwnKey)
{
    for (const Change &change : changes()) {
        // Adds the control's label to any failure in this round, since all rows run through the
        // same assertions.
        SCOPED_TRACE(change.control);
        // Each round starts without the file of the round before. In the first round there is
        // nothing to remove, and the result is not looked at.
        QFile::remove(file());
        CampaignControls changed;
        change.apply(changed);
        // A row equal to the defaults would come back right even if nothing were stored, so such a
        // row stops the test here.
        ASSERT_FALSE(changed == CampaignControls{}) << "a change of a default";
        {
            // This block ends the life of the writing panel and of its stores before the file is
            // read again below.
            CampaignSettingsPanel panel;
            panel.setControls(changed);
            // Checked before anything is kept, so that a control the panel alters is not taken for
            // a storage fault.
            ASSERT_TRUE(panel.controls() == changed) << "the panel shows what it is given";
            ::KeptSettings kept(file());
            keepCampaignControls(kept, panel.controls());
            // Under its key: a value there other than the default's.
            ::KeptSettings defaults(folder.filePath(QStringLiteral("defaults.conf")));
            // A second file holds the defaults as the same function writes them, so texts are
            // compared with texts and the test needs no knowledge of their format. The file is
            // rewritten with the same values in every round.
            keepCampaignControls(defaults, CampaignControls{});
            EXPECT_TRUE(kept.contains(change.key));
            // The key being there is not enough, since the defaults are written too: its text must
            // differ from the default's.
            EXPECT_NE(kept.text(change.key), defaults.text(change.key)) << change.key.toStdString();
            // Every other key must hold its default text. A control written under a second key as
            // well, or under the wrong one, is caught here, before reading back could hide it.
            for (const QString &key : kept.keys())
                EXPECT_TRUE(key == change.key || kept.text(key) == defaults.text(key)) << key.toStdString();
        }
        // Reading starts from the path alone: neither the store nor the panel that did the writing
        // is still alive.
        const ::KeptSettings kept(file());
        CampaignSettingsPanel panel;
        panel.setControls(keptCampaignControls(kept));
        // The whole set is compared, so this covers both the changed control coming back and the
        // others staying at their defaults.
        EXPECT_TRUE(panel.controls() == changed);
    }
}

// Every key the controls are kept under is one of the program's keys, and each of them is written.
TEST_F(KeptCampaign, TheControlsAreKeptUnderTheProgramsKeys)
{
    ::KeptSettings kept(file());
    // Defaults are enough here, because every key is expected to be written even when its control
    // was never touched.
    keepCampaignControls(kept, CampaignControls{});
    QStringList written = kept.keys();
    for (const Change &change : changes()) {
        EXPECT_TRUE(written.contains(change.key)) << change.key.toStdString();
        EXPECT_NE(std::find(kept_keys::kAll.begin(), kept_keys::kAll.end(), change.key), kept_keys::kAll.end());
    }
    // Shortens the list in place, so that a name listed twice cannot make up for a missing key in
    // the count.
    written.removeDuplicates();
    // Twelve is the number of different keys in changes(). With the checks above it means that no
    // further key is written: a new control needs a row there and a higher count here.
    EXPECT_EQ(written.size(), 12);
}

// The scale of P(D) reads back as it was kept; another word, or none, gives nothing.
TEST_F(KeptCampaign, TheScaleOfPDReadsBackAsKept)
{
    // The rounds share one file without removing it, so each scale must also replace the one kept
    // before it.
    for (const ProbabilityScale scale : {ProbabilityScale::Linear, ProbabilityScale::Normal, ProbabilityScale::Logarithmic}) {
        {
            ::KeptSettings kept(file());
            // The writing store is gone before the next line opens another on the same file.
            keepDetectionScale(kept, scale);
        }
        EXPECT_EQ(keptDetectionScale(::KeptSettings(file())), scale);
    }
    ::KeptSettings kept(file());
    // Written directly as text, past keepDetectionScale(), which takes only a ProbabilityScale.
    // The result must be empty rather than a default scale, so the caller can tell that nothing
    // usable was kept.
    kept.setText(kept_keys::kDetectionScale, QStringLiteral("quadratica"));
    EXPECT_EQ(keptDetectionScale(kept), std::nullopt);
    kept.remove(kept_keys::kDetectionScale);
    EXPECT_EQ(keptDetectionScale(kept), std::nullopt);
}

// A damaged value falls back to that control's default, and the others are read as kept.
TEST_F(KeptCampaign, ADamagedValueFallsBackToItsControlsDefault)
{
    namespace keys = kept_keys;
    // A raw text put under one key in place of what the program wrote there.
    struct Damage {
        QString key;
        QString text;
    };
    // The texts fail in different ways: a word among numbers, a repeated length, a number that
    // reads well but is not accepted (150, 0.02, -31, 999), a notation not accepted (1e4, or 1 for
    // a switch), and a seed of 21 digits where 2^64 - 1 has 20. A list with one bad item is
    // refused whole: "100 abc" must give the default lengths, not just 100.
    const Damage damages[] = {
        {keys::kLengths, QStringLiteral("100 abc")},   {keys::kLengths, QStringLiteral("150")},
        {keys::kLengths, QStringLiteral("100 100")},   {keys::kFalseAlarms, QStringLiteral("0.02")},
        {keys::kOtherFalseAlarm, QString(200, QLatin1Char('9'))},
        {keys::kDbFrom, QStringLiteral("-31")},        {keys::kDbTo, QStringLiteral("dieci")},
        {keys::kDbStep, QStringLiteral("0")},          {keys::kSteps, QStringLiteral("999")},
        {keys::kSteps, QStringLiteral("1e4")},         {keys::kNoiseCap, QStringLiteral("-5")},
        {keys::kSeed, QStringLiteral("12a")},          {keys::kSeed, QStringLiteral("123456789012345678901")},
        {keys::kLinear, QStringLiteral("1")},          {keys::kImportance, QStringLiteral("vero")},
        {keys::kInputLaw, QStringLiteral("normali")},
    };
    // Every control is moved off its default, so a control that falls back when it should not is
    // noticed.
    CampaignControls everyChange;
    for (const Change &change : changes()) {
        // This row comes after "Beta" and would empty the lengths that row has just set. The label
        // is made a std::string because comparing two char pointers would compare addresses.
        if (std::string(change.control) != "no Beta")
            change.apply(everyChange);
    }
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.key.toStdString() + " = " + damage.text.toStdString());
        QFile::remove(file());
        {
            ::KeptSettings kept(file());
            keepCampaignControls(kept, everyChange);
            // The damage goes in after the full set is kept, so it replaces one good text and
            // leaves the others as written.
            kept.setText(damage.key, damage.text);
        }
        const CampaignControls read = keptCampaignControls(::KeptSettings(file()));
        // The damaged control at its default, every other as kept.
        CampaignControls expected = everyChange;
        // Only the field behind the damaged key is taken from the defaults. With kSteps, for
        // example, steps goes back to its default while the lengths stay {400, 6400}.
        fieldOf(damage.key)(expected, CampaignControls{});
        EXPECT_TRUE(read == expected);
    }
}

// A campaign's settings put on the controls: its targets without a box in the free field, when
// there is one; a campaign of two such targets cannot be shown.
TEST_F(KeptCampaign, ACampaignsSettingsAreShownOnTheControls)
{
    CampaignSettings settings;
    settings.lengths = {200, 800};
    // 0.1 has a box of its own and 0.005 does not, so this pair uses both ways of showing a target
    // and fills the single free field.
    settings.falseAlarms = {0.1, 0.005};
    settings.dbFrom = -3;
    settings.dbTo = 4.5;
    settings.dbStep = 0.5;
    settings.steps = 34'000;
    settings.noiseCap = 123'000;
    settings.seed = 77;
    settings.linear = true;
    settings.rareFalseAlarms = true;
    settings.law = terna::InputLaw::gaussian;
    const std::optional<CampaignControls> controls = CampaignSettingsPanel::controlsOf(settings);
    // An empty result stops the test here, before the optional is dereferenced.
    ASSERT_TRUE(controls);
    CampaignSettingsPanel panel;
    panel.setControls(*controls);
    // The settings are read from the panel rather than from the controls, so the trip covers both
    // conversions and the panel's own widgets.
    const std::optional<CampaignSettings> read = panel.settings();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lengths, settings.lengths);
    // Compared exactly, with no tolerance: 0.005 passes through the free field, which is text, and
    // must come back as the very same double.
    EXPECT_EQ(read->falseAlarms, settings.falseAlarms);
    EXPECT_EQ(read->dbFrom, settings.dbFrom);
    EXPECT_EQ(read->dbTo, settings.dbTo);
    EXPECT_EQ(read->dbStep, settings.dbStep);
    EXPECT_EQ(read->steps, settings.steps);
    EXPECT_EQ(read->noiseCap, settings.noiseCap);
    EXPECT_EQ(read->seed, settings.seed);
    EXPECT_EQ(read->linear, settings.linear);
    EXPECT_EQ(read->rareFalseAlarms, settings.rareFalseAlarms);
    EXPECT_EQ(read->law, settings.law);
    // Neither target has a box, and one free field cannot hold both, so the conversion must give
    // nothing rather than drop one of them.
    settings.falseAlarms = {0.005, 0.002};
    EXPECT_FALSE(CampaignSettingsPanel::controlsOf(settings));
}

} // namespace
