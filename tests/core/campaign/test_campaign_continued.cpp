#include "core/campaign/campaign.h"
#include "core/campaign/campaign_csv.h"
#include "core/campaign/campaign_file.h"
#include "core/campaign/counted_chains.h"
#include "support/campaign_results.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <stop_token>

using namespace terna;
using namespace terna::campaign;

namespace {

ChainCounts countsOf(std::int64_t steps, std::int64_t above)
{
    ChainCounts counts;
    counts.steps = steps;
    counts.above[0] = above;
    return counts;
}

// Chains added in any order end as the fewest ranges in order, and their counts add up.
TEST(CountedChains, AddedChainsStayTheFewestRangesInOrder)
{
    struct Case {
        std::vector<std::int64_t> added;
        std::vector<ChainRange> ranges;
    };
    const Case cases[] = {
        {{0, 1, 2}, {{0, 3}}},
        {{2, 0, 1}, {{0, 3}}},
        {{5, 7, 6}, {{5, 8}}},
        {{0, 4, 2}, {{0, 1}, {2, 3}, {4, 5}}},
        {{9, 3, 4, 8, 1}, {{1, 2}, {3, 5}, {8, 10}}},
        {{1, 3, 5, 2, 4}, {{1, 6}}},
    };
    for (const Case &c : cases) {
        CountedChains counted;
        for (const std::int64_t chain : c.added)
            counted.addWhole(chain, countsOf(kStepsPerChain, chain));
        EXPECT_EQ(counted.whole, c.ranges) << "added " << testing::PrintToString(c.added);
        EXPECT_EQ(counted.wholeChains(), std::int64_t(c.added.size()));
        std::int64_t sum = 0;
        for (const std::int64_t chain : c.added)
            sum += chain;
        EXPECT_EQ(counted.wholeCounts.above[0], sum);
        EXPECT_EQ(counted.wholeCounts.steps, std::int64_t(c.added.size()) * kStepsPerChain);
    }
}

// The chains left to run, counted from 0, are the numbers the ranges leave, in order.
TEST(CountedChains, TheUncountedChainsAreTheNumbersTheRangesLeave)
{
    const std::vector<std::vector<ChainRange>> cases{{}, {{0, 10}}, {{2, 5}}, {{0, 1}, {3, 4}, {6, 9}}, {{4, 5}, {5, 6}}};
    for (const std::vector<ChainRange> &ranges : cases) {
        std::vector<std::int64_t> expected;
        for (std::int64_t chain = 0; expected.size() < 12; ++chain) {
            const bool counted = std::any_of(ranges.begin(), ranges.end(),
                                             [chain](const ChainRange &r) { return chain >= r.first && chain < r.end; });
            if (!counted)
                expected.push_back(chain);
        }
        for (std::int64_t n = 0; n < 12; ++n)
            EXPECT_EQ(uncountedChain(ranges, n), expected[std::size_t(n)]) << "n " << n << ", " << ranges.size() << " ranges";
    }
}

// What no point can have is said; what a point can have is not.
TEST(CountedChains, CountsNoPointCanHaveAreSaid)
{
    CountedChains good;
    good.addWhole(0, countsOf(kStepsPerChain, 10));
    good.addWhole(1, countsOf(kStepsPerChain, 20));
    good.last = countsOf(500, 7);
    good.lastChain = 2;
    EXPECT_EQ(countedChainsError(good, 2, 1, false), "");
    EXPECT_EQ(countedChainsError(CountedChains{}, 0, 1, false), "");

    struct Case {
        const char *fault;
        CountedChains counted;
    };
    std::vector<Case> cases;
    const auto with = [&](const char *fault, auto change) {
        CountedChains c = good;
        change(c);
        cases.push_back({fault, c});
    };
    with("a chain past the point's", [](CountedChains &c) { c.whole = {{0, 3}}; c.wholeCounts.steps = 3 * kStepsPerChain; });
    with("ranges out of order", [](CountedChains &c) { c.whole = {{1, 2}, {0, 1}}; });
    with("an empty range", [](CountedChains &c) { c.whole = {{0, 0}, {0, 2}}; });
    with("touching ranges", [](CountedChains &c) { c.whole = {{0, 1}, {1, 2}}; });
    with("steps other than the chains'", [](CountedChains &c) { c.wholeCounts.steps += 1; });
    with("a count past the steps", [](CountedChains &c) { c.wholeCounts.above[0] = c.wholeCounts.steps + 1; });
    with("a negative count", [](CountedChains &c) { c.wholeCounts.above[0] = -1; });
    with("a count of a target not there", [](CountedChains &c) { c.wholeCounts.above[1] = 1; });
    with("a linear count without the correlator", [](CountedChains &c) { c.wholeCounts.aboveLin[0] = 1; });
    with("a last chain of whole steps", [](CountedChains &c) { c.last = countsOf(kStepsPerChain, 0); });
    with("a last chain's count past its steps", [](CountedChains &c) { c.last = countsOf(500, 501); });
    with("a last chain of another number", [](CountedChains &c) { c.lastChain = 1; });
    for (const Case &c : cases)
        EXPECT_NE(countedChainsError(c.counted, 2, 1, false), "") << c.fault;
}

// Three points of two lengths, the noise's steps following the steps a point (10 chains at 10^4).
CampaignSettings twoLengths(std::int64_t steps)
{
    CampaignSettings s;
    s.lengths = {100, 400};
    s.falseAlarms = {0.1, 0.01};
    s.dbFrom = -12;
    s.dbTo = 0;
    s.dbStep = 6;
    s.steps = steps;
    s.seed = 20240611;
    s.linear = true;
    return s;
}

// What a result has counted, the whole chains' histograms with it, as a campaign continues from.
CountedCampaign countedOf(const CampaignResult &result)
{
    return countedCampaign(result);
}

// A campaign of 10^4 steps a point continued to 2 * 10^4 ends with the counts, and so the CSV to
// its bytes, of one campaign of 2 * 10^4: it runs only the chains 10 to 19 of each point, and
// the noise chains the total adds.
TEST(Campaign, ContinuedToTwiceTheStepsItCountsAsOneCampaignOfTheTotal)
{
    Campaign first(twoLengths(10'000), exactModel());
    const CampaignResult half = first.run({3, {}});
    ASSERT_FALSE(half.partial);

    Campaign continued(twoLengths(20'000), exactModel(), countedOf(half));
    std::atomic<std::int64_t> firstChainsDone{-1};
    const CampaignResult total = continued.run({3, [&](const Progress &p) {
                                                    std::int64_t unset = -1;
                                                    firstChainsDone.compare_exchange_strong(unset, p.chainsDone);
                                                }});
    Campaign whole(twoLengths(20'000), exactModel());
    const CampaignResult once = whole.run({2, {}});

    EXPECT_EQ(campaignCsv(total), campaignCsv(once));
    EXPECT_EQ(campaign_results::difference(total, once), "");
    EXPECT_FALSE(total.partial);
    // The continued campaign starts with the first one's chains done.
    EXPECT_GE(firstChainsDone.load(), half.chainsDone);
    EXPECT_EQ(total.lengths[0].counted[1].whole, (std::vector<ChainRange>{{0, 20}}));
    EXPECT_EQ(total.lengths[1].counted[0].whole, (std::vector<ChainRange>{{0, 20}})) << "the noise's chains";
    EXPECT_EQ(half.lengths[1].counted[0].whole, (std::vector<ChainRange>{{0, 10}}));
    // And its counts differ from the first campaign's, so the comparison is of something.
    EXPECT_NE(campaignCsv(total), campaignCsv(half));
}

// Chains counted with gaps between them (as a stopped campaign leaves them, its threads' last
// items abandoned) are run only where they are missing: here each point has counted chains 0-2
// and 5-7 of its 10, made from campaigns of 3, 8 and 5 chains a point (the counts of chains 5-7
// are those of 8 chains less those of 5).
TEST(Campaign, ChainsCountedWithGapsAreRunOnlyWhereTheyAreMissing)
{
    const auto run = [](std::int64_t chains) {
        CampaignSettings s = twoLengths(chains * kStepsPerChain);
        s.noiseCap = chains * kStepsPerChain;
        Campaign campaign(s, gaussianModel());
        return countedOf(campaign.run({3, {}}));
    };
    const CountedCampaign three = run(3), eight = run(8), five = run(5);
    CountedCampaign gaps = three;
    for (std::size_t i = 0; i < gaps.points.size(); ++i) {
        const ChainCounts &all = eight.points[i].wholeCounts, &first = five.points[i].wholeCounts;
        ChainCounts later = all;
        for (std::size_t t = 0; t < later.above.size(); ++t) {
            later.above[t] -= first.above[t];
            later.aboveLin[t] -= first.aboveLin[t];
        }
        later.steps -= first.steps;
        later.outputs.sum -= first.outputs.sum;
        later.outputs.squares -= first.outputs.squares;
        later.linearOutputs.sum -= first.linearOutputs.sum;
        later.linearOutputs.squares -= first.linearOutputs.squares;
        const std::optional<OutputHistogram> histogram = withoutPart(all.histogram, first.histogram);
        ASSERT_TRUE(histogram);
        later.histogram = *histogram;
        gaps.points[i].whole.push_back({5, 8});
        gaps.points[i].wholeCounts += later;
    }
    CampaignSettings settings = twoLengths(10'000);
    settings.noiseCap = 10'000;
    Campaign continued(settings, gaussianModel(), gaps);
    const CampaignResult total = continued.run({3, {}});
    Campaign whole(settings, gaussianModel());
    EXPECT_EQ(campaign_results::difference(total, whole.run({2, {}})), "");
    EXPECT_EQ(total.lengths[1].counted[0].whole, (std::vector<ChainRange>{{0, 10}}));
}

// A campaign stopped part of the way, at whatever chains its threads had done, continued with
// the same settings ends as the campaign run whole.
TEST(Campaign, AStoppedCampaignContinuedEndsAsOneRunWhole)
{
    CampaignSettings settings = twoLengths(50'000);
    settings.lengths = {100};
    Campaign whole(settings, gaussianModel());
    const CampaignResult once = whole.run({4, {}});
    for (const std::int64_t stopAfter : {0, 20, 100}) {
        SCOPED_TRACE(testing::Message() << "stopped after " << stopAfter << " chains");
        std::stop_source stop;
        Campaign stopped(settings, gaussianModel());
        const CampaignResult part = stopped.run({5, [&](const Progress &p) {
                                                     if (p.chainsDone >= stopAfter)
                                                         stop.request_stop();
                                                 }},
                                                stop.get_token());
        ASSERT_TRUE(part.partial);
        std::size_t ranges = 0;
        for (const CountedChains &point : part.lengths[0].counted)
            ranges += point.whole.size();
        std::printf("  stopped with %lld of %lld chains, in %zu ranges\n", static_cast<long long>(part.chainsDone),
                    static_cast<long long>(part.chainsTotal), ranges);
        Campaign continued(settings, gaussianModel(), countedOf(part));
        const CampaignResult total = continued.run({3, {}});
        EXPECT_EQ(campaign_results::difference(total, once), "");
    }
}

// Steps a point that are not whole chains: a last chain counted with other steps than the new
// last one runs again in full, whether it becomes a whole chain or a longer last one; a raised
// cap on the noise steps adds noise chains. Each ends as one campaign of its settings.
TEST(Campaign, ContinuedPastAShorterLastChainOrAHigherCapItCountsAsOneCampaign)
{
    struct Case {
        std::int64_t fromSteps, toSteps, fromCap, toCap;
    };
    const Case cases[] = {{1500, 2500, 10'000, 10'000}, {1500, 1700, 10'000, 10'000}, {1000, 1500, 10'000, 10'000},
                          {2500, 3000, 10'000, 10'000}, {1500, 1500, 3000, 20'000}, {2000, 4200, 2000, 50'000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromSteps << " to " << c.toSteps << " steps, cap " << c.fromCap << " to " << c.toCap);
        CampaignSettings from = twoLengths(c.fromSteps), to = twoLengths(c.toSteps);
        from.falseAlarms = to.falseAlarms = {0.01, 0.0001};
        from.lengths = to.lengths = {400};
        from.noiseCap = c.fromCap;
        to.noiseCap = c.toCap;
        Campaign first(from, gaussianModel());
        const CampaignResult part = first.run({4, {}});
        Campaign continued(to, gaussianModel(), countedOf(part));
        const CampaignResult total = continued.run({4, {}});
        Campaign whole(to, gaussianModel());
        const CampaignResult once = whole.run({4, {}});
        EXPECT_EQ(campaign_results::difference(total, once), "");
    }
}

// With Gaussian inputs too: their draws, sums and histograms are the chains' own, so that a
// campaign continued ends as one of the total.
TEST(Campaign, ContinuedWithGaussianInputsItCountsAsOneCampaignOfTheTotal)
{
    CampaignSettings from = twoLengths(2000), to = twoLengths(4000);
    from.law = to.law = InputLaw::gaussian;
    Campaign first(from, gaussianModel(InputLaw::gaussian));
    const CampaignResult part = first.run({3, {}});
    Campaign continued(to, gaussianModel(InputLaw::gaussian), countedOf(part));
    Campaign whole(to, gaussianModel(InputLaw::gaussian));
    EXPECT_EQ(campaign_results::difference(continued.run({3, {}}), whole.run({3, {}})), "");
}

// What a campaign cannot continue from is refused at once: counts of another number of points,
// chains past the points' own (fewer steps a point than counted), counts a chain cannot have.
TEST(Campaign, CountsItCannotContinueFromAreRefused)
{
    CampaignSettings settings = twoLengths(2000);
    settings.lengths = {100};
    settings.noiseCap = 2000;
    Campaign first(settings, gaussianModel());
    const CountedCampaign counted = countedOf(first.run({2, {}}));

    CountedCampaign fewer = counted;
    fewer.points.pop_back();
    EXPECT_THROW(Campaign(settings, gaussianModel(), fewer), std::invalid_argument);
    CampaignSettings fewerSteps = settings;
    fewerSteps.steps = 1000;
    EXPECT_THROW(Campaign(fewerSteps, gaussianModel(), counted), std::invalid_argument);
    CampaignSettings lowerCap = settings;
    lowerCap.noiseCap = 1000;
    EXPECT_THROW(Campaign(lowerCap, gaussianModel(), counted), std::invalid_argument);
    CountedCampaign damaged = counted;
    damaged.points[2].wholeCounts.above[0] = damaged.points[2].wholeCounts.steps + 1;
    EXPECT_THROW(Campaign(settings, gaussianModel(), damaged), std::invalid_argument);
    EXPECT_NO_THROW(Campaign(settings, gaussianModel(), counted));
    CountedCampaign rare = counted;
    rare.rare.resize(1);
    EXPECT_THROW(Campaign(settings, gaussianModel(), rare), std::invalid_argument) << "importance sampling it does not do";
}

// Importance sampling measured by the campaign continued is not measured again: the continued
// campaign's estimates are the first one's, and the same as one campaign of the total measures.
TEST(Campaign, ContinuedItKeepsTheImportanceSamplingItHad)
{
    CampaignSettings from = twoLengths(2000), to = twoLengths(3000);
    from.lengths = to.lengths = {100};
    from.rareFalseAlarms = to.rareFalseAlarms = true;
    Campaign first(from, gaussianModel());
    const CampaignResult part = first.run({3, {}});
    ASSERT_TRUE(part.lengths[0].targets[1].importance);
    CountedCampaign counted = countedOf(part);
    ASSERT_EQ(counted.rare.size(), part.lengths[0].targets.size());
    ASSERT_TRUE(counted.rare[0]);
    // A planted estimate shows whether the continued campaign measures again.
    counted.rare[0]->estimate = 0.125;
    Campaign continued(to, gaussianModel(), counted);
    const CampaignResult total = continued.run({3, {}});
    EXPECT_EQ(total.lengths[0].targets[0].importance->estimate, 0.125);
    counted.rare[0] = part.lengths[0].targets[0].importance;
    Campaign again(to, gaussianModel(), counted);
    Campaign whole(to, gaussianModel());
    EXPECT_EQ(campaign_results::difference(again.run({3, {}}), whole.run({3, {}})), "");
}

} // namespace
