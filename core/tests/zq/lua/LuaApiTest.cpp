// The C API boundary: handles, object ids, collector options, version, owner slot, protected
// calls and their limits, coroutines driven from C.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LuaTestHelpers.h"
#include "zq/lua/lobject.h"

using zq::luatest::Script;

namespace {

void* const kWeak = reinterpret_cast<void*>(~uintptr_t(0));

} // namespace

TEST(LuaApi, HandlesKeepValuesAndAreReusedLastInFirstOut)
{
    Script s;
    lua_State* L = s.L();
    lua_pushnil(L);
    EXPECT_EQ(lua_newhandle(L, nullptr), nullptr);
    EXPECT_EQ(lua_gettop(L), 0);

    lua_newtable(L);
    lua_pushinteger(L, 42);
    lua_setfield(L, -2, "v");
    lua_Handle* strong = lua_newhandle(L, nullptr);
    ASSERT_NE(strong, nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushhandle(L, strong);
    lua_getfield(L, -1, "v");
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_settop(L, 0);

    lua_pushinteger(L, 1);
    lua_Handle* a = lua_newhandle(L, nullptr);
    lua_pushinteger(L, 2);
    lua_Handle* b = lua_newhandle(L, nullptr);
    lua_releasehandle(L, a);
    lua_releasehandle(L, b);
    lua_pushinteger(L, 3);
    EXPECT_EQ(lua_newhandle(L, nullptr), b);
    lua_pushinteger(L, 4);
    EXPECT_EQ(lua_newhandle(L, nullptr), a);
    lua_pushhandle(L, a);
    EXPECT_EQ(lua_tointeger(L, -1), 4);
    lua_pop(L, 1);

    lua_releasehandle(L, nullptr);
    lua_pushhandle(L, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    // More than one block of handles.
    for (int i = 0; i < 200; i++) {
        lua_pushinteger(L, i);
        ASSERT_NE(lua_newhandle(L, nullptr), nullptr);
    }
}

TEST(LuaApi, WeakAndCountedHandles)
{
    Script s;
    lua_State* L = s.L();
    lua_newtable(L);
    lua_Handle* weak = lua_newhandle(L, kWeak);
    uint32_t count = 2;
    lua_newtable(L);
    lua_Handle* counted = lua_newhandle(L, &count);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushhandle(L, weak);
    EXPECT_TRUE(lua_isnil(L, -1)) << "a weak handle does not keep its value";
    lua_pushhandle(L, counted);
    EXPECT_TRUE(lua_istable(L, -1)) << "a count above 1 keeps the value";
    lua_settop(L, 0);
    count = 1;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushhandle(L, counted);
    EXPECT_TRUE(lua_isnil(L, -1)) << "a count of 1 no longer keeps it";
    lua_settop(L, 0);

    // A weak handle observes a value that something else keeps.
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "kept");
    lua_Handle* observer = lua_newhandle(L, kWeak);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushhandle(L, observer);
    lua_getglobal(L, "kept");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST(LuaApi, ObjectIds)
{
    Script s;
    lua_State* L = s.L();
    lua_newtable(L);
    lua_newtable(L);
    size_t id1 = lua_toobjectid(L, -2);
    size_t id2 = lua_toobjectid(L, -1);
    EXPECT_NE(id1, 0u);
    EXPECT_NE(id1, id2);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua_toobjectid(L, -2), id1);
    lua_pushinteger(L, 3);
    lua_pushboolean(L, 1);
    lua_pushnil(L);
    EXPECT_EQ(lua_toobjectid(L, -3), 0u);
    EXPECT_EQ(lua_toobjectid(L, -2), 0u);
    EXPECT_EQ(lua_toobjectid(L, -1), 0u);
    EXPECT_EQ(lua_toobjectid(L, 100), 0u);
    int marker;
    lua_pushlightuserdata(L, &marker);
    EXPECT_EQ(lua_toobjectid(L, -1), reinterpret_cast<size_t>(&marker));
    lua_pushstring(L, "a string");
    EXPECT_NE(lua_toobjectid(L, -1), 0u);
}

TEST(LuaApi, CollectorOptions)
{
    Script s;
    lua_State* L = s.L();
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 10), 200);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 300), 40);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 150), 200);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 150);
    for (int option : {8, 10, 11, 15, 100})
        EXPECT_EQ(lua_gc(L, option, 0), -1) << option;
    EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 1);
    lua_gc(L, LUA_GCSTOP, 0);
    EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 0);
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_EQ(lua_gc(L, LUA_GCISRUNNING, 0), 1);
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), 0);
    int kb = lua_gc(L, LUA_GCCOUNT, 0);
    EXPECT_EQ(lua_gc(L, LUA_GCSTEP, 5), 1) << "a positive debt";
    EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), kb) << "raising the debt runs no step";
    EXPECT_EQ(lua_gc(L, LUA_GCSTEP, 0), 1);
    EXPECT_EQ(lua_gc(L, LUA_GCNURSERYCOUNT, 0), 0);
}

TEST(LuaApi, VersionAndOwner)
{
    Script s;
    lua_State* L = s.L();
    ASSERT_NE(lua_version(nullptr), nullptr);
    EXPECT_EQ(*lua_version(nullptr), 503);
    EXPECT_EQ(lua_version(L), lua_version(nullptr));
    EXPECT_EQ(lua_getowner(L), nullptr);
    int owner;
    lua_setowner(L, &owner);
    EXPECT_EQ(lua_getowner(L), &owner);
    EXPECT_EQ(lua_getmainthread(L), L);
    EXPECT_EQ(lua_getmainthread(nullptr), nullptr);
    lua_State* co = lua_newthread(L);
    EXPECT_EQ(lua_getmainthread(co), L);
    EXPECT_EQ(lua_getowner(co), &owner);
}

TEST(LuaApi, IntegersWrapThroughTheApi)
{
    Script s;
    lua_State* L = s.L();
    ASSERT_EQ(luaL_loadstring(L, "local x = ... return x + 1, x * 2, x // -1"), LUA_OK);
    lua_pushinteger(L, 2147483647);
    ASSERT_EQ(lua_pcall(L, 1, 3, 0), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -3), -2147483647 - 1);
    EXPECT_EQ(lua_tointeger(L, -2), -2);
    EXPECT_EQ(lua_tointeger(L, -1), -2147483647);
    lua_pushnumber(L, 2.5f);
    int isnum = 1;
    lua_tointegerx(L, -1, &isnum);
    EXPECT_EQ(isnum, 0);
    EXPECT_TRUE(lua_stringtonumber(L, "0x10") == 5 && lua_tointeger(L, -1) == 16);
}

TEST(LuaApi, StackOverflowIsCaughtAndTheStackStaysUsable)
{
    Script s;
    EXPECT_EQ(s.Run("local function r(n) return 1 + r(n + 1) end print(pcall(r, 1))"),
              "false\ttest:1: stack overflow\n");
    EXPECT_EQ(s.Run("local function r(n) return 1 + r(n + 1) end local ok = pcall(r, 1) print(ok, 1 + 1)"),
              "false\t2\n");
    // Nested C calls: each pcall goes through the C boundary.
    EXPECT_EQ(s.Run("local function r() return pcall(r) end local ok, msg = r() print(ok)"), "true\n");
    std::string nested = s.Run("local depth = 0 local function r() depth = depth + 1 local ok, e = pcall(r) if not ok "
                               "then error(e, 0) end end\n"
                               "print(pcall(r))");
    EXPECT_NE(nested.find("C stack overflow"), std::string::npos) << nested;
}

TEST(LuaApi, ErrorInsideTheMessageHandler)
{
    Script s;
    lua_State* L = s.L();
    lua_pushcfunction(L, [](lua_State* L) -> int { return luaL_error(L, "handler fails"); });
    ASSERT_EQ(luaL_loadstring(L, "error('first')"), LUA_OK);
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
    EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
}

TEST(LuaApi, ComparingUserdataNamesOneType)
{
    Script s;
    lua_State* L = s.L();
    lua_newuserdata(L, 8);
    int x;
    lua_pushlightuserdata(L, &x);
    lua_pushcfunction(L, [](lua_State* L) -> int {
        lua_pushboolean(L, lua_compare(L, 1, 2, LUA_OPLT));
        return 1;
    });
    lua_insert(L, 1);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "attempt to compare two userdata values");
}

namespace {

int YieldTwice(lua_State* L)
{
    lua_pushinteger(L, lua_tointeger(L, 1) * 10);
    return lua_yield(L, 1);
}

// Yields with a continuation: on resume it sees its arguments and the resume's values.
int YieldWithContinuation(lua_State* L)
{
    return lua_yieldk(L, 0, 7, [](lua_State* L, int status, lua_KContext ctx) {
        lua_pushinteger(L, status * 100 + (int)ctx);
        return lua_gettop(L);
    });
}

} // namespace

// Called straight from Lua code the yield returns through the interpreter; under pcall it
// unwinds. The continuation runs the same way after either.
TEST(LuaApi, ContinuationsRunAfterEitherYieldPath)
{
    Script s;
    lua_State* L = s.L();
    lua_register(L, "yk", YieldWithContinuation);
    for (const char* code : {"return yk(1)", "return select(2, pcall(yk, 1))"}) {
        lua_State* co = lua_newthread(L);
        ASSERT_EQ(luaL_loadstring(co, code), LUA_OK);
        ASSERT_EQ(lua_resume(co, L, 0), LUA_YIELD) << code;
        EXPECT_EQ(lua_gettop(co), 0) << code;
        lua_pushinteger(co, 5);
        ASSERT_EQ(lua_resume(co, L, 1), LUA_OK) << code;
        ASSERT_EQ(lua_gettop(co), 3) << code;
        EXPECT_EQ(lua_tointeger(co, 1), 1);
        EXPECT_EQ(lua_tointeger(co, 2), 5);
        EXPECT_EQ(lua_tointeger(co, 3), LUA_YIELD * 100 + 7);
        lua_pop(L, 1);
    }
}

TEST(LuaApi, CoroutinesResumeAndYieldThroughC)
{
    Script s;
    lua_State* L = s.L();
    lua_register(L, "yieldten", YieldTwice);
    lua_State* co = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(co, "local a = yieldten(1) local b = yieldten(a) return a + b"), LUA_OK);
    ASSERT_EQ(lua_resume(co, L, 0), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(co, -1), 10);
    lua_settop(co, 0);
    lua_pushinteger(co, 5);
    ASSERT_EQ(lua_resume(co, L, 1), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(co, -1), 50);
    lua_settop(co, 0);
    lua_pushinteger(co, 7);
    ASSERT_EQ(lua_resume(co, L, 1), LUA_OK);
    EXPECT_EQ(lua_tointeger(co, -1), 12);
    lua_settop(co, 0);

    // A running coroutine cannot be resumed again.
    lua_register(L, "resumeself", [](lua_State* L) -> int {
        int status = lua_resume(L, L, 0);
        lua_pushinteger(L, status);
        return 2;
    });
    lua_State* self = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(self, "return resumeself()"), LUA_OK);
    ASSERT_EQ(lua_resume(self, L, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(self, 1), "cannot resume non-suspended coroutine");
    EXPECT_EQ(lua_tointeger(self, 2), LUA_ERRRUN);

    // An error inside a coroutine leaves it dead.
    lua_State* bad = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(bad, "yieldten(1) error('boom')"), LUA_OK);
    ASSERT_EQ(lua_resume(bad, L, 0), LUA_YIELD);
    lua_settop(bad, 0);
    EXPECT_EQ(lua_resume(bad, L, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(bad, -1), "[string \"yieldten(1) error('boom')\"]:1: boom");
    lua_settop(bad, 0);
    EXPECT_EQ(lua_resume(bad, L, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(bad, -1), "cannot resume dead coroutine");

    // Yielding where no coroutine is running.
    EXPECT_EQ(s.Run("yieldten(1)"), "error: attempt to yield from outside a coroutine");
}

TEST(LuaApi, YieldAcrossPcallInsideACoroutine)
{
    Script s;
    lua_State* L = s.L();
    lua_register(L, "yieldten", YieldTwice);
    lua_State* co = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(co, "local ok, v = pcall(function() return yieldten(2) + 1 end) "
                                  "local ok2, e = pcall(function() yieldten(3) error('after') end) "
                                  "return ok, v, ok2, e"),
              LUA_OK);
    ASSERT_EQ(lua_resume(co, L, 0), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(co, -1), 20);
    lua_settop(co, 0);
    lua_pushinteger(co, 100);
    ASSERT_EQ(lua_resume(co, L, 1), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(co, -1), 30);
    lua_settop(co, 0);
    ASSERT_EQ(lua_resume(co, L, 0), LUA_OK);
    ASSERT_EQ(lua_gettop(co), 4);
    EXPECT_TRUE(lua_toboolean(co, 1));
    EXPECT_EQ(lua_tointeger(co, 2), 101);
    EXPECT_FALSE(lua_toboolean(co, 3));
    EXPECT_STREQ(lua_tostring(co, 4), "[string \"local ok, v = pcall(function() return yieldte...\"]:1: after");
}

TEST(LuaApi, DebugInfo)
{
    Script s;
    lua_State* L = s.L();
    lua_register(L, "where", [](lua_State* L) -> int {
        lua_Debug ar;
        if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Slnu", &ar))
            return 0;
        lua_pushfstring(L, "%s %s %d %s %s", ar.short_src, ar.what, ar.currentline, ar.name ? ar.name : "-",
                        ar.namewhat);
        return 1;
    });
    EXPECT_EQ(s.Run("local function inner() return where() end\nprint(inner())\nprint(where())"),
              "test Lua 1 inner local\ntest main 3 - \n");
    EXPECT_EQ(s.Run("local t = {f = function() return where() end}\nlocal v = t.f()\nprint(v)"),
              "test Lua 1 f field\n");
}

TEST(LuaApi, RegistryAndStrings)
{
    Script s;
    lua_State* L = s.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    EXPECT_EQ(lua_tothread(L, -1), L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_getfield(L, -1, "_G");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    // Strings up to 40 bytes are interned; longer ones are separate objects that compare equal.
    std::string s40(40, 'a'), s41(41, 'a');
    lua_pushstring(L, s40.c_str());
    lua_pushlstring(L, s40.data(), s40.size());
    EXPECT_EQ(lua_toobjectid(L, -1), lua_toobjectid(L, -2));
    lua_pushstring(L, s41.c_str());
    lua_pushlstring(L, s41.data(), s41.size());
    EXPECT_NE(lua_toobjectid(L, -1), lua_toobjectid(L, -2));
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    EXPECT_TRUE(lua_compare(L, -1, -2, LUA_OPEQ));
}

TEST(LuaApi, TableKeysAreHashedByObjectId)
{
    // 40 table keys in a 64-node hash part, with consecutive ids: a traversal visits them in the
    // order of their ids modulo 63, whatever their addresses.
    Script s;
    lua_State* L = s.L();
    ASSERT_EQ(s.Run("keys = {} for i = 1, 40 do keys[i] = {} end\n"
                    "t = {} for i = 40, 1, -1 do t[keys[i]] = i end"),
              "");
    lua_getglobal(L, "t");
    lua_pushnil(L);
    std::vector<size_t> slots;
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        slots.push_back(lua_toobjectid(L, -1) % 63);
    }
    ASSERT_EQ(slots.size(), 40u);
    EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
}

// The table rehash sizes its counters by this function: a value one too large indexes past them.
TEST(LuaApi, CeilingLog2MatchesAComputedOne)
{
    auto expected = [](uint64_t x) {
        int l = 0;
        while ((uint64_t(1) << l) < x)
            l++;
        return l;
    };
    for (unsigned x = 1; x <= 256; x++)
        EXPECT_EQ(luaO_ceillog2(x), expected(x)) << x;
    for (int k = 8; k < 32; k++) {
        for (unsigned x : {(1u << k) - 1, 1u << k, (1u << k) + 1})
            EXPECT_EQ(luaO_ceillog2(x), expected(x)) << x;
    }
}

// The interpreter counts the count hook down itself: it must fire once every 'count'
// instructions, the same instructions whatever the count, and line hooks beside it still
// see every new line.
TEST(LuaApi, CountHookFiresEveryCountInstructions)
{
    static int fired;
    auto countHook = [](lua_State*, lua_Debug*) { fired++; };
    const char* code = "local t, s = {}, 0\n"
                       "for i = 1, 200 do t[i] = i s = s + t[i] % 7 end\n"
                       "local function f(x) return x + 1 end\n"
                       "for i = 1, 50 do s = f(s) end\n"
                       "return s\n";
    auto run = [&](int mask, int count) {
        Script s;
        lua_State* L = s.L();
        fired = 0;
        EXPECT_EQ(luaL_loadstring(L, code), LUA_OK);
        lua_sethook(L, countHook, mask, count);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
        EXPECT_EQ(lua_tointeger(L, -1), 648);
        return fired;
    };
    int every = run(LUA_MASKCOUNT, 1);
    EXPECT_GT(every, 1000);
    for (int count : {2, 7, 100, 999})
        EXPECT_EQ(run(LUA_MASKCOUNT, count), every / count) << count;
    // Lines 1 to 5 each start once, lines 2 and 4 again on every pass of their loops.
    int lines = run(LUA_MASKLINE, 0);
    EXPECT_EQ(run(LUA_MASKLINE | LUA_MASKCOUNT, 7), lines + every / 7);
}
