// Tests for asset-type index assignment and the derivation table.
#include "zq/reflect/AssetTypeIndex.h"

#include "zq/Assert.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using zq::reflect::AssetTypeIndexTable;
using zq::reflect::kAssetTypeIndexCount;

// Local tables: the process-wide one keeps its indices for the whole run.
std::unique_ptr<AssetTypeIndexTable> NewTable()
{
    return std::make_unique<AssetTypeIndexTable>();
}

// Every set entry of row or column i other than the diagonal.
int OffDiagonalEntries(const AssetTypeIndexTable& t, int32_t i)
{
    int count = 0;
    for (int32_t j = 0; j < kAssetTypeIndexCount; ++j) {
        if (j != i) {
            count += t.GetTable()[i * kAssetTypeIndexCount + j] + t.GetTable()[j * kAssetTypeIndexCount + i];
        }
    }
    return count;
}

TEST(AssetTypeIndex, FirstIndexIsOneAndZeroNamesNoType)
{
    auto t = NewTable();
    const int32_t lone = t->Assign({}, {});
    EXPECT_EQ(lone, 1);
    EXPECT_TRUE(t->Derives(lone, lone));
    EXPECT_EQ(OffDiagonalEntries(*t, lone), 0);
    EXPECT_FALSE(t->Derives(0, lone));
    EXPECT_FALSE(t->Derives(lone, 0));
    EXPECT_EQ(t->GetTable()[0], 0);
}

TEST(AssetTypeIndex, BaseAndDerivedGiveTheSameRelationInEitherOrder)
{
    // Base first: the derived type walks up to its base.
    auto t = NewTable();
    const int32_t base = t->Assign({}, {});
    const std::vector<int32_t> bases = {base};
    const int32_t derived = t->Assign(bases, {});
    EXPECT_TRUE(t->Derives(base, derived));
    EXPECT_FALSE(t->Derives(derived, base));
    EXPECT_EQ(t->GetTable()[base * kAssetTypeIndexCount + derived], 1);

    // Derived first: its base has no index yet, so the base records it as a derived type.
    auto u = NewTable();
    const std::vector<int32_t> noIndexBase = {0};
    const int32_t derived2 = u->Assign(noIndexBase, {});
    const std::vector<int32_t> derivedTypes = {derived2};
    const int32_t base2 = u->Assign({}, derivedTypes);
    EXPECT_TRUE(u->Derives(base2, derived2));
    EXPECT_FALSE(u->Derives(derived2, base2));
    EXPECT_EQ(OffDiagonalEntries(*u, base2), 1);
}

TEST(AssetTypeIndex, WalkUpStopsAtABaseWithoutIndex)
{
    auto t = NewTable();
    const int32_t root = t->Assign({}, {});
    const int32_t middle = t->Assign(std::vector<int32_t>{root}, {});
    const int32_t leaf = t->Assign(std::vector<int32_t>{middle, root}, {});
    EXPECT_TRUE(t->Derives(root, leaf));
    EXPECT_TRUE(t->Derives(middle, leaf));
    EXPECT_FALSE(t->Derives(leaf, middle));

    // Leaf -> (no index) -> root: no relation to root is recorded.
    const int32_t orphan = t->Assign(std::vector<int32_t>{0, root}, std::vector<int32_t>{0});
    EXPECT_FALSE(t->Derives(root, orphan));
    EXPECT_EQ(OffDiagonalEntries(*t, orphan), 0);
}

int gAsserts = 0;

TEST(AssetTypeIndex, ExhaustedIndexSpaceRefusesWithoutWritingOutsideTheTable)
{
    auto t = NewTable();
    int32_t last = 0;
    for (int i = 0; i < 127; ++i) {
        last = t->Assign(std::vector<int32_t>{last}, {});
        ASSERT_EQ(last, i + 1);
    }
    EXPECT_TRUE(t->Derives(126, 127));
    EXPECT_FALSE(t->Derives(1, 127)); // only the direct base was given
    EXPECT_EQ(t->GetNextIndex(), 128);

    gAsserts = 0;
    zq::SetAssertObserver([](const char*, const char*, int) { ++gAsserts; });
    const std::vector<uint8_t> before(t->GetTable(), t->GetTable() + kAssetTypeIndexCount * kAssetTypeIndexCount);
    EXPECT_EQ(t->Assign(std::vector<int32_t>{127}, {}), 0);
    EXPECT_EQ(t->AllocateIndex(), 0);
    zq::SetAssertObserver(nullptr);
    EXPECT_EQ(gAsserts, 2);
    EXPECT_EQ(std::vector<uint8_t>(t->GetTable(), t->GetTable() + before.size()), before);
    EXPECT_EQ(t->GetNextIndex(), 128);

    // Out-of-range indices are never related and never recorded.
    t->RecordDerivation(1, 128);
    t->RecordDerivation(-1, 1);
    EXPECT_FALSE(t->Derives(1, 128));
    EXPECT_FALSE(t->Derives(128, 128));
    EXPECT_FALSE(t->Derives(-5, 1));
    EXPECT_EQ(std::vector<uint8_t>(t->GetTable(), t->GetTable() + before.size()), before);
}

TEST(AssetTypeIndex, ProcessWideTableIsOneInstance)
{
    EXPECT_EQ(&zq::reflect::GetAssetTypeIndexTable(), &zq::reflect::GetAssetTypeIndexTable());
}

} // namespace
