// Accessors of single tuning files: defaults, clamps, short loads and older files.
#include "TuningFiles.h"
#include "gameplay/NamesTable.h"
#include "gameplay/PlayerRecord.h"
#include "gameplay/RandomQuality.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pallo_test;
using namespace Pallo::Schema;
using Pallo::TuningManager;
using FBB = flatbuffers::FlatBufferBuilder;

std::vector<std::string> gReports;

class TuningAccessorsTest : public TuningTest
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
};

const char* kGlobal = "GlobalTuningData/GlobalTuningData.bin";

// A global tuning with slot 21 holding the float x, slot 54 (when given) and the tables
// from slot 59 on; without them its vtable ends at slot 54 like a file of an older tool.
Bytes GlobalFile(float x, std::optional<int32_t> field54, bool withTables)
{
    return SingleFile([&](FBB& b) {
        flatbuffers::Offset<DoviSkewerSlotGlobalData> skewer;
        if (withTables) {
            skewer = CreateDoviSkewerSlotGlobalData(
                b, b.CreateVector(std::vector{CreateDoviSkewerSlot(b, 10), CreateDoviSkewerSlot(b, 11),
                                              CreateDoviSkewerSlot(b, 12)}));
        }
        const auto table69 = withTables ? CreateGlobalTuningField69(b) : 0;
        GlobalTuningDataBuilder global(b);
        global.add_field21(std::bit_cast<uint32_t>(x));
        if (field54) {
            global.add_field54(static_cast<uint32_t>(*field54));
        }
        if (withTables) {
            global.add_dovi_skewer_slot_global_data(skewer);
            global.add_table69(table69);
        }
        return global.Finish();
    });
}

TEST_F(TuningAccessorsTest, IntensityClampsAndSlotDefaults)
{
    const auto& none = Load();
    EXPECT_EQ(none.GetGlobalTuningByteField21(), 0);
    EXPECT_EQ(none.GetGlobalTuningField54(), -1);
    EXPECT_EQ(none.GetGlobalTuningField69(), nullptr);
    EXPECT_TRUE(gReports.empty());
    EXPECT_EQ(none.GetGlobalTuningField68(), nullptr);
    EXPECT_EQ(gReports, std::vector<std::string>{"mGlobalTuningData"});

    const struct
    {
        float x;
        int32_t intensity;
    } cases[] = {{0.25f, 63}, {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {0.0f, 0}, {-0.5f, 0}, {NAN, 0}, {INFINITY, 255}};
    for (const auto& c : cases) {
        WriteTuning(kGlobal, GlobalFile(c.x, std::nullopt, false));
        EXPECT_EQ(Load().GetGlobalTuningByteField21(), c.intensity) << c.x;
    }

    // An older file: its vtable stops before the later slots.
    const auto& old = Load();
    EXPECT_EQ(old.GetGlobalTuningField54(), 0);
    EXPECT_EQ(old.GetGlobalTuningField69(), nullptr);
    EXPECT_EQ(old.GetDoviSkewerSlotGlobalData(), nullptr);

    WriteTuning(kGlobal, GlobalFile(0.0f, -7, true));
    const auto& full = Load(0); // the short load still reads the global tuning
    EXPECT_EQ(full.GetGlobalTuningField54(), -7);
    EXPECT_NE(full.GetGlobalTuningField69(), nullptr);
    EXPECT_EQ(full.GetCommodityData(), nullptr);
    EXPECT_EQ(full.GetAspirationGlobalInt1(), 0);
    EXPECT_EQ(full.GetVenueGlobalFloat1(), 0.0f);
}

TEST_F(TuningAccessorsTest, SkewerSlots)
{
    WriteTuning(kGlobal, GlobalFile(0.0f, std::nullopt, true));
    const auto& manager = Load();
    for (uint32_t slot = 0; slot < 3; ++slot) {
        ASSERT_NE(manager.GetDoviSkewerSlot(slot), nullptr);
        EXPECT_EQ(manager.GetDoviSkewerSlot(slot)->field0(), 10 + slot);
    }
    EXPECT_TRUE(gReports.empty());
    EXPECT_EQ(manager.GetDoviSkewerSlot(3), nullptr);
    EXPECT_EQ(gReports, std::vector<std::string>{
                            "mGlobalTuningData->doviSkewerSlotGlobalData()->skewerSlots()->size() > slotNum"});

    std::vector<uint32_t> seen;
    manager.ForEachDoviSkewerSlot([&](const DoviSkewerSlot* slot) {
        seen.push_back(slot->field0());
        return slot->field0() == 11;
    });
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 11}));

    WriteTuning(kGlobal, GlobalFile(0.0f, std::nullopt, false));
    gReports.clear();
    Load().ForEachDoviSkewerSlot([](const DoviSkewerSlot*) { return false; });
    EXPECT_EQ(gReports, std::vector<std::string>{"mGlobalTuningData->doviSkewerSlotGlobalData()->skewerSlots()"});
}

TEST_F(TuningAccessorsTest, AspirationTextsAndObjectSettings)
{
    WriteTuning("AspirationGlobalData/AspirationGlobalData.bin", SingleFile([](FBB& b) {
                    return CreateAspirationGlobalData(b, 0, 9, b.CreateVectorOfStrings({"one", "two", "three"}));
                }));
    float color[4] = {7, 7, 7, 7};
    int32_t pair[2] = {7, 7};
    {
        const auto& manager = Load();
        EXPECT_EQ(manager.GetAspirationGlobalInt1(), 9);
        const struct
        {
            uint32_t n;
            const char* text;
        } cases[] = {{0, nullptr}, {1, "one"}, {3, "three"}, {4, nullptr}, {0xFFFFFFFFu, nullptr}};
        for (const auto& c : cases) {
            const char* text = manager.GetAspirationGlobalText(c.n);
            if (c.text == nullptr) {
                EXPECT_EQ(text, nullptr) << c.n;
            } else {
                EXPECT_STREQ(text, c.text) << c.n;
            }
        }
        manager.GetDoviObjectGlobalColor(color);
        manager.GetDoviObjectGlobalIntPair(pair);
        EXPECT_EQ(std::vector(color, color + 4), std::vector<float>(4, 7)); // not loaded: untouched
        EXPECT_EQ(std::vector(pair, pair + 2), std::vector<int32_t>(2, 7));
    }

    const char* dovi = "DoviObjectGlobalData/DoviObjectGlobalData.bin";
    WriteTuning(dovi, EmptyTableFile());
    Load().GetDoviObjectGlobalColor(color);
    Load().GetDoviObjectGlobalIntPair(pair);
    EXPECT_EQ(std::vector(color, color + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector(pair, pair + 2), (std::vector<int32_t>{0, 0}));

    WriteTuning(dovi, SingleFile([](FBB& b) {
                    const auto c = CreateDoviObjectColor(b, 0.5f, 0, 0.25f);
                    const auto p = CreateDoviObjectIntPair(b, 0, -3);
                    return CreateDoviObjectGlobalData(b, 0, 42, 0, c, p);
                }));
    const auto& manager = Load();
    manager.GetDoviObjectGlobalColor(color);
    manager.GetDoviObjectGlobalIntPair(pair);
    EXPECT_EQ(std::vector(color, color + 4), (std::vector<float>{0.5f, 0, 0.25f, 1}));
    EXPECT_EQ(std::vector(pair, pair + 2), (std::vector<int32_t>{0, -3}));
    EXPECT_EQ(manager.GetDoviObjectGlobalValue1(), 42u);
    EXPECT_EQ(manager.GetDoviObjectGlobalData(), manager.GetSingle<DoviObjectGlobalData>());
}

// A global tuning whose placeholder slots hold the tables make adds (slot -> offset) and
// whose slot 13 holds the raw number raw13 when given.
template <class Make>
Bytes GlobalWithTables(Make make, std::optional<uint32_t> raw13 = std::nullopt)
{
    return SingleFile([&](FBB& b) {
        const std::vector<std::pair<int, flatbuffers::Offset<flatbuffers::Table>>> tables = make(b);
        const auto start = b.StartTable();
        for (const auto& [slot, offset] : tables) {
            b.AddOffset(Slot(slot), offset);
        }
        if (raw13) {
            b.AddElement<uint32_t>(Slot(13), *raw13, 0);
        }
        return flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start));
    });
}

using Tables = std::vector<std::pair<int, flatbuffers::Offset<flatbuffers::Table>>>;

TEST_F(TuningAccessorsTest, PlaceholderSlotTablesAndTheirDefaults)
{
    struct Expect
    {
        int32_t setting3;
        uint64_t setting4, setting6;
        uint32_t setting8;
        float float2;
    };
    const auto check = [](const TuningManager& m, const Expect& e) {
        EXPECT_EQ(m.GetPopulationSetting3(), e.setting3);
        EXPECT_EQ(m.GetPopulationSetting4(), e.setting4);
        EXPECT_EQ(m.GetPopulationSetting6(), e.setting6);
        EXPECT_EQ(m.GetPopulationSetting8(), e.setting8);
        EXPECT_FLOAT_EQ(m.GetGlobalTuningField19Float2(), e.float2);
    };
    check(Load(), {3, 1, 180, 3, 0}); // no file
    EXPECT_EQ(Load().GetRelationshipGlobalValue11(), 0);
    EXPECT_EQ(gReports, std::vector<std::string>{"mGlobalTuningData"});

    WriteTuning(kGlobal, EmptyTableFile());
    check(Load(), {3, 1, 180, 3, 0}); // no tables
    WriteTuning(
        kGlobal, GlobalWithTables([](FBB& b) {
            return Tables{{13, AsTable(CreatePopulationSettings(b))}, {19, AsTable(CreateGlobalTuningField19(b))}};
        }));
    check(Load(), {5, 0, 0, 3, 0.1f}); // tables without the fields
    WriteTuning(kGlobal, GlobalWithTables([](FBB& b) {
                    return Tables{
                        {13, AsTable(CreatePopulationSettings(b, 0, 0, 0, 9, 8, 0, 7, 0, 6))},
                        {19, AsTable(CreateGlobalTuningField19(b, 0, 0, 0.5f))},
                        {4, AsTable(CreateRelationshipGlobalTuningData(b, 0, 0, 0, 0, 0, 55, 66, 0, 0, 0, 0, 111))},
                        {42, AsTable(CreateGlobalTuningField42(b, 10, 11, 12, 13, 14, 15, 16))},
                        {43, AsTable(CreateTraitUIData(b, CreateTraitUIKind(b), 0, CreateTraitUIKind(b)))}};
                }));
    gReports.clear();
    const auto& m = Load(0);
    check(m, {9, 8, 7, 6, 0.5f});
    EXPECT_EQ(m.GetRelationshipCardValue5(), 55);
    EXPECT_EQ(m.GetRelationshipCardValue6(), 66);
    EXPECT_EQ(m.GetRelationshipGlobalValue11(), 111);
    EXPECT_TRUE(gReports.empty());
    const struct
    {
        int32_t kind;
        uint32_t value;
    } kinds[] = {{1, 10}, {6, 15}, {0, 16}, {7, 16}, {-1, 16}};
    for (const auto& k : kinds) {
        EXPECT_EQ(m.GetGlobalTuningField42Value(k.kind), k.value) << k.kind;
    }
    EXPECT_NE(m.GetTraitUIData(0), nullptr);
    EXPECT_EQ(m.GetTraitUIData(1), nullptr); // absent
    EXPECT_NE(m.GetTraitUIData(2), nullptr);
    EXPECT_EQ(m.GetTraitUIData(3), nullptr);
    EXPECT_EQ(m.GetTraitUIData(-1), nullptr);

    // A placeholder that points outside the file reads as absent, not as memory.
    for (uint32_t raw : {0x7FFFFFF0u, 0xFFFFFFFCu, 2u}) {
        WriteTuning(kGlobal, GlobalWithTables([](FBB&) { return Tables{}; }, raw));
        const auto& bad = Load();
        EXPECT_NE(bad.GetSingle<GlobalTuningData>(), nullptr);
        EXPECT_EQ(bad.GetGlobalTuningField13(), nullptr) << raw;
        EXPECT_EQ(bad.GetPopulationSetting3(), 3) << raw;
    }
}

TEST_F(TuningAccessorsTest, HeirloomTutorialAndKeySearches)
{
    EXPECT_EQ(Load().GetHeirloomSettingsValue15(1), 0u);
    EXPECT_EQ(gReports, std::vector<std::string>{"Null heirloom data retrieved"});
    WriteTuning(
        kGlobal, GlobalWithTables([](FBB& b) {
            const auto thresholds =
                b.CreateVector(std::vector{CreateHeirloomThreshold(b, 0, 10, 1), CreateHeirloomThreshold(b, 0, 50, 5),
                                           CreateHeirloomThreshold(b, 0, 90, 9), CreateHeirloomThreshold(b, 0, 51, 5)});
            const auto entries7 = b.CreateVector(
                std::vector{CreateHeirloomEntry7(b, 3), CreateHeirloomEntry7(b, 3, CreateHeirloomEntryData(b))});
            const auto values15 = b.CreateVector(std::vector{
                CreateHeirloomValueEntry(b, 2), CreateHeirloomValueEntry(b, 2, 7), CreateHeirloomValueEntry(b, 4, 8)});
            HeirloomSettingsBuilder heirloom(b);
            heirloom.add_thresholds(thresholds);
            heirloom.add_entries7(entries7);
            heirloom.add_values15(values15);
            const auto heirloomOffset = heirloom.Finish();
            const auto steps = b.CreateVector(
                std::vector{CreateTutorialStep(b, 0, 0, 5, 6, 7, b.CreateVector(std::vector<uint64_t>{8, 9})),
                            CreateTutorialStep(b)});
            const auto tutorial = CreateTutorialSettings(b, 0, steps);
            const auto keys =
                CreateTunedKeys(b, b.CreateVector(std::vector{CreateTunedKeyEntry(b, 1),
                                                              CreateTunedKeyEntry(b, 1, 0, b.CreateString("x")),
                                                              CreateTunedKeyEntry(b, 2, 0, b.CreateString("two"))}));
            const auto field32 = b.CreateVector(std::vector{CreateGlobalTuningField32Entry(b, 0, 4),
                                                            CreateGlobalTuningField32Entry(b, 0, 6, 60),
                                                            CreateGlobalTuningField32Entry(b, 0, 6, 61)});
            return Tables{{12, AsTable(heirloomOffset)},
                          {38, AsTable(tutorial)},
                          {52, AsTable(keys)},
                          {32, flatbuffers::Offset<flatbuffers::Table>(field32.o)}};
        }));
    const auto& m = Load();
    const struct
    {
        uint32_t level, value;
    } levels[] = {{0, 0}, {4, 10}, {5, 51}, {8, 51}, {100, 90}};
    for (const auto& l : levels) {
        EXPECT_EQ(m.GetHeirloomThresholdValue(l.level), l.value) << l.level; // equal keys: the last wins
    }
    EXPECT_EQ(m.GetHeirloomSettingsEntry7(3), m.GetGlobalTuningField12()->entries7()->Get(1)->data());
    EXPECT_EQ(m.GetHeirloomSettingsEntry7(4), nullptr);
    EXPECT_EQ(m.GetHeirloomSettingsValue15(2), 0u); // the first match has no value
    EXPECT_EQ(m.GetHeirloomSettingsValue15(4), 8u);

    const struct
    {
        uint64_t id;
        int32_t position;
        bool mentioned;
    } steps[] = {{5, 0, true},  {7, 0, true},  {9, 0, true},  {10, 0, false}, {0, 1, true}, // absent ids read 0
                 {5, 1, false}, {5, 2, false}, {5, -1, false}};
    for (const auto& s : steps) {
        EXPECT_EQ(m.TutorialStepMentionsId(s.id, s.position), s.mentioned) << s.id << " @" << s.position;
    }
    EXPECT_EQ(m.GetTunedKeyText(1), nullptr); // the first entry of key 1 has no text
    EXPECT_STREQ(m.GetTunedKeyText(2), "two");
    EXPECT_EQ(m.GetTunedKeyText(3), nullptr);

    EXPECT_EQ(m.GetGlobalTuningField32Value(4), 0u); // matched without a value
    EXPECT_EQ(m.GetGlobalTuningField32Value(6), 60u);
    EXPECT_EQ(m.GetGlobalTuningField32Value(7), 0u);
}

TEST_F(TuningAccessorsTest, UtilityBillPairs)
{
    WriteTuning(kGlobal, GlobalWithTables([](FBB& b) {
                    const auto entries = b.CreateVector(std::vector{
                        CreateUtilityBillEntry(b, 0), CreateUtilityBillEntry(b, 1), CreateUtilityBillEntry(b, 2)});
                    UtilityBillSettingsBuilder bill(b);
                    bill.add_entries5(entries);
                    return Tables{{31, AsTable(bill.Finish())}};
                }));
    const auto& m = Load();
    std::vector<std::pair<int, int>> pairs;
    const auto record = [&](const UtilityBillEntry* a, const UtilityBillEntry* b) {
        pairs.emplace_back(a->field0(), b == nullptr ? -1 : static_cast<int>(b->field0()));
        return false;
    };
    m.ForEachUtilityBillField5Pair(record);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, -1}}));
    pairs.clear();
    m.ForEachUtilityBillField6Pair(record); // absent list
    EXPECT_TRUE(pairs.empty());
    m.ForEachUtilityBillField5Pair([&](const UtilityBillEntry* a, const UtilityBillEntry* b) {
        record(a, b);
        return true;
    });
    EXPECT_EQ(pairs.size(), 1u);
}

TEST_F(TuningAccessorsTest, AspirationPoolOfThePlayersLevel)
{
    WriteTuning("AspirationGlobalData/AspirationGlobalData.bin", SingleFile([](FBB& b) {
                    const auto ids = [&](std::vector<uint64_t> v) { return b.CreateVector(v); };
                    const auto pools = b.CreateVector(std::vector{
                        CreateAspirationPoolEntry(b, 2, ids({20})), CreateAspirationPoolEntry(b, 5, ids({50, 51})),
                        CreateAspirationPoolEntry(b, 5, ids({52})), CreateAspirationPoolEntry(b, 7),
                        CreateAspirationPoolEntry(b, 3, ids({30})), CreateAspirationPoolEntry(b, 9),
                        CreateAspirationPoolEntry(b, 8, ids({80}))});
                    return CreateAspirationGlobalData(b, pools);
                }));
    const auto& m = Load();
    std::vector<uint64_t> out{1};
    m.CollectAspirationIds(out);
    EXPECT_TRUE(out.empty()); // no player
    const struct
    {
        uint32_t level;
        std::vector<uint64_t> ids;
    } cases[] = {
        {1, {}},   // nothing at or below
        {2, {20}}, // exact
        {4, {30}}, // greatest below
        {6, {52}}, // the later of two equal keys
        {7, {}},   // exact without ids
        {8, {80}}, // exact, after an id-less greater entry
        {100, {}}, // greatest below (9) has no ids: the choice is cleared
    };
    for (const auto& c : cases) {
        Pallo::Gameplay::SetCurrentPlayerRecord(Pallo::Gameplay::PlayerRecord{c.level});
        m.CollectAspirationIds(out);
        EXPECT_EQ(out, c.ids) << c.level;
    }
    Pallo::Gameplay::SetCurrentPlayerRecord(std::nullopt);
}

TEST_F(TuningAccessorsTest, NamesByGenderAndPersonaMisses)
{
    Pallo::CAD::SetNameLists({{{"first1"}, {"first2"}, {"second2"}, {"second1"}}});
    const auto& m = Load();
    EXPECT_EQ(m.GetRandomFirstName(1, 0), "first1");
    EXPECT_EQ(m.GetRandomFirstName(2, 0), "first2");
    EXPECT_EQ(m.GetRandomSecondName(1, 0), "second1");
    EXPECT_EQ(m.GetRandomSecondName(2, 0), "second2");
    std::set<std::string> either;
    for (uint64_t seed = 0; seed < 32; ++seed) {
        Pallo::Gameplay::RandomQuality::Get().Seed(seed);
        either.insert(m.GetRandomFirstName(0, 0));
        either.insert(m.GetRandomSecondName(7, 0));
    }
    EXPECT_EQ(either, (std::set<std::string>{"first1", "first2", "second1", "second2"}));
    Pallo::CAD::SetNameLists({});

    uint64_t persona = 9;
    std::string text = "kept";
    m.ResolvePersonaName(Id(3), persona, text);
    EXPECT_EQ(persona, 0u);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(gReports,
              (std::vector<std::string>{"it != mPersonaNameTuningIdToPersonaIdMap.end()", "pHostPersonaNameData"}));
}

TEST_F(TuningAccessorsTest, PlaceholderTablesOfEachFile)
{
    WriteTuning(kGlobal, GlobalWithTables([](FBB& b) {
                    return Tables{{0, AsTable(CreateGlobalTuningField0(b))},
                                  {41, AsTable(CreateGlobalTuningField41(b, 0, 0, CreateOptInDialogTuning(b)))},
                                  {57, AsTable(CreateGlobalTuningField57(b))}};
                }));
    WriteTuning("UITuningData/UITuningData.bin", GlobalWithTables([](FBB& b) {
                    return Tables{{0, AsTable(CreateUITuningField0(b, 0, CreateUITuningField0Field1(b)))},
                                  {15, AsTable(CreateUITuningField15(b))}};
                }));
    WriteTuning("CommodityData/CommodityData.bin", GlobalWithTables([](FBB& b) {
                    return Tables{{2, AsTable(CreateCommodityDataField2(b))}};
                }));
    const auto& m = Load();
    EXPECT_NE(m.GetGlobalTuningField0(), nullptr);
    EXPECT_EQ(m.GetGlobalTuningField1(), nullptr);
    EXPECT_NE(m.GetOptInDialogTuning(), nullptr);
    EXPECT_NE(m.GetGlobalTuningField57(), nullptr);
    EXPECT_EQ(m.GetGlobalTuningField56(), nullptr);
    EXPECT_NE(m.GetUITuningField0Field1(), nullptr);
    EXPECT_NE(m.GetUITuningField15(), nullptr);
    EXPECT_EQ(m.GetUITuningField1(), nullptr);
    EXPECT_NE(m.GetCommodityDataField2(), nullptr);
    EXPECT_EQ(m.GetCommodityDataField0(), nullptr);

    // The short load reads only the global and UI tuning.
    const auto& reduced = Load(0);
    EXPECT_NE(reduced.GetGlobalTuningField0(), nullptr);
    EXPECT_NE(reduced.GetUITuningField15(), nullptr);
    EXPECT_EQ(reduced.GetCommodityDataField2(), nullptr);
}

} // namespace
