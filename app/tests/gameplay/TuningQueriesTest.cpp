// Queries over derived maps, iterations with and without early stop, and seeded random picks.
#include "TuningFiles.h"
#include "gameplay/RandomQuality.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

namespace {

flatbuffers::Offset<NpcRandomizationTuning> MakeNpcPools(FBB& b, std::vector<std::optional<uint64_t>> genderWeights)
{
    std::vector<flatbuffers::Offset<NpcGenderEntry>> genders;
    uint32_t index = 0;
    for (const auto& weight : genderWeights) {
        NpcGenderEntryBuilder entry(b);
        entry.add_field0(index++);
        if (weight) {
            entry.add_weight(*weight);
        }
        genders.push_back(entry.Finish());
    }
    return CreateNpcRandomizationTuning(b, b.CreateVector(genders));
}

// How often each pool index is drawn over draws seeded picks.
std::vector<int> DrawGenders(const TuningManager& manager, size_t poolSize, int draws)
{
    Pallo::Gameplay::RandomQuality::Get().Seed(7);
    std::vector<int> counts(poolSize + 1); // the last counts null picks
    for (int i = 0; i < draws; ++i) {
        const auto* entry = manager.GetRandomNpcGender();
        ++counts[entry == nullptr ? poolSize : entry->field0()];
    }
    return counts;
}

TEST_F(TuningQueriesTest, WeightedNpcPicks)
{
    const char* path = "NpcRandomizationData/NPCRandomizationTuning.bin";
    const struct
    {
        std::vector<std::optional<uint64_t>> weights;
        std::vector<int> min; // least count per index (and nulls last) over 3000 draws
        std::vector<int> max;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 3000, 0}, {0, 0, 3000, 0}},
        {{std::nullopt, std::nullopt, std::nullopt}, {900, 900, 900, 0}, {1100, 1100, 1100, 0}}, // untuned: equal
        {{1, 3}, {650, 2150, 0}, {850, 2350, 0}},
        {{0, 0}, {0, 0, 3000}, {0, 0, 3000}},               // nothing to pick
        {{~0ull, ~0ull}, {1350, 1350, 0}, {1650, 1650, 0}}, // no wrap-around in the total
    };
    for (const auto& c : cases) {
        WriteTuning(path, SingleFile([&](FBB& b) { return MakeNpcPools(b, c.weights); }));
        const auto counts = DrawGenders(Load(), c.weights.size(), 3000);
        for (size_t i = 0; i < counts.size(); ++i) {
            EXPECT_GE(counts[i], c.min[i]) << i;
            EXPECT_LE(counts[i], c.max[i]) << i;
        }
    }
    EXPECT_TRUE(gReports.empty());

    WriteTuning(path, SingleFile([&](FBB& b) { return MakeNpcPools(b, {}); }));
    EXPECT_EQ(Load().GetRandomNpcGender(), nullptr);
    EXPECT_EQ(Load().GetRandomNpcAge(), nullptr);
    EXPECT_EQ(gReports, (std::vector<std::string>{"!dataPool.empty()", "mNpcRandomizationTuning->agePool()"}));
    gReports.clear();
    WriteTuning(path, {});
    EXPECT_EQ(Load().GetRandomNpcAge(), nullptr);
    EXPECT_EQ(gReports, std::vector<std::string>{"mNpcRandomizationTuning"});
}

TEST_F(TuningQueriesTest, SingleFileWalks)
{
    WriteTuning("RiskyActionData/RiskyActionData.bin", SingleFile([](FBB& b) {
                    std::vector<flatbuffers::Offset<RiskyActionThreshold>> thresholds;
                    for (uint32_t i = 0; i < 4; ++i) {
                        thresholds.push_back(CreateRiskyActionThreshold(b, i));
                    }
                    const auto list = b.CreateVector(thresholds);
                    RiskyActionDataBuilder risky(b);
                    risky.add_confidence_thresholds(list);
                    return risky.Finish();
                }));
    WriteTuning("ContentUnlockData/ContentUnlockData.bin", EmptyTableFile());
    WriteTuning("PartyData/PartyData.bin", SingleFile([](FBB& b) {
                    return CreatePartyData(
                        b, b.CreateVector(std::vector{CreatePartyTypeData(b, Id(1)), CreatePartyTypeData(b, Id(2))}));
                }));
    const auto& manager = Load();

    std::vector<uint32_t> seen;
    manager.ForEachRiskyActionThreshold([&](const RiskyActionThreshold* t) {
        seen.push_back(t->field0());
        return t->field0() == 2;
    });
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2}));
    manager.ForEachRiskyActionThreshold({});
    manager.ForEachProgressionMilestone([](const ProgressionMilestone*) { return false; });
    EXPECT_EQ(gReports, (std::vector<std::string>{"pFilterMethod", "mContentUnlockData->milestoneData()"}));

    std::vector<TuningId> parties;
    manager.ForEachPartyTypeEntry([&](const PartyTypeData* p) { parties.push_back(p->id()); });
    EXPECT_EQ(parties, (std::vector{Id(1), Id(2)}));
}

TEST_F(TuningQueriesTest, HashTagsAndTokenKinds)
{
    WriteRecords(TuningCategory::TagData, [](FBB& b) {
        const auto tags = b.CreateVector(
            std::vector{CreateHashTagEntry(b, 0, 0, 11), CreateHashTagEntry(b, 5, 0, 55), CreateHashTagEntry(b, 6)});
        return Records{AsTable(CreateHashTagArray(b, Id(1), 0, tags)), AsTable(CreateHashTagArray(b, Id(2)))};
    });
    WriteRecords(TuningCategory::TokenData, [](FBB& b) {
        Records records;
        for (uint64_t id = 1; id <= 4; ++id) {
            TokenDataBuilder token(b);
            token.add_id(Id(id));
            token.add_kind(id % 2 ? 3 : 0);
            records.push_back(AsTable(token.Finish()));
        }
        return records;
    });
    const auto& manager = Load();
    const struct
    {
        uint32_t key;
        uint32_t value;
    } tagCases[] = {{5, 55}, {0, 11}, {6, 0}, {7, 0}};
    for (const auto& c : tagCases) {
        EXPECT_EQ(manager.FindHashTagValue(c.key), c.value) << c.key;
    }

    std::vector<const TokenData*> tokens{nullptr};
    manager.CollectTokenDataOfKind(3, tokens);
    std::set<TuningId> ids;
    for (const auto* token : tokens) {
        ids.insert(token->id());
    }
    EXPECT_EQ(ids, (std::set{Id(1), Id(3)}));
    manager.CollectTokenDataOfKind(0, tokens); // the default kind of records that leave it out
    EXPECT_EQ(tokens.size(), 2u);
    manager.CollectTokenDataOfKind(9, tokens);
    EXPECT_TRUE(tokens.empty());
}

} // namespace
