// Table, math and bit32 libraries: list functions through metamethods, 32-bit integer and float rules.
#include "LuaLibTestUtil.h"

using namespace zq::luatest;

TEST(LuaTableLib, ListFunctionsMatchReference)
{
    ExpectSameAsOracle({
        "local t = {1, 2, 3}; table.insert(t, 4); table.insert(t, 1, 0); print(table.concat(t, ','))",
        "local t = {1, 2, 3}; print(table.remove(t), table.remove(t, 1), table.concat(t, ','), table.remove({}))",
        "local t = {1, 2, 3}; print(table.remove(t, 4), #t, table.remove(t, #t + 1))",
        "print(table.concat({}), table.concat({1, 2.5, 'x'}, '-'), table.concat({1, 2, 3, 4}, ',', 2, 3))",
        "print(table.unpack({1, 2, 3})); print(table.unpack({1, 2, 3}, 2)); print(table.unpack({1, 2}, 3))",
        "print(table.unpack({1, 2, 3}, -1, 1)); print(select('#', table.unpack({}, 1, 3)))",
        "local p = table.pack(1, nil, 3); print(p.n, p[1], p[2], p[3]); print(table.pack().n)",
        "local t = table.move({1, 2, 3, 4, 5}, 2, 4, 1); print(table.concat(t, ','))",
        "local t = table.move({1, 2, 3, 4, 5}, 1, 3, 3); print(table.concat(t, ','))",
        "local t = table.move({1, 2, 3}, 1, 3, 2, {}); print(t[1], t[2], t[3], t[4])",
        "local t = {5, 2, 8, 1, 9, 3, 7}; table.sort(t); print(table.concat(t, ' '))",
        "local t = {'b', 'c', 'a'}; table.sort(t, function(a, b) return a > b end); print(table.concat(t))",
        "local t = {} for i = 1, 200 do t[i] = (i * 7919) % 211 end table.sort(t) local ok = true "
        "for i = 2, 200 do ok = ok and t[i - 1] <= t[i] end print(ok, t[1], t[200])",
        "E[[table.insert({}, 3, 1)]]; E[[table.insert({}, 1, 2, 3)]]; E[[table.remove({1}, 5)]]",
        "E[[table.sort({3, 1, 'x'})]]; E[[table.sort({1, 2}, 3)]]; E[[table.concat({1, 2}, ',', 1, 3)]]",
        "E[[table.insert(nil, 1)]]; E[[table.unpack({}, 1, 1e8)]]",
    });
}

// Generated sequences of list operations (valid and invalid positions; moves never leave holes, whose border
// would depend on the table layout), run by us and by lua5.3.
TEST(LuaTableLib, GeneratedOperationsMatchReference)
{
    ExpectSameAsOracle({
        "local seed = 3 local function rnd(n) seed = (seed * 75 + 74) % 65537 return seed % n + 1 end "
        "local function ins(...) table.insert(...) end local function rem(...) local r = table.remove(...) return r "
        "end "
        "local function mov(...) local r = table.move(...) return r end "
        "local function cat(...) local r = table.concat(...) return r end "
        "for round = 1, 60 do local t = {} for i = 1, rnd(8) - 1 do t[i] = i * 10 end "
        "for step = 1, 25 do local op = rnd(5) local a, b, c = rnd(#t + 4) - 2, rnd(#t + 4) - 2, rnd(#t + 4) - 2 "
        "if op == 1 then print('ins', a, pcall(ins, t, a, step)) elseif op == 2 then print('ins', pcall(ins, t, step)) "
        "elseif op == 3 then print('rem', a, pcall(rem, t, a)) elseif op == 4 and #t > 0 then "
        "a = rnd(#t) b = a - 2 + rnd(#t - a + 2) c = rnd(#t + 1) print('mov', a, b, c, (pcall(mov, t, a, b, c))) "
        "else print('cat', a, b, pcall(cat, t, ',', a, b)) end end "
        "print(#t, table.concat(t, ' ')) print(table.unpack(t, 2, 5)) end",
        "local seed = 11 local function rnd(n) seed = (seed * 75 + 74) % 65537 return seed % n + 1 end "
        "for round = 1, 40 do local n = rnd(150) local t, seen = {}, {} for i = 1, n do local v repeat v = rnd(5000) "
        "until not seen[v] seen[v] = true t[i] = v end local desc = rnd(2) == 1 "
        "table.sort(t, desc and function(x, y) return x > y end or nil) print(n, desc, table.concat(t, ' ')) end "
        "local w = {'pear', 'Apple', 'fig', 'apple', 'kiwi', 'Fig'} table.sort(w) print(table.concat(w, ' '))",
    });
}

TEST(LuaTableLib, SettledPointsOfThisBuild)
{
    const SnippetCase cases[] = {
        // The concat message names the offending type.
        {"E[[table.concat({1, {}, 3})]]", "false\tinvalid value (table) at index 2 in table for 'concat'\n"},
        {"E[[table.concat({1, 2, true}, ',')]]", "false\tinvalid value (boolean) at index 3 in table for 'concat'\n"},
        {"E[[table.insert({}, 3, 'x')]]", "false\tbad argument #2 to 'insert' (position out of bounds)\n"},
        {"E[[table.remove({1, 2}, 7)]]", "false\tbad argument #1 to 'remove' (position out of bounds)\n"},
        {"E[[table.unpack({}, 1, math.maxinteger)]]", "false\ttoo many results to unpack\n"},
        {"E[[table.unpack({}, math.mininteger, math.maxinteger)]]", "false\ttoo many results to unpack\n"},
        {"E[[table.move({}, -1, math.maxinteger, 1)]]",
         "false\tbad argument #3 to 'move' (too many elements to move)\n"},
        {"E[[table.move({}, 1, 10, math.maxinteger)]]", "false\tbad argument #4 to 'move' (destination wrap around)\n"},
        {"E[[table.sort({5, 4, 3, 2, 1, 6, 7, 8, 9, 10}, function(a, b) return true end)]]",
         "false\tinvalid order function for sorting\n"},
        // A proxy whose metatable supplies __index and __newindex is read and written through them.
        {"local store = {3, 1, 2} local log = 0 "
         "local p = setmetatable({}, {__index = function(_, k) log = log + 1 return store[k] end, "
         "__newindex = function(_, k, v) store[k] = v end, __len = function() return #store end}) "
         "table.sort(p) print(table.concat(p, ','), table.concat(store, ','), log > 0) "
         "table.insert(p, 4) table.move(p, 1, 4, 2) print(table.concat(store, ','))",
         "1,2,3\t1,2,3\ttrue\n1,1,2,3,4\n"},
        {"local u = setmetatable({}, {__index = function(_, k) return k * 10 end}) "
         "print(table.unpack(u, 1, 3)); E[[table.insert(setmetatable({}, {__index = {}}), 1)]]",
         "10\t20\t30\ntrue\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaMathLib, ThirtyTwoBitNumbers)
{
    const SnippetCase cases[] = {
        {"print(math.maxinteger, math.mininteger, math.maxinteger + 1 == math.mininteger, math.pi, -math.huge)",
         "2147483647\t-2147483648\ttrue\t3.141593\t-inf\n"},
        {"print(string.format('%.8f', math.pi), math.pi == 3.1415927410125732)", "3.14159274\ttrue\n"},
        {"print(math.floor(3.7), math.floor(-3.5), math.ceil(3.2), math.floor(-2^31), math.floor(2^31))",
         "3\t-4\t4\t-2147483648\t2.147484e+09\n"},
        {"print(math.type(math.floor(2^31)), math.type(math.floor(-2^31)), math.floor(5), math.ceil(-0.5))",
         "float\tinteger\t5\t0\n"},
        {"print(math.modf(3.7)); print(math.modf(-2.5)); print(math.modf(5)); print(math.modf(math.huge))",
         "3\t0.7\n-2\t-0.5\n5\t0.0\ninf\t0.0\n"},
        {"print(math.fmod(7, 3), math.fmod(-7, 3), math.fmod(math.mininteger, -1), math.fmod(7.5, 2))",
         "1\t-1\t0\t1.5\n"},
        {"E[[math.fmod(1, 0)]]; print(math.fmod(1, 0.0) ~= math.fmod(1, 0.0))",
         "false\tbad argument #2 to 'fmod' (zero)\ntrue\n"},
        {"print(math.abs(-5), math.abs(math.mininteger), math.abs(-2.5), math.type(math.abs(-5)))",
         "5\t-2147483648\t2.5\tinteger\n"},
        {"print(math.log(8, 2), math.log(100, 10), math.log(1), math.log(27, 3), math.exp(0))",
         "3.0\t2.0\t0.0\t3.0\t1.0\n"},
        {"print(math.sqrt(16), math.deg(math.pi), math.rad(180) == math.pi, math.pow(2, 10), math.log10(1000))",
         "4.0\t180.0\ttrue\t1024.0\t3.0\n"},
        {"print(math.tointeger(3.0), math.tointeger(3.5), math.tointeger('8'), math.tointeger(2^31), "
         "math.tointeger({}))",
         "3\tnil\t8\tnil\tnil\n"},
        {"print(math.type(1), math.type(1.0), math.type('1'), math.ult(1, -1), math.ult(-1, 1))",
         "integer\tfloat\tnil\ttrue\tfalse\n"},
        {"print(math.max(1, 5, 3), math.min(4, 2.5, 9), math.max(2, 2.0), math.type(math.min(1, 1.0)))",
         "5\t2.5\t2\tinteger\n"},
        {"E[[math.max()]]; E[[math.min()]]",
         "false\tbad argument #1 to 'max' (value expected)\nfalse\tbad argument #1 to 'min' (value expected)\n"},
        {"print(math.frexp(8), math.ldexp(0.5, 4), math.atan(1, 1) == math.pi / 4, math.atan2 == math.atan)",
         "0.5\t8.0\ttrue\ttrue\n"},
        {"print(math.sin(0), math.cos(0), math.tan(0), math.sinh(0), math.cosh(0), math.tanh(0))",
         "0.0\t1.0\t0.0\t0.0\t1.0\t0.0\n"},
        {"math.randomseed(42) local ok = true for i = 1, 1000 do local r = math.random() "
         "local a = math.random(6) local b = math.random(-3, 3) ok = ok and r >= 0 and r <= 1 and a >= 1 and a <= 6 "
         "and b >= -3 and b <= 3 and math.type(a) == 'integer' end print(ok)",
         "true\n"},
        {"math.randomseed(7) local a = {math.random(100), math.random(100)} math.randomseed(7) "
         "print(a[1] == math.random(100), a[2] == math.random(100), math.random(3, 3))",
         "true\ttrue\t3\n"},
        {"E[[math.random(0)]]; E[[math.random(math.mininteger, math.maxinteger)]]; E[[math.random(1, 2, 3)]]",
         "false\tbad argument #1 to 'random' (interval is empty)\n"
         "false\tbad argument #1 to 'random' (interval too large)\n"
         "false\twrong number of arguments\n"},
        {"print(math.random(math.maxinteger) >= 1, math.random(-5, math.maxinteger - 5) >= -5)", "true\ttrue\n"},
        // Integer seeds are used exactly, not through a float.
        {"math.randomseed(16777217) local a = math.random(1 << 30) math.randomseed(16777216) "
         "print(a ~= math.random(1 << 30))",
         "true\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaBit32Lib, UnsignedOperandsSignedResults)
{
    const SnippetCase cases[] = {
        {"print(bit32.bnot(0), bit32.bor(0x80000000), bit32.arshift(-8, 1), bit32.lshift(1, 31))",
         "-1\t-2147483648\t-4\t-2147483648\n"},
        {"print(bit32.band(), bit32.bor(), bit32.bxor(), bit32.btest(), bit32.band(0xF0, 0x3C), bit32.bxor(5, 3, 1))",
         "-1\t0\t0\ttrue\t48\t7\n"},
        {"print(bit32.btest(1, 2), bit32.btest(3, 2), bit32.lshift(1, 32), bit32.rshift(-1, 32), bit32.rshift(-1, 28))",
         "false\ttrue\t0\t0\t15\n"},
        {"print(bit32.lshift(8, -2), bit32.rshift(8, -2), bit32.arshift(-1, 40), bit32.arshift(0x7FFFFFFF, 40))",
         "2\t32\t-1\t0\n"},
        {"print(bit32.arshift(-16, -2), bit32.arshift(-16, 4), bit32.rshift(-16, 4))", "-64\t-1\t268435455\n"},
        {"print(bit32.lrotate(1, 33), bit32.rrotate(1, 1), bit32.lrotate(0x12345678, 8), bit32.rrotate(1, -1))",
         "2\t-2147483648\t878082066\t2\n"},
        {"print(bit32.extract(0xF0, 4, 4), bit32.extract(-1, 31), bit32.extract(5, 0), bit32.extract(-1, 0, 32))",
         "15\t1\t1\t-1\n"},
        {"print(bit32.replace(0, 0xF, 4, 4), bit32.replace(-1, 0, 31), bit32.replace(0, 1, 0, 32))",
         "240\t2147483647\t1\n"},
        {"E[[bit32.extract(1, 31, 2)]]; E[[bit32.extract(1, -1)]]; E[[bit32.replace(1, 1, 0, 0)]]",
         "false\ttrying to access non-existent bits\n"
         "false\tbad argument #2 to 'extract' (field cannot be negative)\n"
         "false\tbad argument #4 to 'replace' (width must be positive)\n"},
        {"E[[bit32.band(2^32)]]", "false\tbad argument #1 to 'band' (number has no integer representation)\n"},
    };
    ExpectOutputs(cases);
}
