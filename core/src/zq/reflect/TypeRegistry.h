// The type registry: every reflected type by name, serialized name and event name, enums by
// name, the built-in value types, and the static registration list run at start-up.
//
// Invariants:
// - The registry holds no references: every type and enum stays alive through the static
//   holder of its getter, and the built-in types through the registry's own list of them.
// - Map keys are interned symbol texts, which never die, so a key outlives whichever type
//   last took it; lookups take a text range and allocate nothing.
// - Filled on the main thread during start-up and only read afterwards, without a lock. A
//   getter first called later registers on the calling thread, so late registrations must
//   happen on the main thread or be serialised by the caller.
#pragma once

#include "zq/reflect/Type.h"
#include "zq/stdc/hash_map.h"

#include <string_view>

namespace zq::reflect {

class Enum;

// One per reflected class or enum, a static object of its translation unit. The list is
// circular around a sentinel made on first use, so static initialisers of any unit, in
// any order, may append to it.
struct StaticRegistration
{
    StaticRegistration* mpNext = nullptr;
    StaticRegistration* mpPrev = nullptr;
    void (*mRegister)() = nullptr;
    void (*mUnregister)() = nullptr;
};

// Static initialisers only: stores the two functions and appends the record at the end.
void AddStaticRegistration(StaticRegistration& record, void (*registerFunction)(), void (*unregisterFunction)());

class TypeRegistry
{
public:
    using TypeMap = quarrostl::hash_map<std::string_view, Type*>;
    using EnumMap = quarrostl::hash_map<std::string_view, Enum*>;

    static constexpr int32_t kIndexNameCount = 128;

    // Creates the registry and the built-in types; does nothing when it exists.
    static void Init();
    // Runs every static registration record, in the order they were appended.
    static void Init2();
    // Runs every record's unregister function, releases the built-in types and destroys
    // the registry.
    static void Shutdown();
    static bool IsInitialized();

    // Enters the type under its name, its serialized name and (for event types) its event
    // name, replacing earlier entries, computes its flattened layout and names its asset
    // index. Calls Init first.
    static void RegisterType(Type* type);
    // Removes the entries that still name this type.
    static void UnregisterType(Type* type);
    static void RegisterEnum(Enum* enumeration);
    static void UnregisterEnum(Enum* enumeration);

    // Null when absent or before Init.
    static Type* FindType(std::string_view name);
    static Type* FindTypeBySerializedName(std::string_view name);
    static Type* FindTypeByEventName(std::string_view name);
    static Enum* FindEnum(std::string_view name);

    // "none" for a slot no type took, "(invalid)" after its type was unregistered; null for
    // an index outside 0 to 127 or before Init.
    static const char* GetIndexName(int32_t index);

    // For callers that visit every type or enum; empty before Init.
    static const TypeMap& GetTypes();
    static const EnumMap& GetEnums();
};

// The built-in value types that field descriptors point at; null before Init.
Type* GetCharType();
Type* GetUnsignedCharType();
Type* GetShortType();
Type* GetIntType();
Type* GetUint32Type();
Type* GetUint64Type();
Type* GetCStringType();
Type* GetSymbolType();
Type* GetConstCharPtrType();
Type* GetFloatType();
Type* GetBoolType();
Type* GetSzArrayType();
Type* GetSzBulkItemType();
Type* GetSzDatabaseType();
Type* GetSzObjectType();
Type* GetRefObjectType();
Type* GetRefObjectVectorType();
Type* GetRefObjectSafeVectorType();
Type* GetVector2Type();
Type* GetVector3Type();
Type* GetVector4Type();
Type* GetMatrix3Type();
Type* GetMatrix4Type();
Type* GetQuatType();
Type* GetDateTimeType();
Type* GetScriptOwnedValueType();
// No built-in type exists for these: such fields are described by their kind alone.
inline Type* GetUint16Type()
{
    return nullptr;
}
inline Type* GetAABBType()
{
    return nullptr;
}

} // namespace zq::reflect
