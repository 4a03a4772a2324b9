// Builds class tables and metatables of reflected types and implements the typed argument checks.
#include "zq/script/LuaBinding.h"

#include "zq/future/FutureQueue.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/DatabaseBinding.h"
#include "zq/script/PropertyList.h"
#include "zq/script/Rectangle.h"
#include "zq/script/ScriptObjectRef.h"

#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zq::script {

void RegisterVector3(lua_State* state);
void RegisterAssetBindings(lua_State* state);

namespace {

constexpr size_t kDebugNameBufferSize = 128;

void* TypeKey(const reflect::Type* type)
{
    return const_cast<reflect::Type*>(type);
}

// Longest prefix of `text` of at most `limit` bytes that does not split a UTF-8 sequence.
size_t Utf8Prefix(const char* text, size_t length, size_t limit)
{
    if (length <= limit) {
        return length;
    }
    size_t cut = limit;
    // Step back over continuation bytes so the cut lands on the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// The native name, then "*" for types held by pointer, within the fixed buffer.
void SetDebugTypeName(lua_State* state, const reflect::Type* type)
{
    char buffer[kDebugNameBufferSize];
    const bool byPointer = !type->IsByValue();
    const auto& name = type->GetNativeTypeName();
    const size_t room = sizeof(buffer) - 1 - (byPointer ? 1 : 0);
    const size_t length = Utf8Prefix(name.c_str(), name.size(), room);
    std::memcpy(buffer, name.c_str(), length);
    size_t end = length;
    if (byPointer) {
        buffer[end++] = '*';
    }
    buffer[end] = '\0';
    lua_pushstring(state, buffer);
    lua_setfield(state, -2, "__debug_typename__");
}

// The chain of `type` from its root base down to itself.
std::vector<const reflect::Type*> RootFirstChain(const reflect::Type* type)
{
    std::vector<const reflect::Type*> chain;
    for (const reflect::Type* t = type; t; t = t->GetBase()) {
        chain.push_back(t);
    }
    return {chain.rbegin(), chain.rend()};
}

lua_CFunction FunctionFromLight(lua_State* state, int index)
{
    return reinterpret_cast<lua_CFunction>(lua_touserdata(state, index));
}

void PushFunctionAsLight(lua_State* state, reflect::ScriptFunction function)
{
    lua_pushlightuserdata(state, reinterpret_cast<void*>(function));
}

// Upvalues: getter table, metatable. Arguments: instance, key.
int IndexFieldsFrom(lua_State* state)
{
    lua_pushvalue(state, 2);
    if (lua_rawget(state, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_CFunction getter = FunctionFromLight(state, -1);
        lua_settop(state, 1);
        return getter(state);
    }
    lua_pop(state, 1);
    lua_pushvalue(state, 2);
    lua_rawget(state, lua_upvalueindex(2));
    return 1;
}

int IndexFields(lua_State* state)
{
    return IndexFieldsFrom(state);
}

// Pushes the attached script instance of `instance` (whose dynamic type is `type`); false,
// pushing nothing, when it has none.
bool PushScriptInstance(lua_State* state, void* instance, reflect::Type* type)
{
    if (!instance || !type || !type->HasScriptExtension()) {
        return false;
    }
    auto* ref = static_cast<ScriptObjectRef*>(type->GetScriptExtension(instance));
    if (!ref->GetInstance()) {
        return false;
    }
    lua_pushhandle(state, ref->GetInstance());
    if (lua_type(state, -1) != LUA_TTABLE) {
        lua_pop(state, 1);
        return false;
    }
    return true;
}

template <bool IsObject>
bool PushInstanceTableOf(lua_State* state)
{
    if constexpr (IsObject) {
        auto* object = static_cast<reflect::Object*>(CheckTypedValue(state, 1, reflect::Object::StaticType()));
        return object && PushScriptInstance(state, object, object->GetType());
    } else {
        auto* value = static_cast<reflect::Value*>(CheckTypedValue(state, 1, reflect::Value::StaticType()));
        return value && PushScriptInstance(state, value, value->GetType());
    }
}

template <bool IsObject>
int IndexWithScriptObject(lua_State* state)
{
    lua_settop(state, 2);
    if (PushInstanceTableOf<IsObject>(state)) {
        lua_pushvalue(state, 2);
        lua_gettable(state, -2);
        if (!lua_isnil(state, -1)) {
            return 1;
        }
        lua_settop(state, 2);
    }
    return IndexFieldsFrom(state);
}

// Raises the error of an assignment nothing takes: the key as the argument message.
int RaiseUnknownField(lua_State* state)
{
    const char* key = luaL_checklstring(state, 2, nullptr);
    return luaL_argerror(state, 2, key);
}

// Calls the setter for the key when the setter table has one; false otherwise.
bool CallSetter(lua_State* state)
{
    lua_pushvalue(state, 2);
    if (lua_rawget(state, lua_upvalueindex(1)) == LUA_TNIL) {
        lua_pop(state, 1);
        return false;
    }
    lua_CFunction setter = FunctionFromLight(state, -1);
    lua_pop(state, 1);
    lua_remove(state, 2);
    // Setters share the script-function form of getters: instance at 1 (-2), value at 2 (-1).
    setter(state);
    return true;
}

int NewIndexFields(lua_State* state)
{
    lua_settop(state, 3);
    if (CallSetter(state)) {
        return 0;
    }
    return RaiseUnknownField(state);
}

template <bool IsObject>
int NewIndexWithScriptObject(lua_State* state)
{
    lua_settop(state, 3);
    if (CallSetter(state)) {
        return 0;
    }
    if (PushInstanceTableOf<IsObject>(state)) {
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_settable(state, -3);
        return 0;
    }
    return RaiseUnknownField(state);
}

// Pushes the metatable of `type` from the globals table; false (nothing pushed) when the
// type was never registered in this state.
bool PushTypeMetatable(lua_State* state, const reflect::Type* type)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_rawgetp(state, -1, TypeKey(type));
    lua_remove(state, -2);
    if (lua_type(state, -1) != LUA_TTABLE) {
        lua_pop(state, 1);
        return false;
    }
    return true;
}

using MethodList = std::vector<luaL_Reg>;

MethodList CollectMethods(const std::vector<const reflect::Type*>& chain, bool classLevel)
{
    MethodList list;
    for (const reflect::Type* t : chain) {
        for (const auto& [name, method] : t->GetMethods()) {
            const bool isStatic = (method->mFlags & reflect::Method::kStatic) != 0;
            if (isStatic == classLevel && method->mFunction) {
                list.push_back({method->mName.c_str(), method->mFunction});
            }
        }
    }
    list.push_back({nullptr, nullptr});
    return list;
}

int EnumToString(lua_State* state)
{
    auto* enumeration = static_cast<reflect::Enum*>(lua_touserdata(state, lua_upvalueindex(1)));
    const lua_Integer value = luaL_checkinteger(state, 1);
    for (const auto& entry : enumeration->GetEntries()) {
        if (entry.mValue == value) {
            lua_pushstring(state, entry.mName.c_str());
            return 1;
        }
    }
    lua_pushstring(state, "");
    return 1;
}

int EnumFromString(lua_State* state)
{
    auto* enumeration = static_cast<reflect::Enum*>(lua_touserdata(state, lua_upvalueindex(1)));
    size_t length = 0;
    const char* name = luaL_checklstring(state, 1, &length);
    for (const auto& entry : enumeration->GetEntries()) {
        if (entry.mName.size() == length && std::memcmp(entry.mName.data(), name, length) == 0) {
            lua_pushinteger(state, entry.mValue);
            return 1;
        }
    }
    lua_pushinteger(state, -1);
    return 1;
}

template <class Root>
Root* RootAt(lua_State* state, int index)
{
    return static_cast<Root*>(CheckTypedValue(state, index, Root::StaticType()));
}

// Pointer comparisons of two reflected objects (or values).
template <class Root, class Compare>
int ComparePointers(lua_State* state)
{
    lua_pushboolean(state, Compare()(RootAt<Root>(state, 1), RootAt<Root>(state, 2)));
    return 1;
}

int ObjectGc(lua_State* state)
{
    // Only userdata made by PushValue carry this metamethod, each holding one reference.
    auto** block = static_cast<reflect::Object**>(lua_touserdata(state, 1));
    if (block && *block) {
        reflect::Object* object = *block;
        *block = nullptr;
        object->Release();
    }
    return 0;
}

int ObjectToString(lua_State* state)
{
    reflect::Object* object = RootAt<reflect::Object>(state, 1);
    lua_pushstring(state, object ? GetScriptClassName(object) : "nil");
    return 1;
}

int ValueToString(lua_State* state)
{
    reflect::Value* value = RootAt<reflect::Value>(state, 1);
    lua_pushstring(state, value ? GetValueClassName(value) : "nil");
    return 1;
}

} // namespace

const luaL_Reg kValueMetamethods[] = {
    {"__eq", &ComparePointers<reflect::Value, std::equal_to<>>},
    {"__lt", &ComparePointers<reflect::Value, std::less<>>},
    {"__le", &ComparePointers<reflect::Value, std::less_equal<>>},
    {"__tostring", &ValueToString},
    {nullptr, nullptr},
};

const luaL_Reg kObjectMetamethods[] = {
    {"__eq", &ComparePointers<reflect::Object, std::equal_to<>>},
    {"__lt", &ComparePointers<reflect::Object, std::less<>>},
    {"__le", &ComparePointers<reflect::Object, std::less_equal<>>},
    {"__gc", &ObjectGc},
    {"__tostring", &ObjectToString},
    {nullptr, nullptr},
};

int PushNamespaceTable(lua_State* state, const char* dottedName)
{
    const std::string name(dottedName ? dottedName : "");
    size_t start = 0;
    size_t dot = name.find('.');
    const std::string first = name.substr(0, dot);
    if (lua_getglobal(state, first.c_str()) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, first.c_str());
    }
    while (dot != std::string::npos) {
        start = dot + 1;
        dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (lua_getfield(state, -1, part.c_str()) != LUA_TTABLE) {
            lua_pop(state, 1);
            lua_newtable(state);
            lua_pushvalue(state, -1);
            lua_setfield(state, -3, part.c_str());
        }
        lua_remove(state, -2);
    }
    return 1;
}

void EnsureNamespaceTables(lua_State* state, const char* dottedName)
{
    PushNamespaceTable(state, dottedName);
    lua_pop(state, 1);
}

void RegisterTypeHierarchy(lua_State* state, reflect::Type* type)
{
    for (const reflect::Type* t = type; t; t = t->GetBase()) {
        lua_pushlightuserdata(state, TypeKey(type));
        lua_rawsetp(state, -2, TypeKey(t));
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushvalue(state, -2);
    lua_rawsetp(state, -2, TypeKey(type));
    lua_pop(state, 1);
}

bool MetatableIsA(lua_State* state, const reflect::Type* type)
{
    const bool found = lua_rawgetp(state, -1, TypeKey(type)) != LUA_TNIL;
    lua_pop(state, 1);
    return found;
}

bool MetatableHasExactType(lua_State* state, const reflect::Type* type)
{
    lua_rawgetp(state, -1, TypeKey(type));
    const bool exact = lua_islightuserdata(state, -1) && lua_touserdata(state, -1) == TypeKey(type);
    lua_pop(state, 1);
    return exact;
}

void CreateTypeMetatable(lua_State* state, reflect::Type* type, const luaL_Reg* extra)
{
    const char* luaName = type->GetScriptName().c_str();
    PushNamespaceTable(state, luaName); // C
    luaL_newmetatable(state, luaName);  // M
    SetDebugTypeName(state, type);
    RegisterTypeHierarchy(state, type);

    const auto chain = RootFirstChain(type);
    bool hasProperties = false;
    for (const reflect::Type* t : chain) {
        hasProperties = hasProperties || !t->GetProperties().empty();
    }
    if (!hasProperties && !type->HasScriptExtension()) {
        lua_pushvalue(state, -1);
        lua_setfield(state, -2, "__index");
    } else {
        const bool extended = type->HasScriptExtension();
        const bool isValue = type->IsValueType();
        lua_newtable(state); // getters
        for (const reflect::Type* t : chain) {
            for (const auto& [name, property] : t->GetProperties()) {
                if (property->mGetter) {
                    PushFunctionAsLight(state, property->mGetter);
                    lua_setfield(state, -2, property->mName.c_str());
                }
            }
        }
        lua_pushvalue(state, -2);
        lua_CFunction index = !extended ? &IndexFields
                              : isValue ? &IndexWithScriptObject<false>
                                        : &IndexWithScriptObject<true>;
        lua_pushcclosure(state, index, 2);
        lua_setfield(state, -2, "__index");

        lua_newtable(state); // setters
        for (const reflect::Type* t : chain) {
            for (const auto& [name, property] : t->GetProperties()) {
                if (property->mSetter) {
                    PushFunctionAsLight(state, property->mSetter);
                    lua_setfield(state, -2, property->mName.c_str());
                }
            }
        }
        lua_CFunction newIndex = !extended ? &NewIndexFields
                                 : isValue ? &NewIndexWithScriptObject<false>
                                           : &NewIndexWithScriptObject<true>;
        lua_pushcclosure(state, newIndex, 1);
        lua_setfield(state, -2, "__newindex");
    }
    if (extra) {
        luaL_setfuncs(state, extra, 0);
    }
    // Last, so an instance method named like a metamethod replaces what came before.
    const MethodList methods = CollectMethods(chain, false);
    if (methods.size() > 1) {
        luaL_setfuncs(state, methods.data(), 0);
    }
    lua_setfield(state, -2, "MethodTable"); // pops M

    const MethodList functions = CollectMethods(chain, true);
    if (functions.size() > 1 || !type->GetConstants().empty()) {
        lua_newtable(state); // X
        lua_pushvalue(state, -1);
        lua_setfield(state, -2, "__index");
        luaL_setfuncs(state, functions.data(), 0);
        for (const auto& [name, constant] : type->GetConstants()) {
            lua_pushinteger(state, constant->mValue);
            lua_setfield(state, -2, constant->mName.c_str());
        }
        lua_setmetatable(state, -2);
    }
    lua_pop(state, 1); // C
}

void RegisterEnumTable(lua_State* state, const char* dottedName, reflect::Enum* enumeration)
{
    PushNamespaceTable(state, dottedName);
    for (const auto& entry : enumeration->GetEntries()) {
        lua_pushinteger(state, entry.mValue);
        lua_setfield(state, -2, entry.mName.c_str());
    }
    lua_pushlightuserdata(state, enumeration);
    lua_pushcclosure(state, &EnumToString, 1);
    lua_setfield(state, -2, "ToString");
    lua_pushlightuserdata(state, enumeration);
    lua_pushcclosure(state, &EnumFromString, 1);
    lua_setfield(state, -2, "FromString");
    lua_pop(state, 1);
}

namespace {
AssetHandleResolver gAssetHandleResolver = nullptr;
}

void SetAssetHandleResolver(AssetHandleResolver resolver)
{
    gAssetHandleResolver = resolver;
}

void* CheckTypedValue(lua_State* state, int index, const reflect::Type* type)
{
    const int kind = lua_type(state, index);
    if (kind == LUA_TNIL) {
        return nullptr;
    }
    if (kind != LUA_TUSERDATA) {
        luaL_argerror(state, index, "expected typed value");
        return nullptr;
    }
    if (lua_getmetatable(state, index)) {
        const bool isA = MetatableIsA(state, type);
        lua_pop(state, 1);
        if (isA) {
            return *static_cast<void**>(lua_touserdata(state, index));
        }
    }
    if (lua_getuservalue(state, index) == LUA_TTABLE) {
        const bool isA = MetatableIsA(state, type);
        lua_pop(state, 1);
        if (isA && gAssetHandleResolver) {
            return gAssetHandleResolver(lua_touserdata(state, index), type);
        }
    } else {
        lua_pop(state, 1);
    }
    luaL_argerror(state, index, "expected typed value");
    return nullptr;
}

int PushObjectPointer(lua_State* state, const void* object, const reflect::Type* type)
{
    if (!object) {
        lua_pushnil(state);
        return 1;
    }
    auto* block = static_cast<const void**>(lua_newuserdata(state, sizeof(void*)));
    *block = object;
    if (PushTypeMetatable(state, type)) {
        lua_setmetatable(state, -2);
    }
    return 1;
}

void* PushNewObject(lua_State* state, size_t size, const reflect::Type* type)
{
    void* block = lua_newuserdata(state, size);
    if (PushTypeMetatable(state, type)) {
        lua_setmetatable(state, -2);
    }
    return block;
}

bool ToPropertyList(lua_State* state, int index, void** block)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index)) {
        return false;
    }
    const bool isObject = MetatableIsA(state, reflect::Object::StaticType());
    lua_pop(state, 1);
    if (isObject && block) {
        *block = lua_touserdata(state, index);
    }
    return isObject;
}

const char* GetScriptClassName(const reflect::Object* object)
{
    return object->GetType()->GetName().c_str();
}

const char* GetValueClassName(const reflect::Value* value)
{
    return value->GetType()->GetName().c_str();
}

int PushValue(lua_State* state, reflect::Object* object)
{
    if (!object) {
        lua_pushnil(state);
        return 1;
    }
    // The nearest registered type of the chain gives the metatable; "Object" itself always
    // is, so the pushed reference always has the "__gc" that drops it.
    for (const reflect::Type* type = object->GetType(); type; type = type->GetBase()) {
        if (PushTypeMetatable(state, type)) {
            auto** block = static_cast<reflect::Object**>(lua_newuserdata(state, sizeof(void*)));
            *block = object;
            object->AddRef();
            lua_insert(state, -2);
            lua_setmetatable(state, -2);
            return 1;
        }
    }
    lua_pushnil(state);
    return 1;
}

int PushValue(lua_State* state, reflect::Value* value)
{
    if (value) {
        for (const reflect::Type* type = value->GetType(); type; type = type->GetBase()) {
            if (PushTypeMetatable(state, type)) {
                *static_cast<reflect::Value**>(lua_newuserdata(state, sizeof(void*))) = value;
                lua_insert(state, -2);
                lua_setmetatable(state, -2);
                return 1;
            }
        }
    }
    lua_pushnil(state);
    return 1;
}

void RegisterAllTypes(lua_State* state)
{
    // The object root and the futures live below the script library; their registrations are here.
    CreateTypeMetatable(state, reflect::Object::StaticType(), kObjectMetamethods);
    CreateTypeMetatable(state, IFuture::StaticType(), kObjectMetamethods);
    CreateTypeMetatable(state, FutureBase::StaticType(), kObjectMetamethods);
    RegisterVector3(state);
    RegisterDatabaseHandles(state);
    RegisterAssetBindings(state);
    // Naming the script library's own types links and registers them wherever contexts exist.
    Rectangle::StaticType();
    FloatRectangle::StaticType();
    PropertyList::StaticType();
    std::unordered_set<reflect::Type*> seen;
    for (const auto& [name, type] : reflect::TypeRegistry::GetTypes()) {
        if (type->mMetatableBuilder && seen.insert(type).second) {
            type->mMetatableBuilder(state);
        }
    }
    std::unordered_set<reflect::Enum*> seenEnums;
    for (const auto& [name, enumeration] : reflect::TypeRegistry::GetEnums()) {
        if (!enumeration->GetScriptName().empty() && seenEnums.insert(enumeration).second) {
            RegisterEnumTable(state, enumeration->GetScriptName().c_str(), enumeration);
        }
    }
}

} // namespace zq::script

namespace zq::reflect {

Object* Object::CheckScriptArgument(lua_State* state, int index)
{
    return static_cast<Object*>(script::CheckTypedValue(state, index, Object::StaticType()));
}

Ref<Object> Object::CheckScriptArgumentRef(lua_State* state, int index)
{
    return Ref<Object>(CheckScriptArgument(state, index));
}

Value* Value::CheckScriptArgument(lua_State* state, int index)
{
    return static_cast<Value*>(script::CheckTypedValue(state, index, Value::StaticType()));
}

} // namespace zq::reflect
