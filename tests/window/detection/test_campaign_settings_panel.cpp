#include "window/detection/campaign_settings_panel.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace terna::campaign;

namespace {

// Reading the controls draws no seed: the same settings however often they are read, with a
// seed left to the clock said so, to be drawn where the campaign starts; a seed typed is taken.
TEST(CampaignSettingsPanel, ReadingTheControlsDrawsNoSeed)
{
    CampaignSettingsPanel panel;
    EXPECT_EQ(panel.title(), QStringLiteral("Campagna"));
    ASSERT_TRUE(panel.seedEdit()->text().isEmpty());
    EXPECT_TRUE(panel.seedLeftToClock());
    const std::optional<CampaignSettings> first = panel.settings(), second = panel.settings();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->seed, second->seed) << "no seed drawn by a read";
    EXPECT_EQ(first->seed, CampaignSettings{}.seed);

    panel.seedEdit()->setText(QStringLiteral("7"));
    EXPECT_FALSE(panel.seedLeftToClock());
    ASSERT_TRUE(panel.settings());
    EXPECT_EQ(panel.settings()->seed, 7u);
}

} // namespace
