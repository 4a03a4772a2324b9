// The asset manager's script API, asset-handle values and the script-owned value destructor.
#include "zq/script/AssetBinding.h"

#include "zq/Format.h"
#include "zq/asset/Asset.h"
#include "zq/asset/AssetCollection.h"
#include "zq/asset/AssetManager.h"
#include "zq/lua/lauxlib.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"

namespace zq::script {

namespace {

using thalo::AssetCollection;
using thalo::AssetManager;

// The manager argument is only a token: the live global manager does the work, so a userdata
// kept across DeInit never reaches a destroyed manager.
AssetManager* CheckManager(lua_State* state, int index)
{
    CheckTypedValue(state, index, GetAssetManagerScriptType());
    AssetManager* manager = AssetManager::Get();
    if (lua_isnoneornil(state, index) || !manager) {
        luaL_argerror(state, index, "AssetManager expected");
    }
    return manager;
}

int ScriptInit(lua_State* state)
{
    if (!lua_isboolean(state, 1)) {
        return luaL_error(state, "expected bool");
    }
    AssetManager::Init(lua_toboolean(state, 1) != 0);
    return 0;
}

int ScriptDeInit(lua_State*)
{
    AssetManager::DeInit();
    return 0;
}

int ScriptGetAssetManager(lua_State* state)
{
    return PushObjectPointer(state, AssetManager::Get(), GetAssetManagerScriptType());
}

int ScriptPushCollection(lua_State* state)
{
    CheckManager(state, 1);
    auto* collection = static_cast<AssetCollection*>(CheckTypedValue(state, 2, AssetCollection::StaticType()));
    AssetManager::PushCollection(collection);
    return 0;
}

int ScriptPopCollection(lua_State* state)
{
    CheckManager(state, 1);
    CheckTypedValue(state, 2, AssetCollection::StaticType()); // checked, not used
    Ref<AssetCollection> popped = AssetManager::PopCollection();
    return PushValue(state, popped.Get());
}

int ScriptGetAssetPath(lua_State* state)
{
    AssetManager* manager = CheckManager(state, 1);
    const std::string path = manager->GetAssetPath(static_cast<thalo::Handle_t>(luaL_checkinteger(state, 2)));
    lua_pushlstring(state, path.data(), path.size());
    return 1;
}

int ManagerEq(lua_State* state)
{
    lua_pushboolean(state, CheckTypedValue(state, 1, GetAssetManagerScriptType()) ==
                               CheckTypedValue(state, 2, GetAssetManagerScriptType()));
    return 1;
}

int ManagerLt(lua_State* state)
{
    lua_pushboolean(state, CheckTypedValue(state, 1, GetAssetManagerScriptType()) <
                               CheckTypedValue(state, 2, GetAssetManagerScriptType()));
    return 1;
}

int ManagerLe(lua_State* state)
{
    lua_pushboolean(state, CheckTypedValue(state, 1, GetAssetManagerScriptType()) <=
                               CheckTypedValue(state, 2, GetAssetManagerScriptType()));
    return 1;
}

int ManagerToString(lua_State* state)
{
    lua_pushstring(state, "AssetManager");
    return 1;
}

reflect::Value** ToOwned(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index)) {
        return nullptr;
    }
    const bool isOwned = MetatableHasExactType(state, reflect::GetScriptOwnedValueType());
    lua_pop(state, 1);
    return isOwned ? static_cast<reflect::Value**>(lua_touserdata(state, index)) : nullptr;
}

int OwnedGc(lua_State* state)
{
    if (reflect::Value** block = ToOwned(state, 1)) {
        delete *block;
        *block = nullptr;
    }
    return 0;
}

int OwnedEq(lua_State* state)
{
    reflect::Value** a = ToOwned(state, 1);
    reflect::Value** b = ToOwned(state, 2);
    lua_pushboolean(state, a && b && *a == *b);
    return 1;
}

// The asset behind a handle userdata: the live one, else the type's default.
void* ResolveAssetHandle(void* block, const reflect::Type* type)
{
    const thalo::Handle_t handle = *static_cast<const thalo::Handle_t*>(block);
    if (AssetManager* manager = AssetManager::Get()) {
        if (thalo::Asset* asset = manager->GetAsset(handle); asset && asset->GetType()->IsA(type)) {
            return asset;
        }
    }
    return const_cast<reflect::Type*>(type)->GetDefaultAsset();
}

// The handle inside an asset-handle userdata (a bare handle whose user value holds its type's
// is-a keys), or null.
thalo::Handle_t* ToAssetHandleBlock(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || lua_rawlen(state, index) != sizeof(thalo::Handle_t)) {
        return nullptr;
    }
    const bool hasKeys = lua_getuservalue(state, index) == LUA_TTABLE;
    lua_pop(state, 1);
    return hasKeys ? static_cast<thalo::Handle_t*>(lua_touserdata(state, index)) : nullptr;
}

} // namespace

thalo::Handle_t CheckAssetHandleArgument(lua_State* state, int index, const reflect::Type* expected)
{
    if (lua_isnil(state, index)) {
        return 0;
    }
    const thalo::Handle_t* block = ToAssetHandleBlock(state, index);
    if (block == nullptr) {
        luaL_argerror(state, index, "expected AssetHandle");
        return 0;
    }
    const thalo::Handle_t handle = *block;
    if (expected == nullptr) {
        return handle;
    }
    const auto handleType = int32_t(handle >> thalo::AssetHandleTable::kTypeShift);
    if (expected->GetAssetTypeIndex() == 0 || handleType == 0 ||
        !reflect::Type::AssetTypeDerives(expected->GetAssetTypeIndex(), handleType)) {
        luaL_argerror(state, index, "AssetHandle is incorrect type");
        return 0;
    }
    return handle;
}

reflect::Value* ToAssetArgument(lua_State* state, int index)
{
    const thalo::Handle_t* block = ToAssetHandleBlock(state, index);
    if (block == nullptr) {
        luaL_argerror(state, index, "expected AssetHandle");
        return nullptr;
    }
    if (AssetManager* manager = AssetManager::Get()) {
        if (thalo::Asset* asset = manager->GetAsset(*block)) {
            return asset;
        }
    }
    reflect::Type* type = reflect::Type::GetByTypeIndex(int32_t(*block >> thalo::AssetHandleTable::kTypeShift));
    return type != nullptr ? type->GetDefaultAsset() : nullptr;
}

reflect::Type* GetAssetManagerScriptType()
{
    static Ref<reflect::Type> sType = [] {
        Ref<reflect::Type> type(new reflect::Type("AssetManager", nullptr, reflect::PrimitiveTypePOD, 0, nullptr));
        type->SetNativeTypeName("N2zq5thalo12AssetManagerE");
        type->AddMethod(new reflect::Method("Init", &ScriptInit, reflect::Method::kStatic));
        type->AddMethod(new reflect::Method("DeInit", &ScriptDeInit, reflect::Method::kStatic));
        type->AddMethod(new reflect::Method("GetAssetManager", &ScriptGetAssetManager, reflect::Method::kStatic));
        type->AddMethod(new reflect::Method("PushCollection", &ScriptPushCollection, 0));
        type->AddMethod(new reflect::Method("PopCollection", &ScriptPopCollection, 0));
        type->AddMethod(new reflect::Method("GetAssetPath", &ScriptGetAssetPath, 0));
        return type;
    }();
    return sType.Get();
}

int PushAssetHandle(lua_State* state, thalo::Handle_t handle, reflect::Type* type)
{
    *static_cast<thalo::Handle_t*>(lua_newuserdata(state, sizeof(handle))) = handle;
    lua_newtable(state);
    for (const reflect::Type* t = type; t; t = t->GetBase()) {
        lua_pushboolean(state, 1);
        lua_rawsetp(state, -2, t);
    }
    lua_setuservalue(state, -2);
    return 1;
}

int PushOwnedValue(lua_State* state, reflect::Value* value)
{
    *static_cast<reflect::Value**>(PushNewObject(state, sizeof(value), reflect::GetScriptOwnedValueType())) = value;
    return 1;
}

reflect::Value* CheckOwnedValue(lua_State* state, int index)
{
    reflect::Value** block = ToOwned(state, index);
    if (!block) {
        const String message = Format("{0} expected", reflect::GetScriptOwnedValueType()->GetName().c_str());
        luaL_argerror(state, index, message.c_str());
        return nullptr;
    }
    return *block;
}

void RegisterAssetBindings(lua_State* state)
{
    SetAssetHandleResolver(&ResolveAssetHandle);
    AssetCollection::StaticType();
    thalo::Asset::StaticType();
    static const luaL_Reg kManager[] = {{"__eq", &ManagerEq},
                                        {"__lt", &ManagerLt},
                                        {"__le", &ManagerLe},
                                        {"__tostring", &ManagerToString},
                                        {nullptr, nullptr}};
    CreateTypeMetatable(state, GetAssetManagerScriptType(), kManager);
    static const luaL_Reg kOwned[] = {{"__gc", &OwnedGc}, {"__eq", &OwnedEq}, {nullptr, nullptr}};
    CreateTypeMetatable(state, reflect::GetScriptOwnedValueType(), kOwned);
}

} // namespace zq::script
