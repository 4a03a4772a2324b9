// Tests of the debug variables: sharing by name across files, defaults, ranges, set-from-text and the registry's
// stability.
#include "VariableTestShared.h"

#include "zq/Assert.h"
#include "zq/debug/Variable.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/TypeRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

zq::reflect::Enum* DebugModeEnum()
{
    static zq::reflect::Enum* const enumeration = [] {
        auto* e = new zq::reflect::Enum("DebugVariableTestMode");
        e->AddRef(); // lives for the process, like a registered enum
        e->AddValue("Off", 0);
        e->AddValue("Wire", 1);
        e->AddValue("Normals", 2);
        return e;
    }();
    return enumeration;
}

namespace {

using zq::debug::Variable;

// This file's declarations of the names the other file declares too.
int32_t* const sErrorLod = zq::debug::DeclareVariable<int32_t>("Core/Renderer/ErrorLOD", 2, 0, 4);
bool* const sBypass = zq::debug::DeclareVariable<bool>("Core/PVS/Bypass", false);
float* const sProbeScale = zq::debug::DeclareVariable<float>("Core/Model/Light Probe Scale", 1.0f);
uint32_t* const sMask = zq::debug::DeclareVariable<uint32_t>("Core/Renderer/Layer Mask", 0xFFu);
int32_t* const sMode = zq::debug::DeclareEnumVariable("Core/Renderer/Debug Mode", DebugModeEnum(), 0);

int gAsserts = 0;
void CountAssert(const char*, const char*, int)
{
    ++gAsserts;
}

struct AssertCounter
{
    AssertCounter()
    {
        gAsserts = 0;
        zq::SetAssertObserver(&CountAssert);
    }
    ~AssertCounter() { zq::SetAssertObserver(nullptr); }
};

TEST(DebugVariable, EveryKindDeclaredInTwoFilesIsOneCell)
{
    const OtherUnitVariables other = GetOtherUnitVariables();
    EXPECT_EQ(other.mpErrorLod, sErrorLod);
    EXPECT_EQ(other.mpBypass, sBypass);
    EXPECT_EQ(other.mpProbeScale, sProbeScale);
    EXPECT_EQ(other.mpMask, sMask);
    EXPECT_EQ(other.mpMode, sMode);

    struct Case
    {
        const char* mpName;
        void* mpStorage;
        zq::reflect::Type* mpType;
    };
    const Case cases[] = {
        {"Core/Renderer/ErrorLOD", sErrorLod, zq::reflect::GetIntType()},
        {"Core/PVS/Bypass", sBypass, zq::reflect::GetBoolType()},
        {"Core/Model/Light Probe Scale", sProbeScale, zq::reflect::GetFloatType()},
        {"Core/Renderer/Layer Mask", sMask, zq::reflect::GetUint32Type()},
        {"Core/Renderer/Debug Mode", sMode, zq::reflect::GetIntType()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        Variable* variable = zq::debug::FindVariable(c.mpName);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->mpStorage, c.mpStorage);
        EXPECT_EQ(variable->mpType, c.mpType);
    }
    EXPECT_EQ(zq::debug::FindVariable("Core/Renderer/Debug Mode")->mpEnum, DebugModeEnum());

    // A write through one file's pointer is what the other file reads.
    *sErrorLod = 3;
    EXPECT_EQ(*other.mpErrorLod, 3);
    *other.mpProbeScale = 2.5f;
    EXPECT_EQ(*sProbeScale, 2.5f);
}

TEST(DebugVariable, FreshVariablesAreZeroAndTheLastDefaultWins)
{
    Variable* created = zq::debug::CreateVariable("Core/Test/Fresh Int", zq::reflect::GetIntType());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(*created->GetStorage<int32_t>(), 0);
    EXPECT_EQ(created->mpEnum, nullptr);
    EXPECT_EQ(created->mpRange, nullptr);
    Variable* flag = zq::debug::CreateVariable("Core/Test/Fresh Bool", zq::reflect::GetBoolType());
    EXPECT_FALSE(*flag->GetStorage<bool>());

    // Every declaration writes its default over the shared cell.
    float* first = zq::debug::DeclareVariable<float>("Core/Test/Scale", 1.5f);
    EXPECT_EQ(*first, 1.5f);
    float* second = zq::debug::DeclareVariable<float>("Core/Test/Scale", 0.25f);
    EXPECT_EQ(second, first);
    EXPECT_EQ(*first, 0.25f);

    // Storage follows the type's alignment.
    Variable* vector = zq::debug::CreateVariable("Core/Test/Vector", zq::reflect::GetVector4Type());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(vector->mpStorage) % 16, 0u);
    EXPECT_EQ(std::memcmp(vector->mpStorage, std::string(16, '\0').data(), 16), 0);
}

TEST(DebugVariable, CreatingAPresentNameKeepsTheOneRecord)
{
    Variable* first = zq::debug::CreateVariable("Core/Test/Twice", zq::reflect::GetIntType());
    *first->GetStorage<int32_t>() = 7;
    EXPECT_EQ(zq::debug::CreateVariable("Core/Test/Twice", zq::reflect::GetIntType()), first);
    EXPECT_EQ(*first->GetStorage<int32_t>(), 7);

    AssertCounter asserts;
    EXPECT_EQ(zq::debug::CreateVariable("Core/Test/No Type", nullptr), nullptr);
    EXPECT_EQ(gAsserts, 1);
    EXPECT_EQ(zq::debug::FindVariable("Core/Test/No Type"), nullptr);
}

TEST(DebugVariable, ADeclarationOfAnotherTypeDoesNotReinterpretTheCell)
{
    int32_t* owner = zq::debug::DeclareVariable<int32_t>("Core/Test/Mixed", 5);
    AssertCounter asserts;
    float* stray = zq::debug::DeclareVariable<float>("Core/Test/Mixed", 1.0f);
    EXPECT_EQ(gAsserts, 1);
    EXPECT_NE(static_cast<void*>(stray), static_cast<void*>(owner));
    EXPECT_EQ(*owner, 5);
    EXPECT_EQ(*stray, 1.0f);
}

TEST(DebugVariable, NamesAreExactByteRanges)
{
    ASSERT_NE(zq::debug::FindVariable("Core/PVS/Bypass"), nullptr);
    for (const char* other :
         {"core/pvs/bypass", "Core/PVS", "Core/PVS/Bypass/", "/Core/PVS/Bypass", "Core/PVS/Bypass "}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(zq::debug::FindVariable(other), nullptr);
    }

    // A range inside a longer text, not terminated, finds the record; the key is a copy.
    std::string text = "xxCore/PVS/Bypassyy";
    EXPECT_EQ(zq::debug::FindVariable(zq::StringRange(text.data() + 2, text.data() + 17)),
              zq::debug::FindVariable("Core/PVS/Bypass"));
    std::string name = "Core/Test/Copied";
    Variable* copied = zq::debug::CreateVariable(zq::StringRange(name), zq::reflect::GetIntType());
    name.assign("Core/Test/Change");
    EXPECT_EQ(zq::debug::FindVariable("Core/Test/Copied"), copied);
    EXPECT_EQ(zq::debug::FindVariable("Core/Test/Change"), nullptr);

    // Embedded zero bytes are part of the name.
    const char withZero[] = {'C', 'o', 'r', 'e', '/', 'Z', '\0', '1'};
    Variable* zero = zq::debug::CreateVariable(zq::StringRange(withZero, withZero + 8), zq::reflect::GetIntType());
    EXPECT_EQ(zq::debug::FindVariable(zq::StringRange(withZero, withZero + 8)), zero);
    EXPECT_EQ(zq::debug::FindVariable("Core/Z"), nullptr);

    // Bytes of 0x80 and above hash sign-extended on both insertion and lookup.
    Variable* utf8 = zq::debug::CreateVariable("Core/Tëst/\xC3\xBF\xFF\x80", zq::reflect::GetFloatType());
    EXPECT_EQ(zq::debug::FindVariable("Core/Tëst/\xC3\xBF\xFF\x80"), utf8);
}

zq::String GrowName(int i)
{
    return zq::String(("Core/Grow/" + std::to_string(i)).c_str());
}

TEST(DebugVariable, RecordsAndStorageStayPutWhileTheMapGrows)
{
    Variable* first = zq::debug::CreateVariable("Core/Grow/First", zq::reflect::GetIntType());
    *first->GetStorage<int32_t>() = 42;
    void* storage = first->mpStorage;
    std::vector<Variable*> created;
    for (int i = 0; i < 2000; ++i) {
        created.push_back(zq::debug::CreateVariable(GrowName(i), zq::reflect::GetIntType()));
        *created.back()->GetStorage<int32_t>() = i;
    }
    EXPECT_EQ(zq::debug::FindVariable("Core/Grow/First"), first);
    EXPECT_EQ(first->mpStorage, storage);
    EXPECT_EQ(*first->GetStorage<int32_t>(), 42);
    for (int i = 0; i < 2000; ++i) {
        Variable* found = zq::debug::FindVariable(GrowName(i));
        ASSERT_EQ(found, created[static_cast<size_t>(i)]);
        ASSERT_EQ(*found->GetStorage<int32_t>(), i);
    }

    int visited = 0;
    zq::debug::ForEachVariable(
        [](zq::StringRange name, Variable&, void* context) {
            if (name.View().starts_with("Core/Grow/")) {
                ++*static_cast<int*>(context);
            }
        },
        &visited);
    EXPECT_EQ(visited, 2001);
}

TEST(DebugVariable, SetFromTextParsesByTypeAndClampsToTheRange)
{
    zq::debug::DeclareVariable<int32_t>("Core/Set/Int", 0);
    zq::debug::DeclareVariable<int32_t>("Core/Set/Ranged Int", 0, -2, 10);
    zq::debug::DeclareVariable<uint32_t>("Core/Set/Uint", 0u);
    zq::debug::DeclareVariable<float>("Core/Set/Float", 0.0f);
    zq::debug::DeclareVariable<float>("Core/Set/Ranged Float", 0.5f, 0.0f, 1.0f);
    zq::debug::DeclareVariable<bool>("Core/Set/Bool", false);

    struct Case
    {
        const char* mpName;
        const char* mpText;
        bool mOk;
        double mExpected; // the stored value afterwards
    };
    const Case cases[] = {
        {"Core/Set/Int", "17", true, 17},
        {"Core/Set/Int", " -5 ", true, -5},
        {"Core/Set/Int", "+8", true, 8},
        {"Core/Set/Int", "2147483648", false, 8},
        {"Core/Set/Int", "12abc", false, 8},
        {"Core/Set/Int", "", false, 8},
        {"Core/Set/Int", "+-3", false, 8},
        {"Core/Set/Int", "1.5", false, 8},
        {"Core/Set/Ranged Int", "7", true, 7},
        {"Core/Set/Ranged Int", "99", true, 10},
        {"Core/Set/Ranged Int", "-99", true, -2},
        {"Core/Set/Uint", "4294967295", true, 4294967295.0},
        {"Core/Set/Uint", "-1", false, 4294967295.0},
        {"Core/Set/Float", "0.125", true, 0.125},
        {"Core/Set/Float", "-2.5e2", true, -250},
        {"Core/Set/Float", "3", true, 3},
        {"Core/Set/Float", "inf", false, 3},
        {"Core/Set/Float", "nan", false, 3},
        {"Core/Set/Float", "1e39", false, 3},
        {"Core/Set/Float", "one", false, 3},
        {"Core/Set/Ranged Float", "0.75", true, 0.75},
        {"Core/Set/Ranged Float", "5", true, 1},
        {"Core/Set/Ranged Float", "-1", true, 0},
        {"Core/Set/Bool", "true", true, 1},
        {"Core/Set/Bool", "FALSE", true, 0},
        {"Core/Set/Bool", "1", true, 1},
        {"Core/Set/Bool", "yes", false, 1},
        {"Core/Set/Bool", "0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mpName) + " <- \"" + c.mpText + "\"");
        EXPECT_EQ(zq::debug::SetVariableFromText(c.mpName, c.mpText), c.mOk);
        Variable* variable = zq::debug::FindVariable(c.mpName);
        ASSERT_NE(variable, nullptr);
        double stored = 0;
        switch (variable->mpType->GetKind()) {
        case zq::reflect::PrimitiveTypeInt32:
            stored = *variable->GetStorage<int32_t>();
            break;
        case zq::reflect::PrimitiveTypeUint32:
            stored = *variable->GetStorage<uint32_t>();
            break;
        case zq::reflect::PrimitiveTypeFloat:
            stored = *variable->GetStorage<float>();
            break;
        default:
            stored = *variable->GetStorage<bool>() ? 1 : 0;
            break;
        }
        EXPECT_EQ(stored, c.mExpected);
    }

    EXPECT_FALSE(zq::debug::SetVariableFromText("Core/Set/Missing", "1"));
    EXPECT_EQ(zq::debug::FindVariable("Core/Set/Missing"), nullptr);
    // A type without a text form is left alone.
    zq::debug::CreateVariable("Core/Set/Vector", zq::reflect::GetVector4Type());
    EXPECT_FALSE(zq::debug::SetVariableFromText("Core/Set/Vector", "1"));
}

TEST(DebugVariable, SetFromTextTakesEnumNamesAndStoresMinusOneForOthers)
{
    int32_t* mode = zq::debug::FindVariable("Core/Renderer/Debug Mode")->GetStorage<int32_t>();
    EXPECT_TRUE(zq::debug::SetVariableFromText("Core/Renderer/Debug Mode", "Normals"));
    EXPECT_EQ(*mode, 2);
    EXPECT_TRUE(zq::debug::SetVariableFromText("Core/Renderer/Debug Mode", "Wire"));
    EXPECT_EQ(*mode, 1);
    EXPECT_TRUE(zq::debug::SetVariableFromText("Core/Renderer/Debug Mode", "wire"));
    EXPECT_EQ(*mode, -1);
    EXPECT_TRUE(zq::debug::SetVariableFromText("Core/Renderer/Debug Mode", "Off"));
    EXPECT_EQ(*mode, 0);
}

} // namespace
