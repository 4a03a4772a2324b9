// Tests of banks as engine assets: names, sharing, unloading, truncated files and reloading after replacement.
#include "SoundTestFixture.h"

#include "zq/asset/AssetCollection.h"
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

} // namespace zq::sound::test
