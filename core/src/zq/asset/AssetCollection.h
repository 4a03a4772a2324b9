// zq::thalo::AssetCollection: a named, reference-counted set of asset handles, one reference each.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/RefCounted.h"
#include "zq/asset/HandleTable.h"
#include "zq/reflect/Object.h"
#include "zq/reflect/Reflect.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::thalo {

// Collections are the unit of asset ownership: each handle held is one reference on the
// asset's record, and dropping the collection releases them all, through the renderer when
// the render side may still be drawing them.
class AssetCollection : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(AssetCollection, reflect::Object)

    // Flag bit 1: every teardown goes through the renderer.
    static constexpr int32_t kReleaseThroughRenderer = 2;

    // A listed collection; registers the renderer-shutdown teardown when none is registered.
    static Ref<AssetCollection> Create(std::string_view name, int32_t flags);
    // An unlisted collection (the asset manager's "default").
    explicit AssetCollection(std::string_view name, int32_t flags = 0);
    ~AssetCollection() override;

    // Adds a reference unless the collection holds the handle already; false for 0 and for
    // handles that no longer resolve.
    bool RetainHandle(Handle_t handle);
    // Adds a reference and a copy even when the handle is held already.
    bool RetainHandleCounted(Handle_t handle);
    // Drops one copy and its reference; nothing when the handle is not held.
    void ReleaseHandle(Handle_t handle);
    void ReleaseHandleCounted(Handle_t handle) { ReleaseHandle(handle); }
    // Adds the handle without a reference of its own (the manager counted it already).
    void InsertHandle(Handle_t handle);
    bool ContainsHandle(Handle_t handle);
    // Empties the collection and releases what it held (deferred while a frame may use it).
    void ReleaseAll();

    const std::string& GetName() const { return mName; }
    int32_t GetFlags() const { return mFlags; }
    void SetFlags(int32_t flags) { mFlags = flags; }
    // The renderer frame that last used the assets; -1 for none.
    int32_t GetFrameNumber() const { return mFrameNumber.load(std::memory_order_acquire); }
    void SetFrameNumber(int32_t frame) { mFrameNumber.store(frame, std::memory_order_release); }
    // A copy of the held handles, ascending.
    std::vector<Handle_t> GetHandles();
    size_t GetHandleCount();

    // Every listed collection, retained.
    static std::vector<Ref<AssetCollection>> GetAllCollections();
    // Releases the batches whose teardown waited for an executed frame (render side).
    static void ProcessDeferredCollectionReleases();
    // Run once by the renderer's shutdown: drops default instances, empties and unlists
    // every listed collection.
    static void OnRendererShutdown();

private:
    RecursiveAtomicLock mLock;
    std::string mName;
    std::vector<Handle_t> mHandles;
    int32_t mFlags = 0;
    std::atomic<int32_t> mFrameNumber{0};
    bool mListed = false;
};

// Makes a collection the calling thread's current one for its lifetime.
class ScopedAssetCollection
{
public:
    explicit ScopedAssetCollection(AssetCollection* collection);
    ~ScopedAssetCollection();
    ScopedAssetCollection(const ScopedAssetCollection&) = delete;
    ScopedAssetCollection& operator=(const ScopedAssetCollection&) = delete;

private:
    Ref<AssetCollection> mCollection;
};

} // namespace zq::thalo
