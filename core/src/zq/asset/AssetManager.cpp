// The asset manager: registration under handles, reference counts, the path map and deferred destruction.
#include "zq/asset/AssetManager.h"

#include "zq/Assert.h"
#include "zq/log/Channel.h"
#include "zq/script/LuaBinding.h"
#include "zq/vireo/Renderer.h"

#include <algorithm>
#include <cstdlib>

namespace zq::thalo {

namespace {

using vireo::Renderer;

log::Channel gAssetChannel("assets", log::LogLevel::Warn);

constexpr uint32_t kRecordsPerPage = 2048;

// Record pages outlive managers, like the slots they parallel.
struct RecordPage
{
    uint32_t mRecordSize = sizeof(AssetRecord);
    uint32_t mRecordCount = kRecordsPerPage;
    AssetRecord mRecords[kRecordsPerPage];
};
std::atomic<RecordPage*> gRecordPages[512];

std::atomic<AssetManager*> gManager{nullptr};
Ref<AssetCollection> gDefaultCollection;
AssetFileAccess gFileAccess;

// The calling thread's pushed collections; released when the thread ends. An empty stack
// means the default collection of the moment, so a stack never outlives a manager's default.
thread_local std::vector<Ref<AssetCollection>> tCollectionStack;

void FreeParams(AssetRecord& record, reflect::Type* type)
{
    if (record.mpParams == nullptr) {
        return;
    }
    if (type != nullptr && type->GetParamDestroy()) {
        type->GetParamDestroy()(record.mpParams);
    }
    std::free(record.mpParams);
    record.mpParams = nullptr;
}

std::string ToString(StringRange range)
{
    return std::string(range.begin(), range.size());
}

} // namespace

ZQ_REFLECT_DEFINE(Asset, "Asset")
{
    type.SetAssetType(0);
    type.mMetatableBuilder = [](lua_State* state) {
        script::CreateTypeMetatable(state, Asset::StaticType(), script::kValueMetamethods);
    };
}

// ---- Life cycle ----

void AssetManager::Init(bool createDefaultCollection)
{
    if (gManager.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    gManager.store(new AssetManager(createDefaultCollection), std::memory_order_release);
}

bool AssetManager::IsInitialised()
{
    return gManager.load(std::memory_order_acquire) != nullptr;
}

AssetManager* AssetManager::Get()
{
    return gManager.load(std::memory_order_acquire);
}

void AssetManager::DeInit()
{
    gDefaultCollection = nullptr;
    AssetManager* manager = gManager.exchange(nullptr, std::memory_order_acq_rel);
    delete manager;
}

AssetManager::AssetManager(bool createDefaultCollection)
    : mAssetHandleEvent(new AssetHandleEventType()), mTypeEvent(new TypeEventType()),
      mLoadFailureEvent(new LoadFailureEventType()), mCollectionEvent(new CollectionEventType()),
      mPerHandleEvent(new PerHandleEventType()), mHandleEvent(new HandleEventType())
{
    mPaths.max_load_factor(1.0f);
    if (createDefaultCollection) {
        // The manager is not published yet, so the old default's teardown finds none.
        gDefaultCollection = Ref<AssetCollection>(new AssetCollection("default"));
    }
    // The render side advances the ring and holds the mutex while a frame executes; the
    // per-frame processing runs inside that window, after the frame's commands.
    mExecuteBeginId =
        Renderer::SubscribeAction(Renderer::RendererAction::ExecuteBegin, [this](Renderer::RendererAction) {
            AdvanceReleaseRing();
            mMutex.Lock();
            mFrameLocked.store(true, std::memory_order_release);
        });
    mExecuteEndId = Renderer::SubscribeAction(Renderer::RendererAction::ExecuteEnd, [this](Renderer::RendererAction) {
        ProcessFrame();
        if (mFrameLocked.exchange(false)) {
            mMutex.Unlock();
        }
    });
}

AssetManager::~AssetManager()
{
    Renderer::UnsubscribeAction(mExecuteBeginId);
    Renderer::UnsubscribeAction(mExecuteEndId);
}

void AssetManager::OnPageAllocated(int32_t pageIndex)
{
    if (gRecordPages[pageIndex].load(std::memory_order_acquire) == nullptr) {
        gRecordPages[pageIndex].store(new RecordPage(), std::memory_order_release);
    }
}

AssetRecord* AssetManager::RecordOf(const HandleEntry* entry)
{
    const uint32_t index = uint32_t(entry->link.load(std::memory_order_acquire)) & kRecordIndexMask;
    RecordPage* page = gRecordPages[index >> 11].load(std::memory_order_acquire);
    return page != nullptr ? &page->mRecords[index & kSlotMask] : nullptr;
}

size_t AssetManager::Fnv1Hash::operator()(const std::string& s) const
{
    uint32_t hash = 0x811C9DC5u;
    for (char c : s) {
        hash = (hash * 16777619u) ^ uint32_t(int32_t(static_cast<signed char>(c)));
    }
    return hash;
}

// ---- Registration and lookup ----

Handle_t AssetManager::AddAsset(StringRange keyPath, StringRange storedPath, Asset* asset, reflect::Type* type,
                                AssetCollection* collection, bool allowNull, bool replace)
{
    if (asset == nullptr && !allowNull) {
        return 0;
    }
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    const std::string key = ToString(keyPath);
    if (!key.empty()) {
        auto found = mPaths.find(key);
        if (found != mPaths.end()) {
            const Handle_t existing = found->second;
            if (replace) {
                const int32_t existingIndex = int32_t(existing >> kTypeShift);
                const int32_t assetIndex = asset != nullptr ? asset->GetType()->GetAssetTypeIndex() : existingIndex;
                if (assetIndex != existingIndex) {
                    if (existingIndex != 0 && assetIndex != 0 &&
                        reflect::Type::AssetTypeDerives(existingIndex, assetIndex)) {
                        mPaths.erase(found);
                    }
                } else {
                    Asset* old = nullptr;
                    if (ReplaceAsset(existing, asset, old)) {
                        if (old != nullptr) {
                            QueueAssetDeletion(AssetDeletionPolicy::FreeHandleNow, old);
                        }
                        if (collection != kNoCollection) {
                            if (AssetCollection* target = GetCurrentCollection(collection)) {
                                target->RetainHandle(existing);
                            }
                        }
                        return existing;
                    }
                }
            } else {
                mPaths.erase(found);
            }
        }
    }

    if (asset != nullptr) {
        if (const auto& binding = asset->GetType()->GetAssetHandleBinding()) {
            const Handle_t bound = binding(0, asset, false);
            if (bound != 0) {
                if (collection == kNoCollection) {
                    HandleEntry* entry = Resolve(bound);
                    if (entry != nullptr && RecordOf(entry)->mRefCount.load() == 0) {
                        return bound;
                    }
                } else {
                    if (AssetCollection* target = GetCurrentCollection(collection)) {
                        target->RetainHandle(bound);
                    }
                    return bound;
                }
            }
        }
    }

    Allocation allocation = Allocate();
    if (allocation.handle == 0) {
        ZQ_LOG(gAssetChannel, log::LogLevel::Error, "Asset handle table full; cannot register \"%s\"", key.c_str());
        return 0;
    }
    HandleEntry* entry = allocation.entry;
    reflect::Type* ownType = asset != nullptr ? asset->GetType() : type;
    const uint32_t typeIndex = ownType != nullptr ? uint32_t(ownType->GetAssetTypeIndex()) & 0x7F : 0;
    entry->link.store(allocation.handle & kRecordIndexMask, std::memory_order_release);
    AssetRecord* record = RecordOf(entry);
    FreeParams(*record, nullptr); // left by a manager that went with the asset still live
    record->mRefCount.store(collection == kNoCollection ? 0 : 1, std::memory_order_release);
    entry->payload.store(asset, std::memory_order_release);
    const Handle_t handle = (allocation.handle & ~kPendingBit) | (typeIndex << kTypeShift);
    if (asset != nullptr) {
        asset->SetHandle(handle);
    }
    // The check word goes last: only now does the handle resolve.
    entry->check.store((typeIndex << kTypeShift) | (entry->check.load() & kGenerationMask), std::memory_order_release);

    delete record->mpPath;
    record->mpPath = nullptr;
    if (!storedPath.empty()) {
        record->mpPath = new AssetPathRecord{ToString(storedPath), key, !key.empty()};
    } else if (!key.empty()) {
        record->mpPath = new AssetPathRecord{key, {}, false};
    }

    if (!key.empty()) {
        mPaths.emplace(key, handle);
    } else if (asset != nullptr) {
        if (const auto& binding = asset->GetType()->GetAssetHandleBinding()) {
            binding(handle, asset, false);
        }
    }

    mAssetHandleEvent->Raise(AssetHandleEvent::Registered, handle, nullptr, asset);

    if (collection != kNoCollection) {
        AssetCollection* target = GetCurrentCollection(collection);
        if (target != nullptr) {
            target->InsertHandle(handle);
        } else if (!gDefaultCollection) {
            record->mRefCount.store(0, std::memory_order_release);
        }
    }
    return handle;
}

Handle_t AssetManager::GetHandleByPath(StringRange path, AssetCollection* collection)
{
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    auto found = mPaths.find(ToString(path));
    if (found == mPaths.end()) {
        return 0;
    }
    const Handle_t handle = found->second;
    HandleEntry* entry = Resolve(handle);
    if (entry == nullptr) {
        return 0;
    }
    AssetRecord* record = RecordOf(entry);
    uint32_t count = record->mRefCount.load(std::memory_order_acquire);
    do {
        if (count == 0) {
            return 0; // on its way to destruction
        }
    } while (!record->mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    if (AssetCollection* target = GetCurrentCollection(collection)) {
        target->RetainHandle(handle);
    }
    DropReference(handle);
    return handle;
}

std::string AssetManager::GetAssetPath(Handle_t handle)
{
    HandleEntry* entry = Resolve(handle);
    if (entry == nullptr) {
        return {};
    }
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    AssetRecord* record = RecordOf(entry);
    return record->mpPath != nullptr ? record->mpPath->mPath : std::string();
}

Asset* AssetManager::GetAsset(Handle_t handle)
{
    HandleEntry* entry = Resolve(handle);
    return entry != nullptr ? static_cast<Asset*>(entry->payload.load(std::memory_order_acquire)) : nullptr;
}

AssetRecord* AssetManager::GetRecord(Handle_t handle)
{
    HandleEntry* entry = Resolve(handle);
    return entry != nullptr ? RecordOf(entry) : nullptr;
}

uint32_t AssetManager::GetRefCount(Handle_t handle)
{
    AssetRecord* record = GetRecord(handle);
    return record != nullptr ? record->mRefCount.load(std::memory_order_acquire) : 0;
}

// ---- Reference counting ----

bool AssetManager::RetainHandle(Handle_t handle)
{
    HandleEntry* entry = Resolve(handle);
    if (entry == nullptr) {
        return false;
    }
    RecordOf(entry)->mRefCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

// Under the manager lock. A count already at 0 stays there: a release without a retain
// must not wrap it round and strand the asset.
bool AssetManager::DropReference(Handle_t handle)
{
    HandleEntry* entry = Resolve(handle);
    if (entry == nullptr) {
        return false;
    }
    AssetRecord* record = RecordOf(entry);
    uint32_t count = record->mRefCount.load(std::memory_order_acquire);
    do {
        if (count == 0) {
            return false;
        }
    } while (!record->mRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count == 1) {
        DestroyEntry(handle, entry);
    }
    return true;
}

bool AssetManager::ReleaseHandle(Handle_t handle)
{
    if (Resolve(handle) == nullptr) {
        return false;
    }
    {
        ScopedLock<RecursiveAtomicLock> hold(mLock);
        DropReference(handle);
    }
    ProcessPendingReleases(false);
    return true;
}

int32_t AssetManager::ReleaseHandles(const Handle_t* handles, size_t count)
{
    int32_t released = 0;
    {
        ScopedLock<RecursiveAtomicLock> hold(mLock);
        for (size_t i = 0; i < count; ++i) {
            if (DropReference(handles[i])) {
                ++released;
            }
        }
    }
    ProcessPendingReleases(false);
    return released;
}

AssetDeletionPolicy AssetManager::PolicyFor(Asset* asset, Handle_t handle) const
{
    reflect::Type* type =
        asset != nullptr ? asset->GetType() : reflect::Type::GetByTypeIndex(int32_t(handle >> kTypeShift));
    if (type == nullptr || (type->GetAssetFlags() & reflect::Type::kAssetHasDeletionPolicy) == 0) {
        return AssetDeletionPolicy::DestroyNow;
    }
    if (const auto& policy = type->GetAssetDeletionPolicy()) {
        return policy(asset);
    }
    return AssetDeletionPolicy::KeepPending;
}

void AssetManager::DestroyEntry(Handle_t handle, HandleEntry* entry)
{
    Asset* asset = static_cast<Asset*>(entry->payload.load(std::memory_order_acquire));
    if (asset != nullptr) {
        if (const auto& binding = asset->GetType()->GetAssetHandleBinding()) {
            binding(handle, asset, true);
        }
    }
    AssetRecord* record = RecordOf(entry);
    if (record->mpParams != nullptr) {
        FreeParams(*record,
                   asset != nullptr ? asset->GetType() : reflect::Type::GetByTypeIndex(int32_t(handle >> kTypeShift)));
    }
    mAssetHandleEvent->Raise(AssetHandleEvent::Destroyed, handle, asset, nullptr);
    if (record->mpPath != nullptr) {
        const std::string& key = record->mpPath->mHasAlias ? record->mpPath->mAlias : record->mpPath->mPath;
        auto found = mPaths.find(key);
        // Only the entry that still names this handle: the path may have moved on.
        if (found != mPaths.end() && found->second == handle) {
            mPaths.erase(found);
        }
    }
    const AssetDeletionPolicy policy = PolicyFor(asset, handle);
    if (policy == AssetDeletionPolicy::KeepPending) {
        if (MarkPending(handle, entry)) {
            ScopedLock<RecursiveAtomicLock> ring(mRingLock);
            mPendingEntries[mRingIndex].push_back({entry, GetPage(handle)});
        }
        QueueAssetDeletion(policy, asset);
        return;
    }
    FreeEntry(handle, entry);
    QueueAssetDeletion(policy, asset);
}

bool AssetManager::ReplaceAsset(Handle_t handle, Asset* newAsset, Asset*& oldAsset)
{
    oldAsset = nullptr;
    HandleEntry* entry = Resolve(handle);
    if (entry == nullptr) {
        return false;
    }
    for (;;) {
        if (!ZQ_ASSERT(RetainHandle(handle))) {
            return false;
        }
        if (newAsset != nullptr) {
            newAsset->SetHandle(handle);
        }
        void* current = entry->payload.load(std::memory_order_acquire);
        if (entry->payload.compare_exchange_strong(current, newAsset, std::memory_order_acq_rel)) {
            if (reflect::Type* type = reflect::Type::GetByTypeIndex(int32_t(handle >> kTypeShift))) {
                if (const auto& callback = type->GetAssetReplaceCallback()) {
                    callback(newAsset, static_cast<Asset*>(current));
                }
            }
            {
                ScopedLock<RecursiveAtomicLock> hold(mLock);
                DropReference(handle);
            }
            oldAsset = static_cast<Asset*>(current);
            return true;
        }
        {
            ScopedLock<RecursiveAtomicLock> hold(mLock);
            DropReference(handle);
        }
        if (Resolve(handle) != entry) {
            return false;
        }
    }
}

// ---- Deferred destruction ----

void AssetManager::QueueAssetDeletion(AssetDeletionPolicy policy, Asset* asset)
{
    if (asset == nullptr) {
        return;
    }
    switch (policy) {
    case AssetDeletionPolicy::DestroyNow:
        delete asset;
        break;
    case AssetDeletionPolicy::FreeHandleNow: {
        ScopedLock<RecursiveAtomicLock> ring(mRingLock);
        mPendingDeletions[(mRingIndex + 1) % 3].push_back(asset);
        break;
    }
    case AssetDeletionPolicy::KeepPending: {
        ScopedLock<RecursiveAtomicLock> ring(mRingLock);
        mPendingDeletions[mRingIndex].push_back(asset);
        break;
    }
    default:
        break;
    }
}

void AssetManager::AdvanceReleaseRing()
{
    ScopedLock<RecursiveAtomicLock> ring(mRingLock);
    mRingIndex = (mRingIndex + 1) % 3;
}

// Under the manager mutex.
void AssetManager::DestroyBucket(int32_t bucket)
{
    std::vector<Asset*> doomed;
    {
        ScopedLock<RecursiveAtomicLock> ring(mRingLock);
        doomed.swap(mPendingDeletions[bucket < 0 ? (mRingIndex + 1) % 3 : bucket]);
    }
    for (Asset* asset : doomed) {
        delete asset;
    }
}

void AssetManager::ProcessPendingReleases(bool block)
{
    if (block) {
        mMutex.Lock();
    } else if (!mMutex.TryLock()) {
        return;
    }
    DestroyBucket(-1);
    mMutex.Unlock();
}

void AssetManager::ProcessFrame()
{
    AssetCollection::ProcessDeferredCollectionReleases();
    {
        ScopedLock<RecursiveAtomicLock> ring(mRingLock);
        auto& bucket = mPendingEntries[(mRingIndex + 1) % 3];
        for (const PendingEntry& pending : bucket) {
            FreePendingEntry(pending.first, pending.second);
        }
        bucket.clear();
    }
    mMutex.Lock();
    DestroyBucket(-1);
    mMutex.Unlock();
}

// ---- Collections ----

AssetCollection* AssetManager::GetDefaultCollection()
{
    return gDefaultCollection.Get();
}

std::vector<Ref<AssetCollection>>& AssetManager::GetCollectionStack()
{
    return tCollectionStack;
}

void AssetManager::PushCollection(AssetCollection* collection)
{
    tCollectionStack.emplace_back(collection);
}

Ref<AssetCollection> AssetManager::PopCollection()
{
    if (tCollectionStack.empty()) {
        return nullptr;
    }
    Ref<AssetCollection> top = std::move(tCollectionStack.back());
    tCollectionStack.pop_back();
    return top;
}

AssetCollection* AssetManager::GetCurrentCollection(AssetCollection* collection)
{
    if (collection != nullptr) {
        return collection;
    }
    if (!tCollectionStack.empty()) {
        return tCollectionStack.back().Get();
    }
    return gDefaultCollection.Get();
}

// ---- Debug ----

AssetManager::AssetInfo AssetManager::DrawAssetInfo(Handle_t handle)
{
    AssetInfo info;
    info.debugText = "<no debug info>";
    HandleEntry* entry = Resolve(handle);
    if (entry == nullptr) {
        return info;
    }
    Asset* asset = static_cast<Asset*>(entry->payload.load(std::memory_order_acquire));
    info.typeName = asset != nullptr ? asset->GetType()->GetName().c_str() : "(deleted)";
    const std::string path = GetAssetPath(handle);
    info.path = path.empty() ? "<no path>" : path;
    info.refCount = RecordOf(entry)->mRefCount.load(std::memory_order_acquire);
    return info;
}

void AssetManager::DumpAssets()
{
    std::vector<Ref<AssetCollection>> collections = AssetCollection::GetAllCollections();
    std::stable_sort(collections.begin(), collections.end(),
                     [](const Ref<AssetCollection>& a, const Ref<AssetCollection>& b) {
                         return a->GetHandleCount() < b->GetHandleCount();
                     });
    if (gDefaultCollection) {
        collections.push_back(gDefaultCollection);
    }
    for (const auto& collection : collections) {
        for (Handle_t handle : collection->GetHandles()) {
            Asset* asset = GetAsset(handle);
            if (asset == nullptr) {
                continue;
            }
            ZQ_LOG(gAssetChannel, log::LogLevel::Info, "%s: %s %llu bytes", collection->GetName().c_str(),
                   GetAssetPath(handle).c_str(), static_cast<unsigned long long>(asset->GetMemorySize()));
        }
    }
}

} // namespace zq::thalo
