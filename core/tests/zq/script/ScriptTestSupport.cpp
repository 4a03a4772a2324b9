// The script test fixture and the reflected test types.
#include "ScriptTestSupport.h"

#include "zq/reflect/TypeRegistry.h"

namespace zq::script::test {

namespace {

int GetSize(lua_State* state)
{
    auto* shape = static_cast<Shape*>(CheckTypedValue(state, 1, Shape::StaticType()));
    lua_pushinteger(state, shape->mSize);
    return 1;
}

int SetSize(lua_State* state)
{
    auto* shape = static_cast<Shape*>(CheckTypedValue(state, 1, Shape::StaticType()));
    shape->mSize = static_cast<int32_t>(luaL_checkinteger(state, 2));
    return 0;
}

int Describe(lua_State* state)
{
    lua_pushstring(state, "shape");
    return 1;
}

int DescribeSquare(lua_State* state)
{
    lua_pushstring(state, "square");
    return 1;
}

int Grow(lua_State* state)
{
    auto* shape = static_cast<Shape*>(CheckTypedValue(state, 1, Shape::StaticType()));
    shape->mSize += static_cast<int32_t>(luaL_optinteger(state, 2, 1));
    return 0;
}

template <class T>
int Construct(lua_State* state)
{
    return PushValue(state, Ref<T>(new T()).Get());
}

int GetValue(lua_State* state)
{
    auto* object = static_cast<Scripted*>(CheckTypedValue(state, 1, Scripted::StaticType()));
    lua_pushinteger(state, object->mValue);
    return 1;
}

int Hello(lua_State* state)
{
    lua_pushstring(state, "native hello");
    return 1;
}

int EventX(lua_State* state)
{
    auto* event = static_cast<TestClickEvent*>(CheckTypedValue(state, 1, TestClickEvent::StaticType()));
    lua_pushinteger(state, event->mX);
    return 1;
}

int Print(lua_State* state)
{
    const int n = lua_gettop(state);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            gScriptOut += '\t';
        }
        gScriptOut += luaL_tolstring(state, i, nullptr);
        lua_pop(state, 1);
    }
    gScriptOut += '\n';
    return 0;
}

} // namespace

ZQ_REFLECT_DEFINE(Shape, "Shape")
{
    type.SetScriptName("zq.test.Shape");
    type.AddProperty(new reflect::Property("size", &GetSize, &SetSize));
    type.AddMethod(new reflect::Method("Describe", &Describe, 0));
    type.AddMethod(new reflect::Method("Grow", &Grow, 0));
    type.AddMethod(new reflect::Method(
        "__call", [](lua_State* s) { return Construct<Shape>(s); }, 1));
    type.AddConstant(new reflect::Constant("Sides", 0));
    type.mMetatableBuilder = &ObjectMetatable<Shape>;
}

ZQ_REFLECT_DEFINE(Square, "Square")
{
    type.SetScriptName("zq.test.Square");
    type.AddMethod(new reflect::Method("Describe", &DescribeSquare, 0));
    type.AddMethod(new reflect::Method(
        "__call", [](lua_State* s) { return Construct<Square>(s); }, 1));
    type.AddConstant(new reflect::Constant("Sides", 4));
    type.mMetatableBuilder = &ObjectMetatable<Square>;
}

ZQ_REFLECT_DEFINE(Plain, "Plain")
{
    type.AddMethod(new reflect::Method("Hello", &Hello, 0));
    type.mMetatableBuilder = &ObjectMetatable<Plain>;
}

ZQ_REFLECT_DEFINE(Scripted, "Scripted")
{
    type.SetScriptExtensionOffset(ZQ_REFLECT_OFFSET(mScript));
    type.AddProperty(new reflect::Property("value", &GetValue, nullptr));
    type.AddMethod(new reflect::Method("Hello", &Hello, 0));
    type.mMetatableBuilder = &ObjectMetatable<Scripted>;
}

ZQ_REFLECT_DEFINE(ScriptedValue, "ScriptedValue")
{
    type.SetScriptExtensionOffset(ZQ_REFLECT_OFFSET(mScript));
    type.AddProperty(new reflect::Property(
        "value",
        [](lua_State* state) {
            auto* value = static_cast<ScriptedValue*>(CheckTypedValue(state, 1, ScriptedValue::StaticType()));
            lua_pushinteger(state, value->mValue);
            return 1;
        },
        nullptr));
    type.mMetatableBuilder = &PlainMetatable<ScriptedValue>;
}

ZQ_REFLECT_DEFINE(TestClickEvent, "TestClickEvent")
{
    type.SetEventTypeId(9001);
    type.AddProperty(new reflect::Property("x", &EventX, nullptr));
    type.mMetatableBuilder = &PlainMetatable<TestClickEvent>;
}

ZQ_REFLECT_DEFINE(TestOtherEvent, "TestOtherEvent")
{
    type.SetEventTypeId(9002);
    type.mMetatableBuilder = &PlainMetatable<TestOtherEvent>;
}

void ScriptTest::SetUp()
{
    reflect::TypeRegistry::Init();
    reflect::TypeRegistry::Init2();
    gScriptOut.clear();
    sErrors.clear();
    SetScriptErrorCallback([](lua_State*, const char* message, int) { sErrors.emplace_back(message); });
    mpContext = new ScriptContext();
    lua_pushcfunction(L(), &Print);
    lua_setglobal(L(), "print");
}

void ScriptTest::TearDown()
{
    delete mpContext;
    mpContext = nullptr;
    SetScriptErrorCallback(nullptr);
    EXPECT_EQ(Shape::sLive.load(), 0) << "a reference pushed to Lua was never released";
}

std::string ScriptTest::Run(const std::string& code)
{
    gScriptOut.clear();
    const int top = lua_gettop(L());
    if (!mpContext->DoBuffer(code.data(), static_cast<uint32_t>(code.size()), "=test")) {
        if (lua_gettop(L()) > top) {
            gScriptOut += std::string("error: ") + lua_tostring(L(), -1);
            lua_settop(L(), top);
        }
    }
    EXPECT_EQ(lua_gettop(L()), top) << "stack not balanced";
    return gScriptOut;
}

std::vector<std::string> ScriptTest::TakeErrors()
{
    return std::exchange(sErrors, {});
}

} // namespace zq::script::test
