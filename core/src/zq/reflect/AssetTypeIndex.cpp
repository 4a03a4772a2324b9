// Index assignment and derivation records of asset types.
#include "zq/reflect/AssetTypeIndex.h"

#include "zq/Assert.h"

namespace zq::reflect {

int32_t AssetTypeIndexTable::AllocateIndex()
{
    if (!ZQ_ASSERT(mNextIndex <= kMaxAssetTypeIndex)) {
        return 0;
    }
    const int32_t index = mNextIndex++;
    mDerives[index][index] = 1;
    return index;
}

int32_t AssetTypeIndexTable::Assign(std::span<const int32_t> baseIndices, std::span<const int32_t> derivedIndices)
{
    const int32_t index = AllocateIndex();
    if (index == 0) {
        return 0;
    }
    for (const int32_t base : baseIndices) {
        if (base == 0) {
            break;
        }
        RecordDerivation(base, index);
    }
    for (const int32_t derived : derivedIndices) {
        if (derived != 0) {
            RecordDerivation(index, derived);
        }
    }
    return index;
}

void AssetTypeIndexTable::RecordDerivation(int32_t baseIndex, int32_t derivedIndex)
{
    if (!IsValidIndex(baseIndex) || !IsValidIndex(derivedIndex)) {
        return;
    }
    mDerives[baseIndex][derivedIndex] = 1;
    if (baseIndex == derivedIndex) {
        return;
    }
    mDerives[derivedIndex][baseIndex] = 0;
}

AssetTypeIndexTable& GetAssetTypeIndexTable()
{
    static AssetTypeIndexTable table;
    return table;
}

} // namespace zq::reflect
