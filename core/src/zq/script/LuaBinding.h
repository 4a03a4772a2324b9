// The binding of reflected engine types to Lua: class tables, metatables, type tests and pushes.
//
// Invariants of every registered type T (Lua name N):
// - registry[N] is T's metatable M and the globals table maps light userdata(T) to M, which is
//   how pushes find M without a name lookup;
// - M maps light userdata(B) to light userdata(T) for T and each base B, so an is-a test is
//   one raw lookup and an exact-type test compares the value with light userdata(T);
// - M holds every instance method of the chain (derived ones win), and "__index" is either M
//   itself (no properties, no script extension) or a closure over the getter table and M.
// Everything here runs on the thread that owns the state and takes no lock.
#pragma once

#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"
#include "zq/reflect/Object.h"
#include "zq/reflect/Type.h"

#include <cstddef>

namespace zq::reflect {
class Enum;
}

namespace zq::script {

// Builds the class table and metatable of `type` and sets `extra` (null-terminated, may be
// null) into the metatable. Stack unchanged. Registering a type again reuses its metatable.
void CreateTypeMetatable(lua_State* state, reflect::Type* type, const luaL_Reg* extra);

// Pushes the innermost table of a dotted global path, creating the missing levels.
int PushNamespaceTable(lua_State* state, const char* dottedName);
// The same walk, leaving the stack unchanged.
void EnsureNamespaceTables(lua_State* state, const char* dottedName);

// Fills the table at `dottedName` with the enum's values and "ToString"/"FromString".
void RegisterEnumTable(lua_State* state, const char* dottedName, reflect::Enum* enumeration);

// With a metatable on top: writes the is-a keys of `type` and records the metatable in the
// globals under light userdata(type).
void RegisterTypeHierarchy(lua_State* state, reflect::Type* type);

// With a metatable on top; stack unchanged.
bool MetatableIsA(lua_State* state, const reflect::Type* type);
bool MetatableHasExactType(lua_State* state, const reflect::Type* type);

// The pointer held by a typed userdata at `index` (or the asset behind an asset handle whose
// user value is-a `type`); null for nil or an absent argument. Raises the argument error
// "expected typed value" for anything else.
void* CheckTypedValue(lua_State* state, int index, const reflect::Type* type);

// How an asset-handle userdata (whose user value carries its asset type's is-a keys) turns
// into its asset: the live asset or the type's default. Set by the asset manager; while
// unset, asset handles are refused like any other wrong value.
using AssetHandleResolver = void* (*)(void* handleBlock, const reflect::Type* type);
void SetAssetHandleResolver(AssetHandleResolver resolver);

// Pushes a userdata holding `object` (no reference taken) with the metatable of `type`; nil
// for null. A type never registered in this state gives a userdata without metatable.
int PushObjectPointer(lua_State* state, const void* object, const reflect::Type* type);

// Pushes a new userdata of `size` bytes with the metatable of `type`; the caller fills it.
void* PushNewObject(lua_State* state, size_t size, const reflect::Type* type);

// True when the value at `index` is a userdata whose metatable is-a Object; `block` receives
// the userdata's block (which holds the object pointer). Stack unchanged.
bool ToPropertyList(lua_State* state, int index, void** block);

// The reflected type name of an object's or value's dynamic type.
const char* GetScriptClassName(const reflect::Object* object);
const char* GetValueClassName(const reflect::Value* value);

// Pushes a reference-counted object with its dynamic type, taking a reference that the
// userdata's "__gc" drops; nil for null.
int PushValue(lua_State* state, reflect::Object* object);

// Pushes a value by pointer with its dynamic type (the nearest registered type of its chain);
// no ownership is taken, so the value must outlive the script's use. Nil for null.
int PushValue(lua_State* state, reflect::Value* value);

// The metamethods of reflected values pushed by pointer: pointer comparisons and the type
// name as text.
extern const luaL_Reg kValueMetamethods[];

// The metamethods every reference-counted object type carries: pointer comparisons
// ("__eq", "__lt", "__le"), "__gc" releasing the pushed reference and "__tostring".
extern const luaL_Reg kObjectMetamethods[];

// Runs the script registration of every registered type and every enum with a Lua name.
void RegisterAllTypes(lua_State* state);

// The script registration of an Object-derived type: its tables with the shared object
// metamethods. One line in the type's field block:
//     type.mMetatableBuilder = &zq::script::ObjectMetatable<Class>;
template <class T>
void ObjectMetatable(lua_State* state)
{
    CreateTypeMetatable(state, T::StaticType(), kObjectMetamethods);
}

// The script registration of a type without extra metamethods (values pushed by pointer).
template <class T>
void PlainMetatable(lua_State* state)
{
    CreateTypeMetatable(state, T::StaticType(), nullptr);
}

} // namespace zq::script
