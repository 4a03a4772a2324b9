// Script classes: loading once, inheritance, size hooks, instances and event-handler dispatch.
#include "ScriptTestSupport.h"

#include "../TempFolder.h"
#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"
#include "zq/application/PointerEvent.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/ScriptClass.h"

namespace zq::script::test {
namespace {

class ScriptClassTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        VFS::Init();
        VFS::Get()->Mount(MakeRef<PosixFileSystem>(), mDir.Path(), "/scripts", false, true);
        ScriptEngine::Create(mpContext, "/scripts");
    }
    void TearDown() override
    {
        ScriptEngine::Shutdown();
        VFS::Shutdown();
        ScriptTest::TearDown();
    }
    void Write(const char* name, const char* text) { zq::test::WriteFile(mDir / name, text); }

    zq::test::TempFolder mDir;
};

TEST_F(ScriptClassTest, AClassLoadsOnceAndInheritsFromItsBase)
{
    Write("base.lua", "loads = (loads or 0) + 1\nfunction Greet(self) return 'base greets ' .. self.name end\n"
                      "function Kind() return 'base' end");
    Write("hero.lua", "inherits('base.lua')\nfunction Kind() return 'hero' end");
    ScriptClass* hero = ScriptObject::Create("hero.lua");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(ScriptObject::Create("/scripts/hero.lua"), hero);
    EXPECT_EQ(ScriptObject::Create("base.lua"), ScriptObject::Create("/scripts/base.lua"));
    EXPECT_EQ(Run("print(base.loads, hero.super == base, hero.__CLASS__, hero.Kind(), hero.super.Kind())"),
              "1\ttrue\t/scripts/hero.lua\thero\tbase\n");

    ScriptObjectRef instance;
    instance.Attach(hero);
    instance.PushResult(L());
    lua_setglobal(L(), "h");
    EXPECT_EQ(Run("h.name = 'Ana' print(h:Greet(), h:Kind(), type(h.print))"), "base greets Ana\thero\tfunction\n");
    EXPECT_EQ(hero->GetArrayPreAllocationSize(), 0);
    EXPECT_EQ(hero->GetNonArrayPreAllocationSize(), 0);
    instance.Reset();
}

TEST_F(ScriptClassTest, SizeHooksAreReadAndFailuresReported)
{
    Write("sized.lua", "function GetArrayPreAllocationSize() return 4 end\n"
                       "function GetNonArrayPreAllocationSize() error('no size') end");
    ScriptClass* sized = ScriptObject::Create("sized.lua");
    EXPECT_EQ(sized->GetArrayPreAllocationSize(), 4);
    EXPECT_EQ(sized->GetNonArrayPreAllocationSize(), 0);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no size"), std::string::npos);
}

TEST_F(ScriptClassTest, BrokenAndCyclicClassesStayUnloadedWithoutHanging)
{
    Write("a.lua", "inherits('b.lua')");
    Write("b.lua", "inherits('a.lua')");
    Write("syntax.lua", "function (");
    EXPECT_NE(ScriptObject::Create("a.lua"), nullptr);
    EXPECT_NE(ScriptObject::Create("syntax.lua"), nullptr);
    EXPECT_NE(ScriptObject::Create("missing.lua"), nullptr);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("inheritance cycle through /scripts/b.lua"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("syntax.lua:1:"), std::string::npos) << errors[1];
    EXPECT_EQ(Run("print(a.super, b.super == a)"), "nil\ttrue\n");
}

TEST_F(ScriptClassTest, HandlersBindByEventNameAndDispatch)
{
    Write("widget.lua", "function OnTestClick(self, event) clicked = event.x return false end\n"
                        "function OnAsyncTestOther(self, event) print('other before') coroutine.yield() "
                        "print('other after') end");
    Write("button.lua", "inherits('widget.lua')\n"
                        "function OnTestClick(self, event) print('button', event.x, self.size) return true end\n"
                        "function OnNothing() end");
    ScriptClass* button = ScriptObject::Create("button.lua");
    EXPECT_EQ(button->GetHandlers().size(), 2u) << "OnNothing matches no event type";

    Ref<Shape> owner(new Shape());
    TestClickEvent click;
    click.mX = 12;
    EXPECT_TRUE(EventHandlerTable::Dispatch(button, owner.Get(), &click));
    EXPECT_EQ(gScriptOut, "button\t12\t1\n");
    EXPECT_EQ(Run("print(widget.clicked)"), "nil\n") << "the base's handler is shadowed";

    gScriptOut.clear();
    TestOtherEvent other;
    EXPECT_TRUE(EventHandlerTable::Dispatch(button, owner.Get(), &other));
    EXPECT_EQ(gScriptOut, "other before\n");
    gScriptOut.clear();
    mpContext->Tick(ScriptEngineThreadPolicy::ResumeAll, ScriptEngineGCPolicy::None);
    EXPECT_EQ(gScriptOut, "other after\n");
    EXPECT_TRUE(mpContext->GetPendingDeletion().empty());

    ScriptClass* widget = ScriptObject::Create("widget.lua");
    EXPECT_FALSE(EventHandlerTable::Dispatch(widget, owner.Get(), &click));
    EXPECT_EQ(Run("print(widget.clicked)"), "12\n");
}

TEST_F(ScriptClassTest, AHandlerReturningANumberIsAReportedErrorNotACrash)
{
    Write("odd.lua", "function OnTestClick() return 1 end");
    Write("failing.lua", "function OnTestClick() error('handler failed') end");
    TestClickEvent click;
    EXPECT_FALSE(EventHandlerTable::Dispatch(ScriptObject::Create("odd.lua"), nullptr, &click));
    EXPECT_FALSE(EventHandlerTable::Dispatch(ScriptObject::Create("failing.lua"), nullptr, &click));
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "expected bool");
    EXPECT_NE(errors[1].find("handler failed"), std::string::npos);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptClassTest, AttachedInstancesShadowNativeMembersOfTheirObject)
{
    Write("scripted.lua", "function Hello() return 'class hello' end");
    Ref<Scripted> object(new Scripted());
    object->mScript.Attach(ScriptObject::Create("scripted.lua"));
    PushValue(L(), object.Get());
    lua_setglobal(L(), "obj");
    EXPECT_EQ(Run("print(obj.Hello(), obj.value) obj.note = 'kept' print(obj.note)"), "class hello\t5\nkept\n");
    Run("obj = nil collectgarbage()");
    object->mScript.Reset();
}

TEST_F(ScriptClassTest, ValuesWithAnInstanceTableAnswerFromItFirst)
{
    Write("valued.lua", "value = 'from class'");
    ScriptedValue value;
    PushValue(L(), &value);
    lua_setglobal(L(), "v");
    EXPECT_EQ(Run("print(v.value) print(pcall(function() v.extra = 1 end))"),
              "11\nfalse\ttest:1: bad argument #2 to '__newindex' (extra)\n");
    value.mScript.Attach(ScriptObject::Create("valued.lua"));
    EXPECT_EQ(Run("v.extra = 2 print(v.value, v.extra)"), "from class\t2\n");
    Run("v = nil collectgarbage()");
    value.mScript.Reset();
}

TEST_F(ScriptClassTest, ScriptRefsShareAndReleaseTheirValues)
{
    ScriptRef first;
    lua_pushstring(L(), "value");
    first.Set(L());
    ScriptRef second;
    second = first;
    first.Set((lua_pushnil(L()), L()));
    EXPECT_TRUE(first.IsEmpty());
    second.Push(L());
    EXPECT_STREQ(lua_tostring(L(), -1), "value");
    lua_pop(L(), 1);
}

TEST_F(ScriptClassTest, TheEngineRecordEnablesScriptingAndTicksItsContext)
{
    EXPECT_TRUE(IsScriptingEnabled());
    EXPECT_EQ(GetGlobalState(), L());
    Run("function later() coroutine.yield() print('next frame') end");
    lua_getglobal(mpContext->CreateCoroutine()->GetThread(), "later");
    ScriptEngine::Get()->mThreadPolicy = ScriptEngineThreadPolicy::ResumeAll;
    ScriptEngine::Tick();
    gScriptOut.clear();
    ScriptEngine::Tick();
    EXPECT_EQ(gScriptOut, "next frame\n");
    ScriptEngine::Shutdown();
    EXPECT_FALSE(IsScriptingEnabled());
    EXPECT_TRUE(IsShutDown());
    ScriptEngine::Tick(); // nothing to tick
    ScriptEngine::Create(mpContext, "/scripts");
    EXPECT_FALSE(IsShutDown());
}

TEST_F(ScriptClassTest, AStrictGlobalsTableReportsInsteadOfEndingTheProgram)
{
    Run("setmetatable(_G, {__newindex = function(_, k) error('undeclared global ' .. k, 2) end})");
    Write("strict.lua", "function OnTestClick() return true end");
    ScriptClass* strict = ScriptObject::Create("strict.lua");
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("undeclared global strict"), std::string::npos) << errors[0];
    TestClickEvent click;
    EXPECT_TRUE(EventHandlerTable::Dispatch(strict, nullptr, &click)) << "the class still loaded and bound";
    Run("setmetatable(_G, nil)");
}

TEST_F(ScriptClassTest, EngineEventsDispatchByTheirRegisteredType)
{
    Write("touch.lua", "function OnPointerPress(self, event) print(getmetatable(event).__name) return true end");
    reflect::Type* pressType = reflect::TypeRegistry::FindTypeByEventName("OnPointerPress");
    ASSERT_NE(pressType, nullptr);
    PointerPressEvent press(1.0f, 2.0f, 0);
    EXPECT_TRUE(EventHandlerTable::Dispatch(ScriptObject::Create("touch.lua"), nullptr, &press, pressType));
    EXPECT_EQ(gScriptOut, "PointerPressEvent\n");
}

} // namespace
} // namespace zq::script::test
