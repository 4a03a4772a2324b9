// The global type registry, the static registration list and the built-in value types.
#include "zq/reflect/TypeRegistry.h"

#include "zq/Assert.h"
#include "zq/Symbol.h"
#include "zq/reflect/Attribute.h"
#include "zq/reflect/Enum.h"

#include <array>

namespace zq::reflect {

namespace {

// Rows of the built-in type table, in creation order.
enum BuiltIn : uint32_t
{
    kChar,
    kUnsignedChar,
    kShort,
    kInt,
    kUint32,
    kUint64,
    kCString,
    kSymbol,
    kConstCharPtr,
    kFloat,
    kBool,
    kSzArray,
    kSzBulkItem,
    kSzDatabase,
    kSzObject,
    kRefObject,
    kRefObjectVector,
    kRefObjectSafeVector,
    kVector2,
    kVector3,
    kVector4,
    kMatrix3,
    kMatrix4,
    kQuat,
    kDateTime,
    kScriptOwnedValue,
    kBuiltInCount
};

struct BuiltInRow
{
    const char* mpName;
    PrimitiveType mKind;
    uint32_t mStoredSize;
    uint32_t mSize;
    uint32_t mAlignment;
    bool mByValue;
};

constexpr BuiltInRow kBuiltInRows[kBuiltInCount] = {
    {"char", PrimitiveTypeInt8, 0, 1, 1, true},
    {"unsigned char", PrimitiveTypeUint8, 0, 1, 1, true},
    {"short", PrimitiveTypeInt16, 0, 2, 2, true},
    {"int", PrimitiveTypeInt32, 0, 4, 4, true},
    {"uint32_t", PrimitiveTypeUint32, 0, 4, 4, true},
    {"uint64_t", PrimitiveTypeUint64, 0, 8, 8, true},
    {"CString", PrimitiveTypeCString, 0, 32, 8, false},
    {"Symbol", PrimitiveTypeSymbol, 0, 8, 8, true},
    {"const char*", PrimitiveTypeCData, 0, 8, 8, true},
    {"float", PrimitiveTypeFloat, 0, 4, 4, true},
    {"bool", PrimitiveTypeBoolean, 0, 1, 1, true},
    {"sz::Array", PrimitiveTypeReference, 0, 24, 8, false},
    {"sz::BulkItem", PrimitiveTypeBulkItem, 0, 48, 8, false},
    {"sz::Database", PrimitiveTypePOD, 672, 672, 8, false},
    {"sz::Object", PrimitiveTypeReference, 0, 24, 8, false},
    {"Ref<Object>", PrimitiveTypePOD, 8, 8, 8, false},
    {"quarrostl::vector< Ref<Object> >", PrimitiveTypePOD, 32, 32, 8, false},
    {"SafeVector< Ref<Object> >", PrimitiveTypePOD, 40, 40, 8, false},
    {"math::Vector2", PrimitiveTypeFloat2, 8, 8, 4, true},
    {"math::Vector3", PrimitiveTypeFloat3, 12, 16, 16, true},
    {"math::Vector4", PrimitiveTypeFloat4, 16, 16, 16, true},
    {"math::Matrix3", PrimitiveTypePOD, 48, 48, 16, true},
    {"math::Matrix4", PrimitiveTypePOD, 64, 64, 16, true},
    {"math::Quat", PrimitiveTypePOD, 16, 16, 16, true},
    {"Quarro::StdC::DateTime", PrimitiveTypePOD, 16, 16, 8, true},
    {"script::ScriptOwnedValue", PrimitiveTypePOD, 24, 24, 8, false},
};

using RefObjectVector = Vector<Ref<Object>>;

struct Registry
{
    TypeRegistry::TypeMap mTypesByName;
    TypeRegistry::TypeMap mTypesBySerializedName;
    TypeRegistry::TypeMap mTypesByEventName;
    TypeRegistry::EnumMap mEnumsByName;
    std::array<const char*, TypeRegistry::kIndexNameCount> mIndexNames{};
    std::array<Ref<Type>, kBuiltInCount> mBuiltIns;
};

Registry* gRegistry = nullptr;

const TypeRegistry::TypeMap kEmptyTypes;
const TypeRegistry::EnumMap kEmptyEnums;

constexpr const char* kIndexNameNone = "none";
constexpr const char* kIndexNameInvalid = "(invalid)";

StaticRegistration& Sentinel()
{
    // Thread-safe one-time initialisation, whichever unit's static initialiser comes first.
    static StaticRegistration sentinel{&sentinel, &sentinel, nullptr, nullptr};
    return sentinel;
}

// Keys are interned texts: they never die, whichever type last took them.
std::string_view Key(const String& text)
{
    return std::string_view(Symbol(text.data(), text.size()).c_str(), text.size());
}

template <class Map, class Value>
void Put(Map& map, const String& key, Value* value)
{
    const std::string_view k = Key(key);
    map.erase(k);
    map.try_emplace(k, value);
}

// Removes the entry only while it still names `value`: a later registration under the
// same name keeps its entry.
template <class Map, class Value>
void Remove(Map& map, std::string_view key, const Value* value)
{
    auto it = map.find(key);
    if (it != map.end() && it->second == value) {
        map.erase(it);
    }
}

template <class Map>
typename Map::mapped_type Lookup(const Map& map, std::string_view key)
{
    if (!gRegistry) {
        return nullptr;
    }
    auto it = map.find(key);
    return it != map.end() ? it->second : nullptr;
}

void* RefObjectPointer(const void* reference)
{
    return static_cast<const Ref<Object>*>(reference)->Get();
}

void* RefObjectVectorElement(void* container, int32_t index)
{
    auto& v = *static_cast<RefObjectVector*>(container);
    return index >= 0 && static_cast<size_t>(index) < v.size() ? &v[static_cast<size_t>(index)] : nullptr;
}

void RefObjectVectorResize(void* container, uint32_t count)
{
    static_cast<RefObjectVector*>(container)->resize(count);
}

uint32_t RefObjectVectorCount(const void* container)
{
    return static_cast<uint32_t>(static_cast<const RefObjectVector*>(container)->size());
}

void CreateBuiltIns(Registry& registry)
{
    for (uint32_t i = 0; i < kBuiltInCount; ++i) {
        const BuiltInRow& row = kBuiltInRows[i];
        Ref<Type> type = MakeRef<Type>(row.mpName, nullptr, row.mKind, row.mStoredSize, nullptr);
        type->SetSizeAndAlignment(row.mSize, row.mAlignment);
        type->SetByValue(row.mByValue);
        registry.mBuiltIns[i] = std::move(type);
    }
    Type* refObject = registry.mBuiltIns[kRefObject].Get();
    refObject->SetReferencedType(registry.mBuiltIns[kSzObject].Get(), &RefObjectPointer);
    refObject->AddAttribute(new RefTypeAttribute());
    registry.mBuiltIns[kRefObjectVector]->SetElementType(refObject, &RefObjectVectorElement, &RefObjectVectorResize,
                                                         &RefObjectVectorCount);
    registry.mBuiltIns[kRefObjectVector]->AddAttribute(new CollectionTypeAttribute());
    // The safe vector's accessor belongs with that container; its element type is known here.
    registry.mBuiltIns[kRefObjectSafeVector]->SetElementType(refObject, nullptr, nullptr, nullptr);
    registry.mBuiltIns[kRefObjectSafeVector]->AddAttribute(new CollectionTypeAttribute());
}

Type* BuiltInType(BuiltIn row)
{
    return gRegistry ? gRegistry->mBuiltIns[row].Get() : nullptr;
}

} // namespace

void AddStaticRegistration(StaticRegistration& record, void (*registerFunction)(), void (*unregisterFunction)())
{
    StaticRegistration& sentinel = Sentinel();
    record.mRegister = registerFunction;
    record.mUnregister = unregisterFunction;
    record.mpNext = &sentinel;
    record.mpPrev = sentinel.mpPrev;
    sentinel.mpPrev->mpNext = &record;
    sentinel.mpPrev = &record;
}

void TypeRegistry::Init()
{
    if (gRegistry) {
        return;
    }
    // Stored before anything registers, so that the registrations below find it.
    gRegistry = new Registry();
    gRegistry->mIndexNames.fill(kIndexNameNone);
    Value::StaticType();
    Object::StaticType();
    Type::StaticType();
    Enum::StaticType();
    CreateBuiltIns(*gRegistry);
    Put(gRegistry->mTypesBySerializedName, String("Quat"), gRegistry->mBuiltIns[kQuat].Get());
}

void TypeRegistry::Init2()
{
    Init();
    StaticRegistration& sentinel = Sentinel();
    for (StaticRegistration* record = sentinel.mpNext; record != &sentinel; record = record->mpNext) {
        if (record->mRegister) {
            record->mRegister();
        }
    }
}

void TypeRegistry::Shutdown()
{
    if (!gRegistry) {
        return;
    }
    StaticRegistration& sentinel = Sentinel();
    for (StaticRegistration* record = sentinel.mpNext; record != &sentinel; record = record->mpNext) {
        if (record->mUnregister) {
            record->mUnregister();
        }
    }
    Registry* registry = gRegistry;
    gRegistry = nullptr;
    delete registry; // releases the built-in types with the maps
}

bool TypeRegistry::IsInitialized()
{
    return gRegistry != nullptr;
}

void TypeRegistry::RegisterType(Type* type)
{
    if (!ZQ_ASSERT(type != nullptr)) {
        return;
    }
    Init();
    Put(gRegistry->mTypesByName, type->GetName(), type);
    Put(gRegistry->mTypesBySerializedName, type->GetSerializedName(), type);
    if (type->GetEventTypeId() != 0) {
        Put(gRegistry->mTypesByEventName, type->GetEventName(), type);
    }
    type->ComputeFlatLayout();
    const int32_t index = type->GetAssetTypeIndex();
    if (index >= 1 && index < kIndexNameCount) {
        gRegistry->mIndexNames[static_cast<size_t>(index)] = Key(type->GetName()).data();
    }
}

void TypeRegistry::UnregisterType(Type* type)
{
    if (!gRegistry || !type) {
        return;
    }
    Remove(gRegistry->mTypesByName, type->GetName(), type);
    Remove(gRegistry->mTypesBySerializedName, type->GetSerializedName(), type);
    if (type->GetEventTypeId() != 0) {
        Remove(gRegistry->mTypesByEventName, type->GetEventName(), type);
    }
    const int32_t index = type->GetAssetTypeIndex();
    if (index >= 1 && index < kIndexNameCount) {
        gRegistry->mIndexNames[static_cast<size_t>(index)] = kIndexNameInvalid;
    }
}

void TypeRegistry::RegisterEnum(Enum* enumeration)
{
    if (!ZQ_ASSERT(enumeration != nullptr)) {
        return;
    }
    Init();
    Put(gRegistry->mEnumsByName, enumeration->GetName(), enumeration);
}

void TypeRegistry::UnregisterEnum(Enum* enumeration)
{
    if (gRegistry && enumeration) {
        Remove(gRegistry->mEnumsByName, enumeration->GetName(), enumeration);
    }
}

Type* TypeRegistry::FindType(std::string_view name)
{
    return gRegistry ? Lookup(gRegistry->mTypesByName, name) : nullptr;
}

Type* TypeRegistry::FindTypeBySerializedName(std::string_view name)
{
    return gRegistry ? Lookup(gRegistry->mTypesBySerializedName, name) : nullptr;
}

Type* TypeRegistry::FindTypeByEventName(std::string_view name)
{
    return gRegistry ? Lookup(gRegistry->mTypesByEventName, name) : nullptr;
}

Enum* TypeRegistry::FindEnum(std::string_view name)
{
    return gRegistry ? Lookup(gRegistry->mEnumsByName, name) : nullptr;
}

const char* TypeRegistry::GetIndexName(int32_t index)
{
    if (!gRegistry || index < 0 || index >= kIndexNameCount) {
        return nullptr;
    }
    return gRegistry->mIndexNames[static_cast<size_t>(index)];
}

const TypeRegistry::TypeMap& TypeRegistry::GetTypes()
{
    return gRegistry ? gRegistry->mTypesByName : kEmptyTypes;
}
const TypeRegistry::EnumMap& TypeRegistry::GetEnums()
{
    return gRegistry ? gRegistry->mEnumsByName : kEmptyEnums;
}

Type* GetCharType()
{
    return BuiltInType(kChar);
}
Type* GetUnsignedCharType()
{
    return BuiltInType(kUnsignedChar);
}
Type* GetShortType()
{
    return BuiltInType(kShort);
}
Type* GetIntType()
{
    return BuiltInType(kInt);
}
Type* GetUint32Type()
{
    return BuiltInType(kUint32);
}
Type* GetUint64Type()
{
    return BuiltInType(kUint64);
}
Type* GetCStringType()
{
    return BuiltInType(kCString);
}
Type* GetSymbolType()
{
    return BuiltInType(kSymbol);
}
Type* GetConstCharPtrType()
{
    return BuiltInType(kConstCharPtr);
}
Type* GetFloatType()
{
    return BuiltInType(kFloat);
}
Type* GetBoolType()
{
    return BuiltInType(kBool);
}
Type* GetSzArrayType()
{
    return BuiltInType(kSzArray);
}
Type* GetSzBulkItemType()
{
    return BuiltInType(kSzBulkItem);
}
Type* GetSzDatabaseType()
{
    return BuiltInType(kSzDatabase);
}
Type* GetSzObjectType()
{
    return BuiltInType(kSzObject);
}
Type* GetRefObjectType()
{
    return BuiltInType(kRefObject);
}
Type* GetRefObjectVectorType()
{
    return BuiltInType(kRefObjectVector);
}
Type* GetRefObjectSafeVectorType()
{
    return BuiltInType(kRefObjectSafeVector);
}
Type* GetVector2Type()
{
    return BuiltInType(kVector2);
}
Type* GetVector3Type()
{
    return BuiltInType(kVector3);
}
Type* GetVector4Type()
{
    return BuiltInType(kVector4);
}
Type* GetMatrix3Type()
{
    return BuiltInType(kMatrix3);
}
Type* GetMatrix4Type()
{
    return BuiltInType(kMatrix4);
}
Type* GetQuatType()
{
    return BuiltInType(kQuat);
}
Type* GetDateTimeType()
{
    return BuiltInType(kDateTime);
}
Type* GetScriptOwnedValueType()
{
    return BuiltInType(kScriptOwnedValue);
}

} // namespace zq::reflect
