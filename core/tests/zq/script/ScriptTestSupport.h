// A script context fixture that captures printed output and reported errors, and the reflected
// test types the binding tests push into Lua.
#pragma once

#include "zq/lua/lauxlib.h"
#include "zq/reflect/Reflect.h"
#include "zq/script/LuaBinding.h"
#include "zq/script/ScriptContext.h"
#include "zq/script/ScriptObjectRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace zq::script::test {

// Counts live instances so tests can prove every reference pushed to Lua comes back.
class Shape : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(Shape, reflect::Object)
    Shape() { sLive++; }
    ~Shape() override { sLive--; }
    int32_t mSize = 1;
    static inline std::atomic<int> sLive{0};
};

class Square : public Shape
{
public:
    ZQ_REFLECT_CLASS(Square, Shape)
};

// No properties and no script extension: its metatable indexes itself.
class Plain : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(Plain, reflect::Object)
};

// Carries an attached script instance table.
class Scripted : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(Scripted, reflect::Object)
    ScriptObjectRef mScript;
    int32_t mValue = 5;
};

// A reflected value with an attached script instance table.
class ScriptedValue : public reflect::Value
{
public:
    ZQ_REFLECT_CLASS(ScriptedValue, reflect::Value)
    ScriptObjectRef mScript;
    int32_t mValue = 11;
};

// A reflected event value with an event id ("OnTestClick").
class TestClickEvent : public reflect::Value
{
public:
    ZQ_REFLECT_CLASS(TestClickEvent, reflect::Value)
    int32_t mX = 0;
};

class TestOtherEvent : public reflect::Value
{
public:
    ZQ_REFLECT_CLASS(TestOtherEvent, reflect::Value)
};

// What the test print function wrote.
inline std::string gScriptOut;

// Runs snippets in a fresh content context; print output and reported errors are captured.
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `code`; returns what it printed, or "error: " and the load error.
    std::string Run(const std::string& code);
    // The reported errors since the last call, cleared.
    std::vector<std::string> TakeErrors();

    lua_State* L() const { return mpContext->GetState(); }

    ScriptContext* mpContext = nullptr;
    static inline std::vector<std::string> sErrors;
};

} // namespace zq::script::test
