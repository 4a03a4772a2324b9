// Tests for reflected enums: entries, flag positions, lookups and registration.
#include "zq/reflect/Enum.h"

#include "ReflectTestTypes.h"
#include "zq/Assert.h"

namespace zq::reflect::test {
namespace {

using EnumTest = ReflectTest;

TEST_F(EnumTest, GetterFillsAndRegistersTheEnum)
{
    Enum* mode = GetShapeModeEnum();
    EXPECT_EQ(TypeRegistry::FindEnum("ShapeMode"), mode);
    EXPECT_EQ(mode->GetName(), "ShapeMode");
    EXPECT_EQ(mode->GetScriptName(), "ShapeMode");
    EXPECT_TRUE(GetShapeFlagsEnum()->GetScriptName().empty());
    ASSERT_EQ(mode->GetCount(), 3u);
    int32_t value = 0;
    EXPECT_STREQ(mode->GetEntry(2, value), "Both");
    EXPECT_EQ(value, 2);
    EXPECT_EQ(mode->GetType(), Enum::StaticType());
    EXPECT_EQ(Enum::StaticType()->GetBase(), Object::StaticType());
}

TEST_F(EnumTest, NamesAndValuesLookUpBothWays)
{
    Ref<Enum> result = MakeRef<Enum>("FutureResult");
    for (auto [name, v] : {std::pair{"Incomplete", 0}, {"Failed", 1}, {"Success", 2}, {"Cancelled", 3}, {"Max", 4}}) {
        result->AddValue(name, v);
    }
    EXPECT_STREQ(result->GetValueName(1), "Failed");
    EXPECT_STREQ(result->GetValueName(4), "Max");
    EXPECT_EQ(result->GetValueName(5), nullptr);
    EXPECT_EQ(result->GetValueName(-1), nullptr);
    EXPECT_EQ(result->GetValueByName("Cancelled"), 3);
    EXPECT_EQ(result->GetValueByName("Fail"), -1);    // a prefix is not a name
    EXPECT_EQ(result->GetValueByName("Failed2"), -1); // nor an extension
    EXPECT_EQ(result->GetValueByName("failed"), -1);

    // The first of two entries that share a value or a name wins.
    result->AddValue("Done", 2);
    result->AddValue("Failed", 9);
    EXPECT_STREQ(result->GetValueName(2), "Success");
    EXPECT_EQ(result->GetValueByName("Failed"), 1);
}

TEST_F(EnumTest, FlagValuesStoreTheBitPosition)
{
    Ref<Enum> props = MakeRef<Enum>("MaterialProps");
    props->AddFlagValue("Hidden", 1);
    props->AddFlagValue("Lit", 2);
    props->AddFlagValue("Far", 0x40);
    props->AddFlagValue("Top", 0x80000000u);
    EXPECT_EQ(props->GetValueByName("Hidden"), 0);
    EXPECT_EQ(props->GetValueByName("Lit"), 1);
    EXPECT_EQ(props->GetValueByName("Far"), 6);
    EXPECT_EQ(props->GetValueByName("Top"), 31);

    // A mask that is not one bit is a registration mistake: reported, stored as -1.
    static int reported;
    reported = 0;
    SetAssertObserver([](const char*, const char*, int) { ++reported; });
    props->AddFlagValue("None", 0);
    props->AddFlagValue("Two", 3);
    SetAssertObserver(nullptr);
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(props->GetValueByName("Two"), -1);
}

TEST_F(EnumTest, EmptyEnumFindsNothing)
{
    Ref<Enum> empty = MakeRef<Enum>("Empty");
    EXPECT_EQ(empty->GetCount(), 0u);
    EXPECT_EQ(empty->GetValueName(0), nullptr);
    EXPECT_EQ(empty->GetValueByName(""), -1);
    EXPECT_EQ(empty->GetValueByName("Anything"), -1);
}

TEST_F(EnumTest, ALaterEnumOfTheSameNameReplacesTheEntry)
{
    Ref<Enum> first = MakeRef<Enum>("Twin");
    Ref<Enum> second = MakeRef<Enum>("Twin");
    TypeRegistry::RegisterEnum(first.Get());
    TypeRegistry::RegisterEnum(second.Get());
    EXPECT_EQ(TypeRegistry::FindEnum("Twin"), second.Get());
    TypeRegistry::UnregisterEnum(first.Get());
    EXPECT_EQ(TypeRegistry::FindEnum("Twin"), second.Get());
    TypeRegistry::UnregisterEnum(second.Get());
    EXPECT_EQ(TypeRegistry::FindEnum("Twin"), nullptr);
}

TEST_F(EnumTest, FactoryMakesAnEmptyEnum)
{
    Ref<Object> made = Enum::StaticType()->CreateInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetType(), Enum::StaticType());
    EXPECT_TRUE(static_cast<Enum*>(made.Get())->GetName().empty());
    EXPECT_EQ(static_cast<Enum*>(made.Get())->GetCount(), 0u);
}

} // namespace
} // namespace zq::reflect::test
