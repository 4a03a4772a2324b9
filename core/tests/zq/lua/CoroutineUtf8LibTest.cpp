// Coroutine and utf8 libraries.
#include "LuaLibTestUtil.h"

using namespace zq::luatest;

TEST(LuaCoroutineLib, MatchesReference)
{
    ExpectSameAsOracle({
        "local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) print('got', c) return 'done' "
        "end) "
        "print(coroutine.resume(co, 1, 2)) print(coroutine.status(co)) print(coroutine.resume(co, 'x')) "
        "print(coroutine.status(co)) print(coroutine.resume(co))",
        "local co = coroutine.create(function() error('boom') end) print(coroutine.resume(co)) "
        "print(coroutine.status(co)) print(coroutine.resume(co))",
        "local co = coroutine.create(function() error({}) end) local ok, e = coroutine.resume(co) print(ok, type(e))",
        "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end) print(gen(), gen(), gen())",
        "local f = coroutine.wrap(function() error('bad') end) print(pcall(f))",
        "local f = coroutine.wrap(function() error(42) end) print(pcall(f))",
        "local f = coroutine.wrap(function() end) f() print(pcall(f))",
        "local main, ismain = coroutine.running() print(type(main), ismain, coroutine.isyieldable()) "
        "coroutine.wrap(function() local co, m = coroutine.running() print(type(co), m, coroutine.isyieldable(), "
        "coroutine.status(co), coroutine.status(main)) end)()",
        "local outer outer = coroutine.create(function() local inner = coroutine.create(function() "
        "print(coroutine.status(outer)) end) coroutine.resume(inner) end) coroutine.resume(outer)",
        "print(coroutine.resume(coroutine.running())) print(pcall(coroutine.yield))",
        "E[[coroutine.resume(1)]]; E[[coroutine.status({})]]; E[[coroutine.create(1)]]",
        "local co = coroutine.create(function(...) return select('#', ...), ... end) print(coroutine.resume(co, nil, "
        "nil))",
        "local co = coroutine.wrap(function() local t = {} for i = 1, 3 do t[i] = coroutine.yield() end "
        "return table.concat(t, ',') end) co() co(1) co(2) print(co(3))",
    });
}

// Yields reach the resume either by returning through the interpreter (straight from Lua code)
// or by unwinding (from inside metamethods, iterators, pcall and C calls); both paths must leave
// the coroutine resumable with the same results.
TEST(LuaCoroutineLib, YieldsFromEveryKindOfFrameMatchReference)
{
    ExpectSameAsOracle({
        // a tail-called yield, a body that is yield itself, yields from nested Lua calls
        "local co = coroutine.wrap(function(a) local function f(x) return coroutine.yield(x * 2) end "
        "local b = f(a) local c = f(b) return 'end', a, b, c end) print(co(1)) print(co(5)) print(co(7))",
        "local co = coroutine.create(coroutine.yield) print(coroutine.resume(co, 1, 2)) "
        "print(coroutine.resume(co, 3)) print(coroutine.status(co), coroutine.resume(co))",
        "local co = coroutine.wrap(function(...) local n = select('#', ...) while true do n = "
        "select('#', coroutine.yield(n)) end end) print(co(), co(1, 2, 3), co(nil, nil), co())",
        // through pcall, metamethods and the generic for, interleaved with direct yields
        "local co = coroutine.wrap(function() print(pcall(function() coroutine.yield(1) coroutine.yield(2) "
        "error('in pcall') end)) coroutine.yield(3) return 'done' end) print(co()) print(co()) print(co()) "
        "print(co())",
        "local mt = {__index = function(t, k) return coroutine.yield(k) end, __lt = function(a, b) "
        "return coroutine.yield('lt') end, __add = function(a, b) return coroutine.yield('add') end} "
        "local co = coroutine.wrap(function() local t = setmetatable({}, mt) local v = t.key local l = t < t "
        "local s = t + 1 return v, l, s end) print(co()) print(co('V')) print(co(false)) print(co(10))",
        "local co = coroutine.wrap(function() local function it(_, i) if i < 3 then coroutine.yield('it', i) "
        "return i + 1 end end for i in it, nil, 0 do coroutine.yield('body', i) end return 'done' end) "
        "for _ = 1, 7 do print(co()) end",
        // a yield across a C boundary is an error that leaves the caller running
        "local co = coroutine.create(function() table.sort({3, 2, 1}, function(a, b) coroutine.yield() "
        "return a < b end) end) print(coroutine.resume(co)) print(coroutine.status(co))",
        "local co = coroutine.create(function() local x = coroutine.yield(1) error('after ' .. x) end) "
        "print(coroutine.resume(co)) print(coroutine.resume(co, 'yield')) print(coroutine.resume(co))",
        // a coroutine that resumes another from inside a yielded frame
        "local inner = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end) "
        "local outer = coroutine.wrap(function() while true do coroutine.yield(inner() * 10) end end) "
        "print(outer(), outer(), outer())",
    });
}

TEST(LuaCoroutineLib, StatusOfAFreshThreadIsSuspended)
{
    const SnippetCase cases[] = {
        {"local co = coroutine.create(print) print(coroutine.status(co), coroutine.resume(co, 'x'), "
         "coroutine.status(co))",
         "x\nsuspended\ttrue\tdead\n"},
        {"local f = coroutine.wrap(function() local x = nil; return x.y end) local ok, e = pcall(f) print(ok, "
         "e:match('attempt to index'))",
         "false\tattempt to index\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaUtf8Lib, MatchesReference)
{
    ExpectSameAsOracle({
        "print(utf8.char(72, 233, 0x4e2d, 0x1F600, 0x10FFFF):byte(1, -1))",
        "print(utf8.char(), utf8.char(65), utf8.len('héllo'), utf8.len(''), utf8.len('héllo', 3), utf8.len('abc', 4))",
        "print(utf8.codepoint('héllo', 1, -1))",
        "print(utf8.len('\\xC0\\x80'), utf8.len('a\\xFFb'), utf8.len('\\xF4\\x90\\x80\\x80'), "
        "utf8.len('\\xE0\\x80\\x80'))",
        "for p, c in utf8.codes('aé中') do print(p, c) end",
        "print(utf8.offset('aé中b', 3), utf8.offset('aé中b', -1), utf8.offset('aé中b', 0, 3), utf8.offset('abc', 5))",
        "print(utf8.offset('aé', 1), utf8.offset('aé', 3), utf8.offset('aé', 4), utf8.offset('abc', -4))",
        "print(#utf8.charpattern, ('aé中'):gsub(utf8.charpattern, '.'))",
        "E[[utf8.char(0x110000)]]; E[[utf8.char(-1)]]; E[[utf8.codepoint('\\xFF')]]; E[[utf8.codepoint('abc', 4)]]",
        "E[[utf8.offset('é', 1, 2)]]; E[[utf8.offset('a', 1, 3)]]; E[[utf8.len('abc', 5)]]; E[[utf8.len('abc', 1, 4)]]",
        "E[[for p, c in utf8.codes('a\\xFF') do end]]; E[[for p, c in utf8.codes('\\xC3\\xA9\\xA9') do end]]",
    });
    // Generated byte strings mixing valid sequences, stray continuations, overlong and out-of-range forms.
    ExpectSameAsOracle({
        "local seed = 5 local function rnd(n) seed = (seed * 75 + 74) % 65537 return seed % n + 1 end "
        "local pieces = {'a', 'Z', '\\xC3\\xA9', '\\xE4\\xB8\\xAD', '\\xF0\\x9F\\x98\\x80', '\\x80', '\\xBF', "
        "'\\xC0\\x80', "
        "'\\xC2', '\\xE0\\x80\\x80', '\\xED\\xA0\\x80', '\\xF4\\x90\\x80\\x80', '\\xF8\\x88\\x80\\x80\\x80', '\\xFF', "
        "'\\0'} "
        "local function len(...) local r = table.pack(utf8.len(...)) return table.unpack(r, 1, r.n) end "
        "local function codepoint(...) local r = table.pack(utf8.codepoint(...)) return table.unpack(r, 1, r.n) end "
        "local function offset(...) local r = table.pack(utf8.offset(...)) return table.unpack(r, 1, r.n) end "
        "for i = 1, 1500 do local t = {} for j = 1, rnd(6) - 1 do t[#t + 1] = pieces[rnd(#pieces)] end "
        "local s = table.concat(t) local a, b = rnd(#s + 3) - 2, rnd(#s + 3) - 2 "
        "print(#s, utf8.len(s), pcall(len, s, a, b)) print(pcall(codepoint, s, a, b)) "
        "print(pcall(offset, s, rnd(7) - 4, a)) "
        "print(pcall(function() local n = 0 for p, c in utf8.codes(s) do n = n + p + c end return n end)) end",
    });
    const SnippetCase cases[] = {
        {"print(utf8.len('\\xC0\\x80'))", "nil\t1\n"},
        {"E[[utf8.char(0x110000)]]", "false\tbad argument #1 to 'char' (value out of range)\n"},
        {"print(utf8.charpattern == '[\\0-\\x7F\\xC2-\\xF4][\\x80-\\xBF]*')", "true\n"},
    };
    ExpectOutputs(cases);
}
