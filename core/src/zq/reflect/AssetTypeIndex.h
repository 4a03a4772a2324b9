// The asset-type index space (1 to 127) and the derivation table that relates asset types by index.
#pragma once

#include <cstdint>
#include <span>

namespace zq::reflect {

// Asset handles carry the index in 7 bits, so the table has 128 rows and columns and index
// 0 names no type.
constexpr int32_t kAssetTypeIndexCount = 128;
constexpr int32_t kMaxAssetTypeIndex = kAssetTypeIndexCount - 1;

// Invariants: indices are handed out once each, in order from 1, and never reused. Entry
// (b, d) is 1 when asset type d is asset type b or derives from it; every assigned index
// has (i, i) = 1. Only relations recorded at assignment exist: a base without an index
// ends the upward walk, and only direct derived types are visited, so relations across a
// type without index are not recorded.
//
// Written during type registration (main thread, start-up) and read without a lock from
// any thread afterwards.
class AssetTypeIndexTable
{
public:
    // The next index with its own diagonal entry set; 0 once all 127 are taken (nothing
    // is written then).
    int32_t AllocateIndex();

    // Gives a new type its index and records its relations: `baseIndices` lists its bases
    // from the direct base upwards (the walk stops at the first 0), `derivedIndices` the
    // indices of its direct derived types (0 entries are skipped). Returns the index, or 0
    // when the index space is exhausted.
    int32_t Assign(std::span<const int32_t> baseIndices, std::span<const int32_t> derivedIndices);

    // Records that `derivedIndex` derives from `baseIndex` (and not the other way round).
    // Indices outside 1 to 127 are ignored.
    void RecordDerivation(int32_t baseIndex, int32_t derivedIndex);

    // True when asset type `derivedIndex` is asset type `baseIndex` or derives from it;
    // false for any index outside 1 to 127.
    bool Derives(int32_t baseIndex, int32_t derivedIndex) const
    {
        return IsValidIndex(baseIndex) && IsValidIndex(derivedIndex) && mDerives[baseIndex][derivedIndex] != 0;
    }

    // Row b, column d: byte b * 128 + d.
    const uint8_t* GetTable() const { return &mDerives[0][0]; }
    // The index the next AllocateIndex would give (128 once exhausted).
    int32_t GetNextIndex() const { return mNextIndex; }

    static constexpr bool IsValidIndex(int32_t index) { return index > 0 && index <= kMaxAssetTypeIndex; }

private:
    int32_t mNextIndex = 1;
    uint8_t mDerives[kAssetTypeIndexCount][kAssetTypeIndexCount] = {};
};

// The process-wide table that asset types register in.
AssetTypeIndexTable& GetAssetTypeIndexTable();

} // namespace zq::reflect
