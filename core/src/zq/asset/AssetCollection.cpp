// Asset collections: sorted handle sets whose teardown waits for the frames that may draw them.
#include "zq/asset/AssetCollection.h"

#include "zq/asset/AssetManager.h"
#include "zq/lua/lauxlib.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"
#include "zq/vireo/Renderer.h"

#include <algorithm>
#include <cstring>

namespace zq::thalo {

namespace {

using vireo::Renderer;

struct DeferredBatch
{
    const Handle_t* mpHandles;
    size_t mCount;
};

struct ModuleState
{
    RecursiveAtomicLock mListLock;
    std::vector<AssetCollection*> mCollections;
    AtomicLock mDeferredLock;
    std::vector<DeferredBatch> mDeferred;
    std::atomic<bool> mShutdownRegistered{false};
};

ModuleState& Module()
{
    static ModuleState* state = new ModuleState(); // collections may die during static teardown
    return *state;
}

void ReleaseBatch(const Handle_t* handles, size_t count)
{
    if (AssetManager* manager = AssetManager::Get()) {
        manager->ReleaseHandles(handles, count);
    }
}

AssetCollection* CheckCollection(lua_State* state)
{
    auto* collection = static_cast<AssetCollection*>(script::CheckTypedValue(state, 1, AssetCollection::StaticType()));
    if (!collection) {
        luaL_argerror(state, 1, "expected typed value");
    }
    return collection;
}

// "Create"(name): a listed collection with flags 0.
int ScriptCreate(lua_State* state)
{
    size_t length = 0;
    const char* name = luaL_checklstring(state, 1, &length);
    return script::PushValue(state, AssetCollection::Create(std::string_view(name, length), 0).Get());
}

int ScriptGetName(lua_State* state)
{
    const std::string& name = CheckCollection(state)->GetName();
    lua_pushlstring(state, name.data(), name.size());
    return 1;
}

int ScriptRetainHandle(lua_State* state)
{
    AssetCollection* collection = CheckCollection(state);
    lua_pushboolean(state, collection->RetainHandle(static_cast<Handle_t>(luaL_checkinteger(state, 2))));
    return 1;
}

int ScriptReleaseHandle(lua_State* state)
{
    AssetCollection* collection = CheckCollection(state);
    collection->ReleaseHandle(static_cast<Handle_t>(luaL_checkinteger(state, 2)));
    return 0;
}

} // namespace

ZQ_REFLECT_DEFINE_WITH_FACTORY(AssetCollection, "AssetCollection", nullptr)
{
    type.AddMethod(new reflect::Method("Create", &ScriptCreate, reflect::Method::kStatic));
    type.AddMethod(new reflect::Method("RetainHandle", &ScriptRetainHandle, 0));
    type.AddMethod(new reflect::Method("ReleaseHandle", &ScriptReleaseHandle, 0));
    type.AddProperty(new reflect::Property("name", &ScriptGetName, nullptr));
    type.mMetatableBuilder = &script::ObjectMetatable<AssetCollection>;
}

Ref<AssetCollection> AssetCollection::Create(std::string_view name, int32_t flags)
{
    Ref<AssetCollection> collection(new AssetCollection(name, flags));
    ModuleState& m = Module();
    {
        ScopedLock<RecursiveAtomicLock> hold(m.mListLock);
        m.mCollections.push_back(collection.Get());
        collection->mListed = true;
    }
    // Without the renderer's state there is no shutdown list yet; a later Create registers.
    if (Renderer::GetState() != nullptr && !m.mShutdownRegistered.exchange(true, std::memory_order_acq_rel)) {
        Renderer::AddShutdownCallback([] { AssetCollection::OnRendererShutdown(); });
    }
    return collection;
}

AssetCollection::AssetCollection(std::string_view name, int32_t flags) : mName(name), mFlags(flags) {}

AssetCollection::~AssetCollection()
{
    ModuleState& m = Module();
    {
        ScopedLock<RecursiveAtomicLock> hold(m.mListLock);
        if (mListed) {
            auto it = std::find(m.mCollections.begin(), m.mCollections.end(), this);
            if (it != m.mCollections.end()) {
                *it = m.mCollections.back();
                m.mCollections.pop_back();
            }
            mListed = false;
        }
    }
    if (AssetManager* manager = AssetManager::Get()) {
        manager->GetCollectionEvent().Raise(this);
        ReleaseAll();
    }
}

bool AssetCollection::RetainHandle(Handle_t handle)
{
    if (handle == 0) {
        return false;
    }
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    auto it = std::lower_bound(mHandles.begin(), mHandles.end(), handle);
    if (it != mHandles.end() && *it == handle) {
        return true;
    }
    AssetManager* manager = AssetManager::Get();
    if (manager == nullptr || !manager->RetainHandle(handle)) {
        return false;
    }
    mHandles.insert(it, handle);
    return true;
}

bool AssetCollection::RetainHandleCounted(Handle_t handle)
{
    if (handle == 0) {
        return false;
    }
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    AssetManager* manager = AssetManager::Get();
    if (manager == nullptr || !manager->RetainHandle(handle)) {
        return false;
    }
    mHandles.insert(std::upper_bound(mHandles.begin(), mHandles.end(), handle), handle);
    return true;
}

void AssetCollection::ReleaseHandle(Handle_t handle)
{
    if (handle == 0) {
        return;
    }
    bool removed = false;
    {
        ScopedLock<RecursiveAtomicLock> hold(mLock);
        auto it = std::lower_bound(mHandles.begin(), mHandles.end(), handle);
        if (it != mHandles.end() && *it == handle) {
            mHandles.erase(it);
            removed = true;
        }
    }
    if (removed) {
        if (AssetManager* manager = AssetManager::Get()) {
            manager->ReleaseHandle(handle);
        }
    }
}

void AssetCollection::InsertHandle(Handle_t handle)
{
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    auto it = std::lower_bound(mHandles.begin(), mHandles.end(), handle);
    if (it == mHandles.end() || *it != handle) {
        mHandles.insert(it, handle);
    }
}

bool AssetCollection::ContainsHandle(Handle_t handle)
{
    if (handle == 0) {
        return false;
    }
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    return std::find(mHandles.begin(), mHandles.end(), handle) != mHandles.end();
}

std::vector<Handle_t> AssetCollection::GetHandles()
{
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    return mHandles;
}

size_t AssetCollection::GetHandleCount()
{
    ScopedLock<RecursiveAtomicLock> hold(mLock);
    return mHandles.size();
}

void AssetCollection::ReleaseAll()
{
    std::vector<Handle_t> taken;
    {
        ScopedLock<RecursiveAtomicLock> hold(mLock);
        taken.reserve(mHandles.size());
        taken.swap(mHandles);
    }
    if (taken.empty()) {
        return;
    }
    if (Renderer::IsReady() &&
        (Renderer::IsFrameNumberPending(GetFrameNumber()) || (mFlags & kReleaseThroughRenderer) != 0)) {
        // The frame being recorded has not executed, so its arena outlives the batch.
        ModuleState& m = Module();
        ScopedLock<AtomicLock> hold(m.mDeferredLock);
        auto* copy = static_cast<Handle_t*>(
            Renderer::GetFrameArena().Allocate(taken.size() * sizeof(Handle_t), alignof(Handle_t)));
        std::memcpy(copy, taken.data(), taken.size() * sizeof(Handle_t));
        m.mDeferred.push_back({copy, taken.size()});
        return;
    }
    ReleaseBatch(taken.data(), taken.size());
}

std::vector<Ref<AssetCollection>> AssetCollection::GetAllCollections()
{
    ModuleState& m = Module();
    std::vector<Ref<AssetCollection>> out;
    ScopedLock<RecursiveAtomicLock> hold(m.mListLock);
    out.reserve(m.mCollections.size());
    for (AssetCollection* collection : m.mCollections) {
        // A collection whose count already reached zero is on its way out of the list.
        if (collection->TryAddRef()) {
            out.push_back(Ref<AssetCollection>::Adopt(collection));
        }
    }
    return out;
}

void AssetCollection::ProcessDeferredCollectionReleases()
{
    ModuleState& m = Module();
    std::vector<DeferredBatch> batches;
    {
        ScopedLock<AtomicLock> hold(m.mDeferredLock);
        batches.swap(m.mDeferred);
    }
    for (const DeferredBatch& batch : batches) {
        ReleaseBatch(batch.mpHandles, batch.mCount);
    }
}

void AssetCollection::OnRendererShutdown()
{
    ModuleState& m = Module();
    ScopedLock<RecursiveAtomicLock> hold(m.mListLock);
    for (const auto& [name, type] : reflect::TypeRegistry::GetTypes()) {
        (void)name;
        if (type != nullptr) {
            type->ReleaseDefaultAsset();
        }
    }
    while (!m.mCollections.empty()) {
        AssetCollection* collection = m.mCollections.back();
        m.mCollections.pop_back();
        collection->mListed = false;
        collection->ReleaseAll();
    }
    m.mShutdownRegistered.store(false, std::memory_order_release);
}

ScopedAssetCollection::ScopedAssetCollection(AssetCollection* collection) : mCollection(collection)
{
    AssetManager::PushCollection(collection);
}

ScopedAssetCollection::~ScopedAssetCollection()
{
    AssetManager::PopCollection();
}

} // namespace zq::thalo
