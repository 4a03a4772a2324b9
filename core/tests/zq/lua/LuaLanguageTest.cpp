// Language behaviour checked against the reference interpreter (lua5.3) where it is installed:
// tables, metatables, closures, varargs, goto, errors with positions and syntax errors. The
// snippets avoid results that depend on the width of numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "LuaLibTestUtil.h"

using zq::luatest::Script;

namespace {

const char* const kOracle = "/usr/bin/lua5.3";

// Output of the reference interpreter for 'code' (chunk name "=test", errors caught and printed).
std::string RunOracle(const std::string& code)
{
    char path[] = "/tmp/zq_lua_oracle_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "<mkstemp failed>";
    close(fd);
    {
        std::ofstream f(path);
        // Same harness as Script::Run: load as "=test", run protected, print the error.
        f << "local f, e = load("
          << "io.read('a')"
          << ", '=test', 't')\n"
          << "if not f then io.write('error: ', e) return end\n"
          << "local ok, err = pcall(f)\n"
          << "if not ok then io.write('error: ', tostring(err)) end\n";
    }
    std::string codePath = std::string(path) + ".in";
    {
        std::ofstream f(codePath, std::ios::binary);
        f << code;
    }
    std::string out = zq::luatest::CommandOutput(std::string(kOracle) + " " + path + " < " + codePath + " 2>&1");
    remove(path);
    remove(codePath.c_str());
    return out;
}

const char* const kSnippets[] = {
    // the variable named in errors of method calls, through locals, fields and upvalues
    "local a = 1 a:f()",
    "local a = {} a.b:f()",
    "local u = 1 local function g() u:f() end g()",
    "local t = {} t:nope()",
    "local s = 'x' s:nope()",
    // NaN keys are refused at the store, through rawset too, and leave the table whole
    "local t = {1, x = 2} print(pcall(function() t[0/0] = 1 end)) print(pcall(rawset, t, 0/0, 1))\n"
    "local n = 0 for k in pairs(t) do n = n + 1 end print(n, t[0/0])",
    "local t = {} print(pcall(function() t[0/0] = nil end)) print(next(t))",
    // library functions called directly by pcall are named by their loaded name
    "print(pcall(string.rep)) print(pcall(setmetatable, 1))",
    // the rehash that counts integer keys: a chunk that once read past its array, and keys
    // around every power of two
    "l=111111111111+111111111111111111111111+1/1",
    "local t = {} for k = 1, 30 do local p = 1 << k t[p - 1] = 1 t[p] = 1 t[p + 1] = 1 t[-p] = 1 end\n"
    "local n = 0 for _ in pairs(t) do n = n + 1 end print(n, #t > 0)",
    // closures and upvalues
    "local function counter() local c = 0 return function() c = c + 1 return c end end\n"
    "local a, b = counter(), counter() print(a(), a(), b(), a())",
    "local fs = {} for i = 1, 3 do fs[i] = function() return i end end print(fs[1](), fs[2](), fs[3]())",
    "local acc = {} local j = 0 while j < 3 do j = j + 1 local k = j acc[j] = function() k = k + 10 return k end end\n"
    "print(acc[1](), acc[1](), acc[2]())",
    "local x = 1 local function f() x = x + 1 return x end local function g() return x end f() print(g(), x)",
    "local t = {} for i = 1, 3 do local v = i * 2 t[i] = function() v = v + 1 return v end end\n"
    "print(t[1](), t[1](), t[3]())",
    // varargs and multiple results
    "local function v(...) local a, b = ... return select('#', ...), a, b, ... end\n"
    "print(v()) print(v(1, nil, 3)) print((v(1, 2))) local t = {v(4, 5)} print(#t, t[1], t[4], t[5])",
    "local function r() return 1, 2, 3 end local a, b, c, d = r() print(a, b, c, d, r(), (r()))",
    "print(select(-1, 1, 2, 3), select(2, 'a', 'b', 'c'), select('#'))",
    // tables
    "local t = {10, 20, 30, x = 1, ['y z'] = 2, [3.0] = 33} print(t[3], t.x, t['y z'], #t) t[#t + 1] = 40 print(#t, "
    "t[4])",
    "local t = {} for i = 1, 100 do t[i] = i end for i = 1, 100, 2 do t[i] = nil end local n = 0\n"
    "for k, v in pairs(t) do n = n + v end print(n)",
    "local t = {n = 0} for i = 1, 10 do t['k' .. i] = i end local s = 0 for k, v in pairs(t) do s = s + v end print(s)",
    "local t = {1, 2, nil, 4} local c = 0 for _ in ipairs(t) do c = c + 1 end print(c, next({}))",
    "local t = {} t[1] = 1 t[2] = 2 t[4] = 4 print(#t == 2 or #t == 4, rawlen({1, 2}), rawlen('abc'))",
    "local big = {} for i = 1, 1000 do big[i] = i end local s = 0 for i, v in ipairs(big) do s = s + v end print(s, "
    "#big)",
    // metatables
    "local mt = {__index = function(t, k) return k .. '!' end, __add = function() return 'added' end,\n"
    "  __call = function(self, x) return 'called ' .. x end, __len = function() return 42 end,\n"
    "  __concat = function() return 'cat' end, __eq = function() return true end,\n"
    "  __lt = function() return true end, __le = function() return false end, __unm = function() return 'neg' end,\n"
    "  __tostring = function() return 'OBJ' end}\n"
    "local o, o2 = setmetatable({}, mt), setmetatable({}, mt)\n"
    "print(o.foo, o + 1, 1 + o, o(5), #o, o .. 'x', 'x' .. o, o == o2, o < o2, o <= o2, -o, tostring(o))",
    "local prox = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end}) prox.a = 5\n"
    "print(prox.a, rawget(prox, 'a'))",
    "local base = {hello = function(self) return 'hi ' .. self.name end} base.__index = base\n"
    "local obj = setmetatable({name = 'bob'}, base) print(obj:hello(), obj.missing)",
    "local A = setmetatable({}, {__index = {x = 1}}) local B = setmetatable({}, {__index = A}) print(B.x)",
    "local lt = {__lt = function(a, b) return a.v < b.v end} local a = setmetatable({v = 1}, lt)\n"
    "local b = setmetatable({v = 2}, lt) print(a < b, a > b, pcall(function() return a <= b end))",
    "local p = setmetatable({}, {__metatable = 'locked'}) print(getmetatable(p), pcall(setmetatable, p, {}))",
    "local t = setmetatable({}, {__index = function(t, k) return k * 2 end}) print(t[21], rawget(t, 21))",
    // upvalues closed by break, goto and repeat-until
    "local fs = {} for i = 1, 5 do local x = i * 10 fs[#fs + 1] = function() return x end if i == 3 then break end "
    "end\n"
    "print(fs[1](), fs[2](), fs[3](), #fs)",
    "local gs = {} local i = 0 while true do i = i + 1 local y = i gs[i] = function() y = y + 1 return y end\n"
    "if i >= 3 then break end end print(gs[1](), gs[1](), gs[2](), gs[3]())",
    "local hs = {} local k = 0 repeat local z = k hs[#hs + 1] = function() return z end k = k + 1 until z >= 2\n"
    "print(hs[1](), hs[2](), hs[3]())",
    "local list = {} for idx = 1, 3 do local v = idx ::again:: list[#list + 1] = function() return v end\n"
    "if v < 2 then v = v + 10 goto again end end local out = {} for _, f in ipairs(list) do out[#out + 1] = f() end\n"
    "print(#out, out[1], out[2], out[3], out[4])",
    "local function mk() local a, b = 1, 2 local function inc() a = a + 1 b = b * 2 end\n"
    "local function get() return a, b end return inc, get end local inc, get = mk() inc() inc() print(get())",
    "local a = {} a[1], a[2], a[3] = (function() return 1, 2, 3 end)() print(a[1], a[2], a[3])\n"
    "local x, y, z = (function() return 1, 2, 3 end)(), 10 print(x, y, z)\n"
    "print(#{(function() return 1, 2, 3 end)()}, #{(function() return 1, 2, 3 end)(), 4})",
    "local obj = {v = 1} function obj.add(self, n) self.v = self.v + n return self end obj:add(2):add(3) print(obj.v)",
    // goto and labels
    "do local i = 1 ::top:: if i <= 3 then i = i + 1 goto top end print('i', i) end",
    "for i = 1, 3 do for j = 1, 3 do if j == 2 then goto continue end print(i, j) ::continue:: end end",
    "local t = {} for i = 1, 3 do local x = i t[i] = function() return x end if i == 2 then goto out end end ::out::\n"
    "print(t[1](), t[2](), t[3])",
    "do goto l local x ::l:: print('jumped') end",
    // control flow
    "local n = 0 repeat local m = n n = n + 1 until m >= 2 print(n)",
    "print(nil or 1, false and 2, 1 and nil, nil and 1, false or nil, 1 or error('x'))",
    "print(not nil, not 0, 1 == 1.0, '1' == 1, 2 < 3, 'a' < 'b', 'a' <= 'a', 'a\\0b' < 'a\\0c', 'a' < 'a\\0')",
    "local x = 5 print(x > 3 and 'big' or 'small', x > 10 and 'big' or 'small')",
    "local a, b, c = 1, 2 a, b = b, a print(a, b, c) local q = {1, 2} local i = 1 i, q[i] = i + 1, 20 print(i, q[1], "
    "q[2])",
    "local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end print(fact(10))",
    "local function tail(n) if n == 0 then return 'done' end return tail(n - 1) end print(tail(100000))",
    "local s = 0 for i = 1, 10 do if i % 2 == 0 then s = s + i elseif i == 5 then s = s + 100 else s = s - 1 end end "
    "print(s)",
    "local i = 0 while true do i = i + 1 if i > 5 then break end end print(i)",
    // strings
    "print([[line1\nline2]], [==[a]]b]==], '\\65\\066\\x43\\u{48}\\z\n   I', '\\'', #'\\0ab', 10 .. 20)",
    // errors with positions and variable names
    "print(pcall(error, 'msg')) print(pcall(error, 'lvl', 0)) print(select('#', pcall(error)))",
    "print(pcall(function() local t = nil return t.x end))",
    "print(pcall(function() return 1 + {} end))",
    "print(pcall(function() return #5 end))",
    "print(pcall(function() return {} < {} end))",
    "print(pcall(function() return 1 < '2' end))",
    "print(pcall(function() undefinedfunc() end))",
    "print(pcall(function() local t = {} t.x.y = 1 end))",
    "print(pcall(function() local a = {} return a.b.c end))",
    "print(pcall(function() return ('x')() end))",
    "print(pcall(function() return {} .. 'x' end))",
    "local up = nil print(pcall(function() return up[1] end))",
    "print(xpcall(function() error('E') end, function(m) return 'handled: ' .. m end))",
    "print(pcall(function() error({code = 1}) end) == false, assert(1, 'two'), pcall(assert, false), pcall(assert, "
    "nil, 'c'))",
    "print(pcall(function() local t = setmetatable({}, {__index = function() error('deep') end}) return t.x end))",
    "local t = {} t[1] = t print(pcall(rawset, t, nil, 1))",
    "print(pcall(next, {}, 'nokey'))",
    "error('top level')",
    "error()",
    "local x = nil\nlocal y = 2\nreturn x.field",
    // run-time errors from each family of instructions, after calls and stores in the same frame
    "local t = {}\nt.a = 1\nt[1] = 2\nlocal function f() return t.b end\nf()\nreturn t.a + t.b",
    "local t = {1, 2}\nt[2] = t[1] + t[2]\nlocal u\nreturn u[1]",
    "local t = {x = {}}\nt.x.y = 1\nt.z.y = 2",
    "local s = 'a'\ns = s .. 1\nreturn s .. {}",
    "local n = 3\nn = n % 2\nreturn n % 0",
    "local n = 7\nn = n // 2\nreturn n // 0",
    "local t = {}\nreturn 1 < t.x",
    "local t = {}\nreturn t.x <= 1",
    "local t = {}\nreturn -t.x",
    "local t = {}\nreturn #t.x",
    "local t = {}\nreturn t:nomethod()",
    "local t = setmetatable({}, {__index = function(t, k) return k * 2 end})\nprint(t[21])\nreturn t.x",
    "undefinedglobal.x = 1",
    "local up\nlocal function f() up.x = 1 end\nf()",
    "local t = {}\nfor i = 1, t.n do end",
    "local t = {}\nfor i = 1, 10, t.s do end",
    "local x = 1 & 1.5",
    "local t = {}\nlocal x = 1 | t.f",
    "local a = {}\nfor i = 1, 3 do a[i] = i end\nlocal s = 0\nfor _, v in ipairs(a) do s = s + v end\nprint(s)\n"
    "return a.x.y",
    // syntax errors
    "x = ",
    "local 1 = 2",
    "for i = 1 do end",
    "if x then",
    "x = 'abc",
    "x = [[abc",
    "goto nowhere",
    "break",
    "::a:: ::a::",
    "do local x goto l; local y ::l:: print(y) end",
    "f(",
    "local t = {1,2",
    "x = 3 3",
    "x = '\\q'",
    "x = '\\300'",
    "x = '\\xZZ'",
    "x = '\\u{110000}'",
    "--[[ unfinished",
    "x = 0x",
    "x = 1e",
    "(a) = 1",
    "function f(a,) end",
    "x = }",
    "for a,b = 1,2 do end",
    "repeat until",
    "x = 3..4",
    "x = 1\n\n\n ) ",
    "local function f() return ... end",
    "x = [=[ ]]",
    "x = [== x",
};

} // namespace

TEST(LuaLanguage, MatchesTheReferenceInterpreter)
{
    if (access(kOracle, X_OK) != 0)
        GTEST_SKIP() << "reference interpreter not installed";
    Script s;
    for (const char* code : kSnippets) {
        std::string expected = RunOracle(code);
        std::string actual = s.Run(code);
        EXPECT_EQ(actual, expected) << code;
    }
}

TEST(LuaLanguage, ErrorsCarryPositionsAndNames)
{
    Script s;
    EXPECT_EQ(s.Run("local t = nil\nreturn t.x"), "error: test:2: attempt to index a nil value (local 't')");
    EXPECT_EQ(s.Run("nofunc()"), "error: test:1: attempt to call a nil value (global 'nofunc')");
    EXPECT_EQ(s.Run("local a = {}\n\nreturn a.b.c"), "error: test:3: attempt to index a nil value (field 'b')");
    EXPECT_EQ(s.Run("return {} < {}"), "error: test:1: attempt to compare two table values");
    EXPECT_EQ(s.Run("return 1 < 'x'"), "error: test:1: attempt to compare number with string");
    EXPECT_EQ(s.Run("x = 1 +"), "error: test:1: unexpected symbol near <eof>");
    EXPECT_EQ(s.Run("goto nowhere"), "error: test:1: no visible label 'nowhere' for <goto> at line 1");
    EXPECT_EQ(s.Run("do local x goto l; local y ::l:: print(y) end"),
              "error: test:1: <goto l> at line 1 jumps into the scope of local 'y'");
    EXPECT_EQ(s.Run("local loop = setmetatable({}, {}) getmetatable(loop).__index = loop return loop.x"),
              "error: test:1: gettable chain too long; possible loop");
    EXPECT_EQ(s.Run("local loop = setmetatable({}, {}) getmetatable(loop).__newindex = loop loop.x = 1"),
              "error: test:1: settable chain too long; possible loop");
    EXPECT_EQ(s.Run("return 1", "=stdin"), "");
    EXPECT_EQ(s.Run("error('here')", "=stdin"), "error: stdin:1: here");
    EXPECT_EQ(s.Run("error('here')", "x = 1 error('here')"), "error: [string \"x = 1 error('here')\"]:1: here");
    EXPECT_EQ(s.Run("error('here')", "@some/file.lua"), "error: some/file.lua:1: here");
}

TEST(LuaLanguage, GarbageIsCollectedAndWeakTablesCleared)
{
    Script s;
    EXPECT_EQ(s.Run("local weak = setmetatable({}, {__mode = 'v'})\n"
                    "weak[1] = {} weak[2] = 'str' local keep = {} weak[3] = keep\n"
                    "collectgarbage() print(weak[1], weak[2], weak[3] == keep)"),
              "nil\tstr\ttrue\n");
    EXPECT_EQ(
        s.Run("local wk = setmetatable({}, {__mode = 'k'}) local k1, k2 = {}, {}\n"
              "wk[k1] = {k1} wk[k2] = 1 k1 = nil collectgarbage() local n = 0 for _ in pairs(wk) do n = n + 1 end\n"
              "print(n, wk[k2])"),
        "1\t1\n");
    EXPECT_EQ(s.Run("local log = {} do local x = setmetatable({}, {__gc = function() log[#log + 1] = 'gc' end}) end\n"
                    "collectgarbage() print(#log) collectgarbage() print(#log)"),
              "1\n1\n");
    // Finalizers that collect, resurrect or fail do not disturb the collection that runs them.
    EXPECT_EQ(s.Run("local saved local n = 0 for i = 1, 20 do setmetatable({}, {__gc = function(o)\n"
                    "n = n + 1 collectgarbage() saved = o if i % 3 == 0 then error('in gc') end end}) end\n"
                    "collectgarbage() print(n, saved ~= nil) saved = nil collectgarbage() print(n)"),
              "20\ttrue\n20\n");
    // A suspended coroutine with open upvalues, collected and then closed with the state.
    const char* suspended = "local co = coroutine.create(function() local a = 1 local f = function() return a end\n"
                            "coroutine.yield() end) coroutine.resume(co)";
    EXPECT_EQ(s.Run(std::string(suspended) + " collectgarbage() collectgarbage('step') print('ok')"), "ok\n");
    EXPECT_EQ(Script().Run(std::string(suspended) + " print('ok')"), "ok\n");
    EXPECT_EQ(s.Run("local t = {} for i = 1, 10000 do t[i] = {i} end t = nil collectgarbage()\n"
                    "local before = collectgarbage('count') for i = 1, 10000 do local x = {i} end collectgarbage()\n"
                    "print(collectgarbage('count') < before + 64)"),
              "true\n");
}

namespace {

int gClosingFinalizers = 0;

int CountFinalizer(lua_State*)
{
    gClosingFinalizers++;
    return 0;
}

} // namespace

// Closing runs each pending finalizer once; objects those finalizers mark are freed without
// running theirs, so a finalizer that makes a new finalizable object cannot keep it open.
TEST(LuaLanguage, ClosingRunsPendingFinalizersOnce)
{
    gClosingFinalizers = 0;
    {
        Script s;
        lua_register(s.L(), "count", CountFinalizer);
        EXPECT_EQ(s.Run("local mt = {} mt.__gc = function() count() setmetatable({}, mt) end\n"
                        "setmetatable({}, mt) setmetatable({}, mt)"),
                  "");
    }
    EXPECT_EQ(gClosingFinalizers, 2);
}
