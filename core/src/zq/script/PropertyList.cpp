// The property list and its script methods.
#include "zq/script/PropertyList.h"

#include "zq/lua/lauxlib.h"
#include "zq/script/LuaBinding.h"

namespace zq {

void PropertyList::SetFloat(Symbol name, float value)
{
    mValues[name.c_str()].mValue = value;
}

void PropertyList::SetCString(Symbol name, const String& value)
{
    mValues[name.c_str()].mValue = value;
}

void PropertyList::SetBytes(Symbol name, PropertyValue::Bytes bytes)
{
    mValues[name.c_str()].mValue = std::move(bytes);
}

void PropertyList::SetFloat3(Symbol name, const math::Vector3& value)
{
    mValues[name.c_str()].mValue = value;
}

const PropertyValue* PropertyList::Find(Symbol name) const
{
    auto found = mValues.find(name.c_str());
    return found != mValues.end() ? &found->second : nullptr;
}

float PropertyList::GetFloat(Symbol name) const
{
    const PropertyValue* value = Find(name);
    const float* f = value ? std::get_if<float>(&value->mValue) : nullptr;
    return f ? *f : 0.0f;
}

String PropertyList::GetCString(Symbol name) const
{
    const PropertyValue* value = Find(name);
    const String* s = value ? std::get_if<String>(&value->mValue) : nullptr;
    return s ? *s : String();
}

math::Vector3 PropertyList::GetFloat3(Symbol name) const
{
    const PropertyValue* value = Find(name);
    const math::Vector3* v = value ? std::get_if<math::Vector3>(&value->mValue) : nullptr;
    return v ? *v : math::Vector3{0, 0, 0};
}

namespace {

PropertyList* CheckList(lua_State* state)
{
    auto* list = static_cast<PropertyList*>(script::CheckTypedValue(state, 1, PropertyList::StaticType()));
    if (!list) {
        luaL_argerror(state, 1, "expected typed value");
    }
    return list;
}

Symbol CheckName(lua_State* state)
{
    size_t length = 0;
    const char* name = luaL_checklstring(state, 2, &length);
    return Symbol(name, length);
}

math::Vector3 CheckVector3(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TUSERDATA && lua_getmetatable(state, index)) {
        const bool isVector = script::MetatableIsA(state, reflect::GetVector3Type());
        lua_pop(state, 1);
        if (isVector) {
            return *static_cast<const math::Vector3*>(lua_touserdata(state, index));
        }
    }
    luaL_argerror(state, index, "expected typed value");
    return {};
}

int ScriptClear(lua_State* state)
{
    CheckList(state)->Clear();
    return 0;
}

int ScriptHasProperty(lua_State* state)
{
    PropertyList* list = CheckList(state);
    lua_pushboolean(state, list->HasProperty(CheckName(state)));
    return 1;
}

int ScriptSetFloat(lua_State* state)
{
    PropertyList* list = CheckList(state);
    const Symbol name = CheckName(state);
    list->SetFloat(name, static_cast<float>(luaL_checknumber(state, 3)));
    return 0;
}

int ScriptGetFloat(lua_State* state)
{
    PropertyList* list = CheckList(state);
    lua_pushnumber(state, list->GetFloat(CheckName(state)));
    return 1;
}

int ScriptSetCString(lua_State* state)
{
    PropertyList* list = CheckList(state);
    const Symbol name = CheckName(state);
    size_t length = 0;
    const char* text = luaL_checklstring(state, 3, &length);
    list->SetCString(name, String(text, length));
    return 0;
}

int ScriptGetCString(lua_State* state)
{
    PropertyList* list = CheckList(state);
    const String text = list->GetCString(CheckName(state));
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

int ScriptSetFloat3(lua_State* state)
{
    PropertyList* list = CheckList(state);
    const Symbol name = CheckName(state);
    list->SetFloat3(name, CheckVector3(state, 3));
    return 0;
}

int ScriptGetFloat3(lua_State* state)
{
    PropertyList* list = CheckList(state);
    const math::Vector3 value = list->GetFloat3(CheckName(state));
    *static_cast<math::Vector3*>(script::PushNewObject(state, sizeof(math::Vector3), reflect::GetVector3Type())) =
        value;
    return 1;
}

} // namespace

ZQ_REFLECT_DEFINE(PropertyList, "PropertyList")
{
    using reflect::Method;
    for (const auto& [name, function] : {std::pair<const char*, lua_CFunction>{"Clear", &ScriptClear},
                                         {"HasProperty", &ScriptHasProperty},
                                         {"SetFloat", &ScriptSetFloat},
                                         {"GetFloat", &ScriptGetFloat},
                                         {"SetCString", &ScriptSetCString},
                                         {"GetCString", &ScriptGetCString},
                                         {"SetFloat3", &ScriptSetFloat3},
                                         {"GetFloat3", &ScriptGetFloat3}}) {
        type.AddMethod(new Method(name, function, 0));
    }
    type.mMetatableBuilder = &script::ObjectMetatable<PropertyList>;
}

} // namespace zq
