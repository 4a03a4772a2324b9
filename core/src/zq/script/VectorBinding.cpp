// Script values of the built-in three-float vector ("math::Vector3"): x, y, z and a constructor.
#include "zq/lua/lauxlib.h"
#include "zq/math/Vector.h"
#include "zq/reflect/Reflect.h"
#include "zq/script/LuaBinding.h"

namespace zq::script {

namespace {

math::Vector3* CheckVector(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TUSERDATA && lua_getmetatable(state, index)) {
        const bool isVector = MetatableIsA(state, reflect::GetVector3Type());
        lua_pop(state, 1);
        if (isVector) {
            return static_cast<math::Vector3*>(lua_touserdata(state, index));
        }
    }
    luaL_argerror(state, index, "expected typed value");
    return nullptr;
}

template <float math::Vector3::*Member>
int Get(lua_State* state)
{
    lua_pushnumber(state, CheckVector(state, 1)->*Member);
    return 1;
}

template <float math::Vector3::*Member>
int Set(lua_State* state)
{
    CheckVector(state, 1)->*Member = static_cast<float>(luaL_checknumber(state, 2));
    return 0;
}

// Class(x, y, z), each defaulting to 0.
int Construct(lua_State* state)
{
    const math::Vector3 value{static_cast<float>(luaL_optnumber(state, 2, 0)),
                              static_cast<float>(luaL_optnumber(state, 3, 0)),
                              static_cast<float>(luaL_optnumber(state, 4, 0))};
    *static_cast<math::Vector3*>(PushNewObject(state, sizeof(value), reflect::GetVector3Type())) = value;
    return 1;
}

int Equal(lua_State* state)
{
    const math::Vector3* a = CheckVector(state, 1);
    const math::Vector3* b = CheckVector(state, 2);
    lua_pushboolean(state, a->x == b->x && a->y == b->y && a->z == b->z);
    return 1;
}

} // namespace

void RegisterVector3(lua_State* state)
{
    reflect::Type* type = reflect::GetVector3Type();
    if (!type->FindProperty("x")) {
        type->AddProperty(new reflect::Property("x", &Get<&math::Vector3::x>, &Set<&math::Vector3::x>));
        type->AddProperty(new reflect::Property("y", &Get<&math::Vector3::y>, &Set<&math::Vector3::y>));
        type->AddProperty(new reflect::Property("z", &Get<&math::Vector3::z>, &Set<&math::Vector3::z>));
        type->AddMethod(new reflect::Method("__call", &Construct, reflect::Method::kStatic));
    }
    static const luaL_Reg kEquality[] = {{"__eq", &Equal}, {nullptr, nullptr}};
    CreateTypeMetatable(state, type, kEquality);
}

} // namespace zq::script
