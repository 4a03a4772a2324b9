// Script values of database object and array handles, and reading database fields into Lua.
#include "zq/script/DatabaseBinding.h"

#include "zq/Format.h"
#include "zq/lua/lauxlib.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"
#include "zq/serialization/DatabaseFormat.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace zq::script {

namespace {

static_assert(std::is_trivially_destructible_v<serialization::Object> &&
                  std::is_trivially_destructible_v<serialization::Array>,
              "handle userdata have no __gc");

template <class Handle>
Handle* ToHandle(lua_State* state, int index, reflect::Type* type)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index)) {
        return nullptr;
    }
    const bool isA = MetatableIsA(state, type);
    lua_pop(state, 1);
    return isA ? static_cast<Handle*>(lua_touserdata(state, index)) : nullptr;
}

template <class Handle>
Handle CheckHandle(lua_State* state, int index, reflect::Type* type)
{
    Handle* handle = ToHandle<Handle>(state, index, type);
    if (!handle) {
        const String message = Format("{0} expected", type->GetName().c_str());
        luaL_argerror(state, index, message.c_str());
        return Handle();
    }
    return *handle;
}

template <class Handle>
int PushHandle(lua_State* state, const Handle& handle, reflect::Type* type)
{
    new (PushNewObject(state, sizeof(Handle), type)) Handle(handle);
    return 1;
}

int ObjectIndex(lua_State* state)
{
    const serialization::Object object = CheckDatabaseObject(state, 1);
    if (lua_type(state, 2) != LUA_TSTRING) {
        lua_pushnil(state);
        return 1;
    }
    return PushReflectedField(state, object, lua_tostring(state, 2));
}

int ObjectEq(lua_State* state)
{
    auto* a = ToHandle<serialization::Object>(state, 1, reflect::GetSzObjectType());
    auto* b = ToHandle<serialization::Object>(state, 2, reflect::GetSzObjectType());
    lua_pushboolean(state, a && b && *a == *b);
    return 1;
}

int ArrayIndex(lua_State* state)
{
    const serialization::Array array = CheckDatabaseArray(state, 1);
    int isInteger = 0;
    const lua_Integer index = lua_tointegerx(state, 2, &isInteger);
    if (!isInteger || index < 1 || static_cast<uint64_t>(index) > array.Size()) {
        lua_pushnil(state);
        return 1;
    }
    const int64_t i = index - 1;
    if (const serialization::Object element = array.GetObject(i); element.IsValid()) {
        return PushDatabaseObject(state, element);
    }
    if (const serialization::Array element = array.GetArray(i); element.IsValid()) {
        return PushDatabaseArray(state, element);
    }
    const String text = array.GetString(i);
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

int ArrayLen(lua_State* state)
{
    lua_pushinteger(state, static_cast<lua_Integer>(CheckDatabaseArray(state, 1).Size()));
    return 1;
}

int ArrayEq(lua_State* state)
{
    auto* a = ToHandle<serialization::Array>(state, 1, reflect::GetSzArrayType());
    auto* b = ToHandle<serialization::Array>(state, 2, reflect::GetSzArrayType());
    lua_pushboolean(state, a && b && *a == *b);
    return 1;
}

} // namespace

int PushDatabaseObject(lua_State* state, const serialization::Object& object)
{
    return PushHandle(state, object, reflect::GetSzObjectType());
}

int PushDatabaseArray(lua_State* state, const serialization::Array& array)
{
    return PushHandle(state, array, reflect::GetSzArrayType());
}

serialization::Object CheckDatabaseObject(lua_State* state, int index)
{
    return CheckHandle<serialization::Object>(state, index, reflect::GetSzObjectType());
}

serialization::Array CheckDatabaseArray(lua_State* state, int index)
{
    return CheckHandle<serialization::Array>(state, index, reflect::GetSzArrayType());
}

int PushReflectedField(lua_State* state, const serialization::Object& object, const char* name)
{
    using namespace reflect;
    const uint64_t packed = object.GetFieldType(name);
    const uint32_t kind = packed ? serialization::GetPackedType(packed) : PrimitiveTypeUnknown;
    switch (kind) {
    case PrimitiveTypeBoolean:
        lua_pushboolean(state, object.GetBool(name));
        return 1;
    case PrimitiveTypeString:
    case PrimitiveTypeSymbol:
    case PrimitiveTypeCData:
    case PrimitiveTypeCString: {
        const String text = object.GetString(name);
        lua_pushlstring(state, text.data(), text.size());
        return 1;
    }
    case PrimitiveTypePOD: {
        // Bounded by the stored size: a value without a terminating zero is not read past.
        const uint8_t* bytes = object.FindField(name);
        const uint32_t size =
            object.GetDatabase()->GetTypeSize(serialization::FieldType(kind, serialization::GetPackedSubType(packed)));
        if (!bytes) {
            lua_pushnil(state);
        } else {
            const char* text = reinterpret_cast<const char*>(bytes);
            lua_pushlstring(state, text, strnlen(text, size));
        }
        return 1;
    }
    case PrimitiveTypeInt8:
    case PrimitiveTypeUint8:
    case PrimitiveTypeInt16:
    case PrimitiveTypeUint16:
    case PrimitiveTypeInt32:
    case PrimitiveTypeUint32:
    case PrimitiveTypeInt64:
    case PrimitiveTypeUint64:
        lua_pushinteger(state, object.GetInt32(name));
        return 1;
    case PrimitiveTypeFloat:
    case PrimitiveTypeDouble:
    case PrimitiveTypeChar:
    case PrimitiveTypeEnum:
    case PrimitiveTypeBitField:
        lua_pushnumber(state, object.GetFloat(name));
        return 1;
    case PrimitiveTypeReference:
    case PrimitiveTypeInlineStruct: {
        serialization::Object child;
        if (object.GetObjectField(name, child) && child.IsValid()) {
            return PushDatabaseObject(state, child);
        }
        serialization::Array array;
        if (object.GetArrayField(name, array) && array.IsValid()) {
            return PushDatabaseArray(state, array);
        }
        lua_pushnil(state);
        return 1;
    }
    default:
        lua_pushnil(state);
        return 1;
    }
}

void RegisterDatabaseHandles(lua_State* state)
{
    static const luaL_Reg kObject[] = {{"__index", &ObjectIndex}, {"__eq", &ObjectEq}, {nullptr, nullptr}};
    static const luaL_Reg kArray[] = {
        {"__index", &ArrayIndex}, {"__len", &ArrayLen}, {"__eq", &ArrayEq}, {nullptr, nullptr}};
    CreateTypeMetatable(state, reflect::GetSzObjectType(), kObject);
    CreateTypeMetatable(state, reflect::GetSzArrayType(), kArray);
}

} // namespace zq::script
