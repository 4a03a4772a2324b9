// The indexes built at the end of a load: keys, which record wins, and skipped inputs.
#include "TuningFiles.h"
#include "gameplay/managers/TuningManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pallo_test;
using namespace Pallo::Schema;
using Pallo::TuningCategory;
using Pallo::TuningManager;
using FBB = flatbuffers::FlatBufferBuilder;
using Records = std::vector<flatbuffers::Offset<flatbuffers::Table>>;

using TuningDerivedMapsTest = TuningTest;

// The record of a category that comes last (or first) in iteration order among those
// matching: the order the derived maps are documented to follow.
template <class Record, class Match>
const Record* InIterationOrder(const TuningManager& manager, Match match, bool last)
{
    const Record* found = nullptr;
    for (const auto& [id, record] : manager.GetCategoryMap(Pallo::TuningCategoryOf<Record>::kValue)) {
        const auto* typed = reinterpret_cast<const Record*>(record);
        if (match(typed) && (last || found == nullptr)) {
            found = typed;
        }
    }
    return found;
}

TEST_F(TuningDerivedMapsTest, CategoryIndexes)
{
    WriteRecords(TuningCategory::AppointmentTierData, [](FBB& b) {
        return Records{AsTable(CreateAppointmentTierData(b, Id(1), 0, 50)),
                       AsTable(CreateAppointmentTierData(b, Id(2), 0, 50)),
                       AsTable(CreateAppointmentTierData(b, Id(3), 0, 60))};
    });
    WriteRecords(TuningCategory::TestResultData, [](FBB& b) {
        return Records{AsTable(CreateTestResultData(b, Id(1), -2)), AsTable(CreateTestResultData(b, Id(2), -2)),
                       AsTable(CreateTestResultData(b, Id(3), 4))};
    });
    WriteRecords(TuningCategory::HeirloomCardData, [](FBB& b) {
        Records records;
        for (uint64_t id = 1; id <= 5; ++id) {
            records.push_back(AsTable(CreateHeirloomCardData(b, 0, 0, 0, 0, 0, 0, Id(id), 0, id % 2 ? 7 : 9)));
        }
        return records;
    });
    WriteRecords(TuningCategory::EntityStateTuning, [](FBB& b) {
        return Records{AsTable(CreateEntityStateTuning(b, Id(1), 0xABC)),
                       AsTable(CreateEntityStateTuning(b, Id(2), 0xABC))};
    });
    WriteRecords(TuningCategory::TraitTypes, [](FBB& b) {
        return Records{AsTable(CreateTraitData(b, Id(4))), AsTable(CreateTraitData(b)),
                       AsTable(CreateTraitData(b, Id(5)))};
    });
    WriteRecords(TuningCategory::RelationshipLevelData, [](FBB& b) {
        Records records{AsTable(CreateRelationshipLevel(b))};
        for (uint64_t id = 1; id <= 10; ++id) {
            records.push_back(AsTable(CreateRelationshipLevel(b, Id(id))));
        }
        return records;
    });
    WriteRecords(TuningCategory::VenueData, [](FBB& b) {
        return Records{AsTable(CreateVenueData(b, 0xFFFFFFFFu)), AsTable(CreateVenueData(b, 3))};
    });

    const TuningManager& manager = Load();
    const auto& d = manager.GetDerivedMaps();

    ASSERT_EQ(d.mAppointmentTierMap.size(), 2u);
    EXPECT_EQ(d.mAppointmentTierMap.at(50), InIterationOrder<AppointmentTierData>(
                                                manager, [](auto* r) { return r->tier_key() == 50; }, true));
    ASSERT_EQ(d.mTestResultMap.size(), 2u);
    EXPECT_EQ(d.mTestResultMap.at(-2), InIterationOrder<TestResultData>(
                                           manager, [](auto* r) { return r->kind() == -2; }, false));
    EXPECT_EQ(d.mEntityStateMap.at(0xABC), InIterationOrder<EntityStateTuning>(
                                               manager, [](auto*) { return true; }, true));

    // Groups list their records in iteration order.
    std::vector<const HeirloomCardData*> odd;
    for (const auto& [id, record] : manager.GetCategoryMap(TuningCategory::HeirloomCardData)) {
        if (static_cast<uint64_t>(id) % 2) {
            odd.push_back(reinterpret_cast<const HeirloomCardData*>(record));
        }
    }
    EXPECT_EQ(d.mHeirloomCardGroups.at(7), odd);
    EXPECT_EQ(d.mHeirloomCardGroups.at(9).size(), 2u);

    std::vector<TuningId> traits = d.mTraitIds;
    std::sort(traits.begin(), traits.end());
    EXPECT_EQ(traits, (std::vector<TuningId>{Id(4), Id(5)}));
    EXPECT_EQ(d.mMaxRelationshipLevel, 10u);
    ASSERT_EQ(d.mVenueMap.size(), 2u);
    EXPECT_EQ(d.mVenueMap.begin()->first, 3u);
    EXPECT_EQ(d.mVenueMap.rbegin()->first, 0xFFFFFFFFu);
}

TEST_F(TuningDerivedMapsTest, PersonaIdsStopAt99AcrossLoads)
{
    WriteRecords(TuningCategory::PersonaNameData, [](FBB& b) {
        Records records;
        for (uint64_t id = 1; id <= 120; ++id) {
            records.push_back(AsTable(CreatePersonaNameData(b, Id(id))));
        }
        return records;
    });
    const uint64_t next = TuningManager::GetNextPersonaId();
    const TuningManager& manager = Load();
    const auto& personas = manager.GetDerivedMaps().mPersonaNameTuningIdToPersonaIdMap;
    const uint64_t handed = next > 99 ? 0 : 100 - next;
    ASSERT_EQ(personas.size(), handed);
    // Numbered in iteration order, from the next free id.
    uint64_t expected = next;
    for (const auto& [id, record] : manager.GetCategoryMap(TuningCategory::PersonaNameData)) {
        if (expected > 99) {
            EXPECT_EQ(personas.count(id), 0u);
        } else {
            EXPECT_EQ(personas.at(id), expected++);
        }
    }
    EXPECT_EQ(TuningManager::GetNextPersonaId(), 100u);
    EXPECT_TRUE(Load().GetDerivedMaps().mPersonaNameTuningIdToPersonaIdMap.empty());
}

flatbuffers::Offset<UITuningData> MakeUITuning(FBB& b, bool withEntriesA)
{
    std::vector<flatbuffers::Offset<UIEntryA>> a;
    a.push_back(CreateUIEntryA(b, Id(1), 0, b.CreateVectorOfStrings({"ab", "c"})));
    a.push_back(CreateUIEntryA(b, Id(2), 0, b.CreateVectorOfStrings({})));
    a.push_back(CreateUIEntryA(b, Id(1), 0, b.CreateVectorOfStrings({"abc"})));
    a.push_back(CreateUIEntryA(b, Id(3))); // no keys at all
    const auto entriesA = b.CreateVector(a);
    const auto entriesB = b.CreateVector(std::vector{CreateUIEntryB(b, Id(8)), CreateUIEntryB(b, Id(8))});
    const auto notifications = b.CreateVector(
        std::vector{CreateGenericNotificationData(b, 1, 0x55), CreateGenericNotificationData(b, 2, 0x55)});
    UITuningDataBuilder ui(b);
    if (withEntriesA) {
        ui.add_entries_a(entriesA);
    }
    ui.add_entries_b(entriesB);
    ui.add_generic_notifications(notifications);
    return ui.Finish();
}

TEST_F(TuningDerivedMapsTest, UIMapsInReducedAndFullLoads)
{
    WriteTuning("UITuningData/UITuningData.bin", SingleFile([](FBB& b) { return MakeUITuning(b, true); }));
    for (uint32_t mode : {0u, 1u}) {
        const auto& d = Load(mode).GetDerivedMaps();
        ASSERT_EQ(d.mUIEntryMapA.size(), 3u);
        EXPECT_EQ(d.mUIEntryMapA.at(Id(1))->keys()->size(), 1u); // the later entry of id 1
        // Keys hash as one string: "ab" then "c" gives the hash of "abc"; the later entry wins.
        const uint32_t abc = TuningManager::HashRelativePath("abc");
        EXPECT_EQ(d.mUIEntryHashMapA.at(abc), Id(1));
        EXPECT_EQ(d.mUIEntryHashMapA.at(0x811C9DC5u), Id(3));
        EXPECT_EQ(d.mUIEntryHashMapA.size(), 2u);
        EXPECT_EQ(d.mUIEntryMapB.size(), 1u);
        EXPECT_EQ(d.mHashToGenericNotificationMap.at(0x55)->field0(), 2u);
    }

    WriteTuning("UITuningData/UITuningData.bin", SingleFile([](FBB& b) { return MakeUITuning(b, false); }));
    const auto& d = Load().GetDerivedMaps();
    EXPECT_TRUE(d.mUIEntryMapA.empty());
    EXPECT_TRUE(d.mUIEntryMapB.empty());
    EXPECT_TRUE(d.mUIEntryHashMapA.empty());
    EXPECT_EQ(d.mHashToGenericNotificationMap.size(), 1u);
}

TEST_F(TuningDerivedMapsTest, SingleFileIndexes)
{
    WriteTuning("OutOfCurrencyData/OutOfCurrencyData.bin", SingleFile([](FBB& b) {
                    const auto a =
                        b.CreateVector(std::vector{CreateOutOfCurrencyEntry(b, -1), CreateOutOfCurrencyEntry(b, 1),
                                                   CreateOutOfCurrencyEntry(b, 0), CreateOutOfCurrencyEntry(b, -1)});
                    return CreateOutOfCurrencyData(b, a);
                }));
    WriteTuning("AppointmentCategoryData/AppointmentCategoryData.bin", SingleFile([](FBB& b) {
                    return CreateAppointmentCategoryData(
                        b, b.CreateVector(std::vector{CreateAppointmentCategoryEntry(b, 4),
                                                      CreateAppointmentCategoryEntry(b, 4)}));
                }));
    WriteTuning("CommodityData/CommodityData.bin", SingleFile([](FBB& b) {
                    const auto profiles = b.CreateVector(
                        std::vector{CreateCommodityProfileData(b, 1ull << 40), CreateCommodityProfileData(b, 2)});
                    CommodityDataBuilder commodity(b);
                    commodity.add_profiles(profiles);
                    return commodity.Finish();
                }));
    WriteTuning("GlobalTuningData/GlobalTuningData.bin", SingleFile([](FBB& b) {
                    const auto ref = CreateGlobalTuningField35(b, 0, Id(77));
                    const auto slot39 = CreateGlobalTuningField39(b, 0, 0, 0.25f);
                    const auto keyed =
                        CreateGlobalTuningField58(b, b.CreateVector(std::vector{CreateGlobalTuningField58Entry(b, 6),
                                                                                CreateGlobalTuningField58Entry(b, 6)}));
                    GlobalTuningDataBuilder global(b);
                    global.add_transaction_ref(ref);
                    global.add_character_tuning(slot39);
                    global.add_keyed_entries(keyed);
                    return global.Finish();
                }));

    const TuningManager& manager = Load();
    const auto& d = manager.GetDerivedMaps();
    EXPECT_EQ(d.mOutOfCurrencyListsA.size(), 2u);
    EXPECT_EQ(d.mOutOfCurrencyListsA.at(-1).size(), 2u);
    EXPECT_EQ(d.mOutOfCurrencyListsA.at(1).size(), 1u);
    EXPECT_TRUE(d.mOutOfCurrencyListsB.empty());
    const auto* categories = manager.GetSingle<AppointmentCategoryData>()->entries();
    EXPECT_EQ(d.mAppointmentCategoryMap.at(4), categories->Get(0));
    const auto* keyed = manager.GetSingle<GlobalTuningData>()->keyed_entries()->entries();
    EXPECT_EQ(d.mGlobalField58EntryMap.at(6), keyed->Get(0));
    EXPECT_EQ(d.mCommodityProfileMap.size(), 2u);
    EXPECT_NE(d.mCommodityProfileMap.count(1ull << 40), 0u);
    EXPECT_EQ(manager.GetGlobalTuningField35Id(), 77u);
    EXPECT_EQ(manager.GetCommodityDataField10(), nullptr);
    EXPECT_FLOAT_EQ(TuningManager::GetGlobalTuningSlot39Value(), 0.25f);
}

// The global value survives loads that do not carry it, including reduced ones.
TEST_F(TuningDerivedMapsTest, GlobalValueKeepsItsLastSetting)
{
    const auto global = [](float value, bool withValue) {
        return SingleFile([=](FBB& b) {
            GlobalTuningField39Builder slot39(b);
            if (withValue) {
                slot39.add_value(value);
            }
            return CreateGlobalTuningData(b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, slot39.Finish());
        });
    };
    WriteTuning("GlobalTuningData/GlobalTuningData.bin", global(0.5f, true));
    Load();
    EXPECT_FLOAT_EQ(TuningManager::GetGlobalTuningSlot39Value(), 0.5f);
    WriteTuning("GlobalTuningData/GlobalTuningData.bin", global(0.125f, true));
    Load(0);
    EXPECT_FLOAT_EQ(TuningManager::GetGlobalTuningSlot39Value(), 0.5f);
    ClearPublished();
    const TuningManager& empty = Load();
    EXPECT_FLOAT_EQ(TuningManager::GetGlobalTuningSlot39Value(), 0.5f);
    EXPECT_EQ(empty.GetGlobalTuningField35Id(), 0u);
    EXPECT_EQ(empty.GetDerivedMaps().mMaxRelationshipLevel, 0u);
    WriteTuning("GlobalTuningData/GlobalTuningData.bin", global(0, false));
    Load();
    EXPECT_FLOAT_EQ(TuningManager::GetGlobalTuningSlot39Value(), 0.75f);
}

} // namespace
