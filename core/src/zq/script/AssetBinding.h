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

// The handle of the asset-handle argument at `index`; 0 for nil. Anything else that is not an
// asset handle raises "expected AssetHandle"; with `expected`, a handle whose type cannot be
// used as `expected` raises "AssetHandle is incorrect type".
thalo::Handle_t CheckAssetHandleArgument(lua_State* state, int index, const reflect::Type* expected);
// The asset behind the asset-handle argument at `index`, or its type's default when the handle
// does not resolve; "expected AssetHandle" for anything else.
reflect::Value* ToAssetArgument(lua_State* state, int index);

void RegisterAssetBindings(lua_State* state);

} // namespace zq::script
