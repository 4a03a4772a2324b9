// Database object and array handles read from Lua.
#include "ScriptTestSupport.h"

#include "zq/LittleEndian.h"
#include "zq/script/DatabaseBinding.h"

#include <cstring>

namespace zq::script::test {
namespace {

using namespace zq::serialization;
using enum zq::reflect::PrimitiveType;

class DatabaseBindingTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // root {count: Int32 7, ratio: Float 0.5, on: Boolean, name: String "Pallo",
        //       tag: POD "abc" without terminator room, child: Reference {depth: Int16 3},
        //       names: Reference to an array of 2 strings, inline: the same array stored as Array
        //       (a kind scripts do not read), nothing: Reference -1}
        Object root = mDb->GetRoot();
        StoreLittleEndian(root.SetField("count", PrimitiveTypeInt32), int32_t(7));
        StoreLittleEndian(root.SetField("ratio", PrimitiveTypeFloat), 0.5f);
        *root.SetField("on", PrimitiveTypeBoolean) = 1;
        StoreLittleEndian(root.SetField("name", PrimitiveTypeString), uint16_t(mDb->GetOrAddSymbol("Pallo")));
        Object child = mDb->CreateObject();
        StoreLittleEndian(child.SetField("depth", PrimitiveTypeInt16), int16_t(3));
        StoreLittleEndian(root.SetField("child", PrimitiveTypeReference), child.GetItem());
        StoreLittleEndian(root.SetField("nothing", PrimitiveTypeReference), int32_t(-1));
        Array names = mDb->CreateArray(PrimitiveTypeString, 2);
        StoreLittleEndian(names.At(0), uint16_t(mDb->GetOrAddSymbol("first")));
        StoreLittleEndian(names.At(1), uint16_t(mDb->GetOrAddSymbol("second")));
        StoreLittleEndian(root.SetField("names", PrimitiveTypeReference), names.GetItem());
        StoreLittleEndian(root.SetField("inline", PrimitiveTypeArray), names.GetItem());
        PushDatabaseObject(L(), mDb->GetRoot());
        lua_setglobal(L(), "root");
    }
    Ref<Database> mDb{new Database()};
};

TEST_F(DatabaseBindingTest, FieldsReadByStoredKind)
{
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"print(root.count, root.ratio, root.on, root.name)", "7\t0.5\ttrue\tPallo\n"},
        {"print(root.child.depth, root.child == root.child, root.child == root)", "3\ttrue\tfalse\n"},
        {"print(root.nothing, root.absent, root[1], root.inline)", "nil\tnil\tnil\tnil\n"},
        {"print(#root.names, root.names[1], root.names[2], root.names[3], root.names[0])",
         "2\tfirst\tsecond\tnil\tnil\n"},
        {"print(pcall(getmetatable(root.names).__len, root))", "false\tbad argument #1 to '?' (sz::Array expected)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

TEST_F(DatabaseBindingTest, HandlesRoundTripThroughChecks)
{
    lua_getglobal(L(), "root");
    EXPECT_TRUE(CheckDatabaseObject(L(), -1) == mDb->GetRoot());
    lua_pop(L(), 1);
    lua_pushinteger(L(), 3);
    lua_pushcfunction(L(), [](lua_State* state) {
        CheckDatabaseObject(state, 1);
        return 0;
    });
    lua_insert(L(), -2);
    EXPECT_NE(lua_pcall(L(), 1, 0, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L(), -1), "bad argument #1 to '?' (sz::Object expected)");
    lua_pop(L(), 1);
}

} // namespace
} // namespace zq::script::test
