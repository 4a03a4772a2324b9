// Script values of the rectangle types and property lists, driven by snippets.
#include "ScriptTestSupport.h"

#include "zq/script/PropertyList.h"
#include "zq/script/Rectangle.h"

namespace zq::script::test {
namespace {

using RectangleTest = ScriptTest;

struct Snippet
{
    const char* code;
    const char* expected;
};

TEST_F(RectangleTest, PropertiesMethodsAndConstructionOfBothClasses)
{
    const Snippet cases[] = {
        {"local r = zq.Rectangle(1, 2, 3, 4) print(r.right, r.maxY, r.maxX, r.minX, r.minY)", "4\t6\t4\t1\t2\n"},
        {"local r = zq.Rectangle(1, 2, 3, 4) r.right = 10 r.bottom = 3 print(r.width, r.height)", "9\t1\n"},
        {"print(zq.Rectangle(0, 0, 5, 5).centerX, zq.FloatRectangle(0, 0, 5, 5).centerX)", "2\t2.5\n"},
        {"print(zq.Rectangle(0, 0, -5, 0).centerX)", "-2\n"},
        {"local r = zq.Rectangle(0, 0, 5, 5) r.centerX = 10 r.centerY = 1 print(r.left, r.top)", "8\t-1\n"},
        {"local r = zq.FloatRectangle(0, 0, 5, 5) r.centerX = 10 print(r.left)", "7.5\n"},
        {"local n = zq.Rectangle(10, 10, -4, -6):GetNormalized() print(n.left, n.top, n.width, n.height)",
         "6\t4\t4\t6\n"},
        {"local i = zq.Rectangle(0, 0, 10, 10):GetIntersection(zq.Rectangle(10, 0, 5, 5)) "
         "print(i.left, i.top, i.width, i.height)",
         "10\t0\t0\t5\n"},
        {"print(zq.Rectangle(0, 0, 10, 10):GetIntersection(zq.Rectangle(11, 0, 5, 5)) == zq.Rectangle())", "true\n"},
        {"print(zq.Rectangle(11, 0, 5, 5):GetIntersection(zq.Rectangle(0, 0, 10, 10)) == zq.Rectangle())", "true\n"},
        {"local u = zq.Rectangle(0, 0, 2, 2):GetUnion(zq.Rectangle(5, -1, 1, 1)) "
         "print(u.left, u.top, u.width, u.height)",
         "0\t-1\t6\t3\n"},
        {"local r = zq.Rectangle(0, 0, 10, 10) print(r:ContainsPoint(0, 0), r:ContainsPoint(10, 5), "
         "r:ContainsPoint(9, 9), r:ContainsPoint(-1, 0))",
         "true\tfalse\ttrue\tfalse\n"},
        {"print(zq.FloatRectangle(0, 0, 1, 1):ContainsPoint(0.5, 0.999))", "true\n"},
        {"local r = zq.Rectangle(0, 0, 10, 10) r:MoveLeftSide(2) r:MoveTopSide(3) r:MoveRightSide(1) "
         "r:MoveBottomSide(-1) print(r.left, r.top, r.width, r.height)",
         "2\t3\t9\t6\n"},
        {"local f = zq.FloatRectangle(0.5, 0, 1, 1) f:MoveLeftSide(1) print(f.left, f.width)", "1.5\t0.0\n"},
        // A copy is independent of its source.
        {"local a = zq.Rectangle(1, 1, 1, 1) local b = zq.Rectangle(a) b.left = 5 print(a.left, b.left, a == b)",
         "1\t5\tfalse\n"},
        {"print(zq.Rectangle(1, 2, 3, 4) == zq.Rectangle(1, 2, 3, 4), zq.FloatRectangle() == zq.FloatRectangle())",
         "true\ttrue\n"},
        {"print(pcall(zq.Rectangle, 1, 2, 3))",
         "false\tbad argument #2 to '?' (Invalid number of arguments for Rectangle constructor)\n"},
        {"print(pcall(zq.FloatRectangle, zq.Rectangle()))",
         "false\tbad argument #2 to '?' (FloatRectangle expected)\n"},
        {"print(pcall(zq.Rectangle().GetUnion, zq.Rectangle(), {}))",
         "false\tbad argument #2 to '?' (Rectangle expected)\n"},
        {"print(pcall(function() zq.Rectangle().maxX = 1 end))",
         "false\ttest:1: bad argument #2 to '__newindex' (maxX)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
}

TEST_F(RectangleTest, EngineConversionsAndPushes)
{
    EXPECT_EQ(Rectangle(FloatRectangle(1.9f, -1.9f, 2.5f, -0.5f)), Rectangle(1, -1, 2, 0));
    EXPECT_EQ(FloatRectangle(Rectangle(1, 2, 3, 4)), FloatRectangle(1, 2, 3, 4));
    PushRectangle(L(), Rectangle(7, 8, 9, 10));
    lua_setglobal(L(), "pushed");
    EXPECT_EQ(Run("print(pushed.bottom)"), "18\n");
    lua_getglobal(L(), "pushed");
    EXPECT_EQ(CheckRectangle(L(), -1), Rectangle(7, 8, 9, 10));
    lua_pop(L(), 1);
}

using PropertyListTest = ScriptTest;

TEST_F(PropertyListTest, ScriptMethodsReadWriteAndDefault)
{
    Ref<PropertyList> list(new PropertyList());
    list->SetCString("engine", "set in C++");
    PushValue(L(), list.Get());
    lua_setglobal(L(), "props");
    const Snippet cases[] = {
        {"print(props:GetCString('engine'), props:HasProperty('engine'), props:HasProperty('none'))",
         "set in C++\ttrue\tfalse\n"},
        {"props:SetFloat('speed', 2.5) print(props:GetFloat('speed'), props:GetCString('speed'))", "2.5\t\n"},
        {"props:SetCString('speed', 'fast') print(props:GetFloat('speed'), props:GetCString('speed'))", "0.0\tfast\n"},
        {"props:SetFloat3('at', _G['math::Vector3'](1, 2, 3)) local v = props:GetFloat3('at')"
         " print(v.x, v.y, v.z)",
         "1.0\t2.0\t3.0\n"},
        {"local v = props:GetFloat3('missing') print(v.x, v.y, v.z)", "0.0\t0.0\t0.0\n"},
        {"props:Clear() props:Clear() print(props:HasProperty('speed'), props:HasProperty('engine'))",
         "false\tfalse\n"},
        {"print(pcall(props.GetFloat, nil, 'x'))", "false\tbad argument #1 to '?' (expected typed value)\n"},
        {"print(pcall(props.SetFloat, props, 'x'))", "false\tbad argument #3 to '?' (number expected, got no value)\n"},
        {"print(pcall(props.SetFloat3, props, 'x', 3))", "false\tbad argument #3 to '?' (expected typed value)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
    EXPECT_EQ(list->GetCount(), 0u);
}

TEST(PropertyValueTest, ByteBuffersAreSharedUntilTheLastCopyGoes)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
    std::weak_ptr<const std::vector<uint8_t>> watch = bytes;
    Ref<PropertyList> first(new PropertyList()), second(new PropertyList());
    first->SetBytes("blob", bytes);
    second->SetBytes("blob", bytes);
    bytes.reset();
    first->SetFloat("blob", 1); // replacing the value leaves the ring
    EXPECT_FALSE(watch.expired());
    second = nullptr;
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(first->GetFloat("blob"), 1.0f);
}

} // namespace
} // namespace zq::script::test
