// debug library: stack and function introspection, locals and upvalues, hooks and tracebacks.
#include "LuaLibTestUtil.h"

using namespace zq::luatest;

TEST(LuaDebugLib, MatchesReference)
{
    ExpectSameAsOracle({
        "local function f(a, b, ...) local i = debug.getinfo(1, 'nSlut') print(i.currentline, i.what, i.source, "
        "i.short_src, i.linedefined, i.lastlinedefined, i.nups, i.nparams, i.isvararg, i.istailcall, i.name, "
        "i.namewhat) end f()",
        "local i = debug.getinfo(print) print(i.what, i.short_src, i.currentline, i.nparams, i.isvararg, i.func == "
        "print)",
        "local function g() end local i = debug.getinfo(g, 'L') local n = 0 for k in pairs(i.activelines) do n = n + 1 "
        "end "
        "print(n, debug.getinfo(100))",
        "E[[debug.getinfo(1, 'q')]] E[[debug.getinfo(print, '>S')]] E[[debug.getinfo('x')]]",
        "local function f(a, b) local c = a + b print(debug.getlocal(1, 1), debug.getlocal(1, 3), debug.getlocal(1, "
        "2)) "
        "print(debug.setlocal(1, 3, 100), c, debug.setlocal(1, 9, 0)) end f(1, 2)",
        "print(debug.getlocal(function(x, y) local z end, 2), debug.getlocal(print, 1)) E[[debug.getlocal(50, 1)]]",
        "local up1, up2 = 1, 2 local function f() return up1 + up2 end print(debug.getupvalue(f, 1), "
        "debug.getupvalue(f, 2), "
        "debug.getupvalue(f, 3)) print(debug.setupvalue(f, 2, 40), f(), debug.setupvalue(f, 5, 0))",
        "local a, b = 1, 2 local function f() return a end local function g() return b end "
        "print(debug.upvalueid(f, 1) == debug.upvalueid(g, 1)) debug.upvaluejoin(f, 1, g, 1) "
        "print(f(), debug.upvalueid(f, 1) == debug.upvalueid(g, 1))",
        "local function f() return 1 end E[[debug.upvalueid(string.len, 1)]] E[[debug.upvaluejoin(string.len, 1, "
        "string.len, 1)]]",
        "local t = setmetatable({}, {__index = 1}) print(debug.getmetatable(t).__index, debug.setmetatable(5, nil)) "
        "E[[debug.setmetatable({}, 1)]] print(type(debug.getregistry()), debug.getuservalue(1))",
        "local lines = {} debug.sethook(function(e, l) lines[#lines + 1] = e .. l end, 'l') local x = 1\n"
        "x = x + 1\n"
        "debug.sethook() print(table.concat(lines, ' ')) print(debug.gethook())",
        "local calls = 0 debug.sethook(function(e) calls = calls + 1 end, 'cr') local function f() end f() "
        "local fn, mask, count = debug.gethook() debug.sethook() print(calls > 0, mask, count)",
        "local n = 0 debug.sethook(function(e, l) n = n + 1 assert(e == 'count' and l == nil) end, '', 10) "
        "for i = 1, 100 do end debug.sethook() print(n > 5)",
        "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
        "debug.sethook(co, print, 'c') print(select(2, debug.gethook(co)), debug.gethook()) "
        "print(debug.getinfo(co, 1, 'l').currentline, debug.traceback(co):match('test:1: in function <test:1>'))",
        "print(debug.traceback(12):sub(1, 19), debug.traceback(nil) ~= nil, type(debug.traceback({})))",
    });
}

// Tracebacks (the reference run adds wrapper frames) and the options this build refuses.
TEST(LuaDebugLib, TracebacksAndRefusedOptions)
{
    const SnippetCase cases[] = {
        {"E[[debug.getinfo(1, '>S')]] E[[debug.getinfo(coroutine.create(print), 0, '>')]]",
         "false\tbad argument #2 to 'getinfo' (invalid option)\nfalse\tbad argument #3 to 'getinfo' (invalid "
         "option)\n"},
        {"print(debug.traceback('msg'))", "msg\nstack traceback:\n\ttest:1: in main chunk\n"},
        {"print(debug.traceback('msg', 2))", "msg\nstack traceback:\n"},
        {"local function lvl3() return debug.traceback('deep', 1) end local function lvl2() local s = lvl3() return s "
         "end "
         "local t = lvl2() print(select(2, t:gsub('\\n\\ttest:1:', '')), t:match('^deep\\nstack traceback:') ~= nil)",
         "3\ttrue\n"},
        // Each frame named as the code named it, library functions by their loaded name.
        {"local t = {} function t.field() print(debug.traceback('msg', 1)) end\n"
         "local obj = {} function obj:meth() t.field() end\n"
         "local function loc() obj:meth() end\n"
         "local up = function() loc() end\n"
         "function glob() up() end\n"
         "glob()",
         "msg\nstack traceback:\n\ttest:1: in field 'field'\n\ttest:2: in method 'meth'\n\ttest:3: in upvalue "
         "'loc'\n\ttest:4: in upvalue 'up'\n\ttest:5: in function 'glob'\n\ttest:6: in main chunk\n"},
        {"local env = {print = print, debug = debug}\n"
         "local function run() local _ENV = env function g() print(debug.traceback('x', 1)) end g() end run()\n"
         "local t = setmetatable({}, {__index = function() print(debug.traceback('mm', 1)) end}) local _ = t.x",
         "x\nstack traceback:\n\ttest:2: in global 'g'\n\ttest:2: in local 'run'\n\ttest:2: in main chunk\n"
         "mm\nstack traceback:\n\ttest:3: in metamethod '__index'\n\ttest:3: in main chunk\n"},
        {"print(debug.traceback('m', 0)) print(pcall(debug.traceback))",
         "m\nstack traceback:\n\t[C]: in function 'debug.traceback'\n\ttest:1: in main chunk\n"
         "true\tstack traceback:\n\t[C]: in function 'pcall'\n\ttest:1: in main chunk\n"},
        {"local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
         "print(debug.traceback(co))",
         "stack traceback:\n\t[C]: in function 'coroutine.yield'\n\ttest:1: in function <test:1>\n"},
        // A runaway recursion: the overflow message, then the first 12 and last 10 levels.
        {"local function y() y() end local ok, m = xpcall(y, debug.traceback)\n"
         "print(ok, m:match('^test:1: stack overflow\\nstack traceback:\\n') ~= nil, select(2, m:gsub('\\n', '')),\n"
         "select(2, m:gsub('\\n\\t%.%.%.\\n', '')))",
         "false\ttrue\t24\t1\n"},
    };
    ExpectOutputs(cases);
}

// Deep stacks list the first 12 levels and the last 10, with "..." between; 23 levels and fewer
// are listed whole.
TEST(LuaDebugLib, TracebacksOfDeepStacksAreElided)
{
    auto run = [](int depth) {
        Script s;
        return s.Run("local function rec(n) if n == 0 then print(debug.traceback()) else rec(n - 1) end end rec(" +
                     std::to_string(depth) + ")");
    };
    auto levels = [](int n) {
        std::string out;
        for (int i = 0; i < n; i++)
            out += "\n\ttest:1: in upvalue 'rec'";
        return out;
    };
    const std::string bottom = "\n\ttest:1: in local 'rec'\n\ttest:1: in main chunk\n";
    // depth + 1 calls of rec and the main chunk: 32 levels, then exactly 23 levels.
    EXPECT_EQ(run(30), "stack traceback:" + levels(12) + "\n\t..." + levels(8) + bottom);
    EXPECT_EQ(run(21), "stack traceback:" + levels(21) + bottom);
    EXPECT_EQ(run(22), "stack traceback:" + levels(12) + "\n\t..." + levels(8) + bottom);
}
