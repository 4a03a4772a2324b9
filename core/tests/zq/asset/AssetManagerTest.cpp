// Tests of assets, collections, the asset manager's release paths, loading by path and its events.
#include "zq/asset/AssetManager.h"
#include "zq/LittleEndian.h"
#include "zq/asset/AssetCollection.h"
#include "zq/serialization/Database.h"
#include "zq/vireo/NullRendererAPI.h"
#include "zq/vireo/Renderer.h"

#include "../reflect/ReflectTestTypes.h"
#include "../vireo/RendererTestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zq::thalo::test {

using vireo::Renderer;

struct TestTexture : Asset
{
    ZQ_REFLECT_CLASS(TestTexture, Asset)
    ~TestTexture() override { ++sDestroyed; }
    static inline int sDestroyed = 0;
    static inline int sLoads = 0;
};

struct TestMesh : Asset
{
    ZQ_REFLECT_CLASS(TestMesh, Asset)
    int32_t m_Vertices = 0;
};

// Its type asks for deferred release without naming a policy, which keeps the entry pending.
struct PendingAsset : Asset
{
    ZQ_REFLECT_CLASS(PendingAsset, Asset)
    ~PendingAsset() override { ++sDestroyed; }
    static inline int sDestroyed = 0;
};

ZQ_REFLECT_DEFINE(TestTexture, "AssetTestTexture")
{
    type.SetAssetType(0);
    // "*.mesh" paths load as a mesh, which a texture load must refuse.
    type.SetAssetLoadPathFunction([](const char* path) -> reflect::Value* {
        ++TestTexture::sLoads;
        if (std::string(path).ends_with(".mesh")) {
            return new TestMesh();
        }
        return new TestTexture();
    });
}
ZQ_REFLECT_DEFINE(TestMesh, "AssetTestMesh")
{
    type.SetAssetType(0);
    type.SetAssetConstructorFunction([] { return new TestMesh(); });
    ZQ_FIELD(m_Vertices, "vertices");
}
ZQ_REFLECT_DEFINE(PendingAsset, "AssetTestPending")
{
    type.SetAssetType(reflect::Type::kAssetHasDeletionPolicy);
}

class AssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reflect::test::ReflectTest::EnsureRegistry();
        AssetManager::Init(true);
        mManager = AssetManager::Get();
        AssetManager::SetFileAccess(
            {[](const char* path) { return std::string(path).find("missing") == std::string::npos; }, nullptr});
        TestTexture::sDestroyed = 0;
        TestTexture::sLoads = 0;
        PendingAsset::sDestroyed = 0;
    }
    void TearDown() override
    {
        mRenderer.Stop();
        AssetManager::DeInit();
        AssetManager::SetFileAccess({});
    }

    Handle_t AddLoose(Asset* asset) { return mManager->AddAsset({}, {}, asset, nullptr, kNoCollection, false, false); }
    // The renderer executing frames inline, inside SwapFrames.
    void StartRenderer() { mRenderer.Start(new vireo::NullRendererAPI(), vireo::RendererThreadMode::Inline); }
    // One frame recorded, handed over and executed.
    static void RunFrame()
    {
        vireo::test::RendererHarness::Frame([] {});
    }

    AssetManager* mManager = nullptr;
    vireo::test::RendererHarness mRenderer;
};

TEST_F(AssetTest, RetainCountsOnceAndCountedRetainCountsEachCopy)
{
    const Handle_t h = AddLoose(new TestTexture());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h >> 25, uint32_t(TestTexture::StaticType()->GetAssetTypeIndex()));
    EXPECT_EQ(mManager->GetRefCount(h), 0u);

    Ref<AssetCollection> c = AssetCollection::Create("retain", 0);
    EXPECT_FALSE(c->RetainHandle(0));
    EXPECT_TRUE(c->RetainHandle(h));
    EXPECT_TRUE(c->RetainHandle(h));
    EXPECT_EQ(mManager->GetRefCount(h), 1u);
    EXPECT_TRUE(c->RetainHandleCounted(h));
    EXPECT_EQ(mManager->GetRefCount(h), 2u);
    EXPECT_EQ(c->GetHandleCount(), 2u);

    c->ReleaseHandle(h);
    EXPECT_EQ(TestTexture::sDestroyed, 0);
    c->ReleaseHandle(h);
    EXPECT_EQ(TestTexture::sDestroyed, 1);
    EXPECT_EQ(mManager->GetAsset(h), nullptr);
    EXPECT_EQ(mManager->GetAssetPath(h), "");
    // A stale handle is refused, and releasing what is not held changes nothing.
    EXPECT_FALSE(c->RetainHandle(h));
    c->ReleaseHandle(h);
    EXPECT_FALSE(mManager->ReleaseHandle(h));
}

TEST_F(AssetTest, DroppingACollectionRaisesItsEventOnceThenDestroysWhatOnlyItHeld)
{
    Ref<AssetCollection> only = AssetCollection::Create("only", 0);
    Ref<AssetCollection> shared = AssetCollection::Create("shared", 0);
    const Handle_t a = mManager->AddAsset({}, {}, new TestTexture(), nullptr, only.Get(), false, false);
    const Handle_t b = mManager->AddAsset({}, {}, new TestTexture(), nullptr, only.Get(), false, false);
    ASSERT_TRUE(shared->RetainHandle(b));

    std::vector<AssetCollection*> raised;
    bool aliveWhenRaised = false;
    EventBinder binder;
    mManager->GetCollectionEvent().Bind(
        binder,
        [&](AssetCollection* collection) {
            raised.push_back(collection);
            aliveWhenRaised = mManager->GetAsset(a) != nullptr;
        },
        kThreadAny);
    AssetCollection* dropped = only.Get();
    only = nullptr;
    EXPECT_EQ(raised, std::vector<AssetCollection*>{dropped});
    EXPECT_TRUE(aliveWhenRaised);
    EXPECT_EQ(mManager->GetAsset(a), nullptr);
    EXPECT_NE(mManager->GetAsset(b), nullptr);
    EXPECT_EQ(TestTexture::sDestroyed, 1);
    binder.Unbind();
    shared = nullptr;
    EXPECT_EQ(TestTexture::sDestroyed, 2);
}

TEST_F(AssetTest, TeardownOfACollectionInUseWaitsForTheFrameToExecute)
{
    StartRenderer();
    for (int32_t flags : {0, AssetCollection::kReleaseThroughRenderer}) {
        TestTexture::sDestroyed = 0;
        Ref<AssetCollection> c = AssetCollection::Create("frame", flags);
        const Handle_t h = mManager->AddAsset({}, {}, new TestTexture(), nullptr, c.Get(), false, false);
        c->SetFrameNumber(flags == 0 ? Renderer::GetFrameNumber() : -1);
        c = nullptr;
        EXPECT_NE(mManager->GetAsset(h), nullptr) << flags;
        RunFrame();
        EXPECT_EQ(mManager->GetAsset(h), nullptr) << flags;
        EXPECT_EQ(TestTexture::sDestroyed, 1) << flags;
    }
    // A frame number no longer in flight releases at once.
    Ref<AssetCollection> old = AssetCollection::Create("old", 0);
    const Handle_t h = mManager->AddAsset({}, {}, new TestTexture(), nullptr, old.Get(), false, false);
    old->SetFrameNumber(Renderer::GetFrameNumber() - 5);
    old = nullptr;
    EXPECT_EQ(mManager->GetAsset(h), nullptr);
}

TEST_F(AssetTest, RendererShutdownEmptiesListedCollectionsAndLaterOnesAgain)
{
    for (int round = 0; round < 2; ++round) {
        TestTexture::sDestroyed = 0;
        StartRenderer();
        Ref<AssetCollection> c = AssetCollection::Create("listed", 0);
        mManager->AddAsset({}, {}, new TestTexture(), nullptr, c.Get(), false, false);
        EXPECT_EQ(AssetCollection::GetAllCollections().size(), 1u);
        mRenderer.Stop();
        EXPECT_EQ(c->GetHandleCount(), 0u) << round;
        EXPECT_EQ(TestTexture::sDestroyed, 1) << round;
        EXPECT_TRUE(AssetCollection::GetAllCollections().empty());
    }
}

TEST_F(AssetTest, PendingPolicyKeepsTheEntryOutOfUseUntilTheRingHasGoneRound)
{
    StartRenderer();
    Ref<AssetCollection> c = AssetCollection::Create("pending", 0);
    const Handle_t h = mManager->AddAsset({}, {}, new PendingAsset(), nullptr, c.Get(), false, false);
    const int32_t live = mManager->GetLiveCount();
    c->ReleaseHandle(h);
    EXPECT_EQ(mManager->GetAsset(h), nullptr);
    EXPECT_EQ(PendingAsset::sDestroyed, 0);
    EXPECT_EQ(mManager->GetLiveCount(), live);
    RunFrame();
    EXPECT_EQ(PendingAsset::sDestroyed, 0);
    EXPECT_EQ(mManager->GetLiveCount(), live);
    RunFrame();
    EXPECT_EQ(PendingAsset::sDestroyed, 1);
    EXPECT_EQ(mManager->GetLiveCount(), live - 1);
}

TEST_F(AssetTest, RegisteringUnderARegisteredPathMovesThePathAndKeepsTheOldHandle)
{
    const Handle_t first = mManager->AddAsset("/a", {}, new TestTexture(), nullptr, nullptr, false, false);
    const Handle_t second = mManager->AddAsset("/a", {}, new TestTexture(), nullptr, nullptr, false, false);
    EXPECT_NE(first, second);
    EXPECT_EQ(mManager->GetHandleByPath("/a", nullptr), second);
    EXPECT_NE(mManager->GetAsset(first), nullptr);
    EXPECT_TRUE(AssetManager::GetDefaultCollection()->ContainsHandle(first));
    // Destroying the old handle leaves the moved path alone.
    AssetManager::GetDefaultCollection()->ReleaseHandle(first);
    EXPECT_EQ(mManager->GetHandleByPath("/a", nullptr), second);
}

TEST_F(AssetTest, LoadingByPathReusesTheRegisteredHandle)
{
    Ref<AssetCollection> c1 = AssetCollection::Create("c1", 0);
    Ref<AssetCollection> c2 = AssetCollection::Create("c2", 0);
    const Handle_t h = mManager->LoadAsset<TestTexture>("tex//a.png", c1.Get());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(mManager->GetAssetPath(h), "/tex/a.png");
    EXPECT_EQ(mManager->LoadAsset<TestTexture>("tex//a.png", c1.Get()), h);
    EXPECT_EQ(mManager->GetRefCount(h), 1u);
    EXPECT_EQ(mManager->LoadAsset<TestTexture>("tex//a.png", c2.Get()), h);
    EXPECT_EQ(mManager->GetRefCount(h), 2u);
    EXPECT_EQ(TestTexture::sLoads, 1);

    // 0x08 with 0x80 keeps the handle and replaces the asset; the old one goes at the next processing.
    Asset* first = mManager->GetAsset(h);
    EXPECT_EQ(mManager->LoadAsset<TestTexture>("tex//a.png", c1.Get(), kLoadNoReuse | kLoadReplace), h);
    EXPECT_EQ(TestTexture::sLoads, 2);
    EXPECT_NE(mManager->GetAsset(h), first);
    EXPECT_EQ(TestTexture::sDestroyed, 0);
    mManager->ProcessPendingReleases(true);
    EXPECT_EQ(TestTexture::sDestroyed, 1);
    EXPECT_NE(mManager->GetAsset(h), nullptr);
}

TEST_F(AssetTest, TypedLoadsRefuseTheWrongType)
{
    Ref<AssetCollection> c = AssetCollection::Create("typed", 0);
    EXPECT_EQ(mManager->LoadAsset<TestTexture>("model.mesh", c.Get()), 0u);
    EXPECT_EQ(c->GetHandleCount(), 0u);
    // A path registered for one type does not hand its asset to a load of another.
    const Handle_t tex = mManager->LoadAsset<TestTexture>("a.png", c.Get());
    ASSERT_NE(tex, 0u);
    EXPECT_EQ(mManager->LoadAsset<TestMesh>("a.png", c.Get()), 0u);
    EXPECT_EQ(mManager->GetRefCount(tex), 1u);
}

TEST_F(AssetTest, DatabaseRootsLoadTheirDefaultObjectAsTheTypeItNames)
{
    // "/db/mesh.sb": the root's "default" names an AssetTestMesh with 12 vertices.
    Ref<serialization::Database> db(new serialization::Database());
    serialization::Struct mesh = db->AddStruct("AssetTestMesh");
    mesh.AddField("vertices", serialization::FieldType(reflect::PrimitiveTypeInt32));
    serialization::Object object = db->CreateStructObject(mesh);
    StoreLittleEndian(object.FindField("vertices"), int32_t(12));
    StoreLittleEndian(db->GetRoot().SetField("default", serialization::FieldType(reflect::PrimitiveTypeReference)),
                      int32_t(object.GetItem()));
    AssetManager::SetFileAccess({[](const char*) { return true; },
                                 [db](const char* path) -> Ref<serialization::Database> {
                                     return std::string(path) == "/db/mesh.sb" ? db : nullptr;
                                 }});
    Ref<AssetCollection> c = AssetCollection::Create("db", 0);
    const Handle_t h = mManager->LoadAsset<TestMesh>("/db/mesh.sb", c.Get());
    ASSERT_NE(h, 0u);
    auto* loaded = static_cast<TestMesh*>(mManager->GetAsset(h));
    EXPECT_EQ(loaded->GetType(), TestMesh::StaticType());
    EXPECT_EQ(loaded->m_Vertices, 12);
    // A load of an unrelated type refuses the database's object.
    EXPECT_EQ(mManager->LoadAsset<TestTexture>("/db/mesh.sb", c.Get(), kLoadNoReuse), 0u);
}

TEST_F(AssetTest, FailedLoadsRaiseTheFailureEventOnceAndMayLeaveAPlaceholder)
{
    std::vector<std::pair<std::string, Handle_t>> failures;
    EventBinder binder;
    mManager->GetLoadFailureEvent().Bind(
        binder, [&](const String& path, Handle_t h, Asset*, bool) { failures.emplace_back(std::string(path), h); },
        kThreadAny);
    Ref<AssetCollection> c = AssetCollection::Create("fail", 0);
    EXPECT_EQ(mManager->LoadAsset<TestTexture>("missing.png", c.Get()), 0u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], std::make_pair(std::string("/missing.png"), Handle_t(0)));

    const Handle_t placeholder = mManager->LoadAsset<TestTexture>("missing.png", c.Get(), kLoadRegisterOnFailure);
    ASSERT_NE(placeholder, 0u);
    EXPECT_EQ(mManager->GetAsset(placeholder), nullptr);
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1].second, placeholder);
    EXPECT_TRUE(c->ContainsHandle(placeholder));
}

TEST_F(AssetTest, AssetHandleEventsAreKeyedByKind)
{
    std::vector<std::pair<int, Handle_t>> calls;
    EventBinder registered;
    EventBinder destroyed;
    mManager->GetAssetHandleEvent().Bind(
        AssetHandleEvent::Registered, registered,
        [&](AssetHandleEvent key, Handle_t h, Asset* old, Asset* now) {
            EXPECT_EQ(old, nullptr);
            EXPECT_NE(now, nullptr);
            calls.emplace_back(int(key), h);
        },
        kThreadAny);
    mManager->GetAssetHandleEvent().Bind(
        AssetHandleEvent::Destroyed, destroyed,
        [&](AssetHandleEvent key, Handle_t h, Asset* old, Asset* now) {
            EXPECT_NE(old, nullptr);
            EXPECT_EQ(now, nullptr);
            calls.emplace_back(int(key), h);
        },
        kThreadAny);
    Ref<AssetCollection> c = AssetCollection::Create("events", 0);
    const Handle_t h = mManager->AddAsset({}, {}, new TestTexture(), nullptr, c.Get(), false, false);
    EXPECT_EQ(calls, (std::vector<std::pair<int, Handle_t>>{{0, h}}));
    c = nullptr;
    EXPECT_EQ(calls, (std::vector<std::pair<int, Handle_t>>{{0, h}, {3, h}}));
}

TEST_F(AssetTest, CollectionStackIsPerThreadAndHoldsItsCollections)
{
    AssetCollection* fallback = AssetManager::GetDefaultCollection();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(AssetManager::GetCurrentCollection(nullptr), fallback);

    Ref<AssetCollection> a = AssetCollection::Create("A", 0);
    const int32_t before = a->GetRefCount();
    {
        ScopedAssetCollection scope(a.Get());
        EXPECT_EQ(AssetManager::GetCurrentCollection(nullptr), a.Get());
        EXPECT_GT(a->GetRefCount(), before);
        AssetCollection* seenElsewhere = nullptr;
        std::thread other([&] { seenElsewhere = AssetManager::GetCurrentCollection(nullptr); });
        other.join();
        EXPECT_EQ(seenElsewhere, fallback);
        // Loads naming no collection go into the current one.
        const Handle_t h = mManager->LoadAsset<TestTexture>("scoped.png");
        EXPECT_TRUE(a->ContainsHandle(h));
    }
    EXPECT_EQ(a->GetRefCount(), before);
    EXPECT_EQ(AssetManager::GetCurrentCollection(nullptr), fallback);
    EXPECT_EQ(AssetManager::PopCollection(), nullptr);
}

} // namespace zq::thalo::test
