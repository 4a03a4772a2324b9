// Accessors of single tuning files: defaults, clamps, short loads and older files.
#include "TuningFiles.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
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

} // namespace
