// Database arrays indexed by key from Lua.
#include "ScriptTestSupport.h"

#include "zq/LittleEndian.h"
#include "zq/MemoryStream.h"
#include "zq/serialization/ArrayMap.h"

namespace zq::script::test {
namespace {

using namespace zq::serialization;
using enum zq::reflect::PrimitiveType;

class ArrayMapTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Written by the writer and loaded back: "names" = [red, green, red, 5, ""], "other" = [red].
        Ref<Database> source(new Database());
        const char* const keys[] = {"red", "green", "red", "5", ""};
        Array names = source->CreateArray(PrimitiveTypeString, 5);
        for (uint32_t i = 0; i < 5; ++i) {
            StoreLittleEndian(names.At(i), uint16_t(source->GetOrAddSymbol(keys[i])));
        }
        Array other = source->CreateArray(PrimitiveTypeString, 1);
        StoreLittleEndian(other.At(0), uint16_t(source->GetOrAddSymbol("red")));
        Array empty = source->CreateArray(PrimitiveTypeString, 0);
        Object root = source->GetRoot();
        StoreLittleEndian(root.SetField("names", PrimitiveTypeReference), names.GetItem());
        StoreLittleEndian(root.SetField("other", PrimitiveTypeReference), other.GetItem());
        StoreLittleEndian(root.SetField("empty", PrimitiveTypeReference), empty.GetItem());
        SharedByteBuffer bytes;
        MemoryBufferStream out(bytes);
        ASSERT_TRUE(source->Write(&out, false));
        MemoryBufferStream in(bytes);
        mDb = new Database(&in, 0, true);
        ASSERT_TRUE(mDb->IsLoaded());

        Array loaded;
        ASSERT_TRUE(mDb->GetRoot().GetArrayField("names", loaded));
        mNames = ArrayMap(loaded);
        PushArrayMap(L(), mNames);
        lua_setglobal(L(), "names");
        PushArrayMap(L(), mNames);
        lua_setglobal(L(), "again");
        ASSERT_TRUE(mDb->GetRoot().GetArrayField("other", loaded));
        PushArrayMap(L(), ArrayMap(loaded));
        lua_setglobal(L(), "other");
        ASSERT_TRUE(mDb->GetRoot().GetArrayField("empty", loaded));
        PushArrayMap(L(), ArrayMap(loaded));
        lua_setglobal(L(), "empty");
    }
    Ref<Database> mDb;
    ArrayMap mNames;
};

TEST_F(ArrayMapTest, FindsByKeyInElementOrder)
{
    EXPECT_EQ(mNames.Find("red").GetOffset(), 0);
    EXPECT_EQ(mNames.Find("green").GetOffset(), int32_t(mNames.GetArray().GetStride()));
    EXPECT_EQ(mNames.Find("").GetOffset(), int32_t(4 * mNames.GetArray().GetStride()));
    EXPECT_EQ(mNames.Find("Red").GetItem(), -1);
    EXPECT_EQ(ArrayMap().Find("red").GetItem(), -1);
    EXPECT_EQ(ArrayMap().Size(), 0u);
}

TEST_F(ArrayMapTest, ScriptsIndexTakeLengthAndCompare)
{
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"print(#names, #other, #empty)", "5\t1\t0\n"},
        {"print(names.red == names[\"red\"], names.green == names.red, names.red == other.red)",
         "true\tfalse\tfalse\n"},
        {"print(names[5] == names[\"5\"], names[{}] == names.missing, names[nil] == empty.red)", "true\ttrue\ttrue\n"},
        {"print(names == again, names == other, empty == empty)", "true\tfalse\ttrue\n"},
        {"print(pcall(getmetatable(names).__len, {}))", "false\tbad argument #1 to '?' (ArrayMap expected)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

} // namespace
} // namespace zq::script::test
