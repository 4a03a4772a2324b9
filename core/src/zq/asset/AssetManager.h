// zq::thalo::AssetManager: the one owner of assets, with records, paths, release and deferred destruction.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/RefCounted.h"
#include "zq/StringRange.h"
#include "zq/ThreadLock.h"
#include "zq/asset/Asset.h"
#include "zq/asset/AssetCollection.h"
#include "zq/asset/HandleTable.h"
#include "zq/future/Event.h"
#include "zq/reflect/Type.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zq::serialization {
class Database;
}

namespace zq::thalo {

enum class AssetHandleEvent : int32_t
{
    Registered = 0,
    Destroyed = 3,
};

// A collection argument meaning "no collection": the handle is registered with count 0.
inline AssetCollection* const kNoCollection = reinterpret_cast<AssetCollection*>(~uintptr_t(0));

// Load flags.
enum : uint32_t
{
    kLoadRegisterOnFailure = 0x02,
    kLoadNoReuse = 0x08,
    kLoadNoKeyPath = 0x10,
    kLoadNoStoredPath = 0x20,
    kLoadRunLoadedAgain = 0x40,
    kLoadReplace = 0x80,
    kLoadConstructEmpty = 0x100,
};

class AssetManagerBase : public AssetHandleTable
{
};

// One per handle slot, module-wide (records outlive managers).
struct AssetPathRecord
{
    std::string mPath;
    std::string mAlias;
    bool mHasAlias = false;
};

struct AssetRecord
{
    std::atomic<uint32_t> mRefCount{0};
    void* mpParams = nullptr;
    void* mpUnused = nullptr;
    AssetPathRecord* mpPath = nullptr;
};

// How loads reach files. zq::SystemInit installs them over the virtual file system; without them
// no file exists and loads fall back to nothing.
struct AssetFileAccess
{
    std::function<bool(const char* path)> exists;
    // A loaded database, or null when the file is not one.
    std::function<Ref<serialization::Database>(const char* path)> openDatabase;
};

class AssetManager : public AssetManagerBase
{
public:
    using AssetHandleEventType = KeyedEventBase<AssetHandleEvent, Handle_t, Asset*, Asset*>;
    using TypeEventType = KeyedEventBase<reflect::Type*, Handle_t>;
    // The path is owned by the event's argument, so jobs delivering it elsewhere keep it.
    using LoadFailureEventType = EventBase<const String&, Handle_t, Asset*, bool>;
    using CollectionEventType = EventBase<AssetCollection*>;
    using PerHandleEventType = KeyedEventBase<Handle_t, AssetHandleEvent>;
    using HandleEventType = EventBase<Handle_t, AssetHandleEvent>;

    // ---- Life cycle ----
    static void Init(bool createDefaultCollection);
    static bool IsInitialised();
    static void DeInit();
    static AssetManager* Get();

    explicit AssetManager(bool createDefaultCollection);
    ~AssetManager() override;

    // ---- Registration and lookup ----
    Handle_t AddAsset(StringRange keyPath, StringRange storedPath, Asset* asset, reflect::Type* type,
                      AssetCollection* collection, bool allowNull, bool replace);
    Handle_t GetHandleByPath(StringRange path, AssetCollection* collection);
    std::string GetAssetPath(Handle_t handle);
    // The asset of a live handle, or null.
    Asset* GetAsset(Handle_t handle);
    // The record of a live handle, or null.
    AssetRecord* GetRecord(Handle_t handle);
    uint32_t GetRefCount(Handle_t handle);

    // ---- Reference counting ----
    bool RetainHandle(Handle_t handle);
    bool ReleaseHandle(Handle_t handle);
    int32_t ReleaseHandles(const Handle_t* handles, size_t count);
    // Swaps the asset of a live handle; the caller owns the old asset.
    bool ReplaceAsset(Handle_t handle, Asset* newAsset, Asset*& oldAsset);

    // ---- Deferred destruction ----
    void QueueAssetDeletion(AssetDeletionPolicy policy, Asset* asset);
    void AdvanceReleaseRing();
    void ProcessPendingReleases(bool block);
    // The render side's processing after a frame's commands have run.
    void ProcessFrame();
    ThreadLock& GetMutex() { return mMutex; }

    // ---- Collections ----
    static void PushCollection(AssetCollection* collection);
    static Ref<AssetCollection> PopCollection();
    static AssetCollection* GetCurrentCollection(AssetCollection* collection);
    static std::vector<Ref<AssetCollection>>& GetCollectionStack();
    static AssetCollection* GetDefaultCollection();

    // ---- Loading ----
    static void SetFileAccess(AssetFileAccess access);
    Asset* FindAsset(const char* path, uint32_t flags, reflect::Type* type, void* params);
    Asset* FindAssetByPath(const char* path, uint32_t flags, reflect::Type* type, void* params);
    // The typed load by path of an asset of `type` (or a type deriving from it).
    Handle_t LoadAsset(reflect::Type* type, StringRange path, AssetCollection* collection, uint32_t flags);
    template <class T>
    Handle_t LoadAsset(StringRange path, AssetCollection* collection = nullptr, uint32_t flags = 0)
    {
        return LoadAsset(T::StaticType(), path, collection, flags);
    }

    // ---- Debug ----
    struct AssetInfo
    {
        const char* typeName = nullptr;
        std::string path;
        std::string debugText;
        uint32_t refCount = 0;
    };
    AssetInfo DrawAssetInfo(Handle_t handle);
    // Gathers (path, memory size) of every held asset, collections by ascending size, the
    // default last; logs one line each.
    void DumpAssets();

    // ---- Events ----
    AssetHandleEventType& GetAssetHandleEvent() { return *mAssetHandleEvent; }
    TypeEventType& GetTypeEvent() { return *mTypeEvent; }
    LoadFailureEventType& GetLoadFailureEvent() { return *mLoadFailureEvent; }
    CollectionEventType& GetCollectionEvent() { return *mCollectionEvent; }
    PerHandleEventType& GetPerHandleEvent() { return *mPerHandleEvent; }
    HandleEventType& GetHandleEvent() { return *mHandleEvent; }

protected:
    void OnPageAllocated(int32_t pageIndex) override;

private:
    struct Fnv1Hash
    {
        size_t operator()(const std::string& s) const;
    };
    using PendingEntry = std::pair<HandleEntry*, Page*>;

    static AssetRecord* RecordOf(const HandleEntry* entry);
    void DestroyEntry(Handle_t handle, HandleEntry* entry);
    bool DropReference(Handle_t handle);
    AssetDeletionPolicy PolicyFor(Asset* asset, Handle_t handle) const;
    void DestroyBucket(int32_t bucket);

    Ref<AssetHandleEventType> mAssetHandleEvent;
    Ref<TypeEventType> mTypeEvent;
    Ref<LoadFailureEventType> mLoadFailureEvent;
    Ref<CollectionEventType> mCollectionEvent;
    Ref<PerHandleEventType> mPerHandleEvent;
    Ref<HandleEventType> mHandleEvent;

    ThreadLock mMutex;
    RecursiveAtomicLock mLock;
    std::unordered_map<std::string, Handle_t, Fnv1Hash> mPaths;
    int32_t mExecuteBeginId = 0;
    int32_t mExecuteEndId = 0;
    std::atomic<bool> mFrameLocked{false};
    RecursiveAtomicLock mRingLock;
    int32_t mRingIndex = 0;
    std::vector<PendingEntry> mPendingEntries[3];
    std::vector<Asset*> mPendingDeletions[3];
    Handle_t mInspectedHandle = 0;
};

} // namespace zq::thalo
