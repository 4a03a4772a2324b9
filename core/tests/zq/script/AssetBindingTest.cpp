// Assets, asset collections, the asset manager and script-owned values driven from Lua.
#include "ScriptTestSupport.h"

#include "zq/asset/Asset.h"
#include "zq/asset/AssetCollection.h"
#include "zq/asset/AssetManager.h"
#include "zq/script/AssetBinding.h"

namespace zq::script::test {
namespace {

using namespace zq::thalo;

struct ScriptTestAsset : Asset
{
    ZQ_REFLECT_CLASS(ScriptTestAsset, Asset)
    ScriptTestAsset() { ++sLive; }
    ~ScriptTestAsset() override
    {
        ++sDestroyed;
        --sLive;
    }
    int32_t mId = 0;
    static inline int sDestroyed = 0;
    static inline int sLive = 0;
};

int AssetId(lua_State* state)
{
    auto* asset = static_cast<ScriptTestAsset*>(CheckTypedValue(state, 1, ScriptTestAsset::StaticType()));
    lua_pushinteger(state, asset ? asset->mId : -1);
    return 1;
}

// checkHandle(value [, typed]): the checked handle, typed as ScriptTestAsset when asked.
int CheckHandle(lua_State* state)
{
    const bool typed = lua_toboolean(state, 2) != 0;
    lua_pushinteger(state, CheckAssetHandleArgument(state, 1, typed ? ScriptTestAsset::StaticType() : nullptr));
    return 1;
}

int ResolveId(lua_State* state)
{
    auto* asset = static_cast<ScriptTestAsset*>(ToAssetArgument(state, 1));
    lua_pushinteger(state, asset != nullptr ? asset->mId : -1);
    return 1;
}

} // namespace

ZQ_REFLECT_DEFINE(ScriptTestAsset, "ScriptTestAsset")
{
    type.SetAssetType(0);
    type.SetDefaultAssetFunction([]() -> reflect::Value* {
        auto* fallback = new ScriptTestAsset();
        fallback->mId = 99;
        return fallback;
    });
}

namespace {

class AssetBindingTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        AssetManager::Init(false);
        auto* asset = new ScriptTestAsset();
        asset->mId = 7;
        mpAsset = asset;
        mHandle = AssetManager::Get()->AddAsset("/assets/seven", "/assets/seven", asset, nullptr, kNoCollection, false,
                                                false);
        lua_pushinteger(L(), static_cast<lua_Integer>(mHandle));
        lua_setglobal(L(), "handle");
        lua_register(L(), "assetId", &AssetId);
    }
    void TearDown() override
    {
        // Scripts drop their collections before the manager goes.
        lua_gc(L(), LUA_GCCOLLECT, 0);
        mHolder->ReleaseAll();
        mHolder = nullptr;
        AssetManager::DeInit();
        // Without a renderer no frame ends, so a released asset waits in the manager's
        // deletion ring, which DeInit does not empty.
        if (ScriptTestAsset::sLive > 0) {
            delete mpAsset;
        }
        ScriptTest::TearDown();
    }
    Handle_t mHandle = 0;
    ScriptTestAsset* mpAsset = nullptr;
    // Holds the test asset; releasing it destroys the asset.
    Ref<AssetCollection> mHolder = AssetCollection::Create("fixture", 0);
};

TEST_F(AssetBindingTest, CollectionsAndTheManagerFromScripts)
{
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local c = AssetCollection.Create('level') print(c.name, c:RetainHandle(handle), c:RetainHandle(0), "
         "tostring(c))",
         "level\ttrue\tfalse\tAssetCollection\n"},
        {"local m = AssetManager.GetAssetManager() print(m:GetAssetPath(handle), m == AssetManager.GetAssetManager())",
         "/assets/seven\ttrue\n"},
        {"local m, c = AssetManager.GetAssetManager(), AssetCollection.Create('ui') m:PushCollection(c) "
         "print(m:PopCollection(nil) == c)",
         "true\n"},
        {"print(pcall(AssetCollection.MethodTable.RetainHandle, AssetManager.GetAssetManager(), 1))",
         "false\tbad argument #1 to '?' (expected typed value)\n"},
        {"print(pcall(AssetManager.Init, 1))", "false\texpected bool\n"},
        {"print(pcall(AssetManager.MethodTable.GetAssetPath, {}, 1))",
         "false\tbad argument #1 to '?' (expected typed value)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

TEST_F(AssetBindingTest, AManagerKeptAcrossDeInitIsRefused)
{
    Run("kept = AssetManager.GetAssetManager()");
    AssetManager::DeInit();
    EXPECT_EQ(Run("local ok, e = pcall(kept.GetAssetPath, kept, 1) print(ok, e, AssetManager.GetAssetManager())"),
              "false\tbad argument #1 to '?' (AssetManager expected)\tnil\n");
    AssetManager::Init(false);
}

TEST_F(AssetBindingTest, AssetHandlesResolveToTheLiveOrTheDefaultAsset)
{
    PushAssetHandle(L(), mHandle, ScriptTestAsset::StaticType());
    lua_setglobal(L(), "live");
    PushAssetHandle(L(), mHandle + 1, ScriptTestAsset::StaticType());
    lua_setglobal(L(), "stale");
    PushAssetHandle(L(), mHandle, AssetCollection::StaticType());
    lua_setglobal(L(), "other");
    EXPECT_EQ(Run("print(assetId(live), assetId(stale))"), "7\t99\n");
    EXPECT_NE(Run("print(pcall(assetId, other))").find("expected typed value"), std::string::npos);
    ScriptTestAsset::StaticType()->ReleaseDefaultAsset();
}

TEST_F(AssetBindingTest, HandleArgumentChecksRaiseFromScripts)
{
    PushAssetHandle(L(), mHandle, ScriptTestAsset::StaticType());
    lua_setglobal(L(), "live");
    PushAssetHandle(L(), mHandle + 1, ScriptTestAsset::StaticType());
    lua_setglobal(L(), "stale");
    // A handle without type bits can never be used as a typed argument.
    PushAssetHandle(L(), mHandle & 0x1FFFFFFu, ScriptTestAsset::StaticType());
    lua_setglobal(L(), "untyped");
    lua_register(L(), "checkHandle", &CheckHandle);
    lua_register(L(), "resolveId", &ResolveId);
    const std::string handle = std::to_string(mHandle);
    const struct
    {
        const char* code;
        std::string expected;
    } cases[] = {
        {"print(checkHandle(nil), checkHandle(nil, true))", "0\t0\n"},
        {"print(checkHandle(live) == handle, checkHandle(live, true) == handle)", "true\ttrue\n"},
        {"print(pcall(checkHandle, 5))", "false\tbad argument #1 to 'checkHandle' (expected AssetHandle)\n"},
        {"print(pcall(checkHandle, {}))", "false\tbad argument #1 to 'checkHandle' (expected AssetHandle)\n"},
        {"print(pcall(checkHandle))", "false\tbad argument #1 to 'checkHandle' (expected AssetHandle)\n"},
        {"print(pcall(checkHandle, untyped, true))",
         "false\tbad argument #1 to 'checkHandle' (AssetHandle is incorrect type)\n"},
        {"print(resolveId(live), resolveId(stale))", "7\t99\n"},
        {"print(pcall(resolveId, 'x'))", "false\tbad argument #1 to 'resolveId' (expected AssetHandle)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
    ScriptTestAsset::StaticType()->ReleaseDefaultAsset();
}

TEST_F(AssetBindingTest, OwnedValuesAreDestroyedByTheCollector)
{
    ScriptTestAsset::sDestroyed = 0;
    PushOwnedValue(L(), new ScriptTestAsset());
    lua_setglobal(L(), "owned");
    lua_getglobal(L(), "owned");
    EXPECT_NE(CheckOwnedValue(L(), -1), nullptr);
    lua_pop(L(), 1);
    EXPECT_EQ(Run("print(owned == owned) owned = nil collectgarbage()"), "true\n");
    EXPECT_EQ(ScriptTestAsset::sDestroyed, 1);
}

} // namespace
} // namespace zq::script::test
