// Tests of banks as engine assets: names, sharing, unloading, truncated files and reloading after replacement.
#include "SoundTestFixture.h"

#include "zq/asset/AssetCollection.h"
#include "zq/script/AssetBinding.h"
#include "zq/script/LuaBinding.h"
#include "zq/script/ScriptContext.h"
#include "zq/wwise/WwiseBank.h"

namespace zq::sound::test {

namespace wwise = host::wwise;

class BankAssetTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        WriteBank("sound", "Foo.bnk", {"Play_Foo=440:40"});
        auto config = MakeRef<WwiseSoundManagerConfig>();
        config->m_BankPath = "sound/";
        mManager = &Start({}, config);
        mCollection = thalo::AssetCollection::Create("BankAssetCollection", 1);
    }
    void TearDown() override
    {
        mCollection = nullptr;
        SoundTest::TearDown();
    }
    WwiseBank* BankOf(thalo::Handle_t handle)
    {
        return dynamic_cast<WwiseBank*>(thalo::AssetManager::Get()->GetAsset(handle));
    }
    static int32_t Refs(const char* name)
    {
        const auto refs = wwise::SoundEngine::GetState().bankRefs;
        return refs.count(name) != 0 ? refs.at(name) : 0;
    }

    WwiseSoundManager* mManager = nullptr;
    Ref<thalo::AssetCollection> mCollection;
};

TEST_F(BankAssetTest, LoadsThroughTheHookSharesByPathAndUnloadsWithTheLastReference)
{
    // The sound engine reads the file on its own I/O thread, through the virtual file system.
    std::vector<std::pair<std::string, std::thread::id>> opens;
    mFiles->mOnOpen = [&opens](const std::string& path) { opens.emplace_back(path, std::this_thread::get_id()); };
    thalo::Handle_t handle = 0;
    {
        thalo::ScopedAssetCollection scope(mCollection.Get());
        handle = WwiseSoundManager::LoadBankAsset("published/sound/Foo.bnk");
        EXPECT_EQ(WwiseSoundManager::LoadBankAsset("/published//sound/Foo.bnk"), handle);
    }
    mFiles->mOnOpen = nullptr;
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_TRUE(opens[0].first.ends_with("sound/Foo.bnk")) << opens[0].first;
    EXPECT_NE(opens[0].second, std::this_thread::get_id());
    ASSERT_NE(handle, 0u);
    WwiseBank* bank = BankOf(handle);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->m_Name, "Foo.bnk");
    EXPECT_TRUE(bank->m_Loaded);
    EXPECT_EQ(Refs("Foo.bnk"), 1);
    EXPECT_TRUE(mManager->PostEvent("Play_Foo", 0));

    mCollection->ReleaseAll();
    thalo::AssetManager::Get()->ProcessPendingReleases(true);
    EXPECT_EQ(Refs("Foo.bnk"), 0);
    EXPECT_EQ(wwise::SoundEngine::GetState().bankLoadLog, (std::vector<std::string>{"+Foo.bnk", "-Foo.bnk"}));
    EXPECT_FALSE(mManager->PostEvent("Play_Foo", 0));
}

TEST_F(BankAssetTest, TruncatedOrGarbageBankFilesFailCleanly)
{
    auto whole =
        tools::soundbank::MakeBank({*tools::soundbank::ParseEventSpec("Play_Cut=440:40")}, (mRoot / "wav").string());
    const std::vector<std::vector<uint8_t>> broken = {
        std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2),
        std::vector<uint8_t>(whole.begin(), whole.begin() + 3),
        std::vector<uint8_t>(100, 0xAB),
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        const std::string name = "Cut" + std::to_string(i) + ".bnk";
        WriteBytes("sound", name, broken[i]);
        thalo::ScopedAssetCollection scope(mCollection.Get());
        const thalo::Handle_t handle = WwiseSoundManager::LoadBankAsset(("published/sound/" + name).c_str());
        ASSERT_NE(handle, 0u) << name;
        EXPECT_FALSE(BankOf(handle)->m_Loaded) << name;
        EXPECT_EQ(Refs(name.c_str()), 0) << name;
    }
    EXPECT_FALSE(mManager->PostEvent("Play_Cut", 0));
    EXPECT_EQ(mManager->GetIOHook()->GetOpenFileCount(), 0u);

    // A path with no file makes no asset at all.
    thalo::ScopedAssetCollection scope(mCollection.Get());
    EXPECT_EQ(WwiseSoundManager::LoadBankAsset("published/sound/Missing.bnk"), 0u);
}

TEST_F(BankAssetTest, ReplacedBankIsQueuedReloadedOnceAndStaysLoaded)
{
    thalo::Handle_t handle = 0;
    {
        thalo::ScopedAssetCollection scope(mCollection.Get());
        handle = WwiseSoundManager::LoadBankAsset("published/sound/Foo.bnk");
    }
    ASSERT_NE(handle, 0u);
    WwiseBank* original = BankOf(handle);

    // A newer asset takes the handle: the hook drops the bank from the engine and queues it.
    thalo::Handle_t replaced = 0;
    {
        thalo::ScopedAssetCollection scope(mCollection.Get());
        replaced = thalo::AssetManager::Get()->LoadAsset<WwiseBank>("/published/sound/Foo.bnk", nullptr,
                                                                    thalo::kLoadNoReuse | thalo::kLoadReplace);
    }
    ASSERT_EQ(replaced, handle);
    WwiseBank* newer = BankOf(handle);
    ASSERT_NE(newer, original);
    EXPECT_FALSE(newer->m_Loaded);
    EXPECT_EQ(mManager->GetBankReloadQueueSize(), 1u);

    mManager->Update();
    EXPECT_TRUE(newer->m_Loaded);
    EXPECT_EQ(mManager->GetBankReloadQueueSize(), 0u);
    const int32_t refs = Refs("Foo.bnk");
    mManager->Update();
    mManager->Update();
    EXPECT_EQ(Refs("Foo.bnk"), refs); // not loaded again on later frames

    // The old asset's end gives back only its own load: the newer one keeps the bank.
    thalo::AssetManager::Get()->ProcessPendingReleases(true);
    thalo::AssetManager::Get()->AdvanceReleaseRing();
    thalo::AssetManager::Get()->ProcessPendingReleases(true);
    EXPECT_GE(Refs("Foo.bnk"), 1);
    EXPECT_TRUE(mManager->PostEvent("Play_Foo", 0));
    mCollection->ReleaseAll();
    thalo::AssetManager::Get()->ProcessPendingReleases(true);
}

TEST_F(BankAssetTest, BankNameIsThePathAfterItsLastSlash)
{
    for (const auto& [path, name] :
         {std::pair{"published/sound/Foo.bnk", "Foo.bnk"}, std::pair{"Bar.bnk", "Bar.bnk"}, std::pair{"a/b/", ""}}) {
        WwiseBank bank(path);
        EXPECT_EQ(bank.m_Name, name) << path;
    }
}

// Banks reach scripts as typed values and as asset handles; a native function that asks for a
// bank accepts both and refuses other assets.
TEST_F(BankAssetTest, ScriptsSeeBanksAsTypedAssets)
{
    WriteBank("sound", "Bar.bnk", {"Play_Bar=220:40"});
    thalo::Handle_t foo = 0;
    thalo::Handle_t bar = 0;
    {
        thalo::ScopedAssetCollection scope(mCollection.Get());
        foo = WwiseSoundManager::LoadBankAsset("published/sound/Foo.bnk");
        bar = WwiseSoundManager::LoadBankAsset("published/sound/Bar.bnk");
    }
    ASSERT_NE(BankOf(foo), nullptr);
    ASSERT_NE(BankOf(bar), nullptr);

    script::ScriptContext context;
    lua_State* state = context.GetState();
    script::PushValue(state, BankOf(foo));
    lua_setglobal(state, "foo");
    script::PushValue(state, BankOf(bar));
    lua_setglobal(state, "bar");
    script::PushAssetHandle(state, foo, WwiseBank::StaticType());
    lua_setglobal(state, "fooHandle");
    script::PushValue(state, mCollection.Get());
    lua_setglobal(state, "collection");
    lua_register(state, "bankName", [](lua_State* s) {
        auto* bank = static_cast<WwiseBank*>(script::CheckTypedValue(s, 1, WwiseBank::StaticType()));
        lua_pushstring(s, bank != nullptr ? bank->m_Name.c_str() : "none");
        return 1;
    });

    const char* code = "return type(WwiseBank), tostring(foo), foo == foo, foo == bar, bankName(foo), "
                       "bankName(fooHandle), bankName(nil), select(2, pcall(bankName, collection))";
    ASSERT_EQ(luaL_loadstring(state, code), LUA_OK) << lua_tostring(state, -1);
    ASSERT_EQ(lua_pcall(state, 0, LUA_MULTRET, 0), LUA_OK) << lua_tostring(state, -1);
    ASSERT_EQ(lua_gettop(state), 8);
    const std::vector<std::string> expected = {
        "table",   "WwiseBank", "true", "false",
        "Foo.bnk", "Foo.bnk",   "none", "bad argument #1 to 'bankName' (expected typed value)"};
    for (int i = 1; i <= 8; ++i) {
        const char* text = luaL_tolstring(state, i, nullptr);
        EXPECT_EQ(text, expected[size_t(i - 1)]) << "result " << i;
        lua_pop(state, 1);
    }
}

} // namespace zq::sound::test
