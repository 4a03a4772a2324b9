// First-match searches in single tuning files: hits, misses, key 0 and missing files.
#include "TuningFiles.h"
#include "gameplay/QualityLevel.h"
#include "gameplay/managers/TuningManager.h"

#include <zq/Assert.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pallo_test;
using namespace Pallo::Schema;
using Pallo::TuningManager;
using FBB = flatbuffers::FlatBufferBuilder;

int gReports = 0;

class TuningSearchesTest : public TuningTest
{
protected:
    void SetUp() override
    {
        TuningTest::SetUp();
        gReports = 0;
        zq::SetAssertObserver([](const char*, const char*, int) { ++gReports; });
    }
    void TearDown() override
    {
        zq::SetAssertObserver(nullptr);
        Pallo::GetDeviceQualitySettings() = {};
        TuningTest::TearDown();
    }
};

// Entries keyed 5, absent (reads 0), 5 again and 9; the field0 of each tells them apart.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<RiskyActionEntry>>> KeyedEntries(FBB& b)
{
    std::vector<flatbuffers::Offset<RiskyActionEntry>> entries;
    for (uint64_t key : {5, 0, 5, 9}) {
        entries.push_back(CreateRiskyActionEntry(b, key));
    }
    return b.CreateVector(entries);
}

TEST_F(TuningSearchesTest, FirstMatchByKeyAndMissingFiles)
{
    const auto& empty = Load();
    EXPECT_EQ(empty.FindRiskyActionEntry7(5), nullptr);
    EXPECT_EQ(empty.FindFashionShopReelField2Entry(0), nullptr);
    EXPECT_EQ(empty.GetInboxEntryOfKind(0), nullptr);
    EXPECT_EQ(empty.GetVenueGlobalEntry(0), nullptr);
    EXPECT_EQ(empty.FindDooberTuningEntry(4, 0), nullptr);
    EXPECT_EQ(empty.GetDooberQualityValue(), 0u);
    EXPECT_EQ(gReports, 0);

    WriteTuning("RiskyActionData/RiskyActionData.bin", SingleFile([](FBB& b) {
                    const auto list = KeyedEntries(b);
                    RiskyActionDataBuilder risky(b);
                    risky.add_entries10(list);
                    return risky.Finish();
                }));
    WriteTuning("FashionShopReelData/FashionShopReels.bin", SingleFile([](FBB& b) {
                    const auto list =
                        b.CreateVector(std::vector{CreateFashionShopReelEntry(b, 3), CreateFashionShopReelEntry(b, 4)});
                    return CreateFashionShopReels(b, 0, 0, 0, list);
                }));
    WriteTuning("InboxData/InboxData.bin", SingleFile([](FBB& b) {
                    const auto list = b.CreateVector(std::vector{CreateInboxEntry(b, 1, -1), CreateInboxEntry(b, 2, 7),
                                                                 CreateInboxEntry(b, 3), CreateInboxEntry(b, 4, 7)});
                    return CreateInboxData(b, 0, list);
                }));
    const auto& manager = Load();
    const std::vector<uint64_t> keys = {5, 0, 5, 9};
    const auto* list10 = manager.GetSingle<RiskyActionData>()->entries10();
    const struct
    {
        uint64_t key;
        int index; // -1: no match
    } cases[] = {{5, 0}, {0, 1}, {9, 3}, {6, -1}, {~0ull, -1}};
    for (const auto& c : cases) {
        const auto* found = manager.FindRiskyActionEntry10(c.key);
        EXPECT_EQ(found, c.index < 0 ? nullptr : list10->Get(c.index)) << c.key;
        EXPECT_EQ(manager.FindRiskyActionEntry7(c.key), nullptr) << "slot 7 is absent";
    }
    EXPECT_EQ(manager.FindFashionShopReelField3Entry(4)->key(), 4u);
    EXPECT_EQ(manager.FindFashionShopReelField1Entry(4), nullptr);
    EXPECT_EQ(manager.GetInboxEntryOfKind(7)->field0(), 2u);
    EXPECT_EQ(manager.GetInboxEntryOfKind(-1)->field0(), 1u);
    EXPECT_EQ(manager.GetInboxEntryOfKind(0)->field0(), 3u);
    EXPECT_EQ(manager.GetInboxEntryOfKind(8), nullptr);
}

TEST_F(TuningSearchesTest, VenueAndReportContent)
{
    WriteTuning("UITuningData/UITuningData.bin", EmptyTableFile());
    EXPECT_EQ(Load(0).GetReportContentCategory(1), nullptr);
    EXPECT_EQ(gReports, 1); // the table is missing

    WriteTuning("VenueGlobalData/VenueGlobalData.bin", SingleFile([](FBB& b) {
                    const auto list =
                        b.CreateVector(std::vector{CreateVenueGlobalEntry(b, 2), // no table: a match still ends in null
                                                   CreateVenueGlobalEntry(b, 3, CreateVenueGlobalEntryData(b)),
                                                   CreateVenueGlobalEntry(b, 2, CreateVenueGlobalEntryData(b))});
                    return CreateVenueGlobalData(b, list);
                }));
    WriteTuning("UITuningData/UITuningData.bin", SingleFile([](FBB& b) {
                    const auto categories = b.CreateVector(
                        std::vector{CreateReportContentCategory(b, 300), CreateReportContentCategory(b, -4)});
                    ReportContentUIDataBuilder report(b);
                    report.add_categories(categories);
                    const auto reportOffset = report.Finish();
                    UITuningDataBuilder ui(b);
                    ui.add_report_content(reportOffset);
                    return ui.Finish();
                }));
    gReports = 0;
    const auto& manager = Load();
    EXPECT_EQ(manager.GetVenueGlobalEntry(2), nullptr);
    EXPECT_NE(manager.GetVenueGlobalEntry(3), nullptr);
    EXPECT_EQ(manager.GetVenueGlobalEntry(4), nullptr);
    EXPECT_EQ(manager.GetReportContentCategory(300)->kind(), 300);
    EXPECT_EQ(manager.GetReportContentCategory(-4)->kind(), -4);
    EXPECT_EQ(manager.GetReportContentCategory(0), nullptr);
    EXPECT_EQ(gReports, 0);
}

TEST_F(TuningSearchesTest, DooberTablesByKindIdAndQuality)
{
    WriteTuning("DooberTuningData/DooberTuningData.bin", SingleFile([](FBB& b) {
                    const auto byKind = b.CreateVector(
                        std::vector{CreateDooberKindEntry(b, 4, CreateDooberEntryData(b)), CreateDooberKindEntry(b, 17),
                                    CreateDooberKindEntry(b, 4, CreateDooberEntryData(b))});
                    const auto ids = [&](uint64_t id) {
                        return b.CreateVector(std::vector{CreateDooberIdEntry(b, id, CreateDooberEntryData(b))});
                    };
                    const auto list1 = ids(18), list2 = ids(17), list3 = ids(25);
                    const auto lists = CreateDooberEntryLists(b, byKind, list1, list2, list3);
                    const auto quality = b.CreateVector(
                        std::vector{CreateDooberQualityEntry(b, 1, 10), CreateDooberQualityEntry(b, 2, 20),
                                    CreateDooberQualityEntry(b, 2, 30), CreateDooberQualityEntry(b, 3)});
                    const auto tables = CreateDooberKindTables(b, CreateDooberKindTable(b), CreateDooberKindTable(b));
                    return CreateDooberTuningData(b, 0, 0, lists, quality, tables);
                }));
    const auto& manager = Load();
    const auto* lists = manager.GetSingle<DooberTuningData>()->entry_lists();
    const struct
    {
        uint32_t kind;
        uint64_t id;
        const DooberEntryData* expected;
    } cases[] = {
        {4, 999, lists->by_kind()->Get(0)->data()},   // the id is ignored, the first of kind 4 wins
        {0x104, 0, lists->by_kind()->Get(0)->data()}, // the low byte of the kind
        {17, 17, lists->list2()->Get(0)->data()},     {17, 18, nullptr}, {18, 18, lists->list1()->Get(0)->data()},
        {25, 25, lists->list3()->Get(0)->data()},     {5, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.FindDooberTuningEntry(c.kind, c.id), c.expected) << c.kind << " " << c.id;
    }
    // Kind 17 searches the ids, so the kind-list entry 17 (no table) is never seen.
    const auto* tables = manager.GetSingle<DooberTuningData>()->kind_tables();
    EXPECT_EQ(manager.GetDooberKindTable(0), tables->table0());
    EXPECT_EQ(manager.GetDooberKindTable(2), tables->table0());
    EXPECT_EQ(manager.GetDooberKindTable(3), tables->table1());
    EXPECT_EQ(manager.GetDooberKindTable(1), nullptr);
    EXPECT_EQ(manager.GetDooberKindTable(4), nullptr);

    EXPECT_EQ(manager.GetDooberQualityValue(), 20u); // level 2 until settings are loaded
    Pallo::GetDeviceQualitySettings() = {{2, 1}, true};
    EXPECT_EQ(manager.GetDooberQualityValue(), 10u); // the second level counts
    Pallo::GetDeviceQualitySettings() = {{1, 3}, true};
    EXPECT_EQ(manager.GetDooberQualityValue(), 0u); // matched without a value
    Pallo::GetDeviceQualitySettings() = {{1, 9}, true};
    EXPECT_EQ(manager.GetDooberQualityValue(), 0u);
}

} // namespace
