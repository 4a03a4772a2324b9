// Tests for asset types: index assignment, the derivation table, the index names, the hooks
// and the default asset.
#include "zq/reflect/AssetTypeIndex.h"
#include "zq/reflect/Type.h"

#include "ReflectTestTypes.h"

#include <atomic>
#include <thread>
#include <vector>

namespace zq::reflect::test {
namespace {

struct LoadParams
{
    int32_t mLevel = 7;
    static inline int sLive = 0;
    LoadParams() { ++sLive; }
    ~LoadParams() { --sLive; }
};

struct TestAsset : Value
{
    ZQ_REFLECT_CLASS(TestAsset, Value)
    static inline std::atomic<int> sMade{0};
    static inline int sDestroyed = 0;
    static inline int sRegisterCalls = 0;
    static inline int sHookSets = 0;
    TestAsset() { ++sMade; }
    ~TestAsset() override { ++sDestroyed; }
};

struct TestTexture : TestAsset
{
    ZQ_REFLECT_CLASS(TestTexture, TestAsset)
};

// Its default instance belongs to someone else.
struct SharedAsset : Value
{
    ZQ_REFLECT_CLASS(SharedAsset, Value)
};

ZQ_REFLECT_DEFINE(TestAsset, "TestAsset")
{
    ++TestAsset::sRegisterCalls;
    if (!type.SetAssetType(0)) {
        return;
    }
    ++TestAsset::sHookSets;
    type.SetFreeParamType<LoadParams>();
    type.SetDefaultAssetFunction([]() -> Value* {
        std::this_thread::yield(); // widen the window two racing callers would share
        return new TestAsset();
    });
    type.SetAssetConstructorFunction([] { return new TestAsset(); });
    type.SetAssetLoadPathFunction([](const char*) { return new TestAsset(); });
}

ZQ_REFLECT_DEFINE(TestTexture, "TestTexture")
{
    if (!type.SetAssetType("Texture", Type::kAssetConstructOnDemand)) {
        return;
    }
}

ZQ_REFLECT_DEFINE(SharedAsset, "SharedAsset")
{
    if (!type.SetAssetType(Type::kAssetDefaultNotOwned)) {
        return;
    }
}

using AssetTypeTest = ReflectTest;

bool D(int32_t base, int32_t derived)
{
    return Type::AssetTypeDerives(base, derived);
}

TEST_F(AssetTypeTest, AssetTypesGetIndicesAndNames)
{
    Type* asset = TestAsset::StaticType();
    Type* texture = TestTexture::StaticType();
    const int32_t a = asset->GetAssetTypeIndex();
    const int32_t t = texture->GetAssetTypeIndex();
    EXPECT_GE(a, 1);
    EXPECT_GT(t, a); // the base is built, and indexed, first
    EXPECT_LE(t, 127);
    EXPECT_EQ(asset->GetAssetName(), "TestAsset");
    EXPECT_EQ(texture->GetAssetName(), "Texture");
    EXPECT_EQ(texture->GetAssetFlags(), Type::kAssetConstructOnDemand);
    EXPECT_EQ(Type::GetByTypeIndex(a), asset);
    EXPECT_EQ(Type::GetByTypeIndex(t), texture);
    EXPECT_EQ(Type::GetByTypeIndex(0), nullptr);
    EXPECT_EQ(Type::GetByTypeIndex(-1), nullptr);
    EXPECT_EQ(Type::GetByTypeIndex(100000), nullptr);
    EXPECT_EQ(Shape::StaticType()->GetAssetTypeIndex(), 0);

    // The registry names each index by its type, and "none" where no type is.
    EXPECT_STREQ(TypeRegistry::GetIndexName(a), "TestAsset");
    EXPECT_STREQ(TypeRegistry::GetIndexName(t), "TestTexture");
    EXPECT_STREQ(TypeRegistry::GetIndexName(0), "none");
    EXPECT_STREQ(TypeRegistry::GetIndexName(127), "none");
    EXPECT_EQ(TypeRegistry::GetIndexName(128), nullptr);
}

TEST_F(AssetTypeTest, DerivationTableRelatesBaseAndDerived)
{
    const int32_t a = TestAsset::StaticType()->GetAssetTypeIndex();
    const int32_t t = TestTexture::StaticType()->GetAssetTypeIndex();
    const int32_t s = SharedAsset::StaticType()->GetAssetTypeIndex();
    EXPECT_TRUE(D(a, a));
    EXPECT_TRUE(D(t, t));
    EXPECT_TRUE(D(a, t));
    EXPECT_FALSE(D(t, a));
    EXPECT_FALSE(D(a, s));
    EXPECT_FALSE(D(s, t));
    // The raw table: row b, column d at b * 128 + d.
    const uint8_t* table = GetAssetTypeIndexTable().GetTable();
    EXPECT_EQ(table[a * 128 + t], 1);
    EXPECT_EQ(table[t * 128 + a], 0);
    EXPECT_FALSE(D(0, t));
    EXPECT_FALSE(D(a, 128));
}

TEST_F(AssetTypeTest, ABaseIndexedAfterItsDerivedTypeGivesTheSameRelation)
{
    Ref<Type> base = MakeRef<Type>("LateBase", Value::StaticType(), PrimitiveTypePOD, 16, nullptr);
    Ref<Type> derived = MakeRef<Type>("EarlyDerived", base.Get(), PrimitiveTypePOD, 16, nullptr);
    ASSERT_TRUE(derived->SetAssetType(0));
    ASSERT_TRUE(base->SetAssetType(0));
    const int32_t b = base->GetAssetTypeIndex();
    const int32_t d = derived->GetAssetTypeIndex();
    EXPECT_TRUE(D(b, d));
    EXPECT_FALSE(D(d, b));

    // A destroyed type leaves the index-to-type vector; its index is not reused.
    derived.Reset();
    EXPECT_EQ(Type::GetByTypeIndex(d), nullptr);
    EXPECT_EQ(Type::GetByTypeIndex(b), base.Get());
}

TEST_F(AssetTypeTest, SecondSetAssetTypeChangesNothing)
{
    Type* asset = TestAsset::StaticType();
    const int32_t index = asset->GetAssetTypeIndex();
    const int hooks = TestAsset::sHookSets;
    TestAsset::RegisterFields(*asset);
    EXPECT_EQ(TestAsset::sHookSets, hooks);
    EXPECT_EQ(asset->GetAssetTypeIndex(), index);
    EXPECT_FALSE(asset->SetAssetType("Other", 0));
    EXPECT_EQ(asset->GetAssetName(), "TestAsset");
}

TEST_F(AssetTypeTest, HooksWrapTheRegisteredFunctions)
{
    Type* asset = TestAsset::StaticType();
    EXPECT_EQ(asset->GetParamSize(), sizeof(LoadParams));
    alignas(16) unsigned char block[sizeof(LoadParams)];
    asset->GetParamInit()(block);
    EXPECT_EQ(reinterpret_cast<LoadParams*>(block)->mLevel, 7);
    EXPECT_EQ(LoadParams::sLive, 1);
    asset->GetParamDestroy()(block);
    EXPECT_EQ(LoadParams::sLive, 0);

    Value* made = asset->GetAssetConstructor()(block);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), asset);
    Type::DeleteAsset(made);
    Value* loaded = asset->GetAssetPathLoader()("/data/a.sb", nullptr);
    ASSERT_NE(loaded, nullptr);
    Type::DeleteAsset(loaded);

    EXPECT_FALSE(asset->GetAssetReadyTest());
    EXPECT_FALSE(asset->GetPostLoadConversion());
    int changed = 0;
    Ref<Type> scratch = MakeRef<Type>("Scratch", nullptr, PrimitiveTypePOD, 0, nullptr);
    scratch->SetAssetChangedCallback([&] { ++changed; });
    scratch->GetAssetChangedCallback()(12, nullptr);
    EXPECT_EQ(changed, 1);
    scratch->SetAssetChangedCallback(nullptr);
    EXPECT_FALSE(scratch->GetAssetChangedCallback());
}

TEST_F(AssetTypeTest, DefaultAssetIsMadeOnceAndOwnedByTheType)
{
    Type* texture = TestTexture::StaticType();
    EXPECT_EQ(texture->GetDefaultAsset(), nullptr); // no default-asset function

    Type* asset = TestAsset::StaticType();
    Value* first = asset->GetDefaultAsset();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(asset->GetDefaultAsset(), first);
    const int destroyed = TestAsset::sDestroyed;
    asset->ReleaseDefaultAsset();
    EXPECT_EQ(TestAsset::sDestroyed, destroyed + 1);
}

TEST_F(AssetTypeTest, DeleteAssetSparesInstancesItsTypeDoesNotOwn)
{
    SharedAsset* shared = new SharedAsset();
    Type::DeleteAsset(shared); // not deleted: its type's flag says so
    EXPECT_EQ(shared->GetType(), SharedAsset::StaticType());
    delete shared;
    Type::DeleteAsset(nullptr);
}

TEST(AssetTypeConcurrency, DefaultAssetOnTwoThreadsCallsTheFactoryOnce)
{
    ReflectTest::EnsureRegistry();
    Type* asset = TestAsset::StaticType();
    asset->ReleaseDefaultAsset();
    for (int round = 0; round < 20; ++round) {
        const int before = TestAsset::sMade;
        std::atomic<bool> go{false};
        Value* seen[4] = {};
        std::vector<std::thread> threads;
        for (Value*& slot : seen) {
            threads.emplace_back([&] {
                while (!go.load()) {
                }
                slot = asset->GetDefaultAsset();
            });
        }
        go = true;
        for (std::thread& t : threads) {
            t.join();
        }
        EXPECT_EQ(TestAsset::sMade, before + 1);
        for (Value* v : seen) {
            EXPECT_EQ(v, seen[0]);
        }
        asset->ReleaseDefaultAsset();
    }
}

TEST(AssetTypeLifecycle, UnregisteredIndexReadsInvalid)
{
    ReflectTest::EnsureRegistry();
    const int32_t index = TestTexture::StaticType()->GetAssetTypeIndex();
    ReflectTest::Shutdown();
    EXPECT_EQ(Type::GetByTypeIndex(index), nullptr);
    ReflectTest::EnsureRegistry();
    // Rebuilt, the type takes a new index; the old slot reads "(invalid)" only while the
    // old registry lived, and "none" in the new one.
    const int32_t rebuilt = TestTexture::StaticType()->GetAssetTypeIndex();
    EXPECT_NE(rebuilt, index);
    EXPECT_STREQ(TypeRegistry::GetIndexName(rebuilt), "TestTexture");
    EXPECT_STREQ(TypeRegistry::GetIndexName(index), "none");

    Ref<Type> loose = MakeRef<Type>("Loose", nullptr, PrimitiveTypePOD, 0, nullptr);
    ASSERT_TRUE(loose->SetAssetType(0));
    TypeRegistry::RegisterType(loose.Get());
    EXPECT_STREQ(TypeRegistry::GetIndexName(loose->GetAssetTypeIndex()), "Loose");
    TypeRegistry::UnregisterType(loose.Get());
    EXPECT_STREQ(TypeRegistry::GetIndexName(loose->GetAssetTypeIndex()), "(invalid)");
}

} // namespace
} // namespace zq::reflect::test
