// Asset types: index assignment with the derivation table, and the lazily made default asset.
#include "zq/AtomicLock.h"
#include "zq/reflect/AssetTypeIndex.h"
#include "zq/reflect/Type.h"

namespace zq::reflect {

namespace {

// Entry i is the type with asset index i. Written at registration on the main thread only.
Vector<Type*>& IndexToType()
{
    static Vector<Type*> types;
    return types;
}

// Guards the creation of every type's default asset.
RecursiveAtomicLock gDefaultAssetLock;

} // namespace

bool Type::SetAssetType(uint32_t flags)
{
    return SetAssetType(mName.c_str(), flags);
}

bool Type::SetAssetType(const char* name, uint32_t flags)
{
    if (mAssetTypeIndex != 0) {
        return false;
    }
    Vector<int32_t> bases;
    for (const Type* base = mBase.Get(); base && base->mAssetTypeIndex != 0; base = base->mBase.Get()) {
        bases.push_back(base->mAssetTypeIndex);
    }
    Vector<int32_t> derived;
    for (const Type* child : mDerivedTypes) {
        derived.push_back(child->mAssetTypeIndex);
    }
    const int32_t index = GetAssetTypeIndexTable().Assign(bases, derived);
    if (index == 0) {
        return false; // all 127 indices are taken
    }
    mAssetName = name ? name : "";
    mAssetFlags = flags;
    mAssetTypeIndex = index;
    Vector<Type*>& types = IndexToType();
    if (types.size() <= static_cast<size_t>(index)) {
        types.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    types[static_cast<size_t>(index)] = this;
    return true;
}

Type* Type::GetByTypeIndex(int32_t index)
{
    const Vector<Type*>& types = IndexToType();
    if (index < 0 || static_cast<size_t>(index) >= types.size()) {
        return nullptr;
    }
    return types[static_cast<size_t>(index)];
}

void Type::ForgetAssetTypeIndex()
{
    Type* self = GetByTypeIndex(mAssetTypeIndex);
    if (mAssetTypeIndex != 0 && self == this) {
        IndexToType()[static_cast<size_t>(mAssetTypeIndex)] = nullptr;
    }
}

bool Type::AssetTypeDerives(int32_t base, int32_t derived)
{
    return GetAssetTypeIndexTable().Derives(base, derived);
}

Value* Type::GetDefaultAsset()
{
    if (Value* asset = mDefaultAsset.load(std::memory_order_acquire)) {
        return asset;
    }
    ScopedLock<RecursiveAtomicLock> lock(gDefaultAssetLock);
    if (mDefaultAssetFactory && !mDefaultAsset.load(std::memory_order_relaxed)) {
        Value* made = mDefaultAssetFactory();
        // The factory may itself have stored an instance (through a nested call); keep the
        // one made here and drop the other.
        if (Value* stored = mDefaultAsset.exchange(made, std::memory_order_acq_rel); stored && stored != made) {
            DeleteAsset(stored);
        }
    }
    return mDefaultAsset.load(std::memory_order_acquire);
}

void Type::DeleteAsset(Value* asset)
{
    if (!asset) {
        return;
    }
    const Type* type = asset->GetType();
    if (type && (type->mAssetFlags & kAssetDefaultNotOwned) != 0) {
        return;
    }
    delete asset;
}

void Type::ReleaseDefaultAsset()
{
    ScopedLock<RecursiveAtomicLock> lock(gDefaultAssetLock);
    DeleteAsset(mDefaultAsset.exchange(nullptr, std::memory_order_acq_rel));
}

} // namespace zq::reflect
