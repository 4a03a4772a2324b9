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
    const SnippetCase cases[] = {
        {"print(utf8.len('\\xC0\\x80'))", "nil\t1\n"},
        {"E[[utf8.char(0x110000)]]", "false\tbad argument #1 to 'char' (value out of range)\n"},
        {"print(utf8.charpattern == '[\\0-\\x7F\\xC2-\\xF4][\\x80-\\xBF]*')", "true\n"},
    };
    ExpectOutputs(cases);
}
