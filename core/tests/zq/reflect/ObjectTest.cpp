// Tests for the reflected roots: their types, bridge handles and change notices.
#include "zq/reflect/Object.h"

#include "ReflectTestTypes.h"

#include <string>
#include <vector>

namespace zq::reflect::test {
namespace {

// A stand-in bridge that records what reflection tells it.
struct FakeBridge
{
    static inline uint64_t sNext = 0;
    static inline std::vector<uint64_t> sForgotten;
    static inline std::vector<std::string> sNotices;
    static inline int sAllocations = 0;

    static void Install()
    {
        sNext = 100;
        sForgotten.clear();
        sNotices.clear();
        sAllocations = 0;
        BridgeHooks hooks;
        hooks.allocateObjectHandle = [](Object*) {
            ++sAllocations;
            return sNext++;
        };
        hooks.allocateValueHandle = [](Value*) {
            ++sAllocations;
            return sNext++;
        };
        hooks.forgetObjectHandle = [](uint64_t h) { sForgotten.push_back(h); };
        hooks.forgetValueHandle = [](uint64_t h) { sForgotten.push_back(h); };
        hooks.notifyPropertyChanged = [](uint64_t h, const char* p, uint32_t kind, uint32_t index) {
            sNotices.push_back(std::to_string(h) + ":" + p + ":" + std::to_string(kind) + ":" + std::to_string(index));
        };
        SetBridgeHooks(hooks);
    }
    static void Remove() { SetBridgeHooks(BridgeHooks{}); }
};

class ObjectTest : public ReflectTest
{
protected:
    void TearDown() override { FakeBridge::Remove(); }
};

TEST_F(ObjectTest, RootsReportTheirOwnTypes)
{
    Ref<Object> object = MakeRef<Object>();
    EXPECT_EQ(object->GetType(), Object::StaticType());
    EXPECT_EQ(Object::StaticType()->GetName(), "Object");
    EXPECT_EQ(Object::StaticType()->GetKind(), PrimitiveTypePOD);
    EXPECT_EQ(Object::StaticType()->GetStoredSize(), sizeof(Object));
    EXPECT_EQ(Object::StaticType()->GetNativeTypeName(), "N2zq7reflect6ObjectE");
    Value value;
    EXPECT_EQ(value.GetType(), Value::StaticType());
    Ref<Object> circle = MakeRef<Circle>();
    EXPECT_EQ(circle->GetType(), Circle::StaticType());
    EXPECT_EQ(circle->GetFlags(), 0u);
}

TEST_F(ObjectTest, WithoutBridgeHandlesStayZeroAndNoticesGoNowhere)
{
    Ref<Object> object = MakeRef<Shape>();
    EXPECT_EQ(object->GetBridgeHandle(), 0u);
    object->NotifyPropertyChanged("Width", {});
    Value value;
    EXPECT_EQ(value.GetBridgeHandle(), 0u);
}

TEST_F(ObjectTest, HandleIsAskedForOnceAndForgottenOnDestruction)
{
    FakeBridge::Install();
    Ref<Object> object = MakeRef<Shape>();
    object->NotifyPropertyChanged("Width", {}); // no handle yet: nothing sent
    EXPECT_TRUE(FakeBridge::sNotices.empty());

    const uint64_t handle = object->GetBridgeHandle();
    EXPECT_EQ(handle, 100u);
    EXPECT_EQ(object->GetBridgeHandle(), handle);
    EXPECT_EQ(FakeBridge::sAllocations, 1);

    object->NotifyPropertyChanged("Children", {ChangeRecord::CollectionItemAdded, 4});
    ASSERT_EQ(FakeBridge::sNotices.size(), 1u);
    EXPECT_EQ(FakeBridge::sNotices[0], "100:Children:2:4");

    object.Reset();
    EXPECT_EQ(FakeBridge::sForgotten, std::vector<uint64_t>{100});

    {
        Value value;
        value.SetBridgeHandle(7);
        EXPECT_EQ(value.GetBridgeHandle(), 7u);
    }
    EXPECT_EQ(FakeBridge::sForgotten.back(), 7u);

    // An object never handed out does not touch the bridge when it dies.
    MakeRef<Shape>().Reset();
    EXPECT_EQ(FakeBridge::sForgotten.size(), 2u);
}

} // namespace
} // namespace zq::reflect::test
