// Keyed lookup in database arrays and its script metatable.
#include "zq/serialization/ArrayMap.h"

#include "zq/Format.h"
#include "zq/lua/lauxlib.h"
#include "zq/reflect/Reflect.h"
#include "zq/script/DatabaseBinding.h"
#include "zq/script/LuaBinding.h"
#include "zq/serialization/DatabaseFormat.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace zq::serialization {

static_assert(std::is_trivially_destructible_v<ArrayMap>, "map userdata have no __gc");

ArrayMap::ArrayMap(const Array& array)
{
    if (array.IsValid() && array.Size() != 0) {
        mArray = array;
        mKeyType = array.GetElementType();
    }
}

const char* ArrayMap::KeyAt(uint32_t i) const
{
    return IsTextType(uint32_t(mKeyType)) ? mArray.GetString(i) : "";
}

Object ArrayMap::Find(StringRange key) const
{
    if (!mArray.IsValid()) {
        return Object();
    }
    const uint32_t count = mArray.Size();
    const auto length = size_t(key.size());
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = KeyAt(i);
        if (std::strlen(text) == length && std::memcmp(text, key.begin(), length) == 0) {
            const bool inlineStruct = uint32_t(mKeyType) == reflect::PrimitiveTypeInlineStruct;
            return Object(mArray.GetDatabase(), mArray.GetItem(), inlineStruct ? int32_t(mKeyType >> 32) : -1,
                          int32_t(i * mArray.GetStride()));
        }
    }
    return Object();
}

namespace {

ArrayMap* ToMap(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index)) {
        return nullptr;
    }
    const bool isA = script::MetatableIsA(state, ArrayMap::StaticType());
    lua_pop(state, 1);
    return isA ? static_cast<ArrayMap*>(lua_touserdata(state, index)) : nullptr;
}

int MapIndex(lua_State* state)
{
    const ArrayMap map = CheckArrayMap(state, 1);
    const int kind = lua_type(state, 2);
    if (kind != LUA_TSTRING && kind != LUA_TNUMBER) {
        return script::PushDatabaseObject(state, Object());
    }
    size_t length = 0;
    // A number is looked up by its text; lua_tolstring converts a copy in place on the stack.
    lua_pushvalue(state, 2);
    const char* key = lua_tolstring(state, -1, &length);
    const Object found = map.Find(StringRange(key, key + length));
    lua_pop(state, 1);
    return script::PushDatabaseObject(state, found);
}

int MapLen(lua_State* state)
{
    lua_pushinteger(state, lua_Integer(CheckArrayMap(state, 1).Size()));
    return 1;
}

int MapEq(lua_State* state)
{
    const ArrayMap* a = ToMap(state, 1);
    const ArrayMap* b = ToMap(state, 2);
    lua_pushboolean(state, a != nullptr && b != nullptr && *a == *b);
    return 1;
}

} // namespace

int PushArrayMap(lua_State* state, const ArrayMap& map)
{
    new (script::PushNewObject(state, sizeof(ArrayMap), ArrayMap::StaticType())) ArrayMap(map);
    return 1;
}

ArrayMap CheckArrayMap(lua_State* state, int index)
{
    const ArrayMap* map = ToMap(state, index);
    if (map == nullptr) {
        const String message = Format("{0} expected", ArrayMap::StaticType()->GetName().c_str());
        luaL_argerror(state, index, message.c_str());
        return ArrayMap();
    }
    return *map;
}

ZQ_REFLECT_DEFINE_WITH_FACTORY(ArrayMap, "ArrayMap", nullptr)
{
    type.mMetatableBuilder = [](lua_State* state) {
        static const luaL_Reg kMethods[] = {
            {"__index", &MapIndex}, {"__len", &MapLen}, {"__eq", &MapEq}, {nullptr, nullptr}};
        script::CreateTypeMetatable(state, ArrayMap::StaticType(), kMethods);
    };
}

} // namespace zq::serialization
