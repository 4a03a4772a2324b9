// The tuning manager: category loading by slot, the file index, life cycle and signal.
#include "gameplay/managers/TuningManager.h"
#include "TuningFiles.h"
#include "gameplay/ContentUnlockHelper.h"

#include "zq/VFS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pallo_test;
using Pallo::TuningCategory;
using Pallo::TuningManager;
using Pallo::Schema::TuningId;

std::vector<uint64_t> Ids(const TuningManager::CategoryMap& map)
{
    std::vector<uint64_t> ids;
    for (const auto& [id, record] : map) {
        ids.push_back(static_cast<uint64_t>(id));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

class TuningManagerTest : public TuningTest
{
protected:
    // A reduced manager over an empty tree, to run single category loads on.
    TuningManager& Manager()
    {
        if (TuningManager::GetInstance() == nullptr) {
            TuningManager::CreateOrReload(0);
        }
        return *TuningManager::GetInstance();
    }

    TuningManager::CategoryMap Load(TuningCategory category, TuningManager::FileNameSet* names = nullptr,
                                    TuningManager::FileIndex* index = nullptr)
    {
        TuningManager::CategoryMap map;
        Manager().LoadTuningCategory(category, map, names, index);
        return map;
    }
};

TEST_F(TuningManagerTest, AcceptsNamesContainingBin)
{
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"Foo.bin", 1}, {"Foo.bin.old", 2}, {"Foo.bin2", 3}, {".bin", 4}, {"Foo.BIN", 5}, {"Foo.json", 6}, {"bin", 7},
    };
    for (const auto& [name, id] : files) {
        WriteCategoryFile(TuningCategory::BuffData, name, {id});
    }
    EXPECT_EQ(Ids(Load(TuningCategory::BuffData)), (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(Load(TuningCategory::LootData).empty()); // a folder that does not exist
}

TEST_F(TuningManagerTest, LaterRecordWins)
{
    WriteCategoryFile(TuningCategory::BuffData, "a.bin", {7, 8, 7});
    const auto map = Load(TuningCategory::BuffData);
    const auto& row = Pallo::GetTuningCategoryRow(TuningCategory::BuffData);
    const auto* holder = flatbuffers::GetRoot<flatbuffers::Table>(Manager().GetFileBuffer("BuffData/a.bin").data());
    const auto* entries =
        holder->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::Table>>*>(Slot(row.mEntriesSlot));
    EXPECT_EQ(map.at(Id(7)), entries->Get(2));

    // Across files, the file listed later wins.
    WriteCategoryFile(TuningCategory::LootData, "x.bin", {7});
    WriteCategoryFile(TuningCategory::LootData, "y.bin", {7});
    std::string last;
    zq::VFS::Get()->ForEach(std::string_view("/published/flatbuffers/LootData"),
                            [&](const auto& name) { last = name.c_str(); });
    TuningManager::CategoryMap loot = Load(TuningCategory::LootData);
    const auto& lastBytes = Manager().GetFileBuffer("LootData/" + last);
    const auto* record = reinterpret_cast<const uint8_t*>(loot.at(Id(7)));
    EXPECT_TRUE(record >= lastBytes.data() && record < lastBytes.data() + lastBytes.size());
}

// Each category reads only its own entries and id slots, at its own width.
TEST_F(TuningManagerTest, ReadsIdsAndEntriesBySlot)
{
    WriteCategoryFile(TuningCategory::RelationshipTreeData, "a.bin", {0xFFFFFFFFull, std::nullopt});
    EXPECT_EQ(Ids(Load(TuningCategory::RelationshipTreeData)), (std::vector<uint64_t>{0, 0xFFFFFFFFull}));

    WriteCategoryFile(TuningCategory::HeirloomCardData, "a.bin", {0x1122334455667788ull, std::nullopt});
    EXPECT_EQ(Ids(Load(TuningCategory::HeirloomCardData)), (std::vector<uint64_t>{0, 0x1122334455667788ull}));

    // Records at slot 0 of a holder that keeps them at slot 1 or 2 contribute nothing.
    const Pallo::TuningCategoryRow slot0{"", 0, 0, 64, nullptr};
    WriteTuning("AgeStateData/a.bin", CategoryFile(slot0, {5}));
    WriteTuning("EntityStateTuning/a.bin", CategoryFile(slot0, {5}));
    EXPECT_TRUE(Load(TuningCategory::AgeStateData).empty());
    EXPECT_TRUE(Load(TuningCategory::EntityStateTuning).empty());
    WriteCategoryFile(TuningCategory::EntityStateTuning, "b.bin", {6});
    EXPECT_EQ(Ids(Load(TuningCategory::EntityStateTuning)), (std::vector<uint64_t>{6}));

    // A field of the other width at the id slot: 32-bit categories never sign-extend.
    const Pallo::TuningCategoryRow wide{"", 0, 1, 64, nullptr};
    WriteTuning("RelationshipTreeData/b.bin", CategoryFile(wide, {0x1'0000'0002ull}));
    EXPECT_EQ(Ids(Load(TuningCategory::RelationshipTreeData)), (std::vector<uint64_t>{0, 2, 0xFFFFFFFFull}));
}

TEST_F(TuningManagerTest, FileIndexAndNames)
{
    WriteCategoryFile(TuningCategory::MTXStoreCatalogItemData, "Same.bin", {1, 2, 2});
    WriteCategoryFile(TuningCategory::WishListData, "Same.bin", {3});
    WriteCategoryFile(TuningCategory::WishListData, "Empty.bin", {});
    WriteTuning("WishListData/NoEntries.bin", EmptyTableFile());
    std::filesystem::create_directories(PublishedFolder() / "flatbuffers/WishListData/Dir.bin");

    TuningManager::FileNameSet catalog;
    TuningManager::FileNameSet wishes;
    TuningManager::FileIndex index;
    Load(TuningCategory::MTXStoreCatalogItemData, &catalog, &index);
    EXPECT_EQ(Ids(Load(TuningCategory::WishListData, &wishes, &index)), (std::vector<uint64_t>{3}));

    EXPECT_EQ(catalog, (TuningManager::FileNameSet{"MTXStoreCatalogItemData/Same.bin"}));
    EXPECT_EQ(wishes, (TuningManager::FileNameSet{"WishListData/Dir.bin", "WishListData/Empty.bin",
                                                  "WishListData/NoEntries.bin", "WishListData/Same.bin"}));
    using IdSet = std::set<TuningId>;
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.at(TuningManager::HashRelativePath("MTXStoreCatalogItemData/Same.bin")), (IdSet{Id(1), Id(2)}));
    EXPECT_EQ(index.at(TuningManager::HashRelativePath("WishListData/Same.bin")), (IdSet{Id(3)}));
    EXPECT_EQ(index.at(TuningManager::HashRelativePath("WishListData/Empty.bin")), IdSet{});
    EXPECT_NE(TuningManager::HashRelativePath("WishListData/same.bin"),
              TuningManager::HashRelativePath("WishListData/Same.bin"));
    // The hash is FNV-1 over the bytes as they are.
    EXPECT_EQ(TuningManager::HashRelativePath(""), 0x811C9DC5u);
    EXPECT_EQ(TuningManager::HashRelativePath("a"), (0x811C9DC5u * 16777619u) ^ 'a');

    // Only one of the two outputs: the names stay empty; the index alone is filled.
    TuningManager::FileNameSet namesOnly;
    TuningManager::FileIndex indexOnly;
    EXPECT_EQ(Load(TuningCategory::WishListData, &namesOnly, nullptr).size(), 1u);
    Load(TuningCategory::WishListData, nullptr, &indexOnly);
    EXPECT_TRUE(namesOnly.empty());
    EXPECT_EQ(indexOnly.size(), 2u);
}

// Published files are checked once as their root type; a malformed file counts as missing.
TEST_F(TuningManagerTest, MalformedFilesCountAsMissing)
{
    WriteCategoryFile(TuningCategory::BuffData, "good.bin", {1});
    Bytes bad = CategoryFile(Pallo::GetTuningCategoryRow(TuningCategory::BuffData), {2});
    bad.resize(bad.size() - 6);
    WriteTuning("BuffData/truncated.bin", bad);
    WriteTuning("BuffData/tiny.bin", {1, 0});
    WriteTuning("GlobalTuningData/GlobalTuningData.bin", {0xFF, 0xFF, 0xFF, 0x7F});

    testing::internal::CaptureStderr();
    TuningManager::CreateOrReload(1);
    TuningManager* manager = TuningManager::GetInstance();
    Load(TuningCategory::BuffData); // a second pass over the same files logs nothing more
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Ids(manager->GetCategoryMap(TuningCategory::BuffData)), (std::vector<uint64_t>{1}));
    EXPECT_EQ(manager->GetSingle<Pallo::Schema::GlobalTuningData>(), nullptr);
    for (const char* path : {"BuffData/truncated.bin", "BuffData/tiny.bin", "GlobalTuningData/GlobalTuningData.bin"}) {
        const std::string line = std::string("tuning: \"") + path + "\" is malformed and is treated as missing\n";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << path;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << path;
    }
}

// Every row of the table and every single file, loaded in one full pass.
void WriteFullTree()
{
    for (size_t i = 0; i < Pallo::kTuningCategoryCount; ++i) {
        const auto category = static_cast<TuningCategory>(i);
        if (category != TuningCategory::PartyData) {
            WriteCategoryFile(category, "Records.bin", {1000 + i});
        }
    }
    for (const auto& row : Pallo::kTuningSingleFileRows) {
        WriteTuning(row.mPath, EmptyTableFile());
    }
    // The party single file doubles as the party category's only file.
    WriteCategoryFile(TuningCategory::PartyData, "PartyData.bin", {1000 + size_t(TuningCategory::PartyData)});
}

TEST_F(TuningManagerTest, ReducedAndFullLoads)
{
    WriteFullTree();
    TuningManager::CreateOrReload(0);
    const TuningManager* reduced = TuningManager::GetInstance();
    for (size_t i = 0; i < Pallo::kTuningCategoryCount; ++i) {
        const auto category = static_cast<TuningCategory>(i);
        EXPECT_EQ(reduced->GetCategoryMap(category).size(), category == TuningCategory::UILayoutData ? 1u : 0u)
            << Pallo::kTuningCategoryRows[i].mFolder;
    }
    EXPECT_NE(reduced->GetSingle<Pallo::Schema::GlobalTuningData>(), nullptr);
    EXPECT_NE(reduced->GetSingle<Pallo::Schema::UITuningData>(), nullptr);
    EXPECT_EQ(reduced->GetSingle<Pallo::Schema::CommodityData>(), nullptr);
    EXPECT_EQ(Pallo::Gameplay::ContentUnlockHelper::GetInstance(), nullptr);

    std::filesystem::remove(PublishedFolder() / "flatbuffers/SkillGlobalData/SkillGlobalData.bin");
    TuningManager::CreateOrReload(1);
    TuningManager* full = TuningManager::GetInstance();
    EXPECT_NE(Pallo::Gameplay::ContentUnlockHelper::GetInstance(), nullptr);
    for (size_t i = 0; i < Pallo::kTuningCategoryCount; ++i) {
        const auto category = static_cast<TuningCategory>(i);
        const auto& map = full->GetCategoryMap(category);
        if (category == TuningCategory::VenueData) {
            EXPECT_TRUE(map.empty());
            const auto& venues = full->GetDerivedMaps().mVenueMap;
            ASSERT_EQ(venues.size(), 1u);
            EXPECT_EQ(venues.begin()->first, 1000 + i);
        } else {
            EXPECT_EQ(Ids(map), std::vector<uint64_t>{1000 + i}) << Pallo::kTuningCategoryRows[i].mFolder;
        }
    }
    EXPECT_NE(full->Find<Pallo::Schema::LootData>(Id(1000 + size_t(TuningCategory::LootData))), nullptr);
    EXPECT_EQ(full->Find<Pallo::Schema::LootData>(Id(1)), nullptr);
    EXPECT_EQ(full->GetSingle<Pallo::Schema::SkillGlobalData>(), nullptr);
    EXPECT_NE(full->GetSingle<Pallo::Schema::RiskyActionData>(), nullptr);

    // The party file is read once and serves both the single table and the category.
    const auto& party = full->GetFileBuffer("PartyData/PartyData.bin");
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(full->GetSingle<Pallo::Schema::PartyData>()),
              party.data() + flatbuffers::ReadScalar<uint32_t>(party.data()));
    const auto catalogId = Id(1000 + size_t(TuningCategory::MTXStoreCatalogItemData));
    ASSERT_NE(full->FindCatalogItemFilePath(catalogId), nullptr);
    EXPECT_EQ(*full->FindCatalogItemFilePath(catalogId), "MTXStoreCatalogItemData/Records.bin");
    EXPECT_EQ(full->FindCatalogItemFilePath(Id(1)), nullptr);
}

TEST_F(TuningManagerTest, SignalsEveryCreationAndDestruction)
{
    struct Seen
    {
        std::vector<int64_t> modes; // -1 for null
    } seen;
    auto listener = TuningManager::OnTuningChanged().Subscribe(
        [](void* user) {
            const TuningManager* manager = TuningManager::GetInstance();
            static_cast<Seen*>(user)->modes.push_back(manager ? int64_t{manager->GetLoadMode()} : -1);
        },
        &seen);

    TuningManager::Destroy(); // nothing to destroy: no signal
    TuningManager::CreateOrReload(0);
    TuningManager::CreateOrReload(1);
    const auto* helper = Pallo::Gameplay::ContentUnlockHelper::GetInstance();
    ASSERT_NE(helper, nullptr);
    TuningManager::Destroy();
    EXPECT_EQ(Pallo::Gameplay::ContentUnlockHelper::GetInstance(), nullptr);
    EXPECT_EQ(seen.modes, (std::vector<int64_t>{0, -1, 1, -1}));
}

#if defined(__SANITIZE_ADDRESS__)
// A record kept across a reload is freed memory: the sanitizer builds stop on the read.
TEST_F(TuningManagerTest, StaleRecordReadFailsUnderAddressSanitizer)
{
    WriteCategoryFile(TuningCategory::LootData, "a.bin", {9});
    TuningManager::CreateOrReload(1);
    const auto* record = TuningManager::GetInstance()->GetCategoryMap(TuningCategory::LootData).at(Id(9));
    TuningManager::CreateOrReload(1);
    EXPECT_DEATH((void)*reinterpret_cast<const volatile uint8_t*>(record), "use-after-free");
}
#endif

} // namespace
