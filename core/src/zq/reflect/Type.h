// zq::reflect::Type: the description of one reflected class, with its fields, members and hooks.
//
// Invariants:
// - A type is built and filled by its getter on one thread (normally the main thread at
//   start-up) and is read-only once registered, so queries take no lock.
// - Every member map is keyed by a view of text that outlives the entry: field names and keys
//   are static texts of the registration code; property, method, constant and bridge-method
//   keys view the name string of their record, which the type owns and frees with the entry.
// - A type holds a reference on its base, so a base outlives its derived types and its list
//   of derived types never names a destroyed type.
#pragma once

#include "zq/reflect/Object.h"
#include "zq/reflect/PrimitiveType.h"
#include "zq/stdc/basic_string.h"
#include "zq/stdc/hash_map.h"

#include <atomic>
#include <functional>
#include <new>
#include <string_view>

namespace zq::reflect {

class Enum;
class Attribute;

using ScriptFunction = int (*)(lua_State*);

// One field of a reflected class. The name and key texts are not copied: they must outlive
// the type (string literals of the registration code).
struct FieldInfo
{
    const char* mpName = nullptr;
    Type* mpType = nullptr; // may be null: the field is then read and written by its kind alone
    int32_t mOffset = -1;   // -1 for a schema-only field without storage
    const char* mpKey = nullptr;
    PrimitiveType mKind = PrimitiveTypeUnknown;
    uint32_t mStoredSize = 0;     // byte size of a kind-14 value, else 0
    Enum* mpEnum = nullptr;       // kinds 18 and 19
    Type* mpStructType = nullptr; // kind 16

    FieldInfo() = default;
    FieldInfo(const char* name, const char* key, PrimitiveType kind, uint32_t storedSize, int32_t offset, Type* type)
        : mpName(name), mpType(type), mOffset(offset), mpKey(key), mKind(kind), mStoredSize(storedSize)
    {}
    static FieldInfo FieldInfoEnum(const char* name, const char* key, Enum* enumeration, int32_t offset, Type* type,
                                   bool bitField);
    static FieldInfo FieldInfoStruct(const char* name, const char* key, Type* structType, int32_t offset, Type* type);
    static FieldInfo FieldInfoSchema(const char* name, PrimitiveType kind);
};

// A script property: getter and setter in the script engine's calling form.
struct Property
{
    String mName;
    ScriptFunction mGetter = nullptr;
    ScriptFunction mSetter = nullptr;
    Property(const char* name, ScriptFunction getter, ScriptFunction setter)
        : mName(name), mGetter(getter), mSetter(setter)
    {}
};

// A script method: flags 0 an instance method (in "MethodTable"), 1 a static function.
struct Method
{
    static constexpr uint32_t kStatic = 1;
    String mName;
    ScriptFunction mFunction = nullptr;
    uint32_t mFlags = 0;
    Method(const char* name, ScriptFunction function, uint32_t flags) : mName(name), mFunction(function), mFlags(flags)
    {}
};

// A named integer that appears in the type's script table.
struct Constant
{
    String mName;
    int32_t mValue = 0;
    Constant(const char* name, int32_t value) : mName(name), mValue(value) {}
};

// A method callable over the debug bridge: a member-function pointer (address or
// virtual-table offset, and this-adjustment with the virtual flag in its lowest bit).
struct BridgeMethod
{
    static constexpr uint32_t kReturnsObject = 1; // the bridge reports the result by its handle
    String mName;
    uintptr_t mFunction = 0;
    intptr_t mAdjustment = 0;
    uint32_t mFlags = 0;
    bool IsEmpty() const { return mFunction == 0 && mAdjustment == 0; }
};

// One entry of a type's flattened layout.
struct FlatField
{
    String mKey;
    uint32_t mKind = PrimitiveTypeUnknown;
    uint32_t mSize = 0; // for kind 16 the number of entries that follow for the struct's members
    int32_t mOffset = 0;
    int32_t mEnumTableIndex = -1;
};

struct EnumTableEntry
{
    String mName;
    int32_t mValue = 0;
};
using EnumTable = Vector<EnumTableEntry>;

class Type : public Object
{
public:
    using Factory = Ref<Object> (*)(void* argument);
    using DbConstructor = Ref<Object> (*)(DeserializationContext*, const serialization::Object&);
    using InstanceHook = void (*)(DeserializationContext*, const serialization::Object&, void* instance);
    using Writer = void (*)(SerializationContext*, const void* instance, serialization::Object& out);
    using CloneFunction = Ref<Object> (*)(CopyContext*, const Object*);
    using MetatableBuilder = void (*)(lua_State*);
    using ScriptPush = int (*)(lua_State*, const void* value);
    using ScriptRead = void (*)(lua_State*, void* destination, int index);
    using BridgeRead = void (*)(const bridge::MessageObject&, void* destination);
    using BridgeWrite = void (*)(bridge::MessageWriter&, const void* value);
    using BridgeConstructor = Ref<Object> (*)(const bridge::MessageObject&);
    using PointerGetter = void* (*)(const void* reference);
    using ElementAccessor = void* (*)(void* container, int32_t index);
    using ResizeFunction = void (*)(void* container, uint32_t count);
    using CountFunction = uint32_t (*)(const void* container);

    // The registering constructor: copies the name into all four names and, with a base,
    // inherits its script extension offset and value-type flag and joins its derived types.
    Type(const char* name, Type* base, PrimitiveType kind, uint32_t storedSize, Factory factory);
    Type();
    ~Type() override;

    using ReflectSelf = Type;
    using ReflectBase = Object;

    Type* GetType() const override;
    static Type* StaticType();
    static void RegisterFields(Type& type);

    // --- names -------------------------------------------------------------
    const String& GetName() const { return mName; }
    const String& GetNativeTypeName() const { return mNativeTypeName; }
    const String& GetSerializedName() const { return mSerializedName; }
    const String& GetScriptName() const { return mScriptName; }
    void SetNativeTypeName(const char* name) { mNativeTypeName = name; }
    // Registration only: the registry keys the type by these names when it is registered.
    void SetSerializedName(const char* name) { mSerializedName = name; }
    void SetScriptName(const char* name) { mScriptName = name; }
    // "On" + the name, without a trailing "Event": the script handler's name for events.
    String GetEventName() const;

    // --- shape -------------------------------------------------------------
    Type* GetBase() const { return mBase.Get(); }
    PrimitiveType GetKind() const { return mKind; }
    uint32_t GetStoredSize() const { return mStoredSize; }
    bool IsValueType() const { return mIsValueType; }
    void SetValueType(bool value) { mIsValueType = value; }
    bool IsByValue() const { return mIsByValue; }
    void SetByValue(bool value) { mIsByValue = value; }
    uint32_t GetSize() const { return mSize; }
    uint32_t GetAlignment() const { return mAlignment; }
    void SetSizeAndAlignment(uint32_t size, uint32_t alignment)
    {
        mSize = size;
        mAlignment = alignment;
    }
    uint32_t GetEventTypeId() const { return mEventTypeId; }
    void SetEventTypeId(uint32_t id) { mEventTypeId = id; }
    const Vector<Type*>& GetDerivedTypes() const { return mDerivedTypes; }

    // True when base is type itself or one of its bases; false when either is null.
    static bool IsA(const Type* type, const Type* base);
    bool IsA(const Type* base) const { return IsA(this, base); }

    // --- members (registration) ---------------------------------------------
    // Overwrites an earlier field of the same name; the key index follows the later field.
    void AddField(const FieldInfo& field);
    // The type takes ownership of the record; an earlier record of the same name is freed.
    void AddProperty(Property* property);
    void AddMethod(Method* method);
    void AddConstant(Constant* constant);
    void AddBridgeMethod(const BridgeMethod& method);
    // The type owns its attributes and frees them with itself.
    void AddAttribute(Attribute* attribute);
    void SetScriptExtensionOffset(uint64_t offset) { mScriptExtensionOffset = offset; }

    // --- queries -----------------------------------------------------------
    // Own fields only, not those of the bases. Null when absent.
    const FieldInfo* FindFieldByKey(std::string_view key) const;
    const FieldInfo* FindField(std::string_view name) const;
    // These walk the bases up to the root.
    const Property* FindProperty(std::string_view name) const;
    const Method* FindMethod(std::string_view name) const;
    const Constant* FindConstant(std::string_view name) const;
    // An empty record when absent.
    BridgeMethod FindBridgeMethod(std::string_view name) const;

    const quarrostl::hash_map<std::string_view, FieldInfo>& GetFields() const { return mFields; }
    const quarrostl::hash_map<std::string_view, Property*>& GetProperties() const { return mProperties; }
    const quarrostl::hash_map<std::string_view, Method*>& GetMethods() const { return mMethods; }
    const quarrostl::hash_map<std::string_view, Constant*>& GetConstants() const { return mConstants; }
    const Vector<Attribute*>& GetAttributes() const { return mAttributes; }
    // The attribute whose type is exactly `attributeType`, or null.
    Attribute* FindAttribute(const Type* attributeType) const;

    bool HasScriptExtension() const { return mScriptExtensionOffset != 0; }
    uint64_t GetScriptExtensionOffset() const { return mScriptExtensionOffset; }
    void* GetScriptExtension(void* instance) const
    {
        return mScriptExtensionOffset != 0 ? static_cast<char*>(instance) + mScriptExtensionOffset : nullptr;
    }

    // Null for value types and for types without factory.
    Ref<Object> CreateInstance(void* argument = nullptr) const;
    Factory GetFactory() const { return mFactory; }

    // The unregistered "zq::Ref< Name >" type, built on first request and owned by this type.
    Type* GetRefType(PointerGetter pointerGetter);
    // The unregistered "quarrostl::vector< Name >" type, likewise.
    Type* GetVectorType(ElementAccessor accessor, ResizeFunction resize, CountFunction count);
    Type* GetReferencedType() const { return mpReferencedType; }
    PointerGetter GetPointerGetter() const { return mPointerGetter; }
    Type* GetElementType() const { return mpElementType; }
    ElementAccessor GetElementAccessor() const { return mElementAccessor; }
    ResizeFunction GetResizeFunction() const { return mResize; }
    CountFunction GetCountFunction() const { return mCount; }
    void SetReferencedType(Type* type, PointerGetter getter)
    {
        mpReferencedType = type;
        mPointerGetter = getter;
    }
    void SetElementType(Type* type, ElementAccessor accessor, ResizeFunction resize, CountFunction count)
    {
        mpElementType = type;
        mElementAccessor = accessor;
        mResize = resize;
        mCount = count;
    }

    // --- flattened layout (computed when the type is registered) -------------
    const Vector<FlatField>& GetFlatFields() const { return mFlatFields; }
    const Vector<EnumTable>& GetEnumTables() const { return mEnumTables; }
    // Recomputes the layout from the field maps of this type and its bases.
    void ComputeFlatLayout();

    // --- hooks, assigned directly by registration code (each may be null) -----
    DbConstructor mDbConstructor = nullptr;
    InstanceHook mFieldReader = nullptr;
    InstanceHook mObjectPostLoad = nullptr;
    InstanceHook mPostRead = nullptr;
    Writer mObjectWriter = nullptr;
    Writer mValueWriter = nullptr;
    CloneFunction mClone = nullptr;
    MetatableBuilder mMetatableBuilder = nullptr;
    ScriptPush mScriptPush = nullptr;
    ScriptRead mScriptRead = nullptr;
    BridgeRead mBridgeRead = nullptr;
    BridgeWrite mBridgeWrite = nullptr;
    BridgeConstructor mBridgeConstructor = nullptr;

    // --- asset types (AssetType.cpp) -----------------------------------------
    // Asset hooks take and return assets as their reflected root; every asset class derives
    // from Value. Handles are the asset manager's 32-bit handles.
    using AssetHandle = uint32_t;
    using ParamFunction = std::function<void(void* params)>;
    using DefaultAssetFactory = std::function<Value*()>;
    using AssetConstructor = std::function<Value*(void* params)>;
    using AssetCallback = std::function<void(Value* asset)>;
    using AssetTest = std::function<bool(Value* asset)>;
    using PathLoader = std::function<Value*(const char* path, void* params)>;
    using DbLoader =
        std::function<Value*(const char* path, serialization::Database* database, Type* requested, void* params)>;
    using ReloadFunction = std::function<void(Value*& asset, const char* path, Value* loaded, void* params)>;
    using ChangedCallback = std::function<void(AssetHandle handle, Value* asset)>;
    using ReplaceCallback = std::function<void(Value* newAsset, Value* oldAsset)>;
    using HandleBinding = std::function<AssetHandle(AssetHandle handle, Value* asset, bool removing)>;
    using DeletionPolicy = std::function<thalo::AssetDeletionPolicy(Value* asset)>;
    using PostLoadConversion = std::function<Value*(Value* asset, void* params)>;

    // Asset flags.
    static constexpr uint32_t kAssetHasDeletionPolicy = 1u << 0;
    static constexpr uint32_t kAssetDefaultNotOwned = 1u << 1;
    static constexpr uint32_t kAssetDefaultOwnedByRenderer = 1u << 2;
    static constexpr uint32_t kAssetConstructOnDemand = 1u << 3;

    // Makes the type an asset type under its own name (or `name`) and gives it the next
    // index. False, changing nothing, when it already has one or when all 127 are taken.
    bool SetAssetType(uint32_t flags);
    bool SetAssetType(const char* name, uint32_t flags);
    // Null for an index without a type (0, negative, or never handed out).
    static Type* GetByTypeIndex(int32_t index);
    // True when the asset type with index `derived` is the one with index `base` or derives
    // from it; false for any index outside 1 to 127. One byte read, any thread.
    static bool AssetTypeDerives(int32_t base, int32_t derived);

    int32_t GetAssetTypeIndex() const { return mAssetTypeIndex; }
    const String& GetAssetName() const { return mAssetName; }
    uint32_t GetAssetFlags() const { return mAssetFlags; }

    template <class P>
    void SetFreeParamType()
    {
        mParamSize = sizeof(P);
        mParamFlag = 0;
        if (!mParamInit) {
            mParamInit = [](void* block) { new (block) P(); };
        }
        if (!mParamDestroy) {
            mParamDestroy = [](void* block) { static_cast<P*>(block)->~P(); };
        }
    }
    uint64_t GetParamSize() const { return mParamSize; }
    const ParamFunction& GetParamInit() const { return mParamInit; }
    const ParamFunction& GetParamDestroy() const { return mParamDestroy; }

    void SetDefaultAssetFunction(DefaultAssetFactory factory) { mDefaultAssetFactory = std::move(factory); }
    template <class F>
    void SetAssetConstructorFunction(F make)
    {
        mAssetConstructor = [make](void*) -> Value* { return make(); };
    }
    template <class F>
    void SetAssetLoadPathFunction(F load)
    {
        mPathLoader = [load](const char* path, void*) -> Value* { return load(path); };
    }
    void SetAssetLoadDbFunction(std::function<Value*(const char*, serialization::Database*, Type*)> load)
    {
        mDbLoader = [load = std::move(load)](const char* path, serialization::Database* db, Type* requested, void*) {
            return load(path, db, requested);
        };
    }
    void SetAssetReloadFunction(std::function<void(Value*&, const char*, Value*)> reload)
    {
        mReload = [reload = std::move(reload)](Value*& asset, const char* path, Value* loaded, void*) {
            reload(asset, path, loaded);
        };
    }
    // An empty function leaves the slot empty.
    void SetAssetChangedCallback(std::function<void()> changed)
    {
        if (changed) {
            mChanged = [changed = std::move(changed)](AssetHandle, Value*) { changed(); };
        } else {
            mChanged = nullptr;
        }
    }
    void SetAssetLoadedCallback(AssetCallback callback) { mLoaded = std::move(callback); }
    void SetAssetReadyTest(AssetTest test) { mReadyTest = std::move(test); }
    void SetAssetReplaceCallback(ReplaceCallback callback) { mReplace = std::move(callback); }
    void SetAssetHandleBinding(HandleBinding binding) { mHandleBinding = std::move(binding); }
    void SetAssetDeletionPolicy(DeletionPolicy policy) { mDeletionPolicy = std::move(policy); }
    void SetAssetInspector(AssetTest inspector) { mInspector = std::move(inspector); }

    const DefaultAssetFactory& GetDefaultAssetFunction() const { return mDefaultAssetFactory; }
    const AssetConstructor& GetAssetConstructor() const { return mAssetConstructor; }
    const AssetCallback& GetAssetLoadedCallback() const { return mLoaded; }
    const AssetTest& GetAssetReadyTest() const { return mReadyTest; }
    const PathLoader& GetAssetPathLoader() const { return mPathLoader; }
    const DbLoader& GetAssetDbLoader() const { return mDbLoader; }
    const ReloadFunction& GetAssetReloadFunction() const { return mReload; }
    const ChangedCallback& GetAssetChangedCallback() const { return mChanged; }
    const ReplaceCallback& GetAssetReplaceCallback() const { return mReplace; }
    const HandleBinding& GetAssetHandleBinding() const { return mHandleBinding; }
    const DeletionPolicy& GetAssetDeletionPolicy() const { return mDeletionPolicy; }
    const AssetTest& GetAssetInspector() const { return mInspector; }
    const PostLoadConversion& GetPostLoadConversion() const { return mPostLoadConversion; }

    // Any thread. The default instance, made by the default-asset function on first use
    // under the global default-asset lock; null when the type has none.
    Value* GetDefaultAsset();
    // Destroys a non-null asset unless its own type does not own default instances.
    static void DeleteAsset(Value* asset);
    // Drops the default instance (the renderer's shutdown releases flag-bit-2 defaults).
    void ReleaseDefaultAsset();

private:
    template <class Record>
    static void Replace(quarrostl::hash_map<std::string_view, Record*>& map, Record* record);
    template <class Record>
    static const Record* FindInBases(const Type* type, quarrostl::hash_map<std::string_view, Record*> Type::*map,
                                     std::string_view name);
    void AppendFlatLayout(Vector<FlatField>& out, Vector<EnumTable>& tables) const;
    // A destroyed type leaves the index-to-type vector; its index stays taken.
    void ForgetAssetTypeIndex();

    // Asset parameter block.
    uint64_t mParamSize = 0;
    uint8_t mParamFlag = 0;
    ParamFunction mParamInit;
    ParamFunction mParamDestroy;

    String mName;
    String mNativeTypeName;
    String mSerializedName;
    String mScriptName;
    Ref<Type> mBase;
    PrimitiveType mKind = PrimitiveTypeUnknown;
    uint32_t mStoredSize = 0;
    bool mIsValueType = false;
    bool mIsByValue = false;
    uint32_t mSize = 0;
    uint32_t mAlignment = 0;

    // Asset type.
    String mAssetName;
    int32_t mAssetTypeIndex = 0;
    uint32_t mAssetFlags = 0;
    DefaultAssetFactory mDefaultAssetFactory;
    std::atomic<Value*> mDefaultAsset{nullptr};
    AssetConstructor mAssetConstructor;
    AssetCallback mLoaded;
    AssetTest mReadyTest;
    PathLoader mPathLoader;
    DbLoader mDbLoader;
    ReloadFunction mReload;
    ChangedCallback mChanged;
    ReplaceCallback mReplace;
    HandleBinding mHandleBinding;
    DeletionPolicy mDeletionPolicy;
    AssetTest mInspector;
    PostLoadConversion mPostLoadConversion;

    Ref<Type> mRefType;
    Ref<Type> mVectorType;
    Type* mpReferencedType = nullptr;
    PointerGetter mPointerGetter = nullptr;
    Type* mpElementType = nullptr;
    ElementAccessor mElementAccessor = nullptr;
    ResizeFunction mResize = nullptr;
    CountFunction mCount = nullptr;
    uint32_t mEventTypeId = 0;
    Factory mFactory = nullptr;

    Vector<Type*> mDerivedTypes;
    Vector<Attribute*> mAttributes;
    quarrostl::hash_map<std::string_view, FieldInfo> mFields;
    quarrostl::hash_map<std::string_view, Property*> mProperties;
    quarrostl::hash_map<std::string_view, Method*> mMethods;
    quarrostl::hash_map<std::string_view, Constant*> mConstants;
    quarrostl::hash_map<std::string_view, std::string_view> mKeyIndex;
    quarrostl::hash_map<std::string_view, BridgeMethod*> mBridgeMethods;
    Vector<FlatField> mFlatFields;
    Vector<EnumTable> mEnumTables;
    uint64_t mScriptExtensionOffset = 0;
};

} // namespace zq::reflect
