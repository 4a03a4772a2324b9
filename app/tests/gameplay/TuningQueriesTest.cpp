// Queries over derived maps, iterations with and without early stop, and seeded random picks.
#include "TuningFiles.h"
#include "gameplay/RandomQuality.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pallo_test;
using namespace Pallo::Schema;
using Pallo::TuningCategory;
using Pallo::TuningManager;
using FBB = flatbuffers::FlatBufferBuilder;
using Records = std::vector<flatbuffers::Offset<flatbuffers::Table>>;

std::vector<std::string> gReports;

class TuningQueriesTest : public TuningTest
{
protected:
    void SetUp() override
    {
        TuningTest::SetUp();
        gReports.clear();
        zq::SetAssertObserver([](const char* text, const char*, int) { gReports.emplace_back(text); });
    }
    void TearDown() override
    {
        zq::SetAssertObserver(nullptr);
        TuningTest::TearDown();
    }
    TuningManager& Mutable(uint32_t mode = 1)
    {
        Load(mode);
        return *TuningManager::GetInstance();
    }
};

TEST_F(TuningQueriesTest, DerivedMapLookupsHitAndMiss)
{
    WriteRecords(TuningCategory::TestResultData, [](FBB& b) {
        return Records{AsTable(CreateTestResultData(b, Id(1), -2)), AsTable(CreateTestResultData(b, Id(3), 4))};
    });
    WriteRecords(TuningCategory::VenueData, [](FBB& b) {
        return Records{AsTable(CreateVenueData(b, 0xFFFFFFFFu)), AsTable(CreateVenueData(b, 3))};
    });
    WriteRecords(TuningCategory::EntityStateTuning,
                 [](FBB& b) { return Records{AsTable(CreateEntityStateTuning(b, Id(1), 0xABC))}; });
    WriteRecords(TuningCategory::HeirloomCardData, [](FBB& b) {
        Records records;
        for (uint64_t id = 1; id <= 3; ++id) {
            records.push_back(AsTable(CreateHeirloomCardData(b, 0, 0, 0, 0, 0, 0, Id(id), 0, 7)));
        }
        return records;
    });
    WriteRecords(TuningCategory::TraitTypes, [](FBB& b) {
        return Records{AsTable(CreateTraitData(b, Id(4))), AsTable(CreateTraitData(b, Id(5)))};
    });
    const auto& manager = Load();

    ASSERT_NE(manager.GetTestResultData(-2), nullptr);
    EXPECT_EQ(manager.GetTestResultData(-2)->id(), Id(1));
    EXPECT_EQ(manager.GetTestResultData(4)->id(), Id(3));
    // A kind wider than the stored byte matches nothing, not its low byte.
    for (int32_t kind : {0, 254, 260, -258}) {
        EXPECT_EQ(manager.GetTestResultData(kind), nullptr) << kind;
    }
    EXPECT_NE(manager.GetVenueData(0xFFFFFFFFu), nullptr);
    EXPECT_NE(manager.GetVenueData(3), nullptr);
    EXPECT_EQ(manager.GetVenueData(4), nullptr);
    EXPECT_NE(manager.GetEntityStateTuning(0xABC), nullptr);
    EXPECT_EQ(manager.GetEntityStateTuning(0xABD), nullptr);
    ASSERT_NE(manager.GetHeirloomCardGroup(7), nullptr);
    EXPECT_EQ(manager.GetHeirloomCardGroup(7)->size(), 3u);
    EXPECT_EQ(manager.GetHeirloomCardGroup(8), nullptr);
    EXPECT_EQ(manager.FindAppointmentTierData(50), nullptr);
    EXPECT_EQ(manager.GetTraitCount(), 2u);
    EXPECT_EQ(manager.GetPlayerLevelCount(), 0u);
    EXPECT_EQ(&manager.GetTraitDataMap(), &manager.GetCategoryMap(TuningCategory::TraitTypes));
    EXPECT_TRUE(gReports.empty());
}

flatbuffers::Offset<UITuningData> MakeUITuning(FBB& b, bool withNotifications)
{
    const auto entriesA = b.CreateVector(std::vector{CreateUIEntryA(b, Id(1), 0, b.CreateVectorOfStrings({"abc"}))});
    const auto entriesB = b.CreateVector(std::vector{CreateUIEntryB(b, Id(8))});
    const auto notifications = b.CreateVector(std::vector{CreateGenericNotificationData(b, 1, 0x55)});
    UITuningDataBuilder ui(b);
    ui.add_entries_a(entriesA);
    ui.add_entries_b(entriesB);
    if (withNotifications) {
        ui.add_generic_notifications(notifications);
    }
    return ui.Finish();
}

TEST_F(TuningQueriesTest, UIEntriesAndGenericNotifications)
{
    WriteTuning("UITuningData/UITuningData.bin", SingleFile([](FBB& b) { return MakeUITuning(b, true); }));
    const auto& manager = Load(0);
    EXPECT_NE(manager.GetUITuningField3Entry(1), nullptr);
    EXPECT_EQ(manager.GetUITuningField3Entry(8), nullptr);
    EXPECT_NE(manager.GetUITuningField4Entry(8), nullptr);
    EXPECT_EQ(manager.GetUITuningField4Entry(1), nullptr);
    EXPECT_EQ(manager.FindUITuningField3Id(TuningManager::HashRelativePath("abc")), 1u);
    EXPECT_EQ(manager.FindUITuningField3Id(1), 0u);

    ASSERT_NE(manager.GetGenericNotification(0x55), nullptr);
    EXPECT_EQ(manager.GetGenericNotification(0x55)->field0(), 1u);
    EXPECT_EQ(manager.GetGenericNotification(0), nullptr);
    EXPECT_TRUE(gReports.empty());
    EXPECT_EQ(manager.GetGenericNotification(0x56), nullptr);
    EXPECT_EQ(gReports, std::vector<std::string>{"itemIt != mHashToGenericNotificationMap.end()"});

    // With no notifications at all a miss is quiet.
    WriteTuning("UITuningData/UITuningData.bin", SingleFile([](FBB& b) { return MakeUITuning(b, false); }));
    gReports.clear();
    EXPECT_EQ(Load(0).GetGenericNotification(0x56), nullptr);
    EXPECT_TRUE(gReports.empty());
}

TEST_F(TuningQueriesTest, IterationsVisitInMapOrderAndStopOnTrue)
{
    WriteRecords(TuningCategory::NpcPoolTuningData, [](FBB& b) {
        Records records;
        for (uint64_t id = 1; id <= 4; ++id) {
            records.push_back(AsTable(CreateNpcTuningData(b, Id(id))));
        }
        return records;
    });
    WriteRecords(TuningCategory::CareerListData, [](FBB& b) {
        Records records;
        for (uint64_t id = 1; id <= 4; ++id) {
            records.push_back(AsTable(CreateCareerData(b, Id(id))));
        }
        return records;
    });
    WriteCategoryFile(TuningCategory::MTXStoreCatalogItemData, "a.bin", {10, 11, 12});
    const auto& manager = Load();

    std::vector<TuningId> expected;
    for (const auto& [id, record] : manager.GetCategoryMap(TuningCategory::CareerListData)) {
        expected.push_back(id);
    }
    std::vector<TuningId> seen;
    manager.ForEachCareerData([&](const CareerData* r) { seen.push_back(r->id()); });
    EXPECT_EQ(seen, expected);
    seen.clear();
    manager.ForEachCareerDataUntil([&](const CareerData* r) {
        seen.push_back(r->id());
        return seen.size() == 2;
    });
    EXPECT_EQ(seen, std::vector(expected.begin(), expected.begin() + 2));

    // The NPC iteration ignores the callback's result and visits every record.
    size_t npcs = 0;
    manager.IterateNpcTuning([&](const NpcTuningData*) { ++npcs; });
    EXPECT_EQ(npcs, 4u);

    size_t items = 0;
    manager.ForEachStoreItemIdUntil([&](TuningId id) {
        ++items;
        return id == Id(11);
    });
    EXPECT_GE(items, 1u);
    EXPECT_LE(items, 3u);

    // Empty callbacks: the consumable walk reports, the others do nothing.
    manager.ForEachStoryData({});
    manager.ForEachTraitDataUntil({});
    EXPECT_TRUE(gReports.empty());
    manager.ForEachConsumableData({});
    EXPECT_EQ(gReports, std::vector<std::string>{"filterMethod != nullptr"});
}

TEST_F(TuningQueriesTest, PickRandomTraitsIsSeededAndDistinct)
{
    WriteRecords(TuningCategory::TraitTypes, [](FBB& b) {
        return Records{AsTable(CreateTraitData(b, Id(4))), AsTable(CreateTraitData(b, Id(5))),
                       AsTable(CreateTraitData(b, Id(6)))};
    });
    auto& manager = Mutable();
    const auto before = manager.GetDerivedMaps().mTraitIds;
    std::vector<TuningId> picks{Id(99)};
    manager.PickRandomTraits(picks, 0);
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(manager.GetDerivedMaps().mTraitIds, before);

    manager.PickRandomTraits(picks, 5);
    EXPECT_EQ(std::set(picks.begin(), picks.end()), (std::set{Id(4), Id(5), Id(6)}));
    EXPECT_EQ(picks.size(), 3u);

    // The same seed and starting order (a fresh load) give the same picks; over many seeds
    // every trait comes first.
    std::set<TuningId> firsts;
    for (uint64_t seed = 0; seed < 64; ++seed) {
        Pallo::Gameplay::RandomQuality::Get().Seed(seed);
        Mutable().PickRandomTraits(picks, 2);
        const auto once = picks;
        Pallo::Gameplay::RandomQuality::Get().Seed(seed);
        Mutable().PickRandomTraits(picks, 2);
        ASSERT_EQ(picks, once);
        ASSERT_NE(picks[0], picks[1]);
        firsts.insert(picks[0]);
    }
    EXPECT_EQ(firsts.size(), 3u);
}

TEST_F(TuningQueriesTest, CatalogFileForItem)
{
    WriteCategoryFile(TuningCategory::MTXStoreCatalogItemData, "b.bin", {7});
    WriteCategoryFile(TuningCategory::MTXStoreCatalogItemData, "c.bin", {7, 8});
    const auto& manager = Load();
    std::string path = "unchanged";
    EXPECT_FALSE(manager.FindCatalogFileForItem(Id(9), path));
    EXPECT_EQ(path, "unchanged");
    ASSERT_TRUE(manager.FindCatalogFileForItem(Id(8), path));
    EXPECT_NE(path.find("c.bin"), std::string::npos);
    ASSERT_TRUE(manager.FindCatalogFileForItem(Id(7), path));
    EXPECT_NE(path.find("b.bin"), std::string::npos); // ascending name order
}

} // namespace
