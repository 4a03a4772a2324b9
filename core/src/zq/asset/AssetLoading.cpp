// Asset loading by path: reuse of registered handles, database and path loaders, typed registration.
#include "zq/asset/AssetManager.h"

#include "zq/Path.h"
#include "zq/reflect/AssetTypeIndex.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/serialization/Database.h"
#include "zq/serialization/FieldBinding.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zq::thalo {

namespace {

AssetFileAccess& FileAccess()
{
    static AssetFileAccess* access = new AssetFileAccess();
    return *access;
}

bool DerivesFrom(const reflect::Type* type, const reflect::Type* base)
{
    for (; type != nullptr; type = type->GetBase()) {
        if (type == base) {
            return true;
        }
    }
    return false;
}

// Loaders hand back reflected values; only those whose class derives from Asset are assets.
Asset* PostLoad(reflect::Value* loaded, void* params)
{
    if (loaded == nullptr) {
        return nullptr;
    }
    if (const auto& convert = loaded->GetType()->GetPostLoadConversion()) {
        loaded = convert(loaded, params);
        if (loaded == nullptr) {
            return nullptr;
        }
    }
    if (!DerivesFrom(loaded->GetType(), Asset::StaticType())) {
        delete loaded;
        return nullptr;
    }
    return static_cast<Asset*>(loaded);
}

// A stack block for a type's load parameters, aligned to 16.
class ParamBlock
{
public:
    explicit ParamBlock(reflect::Type* type) : mpType(type)
    {
        if (type->GetParamSize() != 0) {
            mpBlock = std::aligned_alloc(16, (type->GetParamSize() + 15) & ~uint64_t(15));
            std::memset(mpBlock, 0, type->GetParamSize());
            if (type->GetParamInit()) {
                type->GetParamInit()(mpBlock);
            }
        }
    }
    ~ParamBlock()
    {
        if (mpBlock != nullptr) {
            if (mpType->GetParamDestroy()) {
                mpType->GetParamDestroy()(mpBlock);
            }
            std::free(mpBlock);
        }
    }
    ParamBlock(const ParamBlock&) = delete;
    ParamBlock& operator=(const ParamBlock&) = delete;
    void* Get() const { return mpBlock; }
    // Hands the block, with whatever it owns, to the record; a bytewise copy would leave
    // two owners of the same resources once the destructor ran here.
    void* Release() { return std::exchange(mpBlock, nullptr); }

private:
    reflect::Type* mpType;
    void* mpBlock = nullptr;
};

// The database step of a load: the root's "default" object (or the root) read into an
// instance of the type it names, or handed to the database loaders when it names none.
// `refused` tells the caller to stop: the object names a type the load may not have.
Asset* LoadFromDatabase(const char* path, serialization::Database& database, uint32_t flags, reflect::Type* type,
                        void* params, bool& refused)
{
    refused = false;
    serialization::Object object = database.GetRoot();
    serialization::Object inner;
    if (object.GetObjectField("default", inner) && inner.IsValid()) {
        object = inner;
    }
    const char* typeName =
        object.IsValid() && object.GetKind() == serialization::StructInstance ? object.GetStruct().GetName() : nullptr;
    if (typeName != nullptr && *typeName != '\0') {
        reflect::Type* named = reflect::TypeRegistry::FindTypeBySerializedName(typeName);
        if (named == nullptr) {
            named = reflect::TypeRegistry::FindType(typeName);
        }
        if (named == nullptr || (type != nullptr && (type->GetAssetTypeIndex() == 0 || !DerivesFrom(named, type))) ||
            !named->GetAssetConstructor()) {
            refused = true;
            return nullptr;
        }
        reflect::Value* instance = nullptr;
        if (const auto& read = named->GetAssetDbLoader()) {
            // A type that reads its own records (nested objects among them) is handed the
            // database: a field-by-field copy would leave its nested objects unread.
            instance = read(path, &database, named, params);
        } else if ((instance = named->GetAssetConstructor()(params)) != nullptr) {
            serialization::FieldBinding(*named, object.GetStruct()).Read(object, instance);
            instance->OnPostLoad(nullptr, object);
        }
        if (instance == nullptr) {
            return nullptr;
        }
        if (const auto& loaded = named->GetAssetLoadedCallback()) {
            loaded(instance);
        }
        Asset* asset = PostLoad(instance, params);
        if (asset != nullptr && (flags & kLoadRunLoadedAgain) != 0) {
            if (const auto& loaded = asset->GetType()->GetAssetLoadedCallback()) {
                loaded(asset);
            }
        }
        return asset;
    }
    if (type == nullptr) {
        return nullptr;
    }
    if (const auto& load = type->GetAssetDbLoader()) {
        if (Asset* asset = PostLoad(load(path, &database, type, params), params)) {
            return asset;
        }
    }
    for (reflect::Type* derived : type->GetDerivedTypes()) {
        if (const auto& load = derived->GetAssetDbLoader()) {
            if (Asset* asset = PostLoad(load(path, &database, type, params), params)) {
                return asset;
            }
        }
    }
    return nullptr;
}

} // namespace

void AssetManager::SetFileAccess(AssetFileAccess access)
{
    FileAccess() = std::move(access);
}

Asset* AssetManager::FindAssetByPath(const char* path, uint32_t flags, reflect::Type* type, void* params)
{
    (void)flags;
    const AssetFileAccess& files = FileAccess();
    if (!files.exists || !files.exists(path)) {
        return nullptr;
    }
    if (files.openDatabase) {
        Ref<serialization::Database> database = files.openDatabase(path);
        if (database && database->IsLoaded()) {
            bool refused = false;
            if (Asset* asset = LoadFromDatabase(path, *database, flags, type, params, refused)) {
                return asset;
            }
            if (refused) {
                return nullptr;
            }
        }
    }
    if (type != nullptr) {
        if (const auto& load = type->GetAssetPathLoader()) {
            if (Asset* asset = PostLoad(load(path, params), params)) {
                return asset;
            }
        }
        for (reflect::Type* derived : type->GetDerivedTypes()) {
            if (const auto& load = derived->GetAssetPathLoader()) {
                if (Asset* asset = PostLoad(load(path, params), params)) {
                    return asset;
                }
            }
        }
        return nullptr;
    }
    for (int32_t index = 1; index < reflect::kAssetTypeIndexCount; ++index) {
        reflect::Type* candidate = reflect::Type::GetByTypeIndex(index);
        if (candidate == nullptr) {
            continue;
        }
        if (const auto& load = candidate->GetAssetPathLoader()) {
            if (Asset* asset = PostLoad(load(path, params), params)) {
                return asset;
            }
        }
    }
    return nullptr;
}

Asset* AssetManager::FindAsset(const char* path, uint32_t flags, reflect::Type* type, void* params)
{
    if (Asset* asset = FindAssetByPath(path, flags, type, params)) {
        return asset;
    }
    if ((flags & kLoadConstructEmpty) != 0 && type != nullptr &&
        (type->GetAssetFlags() & reflect::Type::kAssetConstructOnDemand) != 0 && type->GetAssetConstructor()) {
        return static_cast<Asset*>(type->GetAssetConstructor()(params));
    }
    return nullptr;
}

Handle_t AssetManager::LoadAsset(reflect::Type* type, StringRange path, AssetCollection* collection, uint32_t flags)
{
    collection = GetCurrentCollection(collection);
    if ((flags & (kLoadNoReuse | kLoadNoKeyPath)) == 0) {
        ScopedLock<RecursiveAtomicLock> hold(mLock);
        // A path registered for an unrelated type is refused rather than handed to a
        // caller that would treat its asset as a T.
        auto found = mPaths.find(std::string(path.begin(), path.size()));
        if (found != mPaths.end() && type->GetAssetTypeIndex() != 0 &&
            !reflect::Type::AssetTypeDerives(type->GetAssetTypeIndex(), int32_t(found->second >> kTypeShift)) &&
            GetAsset(found->second) != nullptr) {
            return 0;
        }
        const Handle_t existing = GetHandleByPath(path, collection);
        if (existing != 0 && GetAsset(existing) != nullptr) {
            return existing;
        }
    }
    ParamBlock params(type);
    const String normalised = PathNormalize(path);
    Asset* asset = FindAsset(normalised.c_str(), flags, type, params.Get());
    if (asset != nullptr && !DerivesFrom(asset->GetType(), type)) {
        delete asset;
        return 0;
    }
    const StringRange keyPath = (flags & kLoadNoKeyPath) != 0 ? StringRange() : path;
    const StringRange storedPath = (flags & kLoadNoStoredPath) != 0 ? StringRange() : StringRange(normalised);
    if (asset != nullptr || (flags & kLoadRegisterOnFailure) != 0) {
        const Handle_t handle =
            AddAsset(keyPath, storedPath, asset, type, collection, asset == nullptr, (flags & kLoadReplace) != 0);
        if (handle != 0 && params.Get() != nullptr) {
            if (AssetRecord* record = GetRecord(handle)) {
                ScopedLock<RecursiveAtomicLock> hold(mLock);
                if (record->mpParams == nullptr) {
                    record->mpParams = params.Release();
                }
            }
        }
        if (asset == nullptr) {
            mLoadFailureEvent->Raise(normalised, handle, nullptr, false);
        }
        return handle;
    }
    mLoadFailureEvent->Raise(normalised, 0, nullptr, false);
    return 0;
}

} // namespace zq::thalo
