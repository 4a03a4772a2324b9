// Tuning mods: the oldest mod present wins, request ids count across kinds, removal by id.
#include "gameplay/managers/TuningDataModManager.h"

#include <gtest/gtest.h>

namespace {

using Pallo::TuningDataModManager;

class TuningDataModManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { mods = new TuningDataModManager(); }
    void TearDown() override { TuningDataModManager::DestroyInstance(); }

    bool Visible(uint64_t product, bool tuned = true) const
    {
        mods->GetProductVisibilityMod(product, tuned);
        return tuned;
    }

    TuningDataModManager* mods = nullptr;
};

TEST_F(TuningDataModManagerTest, OldestModWinsAndRemovalRestoresTuning)
{
    const auto first = mods->AddProductVisibilityMod(5, false);
    const auto second = mods->AddProductVisibilityMod(5, true);
    EXPECT_FALSE(Visible(5));
    mods->RemoveProductVisibilityMod(second, 5); // removing the later mod changes nothing
    EXPECT_FALSE(Visible(5));
    const auto third = mods->AddProductVisibilityMod(5, true);
    mods->RemoveProductVisibilityMod(first, 5);
    EXPECT_TRUE(Visible(5, false));
    mods->RemoveProductVisibilityMod(first, 5); // twice: nothing
    mods->RemoveProductVisibilityMod(third, 6); // wrong key: nothing
    EXPECT_TRUE(Visible(5, false));
    mods->RemoveProductVisibilityMod(third, 5);
    bool out = true;
    EXPECT_FALSE(mods->GetProductVisibilityMod(5, out)); // the tuning value holds again
    EXPECT_TRUE(out);

    const auto token = mods->AddTokenAvailabilityMod(9, false);
    mods->RemoveTokenAvailabilityMod(token, 9);
    EXPECT_FALSE(mods->GetTokenAvailabilityMod(9, out));
}

TEST_F(TuningDataModManagerTest, RequestIdsCountAcrossKinds)
{
    EXPECT_EQ(mods->AddEventImageMod(1, "a.png"), 1u);
    EXPECT_EQ(mods->AddTokenAvailabilityMod(0, false), Pallo::kInvalidTuningDataModRequestId);
    EXPECT_EQ(mods->AddAppointmentCategoryOverrideMod(1, {{13, 21}, {14, 22}}), 2u);
    EXPECT_EQ(mods->AddTokenAvailabilityMod(2, false), 3u);
    EXPECT_EQ(mods->AddProductVisibilityMod(0, true), Pallo::kInvalidTuningDataModRequestId);
    EXPECT_EQ(mods->AddProductVisibilityMod(3, true), 4u);

    // A new manager counts from 1 again.
    TuningDataModManager::DestroyInstance();
    EXPECT_EQ(TuningDataModManager::GetInstance(), nullptr);
    mods = new TuningDataModManager();
    EXPECT_EQ(TuningDataModManager::GetInstance(), mods);
    EXPECT_EQ(mods->AddTokenAvailabilityMod(2, true), 1u);
}

TEST_F(TuningDataModManagerTest, EventModsAndEmptyKinds)
{
    mods->AddEventImageMod(1, "first.png");
    mods->AddEventImageMod(1, "second.png");
    std::string image = "tuned.png";
    EXPECT_TRUE(mods->GetEventImageMod(1, image));
    EXPECT_EQ(image, "first.png");
    image = "tuned.png";
    EXPECT_FALSE(mods->GetEventImageMod(2, image));
    EXPECT_FALSE(mods->GetEventImageMod(0, image));
    EXPECT_EQ(image, "tuned.png");

    mods->AddAppointmentCategoryOverrideMod(1, {{13, 21}, {14, 22}});
    const TuningDataModManager::CategoryOverrides* overrides = nullptr;
    ASSERT_TRUE(mods->GetAppointmentCategoryOverrideMod(1, overrides));
    EXPECT_EQ(overrides->at(14), 22u);
    EXPECT_FALSE(mods->GetAppointmentCategoryOverrideMod(2, overrides));

    TuningDataModManager::AppointmentIds ids{7};
    EXPECT_FALSE(mods->GetObjectAppointmentMods(1, ids));
    EXPECT_FALSE(mods->GetObjectBaseAppointmentMods(1, ids));
    EXPECT_EQ(ids, TuningDataModManager::AppointmentIds{7});
}

} // namespace
