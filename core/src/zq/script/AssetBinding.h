// Script values of the asset manager, asset handles and script-owned reflected values.
#pragma once

#include "zq/asset/HandleTable.h"
#include "zq/reflect/Object.h"

struct lua_State;

namespace zq::script {

// The reflected type "AssetManager" of the script API (the manager itself is not reflected).
reflect::Type* GetAssetManagerScriptType();

// Pushes an asset handle whose user value carries the is-a keys of `type`, so that typed
// argument checks for the type (or its bases) resolve it to the live asset, or to the type's
// default asset once the handle is stale.
int PushAssetHandle(lua_State* state, thalo::Handle_t handle, reflect::Type* type);

// Pushes a userdata that owns `value`: the script's collector destroys it. Returns 1.
int PushOwnedValue(lua_State* state, reflect::Value* value);
// The value owned by the userdata at `index`; the argument error "{0} expected" (with the
// type name) otherwise.
reflect::Value* CheckOwnedValue(lua_State* state, int index);

void RegisterAssetBindings(lua_State* state);

} // namespace zq::script
