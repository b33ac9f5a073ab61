#include "window/detection/campaign_progress.h"
#include "window/detection/campaign_progress_bar.h"

#include <gtest/gtest.h>

#include <climits>

using namespace terna::campaign;

namespace {

// What the progress bar says, read off the progress alone: each phase in its words, no time
// left before the pace is measured, full when every prediction and chain is done.
TEST(CampaignProgress, TellsThePhaseAndNoTimeLeftBeforeThePaceIsMeasured)
{
    struct Case {
        const char *what;
        Progress progress;
        std::optional<ChainsPhase> chains;
        int value, maximum;
        QString text;
    };
    const auto progress = [](std::int64_t predictions, std::int64_t chains, std::int64_t steps, std::int64_t points) {
        Progress p;
        p.predictionsDone = predictions;
        p.predictionsTotal = 100;
        p.chainsDone = chains;
        p.chainsTotal = 500;
        p.stepsDone = steps;
        p.stepsTotal = 500'000;
        p.pointsDone = points;
        p.pointsTotal = 26;
        return p;
    };
    const Case cases[] = {
        {"nothing yet", Progress{}, std::nullopt, 0, 1, QStringLiteral("Soglie e previsioni\u2026")},
        {"the predictions", progress(40, 0, 0, 0), std::nullopt, 40, 600, QStringLiteral("Previsioni: 40 di 100")},
        {"the chains' first half second", progress(100, 10, 10'000, 0), ChainsPhase{0.5, 0}, 110, 600,
         QStringLiteral("0 di 26 punti \u00b7 velocit\u00e0 in misura\u2026")},
        {"two seconds of chains, half the steps", progress(100, 250, 250'000, 13), ChainsPhase{2, 0}, 350, 600,
         QStringLiteral("13 di 26 punti \u00b7 125 mila passi al secondo \u00b7 2 s rimasti")},
        // The pace from the steps since the chains began, not since the campaign did.
        {"steps done before the chains' clock began", progress(100, 300, 300'000, 15), ChainsPhase{2, 100'000}, 400, 600,
         QStringLiteral("15 di 26 punti \u00b7 100 mila passi al secondo \u00b7 2 s rimasti")},
        {"a slow pace", progress(100, 5, 5'000, 0), ChainsPhase{4, 0}, 105, 600,
         QStringLiteral("0 di 26 punti \u00b7 1 mila passi al secondo \u00b7 6 min 36 s rimasti")},
        {"the end", progress(100, 500, 500'000, 26), ChainsPhase{4, 0}, 600, 600,
         QStringLiteral("26 di 26 punti \u00b7 125 mila passi al secondo \u00b7 0 s rimasti")},
    };
    for (const Case &c : cases) {
        const ProgressReading reading = progressReading(c.progress, c.chains);
        EXPECT_EQ(reading.value, c.value) << c.what;
        EXPECT_EQ(reading.maximum, c.maximum) << c.what;
        EXPECT_EQ(reading.text.toStdString(), c.text.toStdString()) << c.what;
    }
    // More chains than the bar counts: scaled, still full only at the end.
    Progress large;
    large.chainsTotal = 6'000'000'000;
    large.chainsDone = 3'000'000'000;
    const ProgressReading half = progressReading(large, ChainsPhase{});
    EXPECT_LE(half.maximum, INT_MAX);
    EXPECT_NEAR(double(half.value) / half.maximum, 0.5, 1e-6);
    large.chainsDone = large.chainsTotal - 1;
    EXPECT_LT(progressReading(large, ChainsPhase{}).value, progressReading(large, ChainsPhase{}).maximum + 1);
}

// What the bar and the status line say when a campaign ends: stopped, the points it did; complete,
// all of them and its time; and its seed, whole.
TEST(CampaignProgress, TellsHowTheCampaignEndedWithItsPointsTimeAndSeed)
{
    struct Case {
        const char *what;
        bool partial;
        std::uint64_t seed;
        double seconds;
        QString bar, status;
    };
    Progress last;
    last.pointsDone = 7;
    last.pointsTotal = 26;
    const Case cases[] = {
        {"stopped", true, 5, 12.5, QStringLiteral("Interrotta: 7 di 26 punti"),
         QStringLiteral("Campagna interrotta: risultati parziali, 7 di 26 punti (seme 5).")},
        {"complete in a fraction of a second", false, 5, 0.2, QStringLiteral("26 punti in 1 s"),
         QStringLiteral("Campagna completa: 26 punti in 1 s (seme 5).")},
        {"complete in minutes, the largest seed", false, 18446744073709551615ull, 186.4,
         QStringLiteral("26 punti in 3 min 7 s"),
         QStringLiteral("Campagna completa: 26 punti in 3 min 7 s (seme 18446744073709551615).")},
    };
    for (const Case &c : cases) {
        const CampaignEndTexts texts = campaignEndTexts(last, c.partial, c.seed, c.seconds);
        EXPECT_EQ(texts.bar.toStdString(), c.bar.toStdString()) << c.what;
        EXPECT_EQ(texts.status.toStdString(), c.status.toStdString()) << c.what;
    }
}

// The bar from a campaign's start to its end: the reading of its progress, full only when the
// campaign completed, and still after the end whatever progress comes late.
TEST(CampaignProgressBar, FollowsACampaignFromItsStartToItsEnd)
{
    CampaignProgressBar bar;
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Avanzamento della campagna"));
    EXPECT_EQ(bar.format(), QStringLiteral("Nessuna campagna"));
    EXPECT_EQ(bar.accessibleDescription(), bar.format());

    bar.begin();
    EXPECT_EQ(bar.format(), QStringLiteral("Soglie e previsioni\u2026"));
    EXPECT_EQ(bar.accessibleDescription(), bar.format()) << "the first reading described at once";
    Progress progress;
    progress.predictionsTotal = 100;
    progress.predictionsDone = 40;
    progress.chainsTotal = 500;
    progress.pointsTotal = 26;
    bar.progressed(progress);
    EXPECT_EQ(bar.format(), QStringLiteral("Previsioni: 40 di 100"));
    EXPECT_EQ(bar.value(), 40);
    EXPECT_EQ(bar.maximum(), 600);
    EXPECT_EQ(bar.lastProgress().predictionsDone, 40);

    bar.end(QStringLiteral("Interrotta: 0 di 26 punti"), false);
    EXPECT_EQ(bar.value(), 40) << "a stopped campaign's bar is not full";
    EXPECT_EQ(bar.format(), QStringLiteral("Interrotta: 0 di 26 punti"));
    EXPECT_EQ(bar.accessibleDescription(), bar.format());
    progress.predictionsDone = 100;
    bar.progressed(progress);
    EXPECT_EQ(bar.format(), QStringLiteral("Interrotta: 0 di 26 punti")) << "progress after the end shows nothing";

    bar.begin();
    bar.end(QStringLiteral("26 punti in 1 s"), true);
    EXPECT_EQ(bar.value(), bar.maximum()) << "full when the campaign completed";
    bar.clear();
    EXPECT_EQ(bar.format(), QStringLiteral("Nessuna campagna"));
    EXPECT_EQ(bar.accessibleDescription(), bar.format());
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.maximum(), 1);
}

} // namespace
