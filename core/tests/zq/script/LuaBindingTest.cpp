// Binding of reflected types: class tables, metatables, lookups, argument checks and references.
#include "ScriptTestSupport.h"

#include "zq/reflect/TypeRegistry.h"

#include <cstring>

namespace zq::script::test {
namespace {

using LuaBindingTest = ScriptTest;

TEST_F(LuaBindingTest, ClassTablesNestByDottedNameAndCarryMethodTableAndConstants)
{
    EXPECT_EQ(Run("print(type(zq.test.Shape), type(zq.test.Shape.MethodTable))"), "table\ttable\n");
    EXPECT_EQ(Run("print(zq.test.Shape.Sides, zq.test.Square.Sides)"), "0\t4\n");
    EXPECT_EQ(Run("print(zq.test.Shape.MethodTable.__name, zq.test.Square.MethodTable.__debug_typename__ ~= nil)"),
              "zq.test.Shape\ttrue\n");
    // The metatable is also in the registry under the Lua name.
    luaL_getmetatable(L(), "zq.test.Square");
    EXPECT_TRUE(MetatableIsA(L(), Shape::StaticType()));
    EXPECT_TRUE(MetatableIsA(L(), reflect::Object::StaticType()));
    EXPECT_TRUE(MetatableHasExactType(L(), Square::StaticType()));
    EXPECT_FALSE(MetatableHasExactType(L(), Shape::StaticType()));
    EXPECT_FALSE(MetatableIsA(L(), Plain::StaticType()));
    lua_pop(L(), 1);
}

TEST_F(LuaBindingTest, PropertiesMethodsAndDerivedOverrides)
{
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local s = zq.test.Shape() print(s.size) s.size = 7 print(s.size)", "1\n7\n"},
        {"local s = zq.test.Shape() s:Grow(3) print(s.size, s:Describe())", "4\tshape\n"},
        // Inherited property, overridden method.
        {"local q = zq.test.Square() q:Grow() print(q.size, q:Describe())", "2\tsquare\n"},
        {"local s = zq.test.Shape() print(s.nothing)", "nil\n"},
        {"local a, b = zq.test.Shape(), zq.test.Shape() print(a == a, a == b, tostring(a))", "true\tfalse\tShape\n"},
        // No properties: the metatable indexes itself, so methods answer and fields do not.
        {"local m = zq.test.Plain or Plain print(Plain.MethodTable.__index == Plain.MethodTable)", "true\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

TEST_F(LuaBindingTest, UnknownAssignmentAndWrongTypesAreArgumentErrors)
{
    EXPECT_NE(Run("local ok, e = pcall(function() local s = zq.test.Shape() s.colour = 1 end) print(e)")
                  .find("bad argument #2 to '__newindex' (colour)"),
              std::string::npos)
        << gScriptOut;
    const std::string wrong = Run("print(select(2, pcall(zq.test.Shape.MethodTable.Grow, 12)))");
    EXPECT_NE(wrong.find("bad argument #1"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("expected typed value"), std::string::npos) << wrong;
    // A light userdata is not a typed value either; a plain table is not callable as a class.
    EXPECT_NE(Run("print(pcall(Plain))").find("false"), std::string::npos);
}

int CheckShape(lua_State* state)
{
    lua_pushboolean(state, CheckTypedValue(state, 1, Shape::StaticType()) != nullptr);
    return 1;
}

TEST_F(LuaBindingTest, CheckTypedValueAcceptsDerivedAndNilRefusesOthers)
{
    lua_register(L(), "checkShape", &CheckShape);
    EXPECT_EQ(Run("print(checkShape(nil), checkShape(zq.test.Square()), checkShape(zq.test.Shape()))"),
              "false\ttrue\ttrue\n");
    EXPECT_NE(Run("print(pcall(checkShape, 1))").find("expected typed value"), std::string::npos);
    EXPECT_NE(Run("print(pcall(checkShape, Plain and setmetatable({}, {})))").find("expected typed value"),
              std::string::npos);
    // An absent argument is not nil.
    EXPECT_NE(Run("print(pcall(checkShape))").find("expected typed value"), std::string::npos);
}

TEST_F(LuaBindingTest, RootArgumentChecksAcceptTheirOwnKindOnly)
{
    Ref<Shape> shape(new Shape());
    TestClickEvent click;
    PushValue(L(), shape.Get());
    PushValue(L(), &click);
    EXPECT_EQ(reflect::Object::CheckScriptArgument(L(), -2), shape.Get());
    EXPECT_EQ(reflect::Object::CheckScriptArgumentRef(L(), -2).Get(), shape.Get());
    EXPECT_EQ(reflect::Value::CheckScriptArgument(L(), -1), &click);
    lua_pushnil(L());
    EXPECT_EQ(reflect::Value::CheckScriptArgument(L(), -1), nullptr);
    lua_settop(L(), 0);
    lua_pushcfunction(L(), [](lua_State* state) {
        reflect::Object::CheckScriptArgument(state, 1);
        return 0;
    });
    PushValue(L(), &click);
    EXPECT_NE(lua_pcall(L(), 1, 0, 0), LUA_OK) << "a value is not an object";
    lua_settop(L(), 0);
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

TEST_F(LuaBindingTest, EveryPushedReferenceIsReleasedByTheCollector)
{
    Ref<Shape> kept(new Shape());
    PushValue(L(), kept.Get());
    lua_setglobal(L(), "kept");
    EXPECT_EQ(Run("local t = {} for i = 1, 200 do t[i] = zq.test.Square() end t = nil collectgarbage()"), "");
    EXPECT_EQ(Shape::sLive.load(), 1);
    EXPECT_EQ(Run("kept = nil collectgarbage()"), "");
    kept = nullptr;
    EXPECT_EQ(Shape::sLive.load(), 0);
}

TEST_F(LuaBindingTest, ScriptInstanceMembersShadowNativeOnes)
{
    Ref<Scripted> object(new Scripted());
    lua_newtable(L());
    lua_pushstring(L(), "script hello");
    lua_setfield(L(), -2, "Hello");
    lua_Handle* instance = lua_newhandle(L(), nullptr);
    PushValue(L(), object.Get());
    lua_setglobal(L(), "obj");
    EXPECT_EQ(Run("print(obj:Hello(), obj.value)"), "native hello\t5\n");
    // With an instance attached (by hand: a table without a class), its members answer first
    // and new keys land in it.
    auto* ref = &object->mScript;
    static_assert(sizeof(ScriptObjectRef) == 2 * sizeof(void*));
    std::memcpy(reinterpret_cast<char*>(ref) + sizeof(void*), &instance, sizeof(instance));
    EXPECT_EQ(Run("print(obj.Hello, obj.value) obj.extra = 3 print(obj.extra)"), "script hello\t5\n3\n");
    EXPECT_EQ(Run("obj = nil collectgarbage()"), "");
    lua_releasehandle(L(), instance);
    std::memset(reinterpret_cast<char*>(ref) + sizeof(void*), 0, sizeof(instance));
}

TEST_F(LuaBindingTest, EnumTablesConvertBothWays)
{
    reflect::Enum* e = reflect::TypeRegistry::FindEnum("FutureResult");
    ASSERT_NE(e, nullptr);
    RegisterEnumTable(L(), "zq.FutureResult", e);
    EXPECT_EQ(Run("print(zq.FutureResult.Success, zq.FutureResult.ToString(2), zq.FutureResult.ToString(77))"),
              "2\tSuccess\t\n");
    EXPECT_EQ(Run("print(zq.FutureResult.FromString('Failed'), zq.FutureResult.FromString('failed'))"), "1\t-1\n");
}

class LongNamedType : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(LongNamedType, reflect::Object)
};
ZQ_REFLECT_DEFINE(LongNamedType, "LongNamedType")
{
    // 125 ASCII bytes then a 3-byte character straddling the buffer's end.
    type.SetNativeTypeName((std::string(125, 'n') + "\xE2\x82\xAC" + "tail").c_str());
}

TEST_F(LuaBindingTest, LongDebugNamesAreCutOnACharacterBoundary)
{
    CreateTypeMetatable(L(), LongNamedType::StaticType(), nullptr);
    EXPECT_EQ(Run("print(#LongNamedType.MethodTable.__debug_typename__, "
                  "LongNamedType.MethodTable.__debug_typename__:sub(-2))"),
              "126\tn*\n");
}

} // namespace
} // namespace zq::script::test
