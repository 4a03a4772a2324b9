// Look-ups by id, the chained look-ups and the rush cost.
#include "TuningFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pallo_test;
using namespace Pallo::Schema;
using Pallo::TuningCategory;
using Pallo::TuningManager;
using FBB = flatbuffers::FlatBufferBuilder;
using Records = std::vector<flatbuffers::Offset<flatbuffers::Table>>;

using TuningLookupsTest = TuningTest;

// Every category holds ids 0 and 5: each look-up hits 5, misses 6, and finds 0 unless it
// is one of the three that refuse it.
TEST_F(TuningLookupsTest, EveryLookupHitsAndMisses)
{
    for (size_t i = 0; i < Pallo::kTuningCategoryCount; ++i) {
        WriteCategoryFile(static_cast<TuningCategory>(i), "a.bin", {0, 5});
    }
    const TuningManager& manager = Load();
#define PALLO_CHECK_LOOKUP(operation, idType, record, zeroMisses)                                                      \
    {                                                                                                                  \
        const auto* hit = manager.operation(static_cast<idType>(5));                                                   \
        ASSERT_NE(hit, nullptr) << #operation;                                                                         \
        EXPECT_EQ(hit, manager.Find<record>(Id(5))) << #operation;                                                     \
        EXPECT_EQ(manager.operation(static_cast<idType>(6)), nullptr) << #operation;                                   \
        EXPECT_EQ(manager.operation(static_cast<idType>(0)) == nullptr, zeroMisses) << #operation;                     \
        EXPECT_EQ(manager.operation(static_cast<idType>((1ull << 32) + 5)), nullptr) << #operation;                    \
    }
    PALLO_TUNING_LOOKUPS(PALLO_CHECK_LOOKUP)
#undef PALLO_CHECK_LOOKUP
    EXPECT_NE(manager.GetPlayerLevelData(5), nullptr);
    EXPECT_EQ(manager.GetPlayerLevelData(6), nullptr);
    EXPECT_NE(manager.GetRelativeData(0), nullptr);
    EXPECT_NE(manager.GetRelativeData(5), nullptr);
}

TEST_F(TuningLookupsTest, EmptyCategoriesMiss)
{
    const TuningManager& manager = Load();
    EXPECT_EQ(manager.GetLootData(Id(0)), nullptr);
    EXPECT_EQ(manager.GetTraitData(Id(1)), nullptr);
    EXPECT_EQ(manager.GetRushCost(Id(1), 0), -1);
    EXPECT_EQ(manager.GetPartyTypeFirstTier(Id(1)), nullptr);
    EXPECT_EQ(manager.GetStickerContestConfigurationData(Id(1)), nullptr);
    EXPECT_EQ(manager.GetLevelPermissionPackage(1), nullptr);
}

TEST_F(TuningLookupsTest, RushCost)
{
    WriteRecords(TuningCategory::RushCurveData, [](FBB& b) {
        const auto points =
            b.CreateVector(std::vector{CreateRushCurvePoint(b, 0, 60, 10), CreateRushCurvePoint(b, 0, 3600, 100)});
        const auto single = b.CreateVector(std::vector{CreateRushCurvePoint(b, 0, 100, 7)});
        const auto none = b.CreateVector(std::vector<flatbuffers::Offset<RushCurvePoint>>{});
        return Records{AsTable(CreateRushCurveData(b, Id(1), 0, points)),
                       AsTable(CreateRushCurveData(b, Id(2), 0, single)),
                       AsTable(CreateRushCurveData(b, Id(3), 0, none)), AsTable(CreateRushCurveData(b, Id(4)))};
    });
    const TuningManager& manager = Load();
    const struct
    {
        uint64_t curve;
        int64_t ms;
        int64_t cost;
    } cases[] = {
        {1, 0, -10},           {1, 59'999, -10}, {1, 60'000, -10}, {1, 1'830'000, -55},
        {1, 10'000'000, -100}, {1, -5'000, -10}, {1, 61'000, -11}, {2, 0, -7},
        {2, 500'000, -7},      {3, 0, -1},       {4, 0, -1},       {9, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.GetRushCost(Id(c.curve), c.ms), c.cost) << c.curve << " " << c.ms;
    }
}

TEST_F(TuningLookupsTest, ChainedLookups)
{
    WriteRecords(TuningCategory::PartyData, [](FBB& b) {
        const auto tiers =
            b.CreateVector(std::vector{CreatePartyTierEntry(b, 0, 0, Id(30)), CreatePartyTierEntry(b, 0, 0, Id(31))});
        const auto empty = b.CreateVector(std::vector<flatbuffers::Offset<PartyTierEntry>>{});
        return Records{AsTable(CreatePartyTypeData(b, Id(1), 0, 0, 0, 0, 0, 0, 0, tiers)),
                       AsTable(CreatePartyTypeData(b, Id(2), 0, 0, 0, 0, 0, 0, 0, empty)),
                       AsTable(CreatePartyTypeData(b, Id(3)))};
    });
    WriteCategoryFile(TuningCategory::PartyTierData, "a.bin", {30, 31});
    WriteRecords(TuningCategory::StickerContestData, [](FBB& b) {
        return Records{AsTable(CreateStickerContestServer(b, Id(1), 0, Id(40))),
                       AsTable(CreateStickerContestServer(b, Id(2), 0, Id(41))),
                       AsTable(CreateStickerContestServer(b, Id(3), 0, Id(99)))};
    });
    WriteRecords(TuningCategory::StickerContestConfigurationData, [](FBB& b) {
        const auto data = CreateStickerContestConfigurationData(b);
        return Records{AsTable(CreateStickerContestConfiguration(b, Id(40), 0, data)),
                       AsTable(CreateStickerContestConfiguration(b, Id(41)))};
    });
    WriteRecords(TuningCategory::PlayerLevelData, [](FBB& b) {
        const auto unlock = [&](UnlockUnion type, uint64_t package) {
            const auto member = type == UnlockUnion::UnlockPermissionPackage
                                    ? CreateUnlockPermissionPackage(b, 0, Id(package)).Union()
                                    : CreateUnlockMember1(b).Union();
            return CreateUnlockEntry(b, type, member);
        };
        const auto unlocks = b.CreateVector(std::vector{
            unlock(UnlockUnion::UnlockMember1, 0), unlock(UnlockUnion::UnlockPermissionPackage, 77),
            unlock(UnlockUnion::UnlockPermissionPackage, 50), unlock(UnlockUnion::UnlockPermissionPackage, 51)});
        const auto level = CreatePlayerLevelUnlocks(b, 0, 0, unlocks);
        return Records{AsTable(CreatePlayerLevelData(b, Id(7), 0, 0, level)), AsTable(CreatePlayerLevelData(b, Id(8)))};
    });
    WriteCategoryFile(TuningCategory::PermissionPackageData, "a.bin", {50, 51});

    const TuningManager& manager = Load();
    EXPECT_EQ(manager.GetPartyTypeFirstTier(Id(1)), manager.GetPartyTierData(Id(30)));
    EXPECT_NE(manager.GetPartyTypeFirstTier(Id(1)), nullptr);
    EXPECT_EQ(manager.GetPartyTypeFirstTier(Id(2)), nullptr);
    EXPECT_EQ(manager.GetPartyTypeFirstTier(Id(3)), nullptr);

    EXPECT_EQ(manager.GetStickerContestConfiguration(Id(1)), manager.Find<StickerContestConfiguration>(Id(40)));
    EXPECT_NE(manager.GetStickerContestConfigurationData(Id(1)), nullptr);
    EXPECT_EQ(manager.GetStickerContestConfigurationData(Id(2)), nullptr); // no sub-table
    EXPECT_EQ(manager.GetStickerContestConfigurationData(Id(3)), nullptr); // no configuration

    // The first package that is tuned, skipping other unlock kinds and untuned ids.
    EXPECT_EQ(manager.GetLevelPermissionPackage(7), manager.GetPermissionPackageData(Id(50)));
    EXPECT_NE(manager.GetLevelPermissionPackage(7), nullptr);
    EXPECT_EQ(manager.GetLevelPermissionPackage(8), nullptr);
}

// Unions in tuning are closed too: an unlock kind newer than this program makes the whole
// file unreadable rather than half-read.
TEST_F(TuningLookupsTest, UnknownUnionMemberMakesTheFileMissing)
{
    for (const auto type : {UnlockUnion::UnlockPermissionPackage, static_cast<UnlockUnion>(22)}) {
        WriteRecords(TuningCategory::PlayerLevelData, [&](FBB& b) {
            const auto member = CreateUnlockPermissionPackage(b, 0, Id(50)).Union();
            const auto unlocks = b.CreateVector(std::vector{CreateUnlockEntry(b, type, member)});
            return Records{AsTable(CreatePlayerLevelData(b, Id(7), 0, 0, CreatePlayerLevelUnlocks(b, 0, 0, unlocks)))};
        });
        WriteCategoryFile(TuningCategory::PermissionPackageData, "a.bin", {50});
        testing::internal::CaptureStderr();
        const TuningManager& manager = Load();
        testing::internal::GetCapturedStderr();
        const bool known = type == UnlockUnion::UnlockPermissionPackage;
        EXPECT_EQ(manager.GetPlayerLevelData(7) != nullptr, known);
        EXPECT_EQ(manager.GetLevelPermissionPackage(7) != nullptr, known);
    }
}

} // namespace
