// String library: patterns, format and pack with the configured 32-bit number sizes.
#include "LuaLibTestUtil.h"

using namespace zq::luatest;

TEST(LuaStringLib, BasicsMatchReference)
{
    ExpectSameAsOracle({
        "print(('hello'):len(), #'', ('abc'):upper(), ('AbC'):lower(), ('abc'):reverse())",
        "print(('hello'):sub(2, 3), ('hello'):sub(-3), ('hello'):sub(0), ('hello'):sub(4, 2), ('hello'):sub(-100, 2))",
        "print(('hello'):byte(), ('hello'):byte(-1), ('hello'):byte(2, 4), ('hello'):byte(10))",
        "print(string.char(72, 105), string.char(), ('ab'):rep(3), ('ab'):rep(3, ','), ('x'):rep(0), ('x'):rep(-1))",
        "E[[string.char(256)]]; E[[string.rep()]]; E[[string.rep('x', 1, 2)]]",
        "local s = 'x'; print(s:upper(), #s, ('%d'):format(5))",
    });
}

TEST(LuaStringLib, PatternsMatchReference)
{
    ExpectSameAsOracle({
        "print(('hello world'):find('o w'), ('hello'):find('l'), ('hello'):find('l', 4), ('hello'):find('xyz'))",
        "print(('a.b'):find('.', 1, true), ('a+b'):find('+', 1, true), ('abc'):find('', 10), ('abc'):find('', 4))",
        "print(('hello'):find('l+'), ('hello'):match('(h)(e)'), ('key = value'):match('(%w+)%s*=%s*(%w+)'))",
        "print(('  trim  '):match('^%s*(.-)%s*$'), ('abc'):match('^b'), ('abc'):match('c$'), ('a$c'):match('a$c'))",
        "print(('THE (quick) fox'):find('%((%a+)%)'), ('f(a(b)c)d'):match('%b()'), ('[[x]]'):match('%[(.*)%]'))",
        "print(('hello'):match('()ll()'), ('aaa'):match('a-'), ('aaa'):match('a-$'), ('aaab'):match('a*b'))",
        "print(('THE quick'):gsub('%f[%a]%a+', 'W'), ('x = 1; y = 22'):gsub('%d+', function(d) return d * 2 end))",
        "print(('abc'):gsub('%w', '%0%0'), ('hello world'):gsub('(%w+) (%w+)', '%2 %1'), ('abc'):gsub('', '-'))",
        "print(('$name is $age'):gsub('%$(%w+)', {name = 'bob', age = 7}), ('abc'):gsub('b', false and 1 or '%%'))",
        "print(('abcabc'):gsub('b', 'X', 1), ('abc'):gsub('^a', 'X'), ('aaa'):gsub('^a', 'X'), ('abc'):gsub('x*', "
        "'-'))",
        "print(('a,b,,c'):gsub(',', ';'), ('hello'):gsub('l', {l = false}), ('abba'):match('(a)(b)%2%1'))",
        "print(('[a-]'):match('[%[%]]'), ('x-y'):match('[a%-z]'), ('Z'):match('[^%l]'), ('5'):match('[%d]'))",
        "print(('\\0a\\0'):find('a'), ('a\\0b'):match('%z'), #('a\\0b'):gsub('%z', 'Z'))",
        "local t = {} for k, v in ('a=1, b=2, c=3'):gmatch('(%w+)=(%w+)') do t[#t + 1] = k .. v end "
        "print(table.concat(t, ';'))",
        "local t = {} for w in ('one two  three'):gmatch('%a+') do t[#t + 1] = w end print(table.concat(t, '|'))",
        "local t = {} for p in ('abc'):gmatch('()') do t[#t + 1] = p end print(table.concat(t, ' '))",
        "E[[string.find('a', '(')]]; E[[string.find('a', '%')]]; E[[string.find('a', '[a')]]",
        "E[[string.find('a', '%b')]]; E[[string.match('a', '%f')]]; E[[string.gsub('a', 'a', '%2')]]",
        "E[[string.gsub('a', 'a', '%x')]]; E[[string.gsub('a', 'a', {a = true})]]",
        "E[[string.gsub('a', 'a')]]; E[[string.find('a', ')')]]; E[[string.find('a', '%1')]]",
        "E[[string.match(('a'):rep(250), ('a?'):rep(250))]]; E[[string.find('a', ('()'):rep(33))]]",
    });
}

// Thousands of generated patterns and format specs, each run by us and by lua5.3 (same generator, no wide numbers).
TEST(LuaStringLib, GeneratedPatternsAndFormatsMatchReference)
{
    ExpectSameAsOracle({
        "local seed = 1234 local function rnd(n) seed = (seed * 75 + 74) % 65537 return seed % n + 1 end "
        "local atoms = {'a', 'b', '.', '%a', '%d', '%s', '[ab]', '[^a]', '[a-c]', '%w', '(', ')', '()', '%1', '^', "
        "'$', "
        "'%b()', '%f[%w]', 'x', '%%', '[%d_]', '%u', '[%]]', '%.'} "
        "local quants = {'', '', '', '*', '+', '-', '?'} "
        "local subjects = {'', 'abc', 'aab12 c', '(a(b)c)', 'hello world_42', 'ba$ab', '  x  ', 'abcabcabc', 'a.b.c', "
        "'1 2 3', 'ABC]'} "
        "for i = 1, 3000 do local p = {} for j = 1, rnd(5) do p[#p + 1] = atoms[rnd(#atoms)] .. quants[rnd(#quants)] "
        "end "
        "p = table.concat(p) local s = subjects[rnd(#subjects)] local init = rnd(6) - 3 "
        "print(p, init, pcall(string.find, s, p, init)) print(pcall(string.match, s, p, init)) end",
        "local seed = 99 local function rnd(n) seed = (seed * 75 + 74) % 65537 return seed % n + 1 end "
        "local flags = {'', '-', '+', ' ', '#', '0', '-0', '+ '} local convs = {'d', 'i', 'x', 'X', 'o', 'c', 's', "
        "'q', "
        "'e', 'E', 'f', 'g', 'G', 'a'} "
        "local values = {0, 1, -1, 42, 255, 65, 16777215, -70000, 0.5, -1.25, 100.0, 1024.75} "
        "for i = 1, 2000 do local f = '%' .. flags[rnd(#flags)] if rnd(2) == 1 then f = f .. (rnd(30) - 1) end "
        "if rnd(2) == 1 then f = f .. '.' .. (rnd(20) - 1) end local c = convs[rnd(#convs)] f = f .. c "
        "local v = values[rnd(#values)] if c == 's' or c == 'q' then v = tostring(rnd(1000)) .. 'ab\"\\n' end "
        "if c == 'c' then v = rnd(90) + 32 end "
        "if ('diXxoc'):find(c, 1, true) then v = math.tointeger(math.abs(v)) or 7 end "
        "print(f, pcall(string.format, f, v)) end",
        "local seed = 7 local function rnd(n) seed = (seed * 75 + 74) % 65537 return seed % n + 1 end "
        "local opts = {'b', 'B', 'h', 'H', 'i', 'I', 'i1', 'i3', 'I2', 'i8', 'l', 'L', 'I16', 'f', 'd', 's1', 's2', "
        "'z', "
        "'c3', 'x', 'Xi4', '!', '!2', '!4', '<', '>', '=', ' '} "
        "for i = 1, 1500 do local fmt, vals = {}, {} for j = 1, rnd(5) do local o = opts[rnd(#opts)] fmt[#fmt + 1] = o "
        "local k = o:sub(1, 1) if ('bBhHiIlL'):find(k, 1, true) then vals[#vals + 1] = rnd(200) - (k:match('%l') and "
        "100 or 1) "
        "elseif k == 'f' or k == 'd' then vals[#vals + 1] = rnd(64) / 8 elseif k == 's' or k == 'z' then "
        "vals[#vals + 1] = ('q'):rep(rnd(4) - 1) elseif k == 'c' then vals[#vals + 1] = 'abc' end end "
        "fmt = table.concat(fmt) local ok, packed = pcall(function() local r = string.pack(fmt, table.unpack(vals)) "
        "return r end) "
        "if ok then print(fmt, string.packsize((fmt:gsub('[sz]%d*', ''))), packed:byte(1, -1)) "
        "print(pcall(function() local r = table.pack(string.unpack(fmt, packed)) return table.unpack(r, 1, r.n) end)) "
        "else print(fmt, packed) end end",
    });
}

TEST(LuaStringLib, EmptyMatchesAfterAMatchFollowTheReleasedBehaviour)
{
    // After a non-empty match, an empty match at the same place still counts (as the 5.3.2 release does).
    const SnippetCase cases[] = {
        {"print(('abc'):gsub('%w*', '-'))", "--\t2\n"},
        {"print(('hello world'):gsub('o*', 'X'))", "XhXeXlXlXX XwXXrXlXdX\t12\n"},
        {"local t = {} for w in ('abc'):gmatch('%w*') do t[#t + 1] = '[' .. w .. ']' end print(table.concat(t))",
         "[abc][]\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaStringLib, FormatUsesFloatAndThirtyTwoBitItems)
{
    ExpectSameAsOracle({
        "print(string.format('%5d|%-5d|%05d|%+d|% d|%x|%X|%#o|%c%c', 42, 42, 42, 42, 42, 255, 255, 8, 72, 105))",
        "print(string.format('%s|%10s|%-10s|%.2s|%5.1s|', 'abc', 'abc', 'abc', 'abc', 'abc'))",
        "print(string.format('%5.2f|%.3e|%g|%g|%G|%.1f', 3.14159, 1234.5, 0.5, 1e20, 1e-10, 2.25))",
        "print(string.format('%q', 'a\"b\\\\c\\nd\\0e\\r1\\0012\\200'))",
        "print(string.format('%s %s %s %s', nil, true, 12, 'x'), string.format('%%'), string.format('%d', 3.0))",
        "print(string.format('%s', setmetatable({}, {__tostring = function() return 'T' end})))",
        "print(#string.format('%s', ('x'):rep(200)), #string.format('%-99.99s', ('x'):rep(200)))",
        "E[[string.format('%d', 3.5)]]; E[[string.format('%d', 'x')]]",
        "E[[string.format('%------d', 1)]]; E[[string.format('%100d', 1)]]",
        "E[[string.format('%.123f', 1)]]; E[[string.format('%y', 1)]]; E[[string.format('%d')]]",
        "E[[string.format('%10s', 'a\\0b')]]; print(string.format('%s', 'a\\0b') == 'a\\0b')",
    });
    const SnippetCase cases[] = {
        {"print(string.format('%x %d %u', -1, math.mininteger, 4294967295 // 1 | 0))",
         "ffffffff -2147483648 4294967295\n"},
        {"print(string.format('%.10f', 0.1), string.format('%.3f', 16777217))", "0.1000000015\t16777216.000\n"},
        {"print(string.format('%a', 1.0), string.format('%g', math.pi), string.format('%.9g', math.pi))",
         "0x1p+0\t3.14159\t3.14159274\n"},
        {"print(#string.format('%99.99f', 3.4e38))", "139\n"},
        {"E[[('x'):rep(1e9, 'yy')]]", "false\tresulting string too large\n"},
        {"print(#(''):rep(math.maxinteger), #('ab'):rep(3, ''))", "0\t6\n"},
        {"E[[string.format('%d', 2^31)]]",
         "false\tbad argument #2 to 'format' (number has no integer representation)\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaStringLib, PackUsesTheConfiguredSizes)
{
    const SnippetCase cases[] = {
        {"print(string.packsize('b'), string.packsize('h'), string.packsize('i'), string.packsize('l'),"
         " string.packsize('j'), string.packsize('T'), string.packsize('f'), string.packsize('n'),"
         " string.packsize('d'), string.packsize('i3'), string.packsize('c5'), string.packsize('x'))",
         "1\t2\t4\t8\t4\t4\t4\t4\t8\t3\t5\t1\n"},
        {"print(string.packsize('bd'), string.packsize('!bd'), string.packsize('!4bd'), string.packsize('!b Xi4'))",
         "9\t16\t12\t4\n"},
        {"print(string.pack('<i4', 100):byte(1, -1))", "100\t0\t0\t0\n"},
        {"print(string.pack('>I2', 258):byte(1, -1))", "1\t2\n"},
        {"print(string.pack('=i2', -2):byte(1, -1))", "254\t255\n"},
        {"print(string.pack('j', -1):byte(1, -1))", "255\t255\t255\t255\n"},
        {"print(string.pack('<i8', -2):byte(1, -1))", "254\t255\t255\t255\t255\t255\t255\t255\n"},
        {"print(string.pack('s', 'ab'):byte(1, -1))", "2\t0\t0\t0\t97\t98\n"},
        {"print(string.pack('>s2z', 'ab', 'c'):byte(1, -1))", "0\t2\t97\t98\t99\t0\n"},
        {"print(string.pack('f', 1.5):byte(1, -1))", "0\t0\t192\t63\n"},
        {"print(string.pack('>d', 1.5):byte(1, -1))", "63\t248\t0\t0\t0\t0\t0\t0\n"},
        {"print(string.unpack('<h', '\\1\\2'), string.unpack('>i3', '\\255\\255\\254'), string.unpack('B', '\\200'))",
         "513\t-2\t200\t2\n"},
        {"print(string.unpack('<i8', string.pack('<i8', math.mininteger)))", "-2147483648\t9\n"},
        {"print(string.unpack('<I8', string.pack('<I8', 7)), string.unpack('j', string.pack('j', math.maxinteger)))",
         "7\t2147483647\t5\n"},
        {"print(string.unpack('d', string.pack('d', 0.1)) == 0.1, string.unpack('n', string.pack('n', 1/3)) == 1/3)",
         "true\ttrue\n"},
        {"print(string.unpack('z c2 s1', 'hi\\0ab\\3xyz'))", "hi\tab\txyz\t10\n"},
        {"print(string.unpack('b', 'abc', -1), string.unpack('<!4 b i4', 'x\\0\\0\\0\\1\\0\\0\\0'))",
         "99\t120\t1\t9\n"},
        {"E[[string.pack('j', 2^31)]]", "false\tbad argument #2 to 'pack' (number has no integer representation)\n"},
        {"E[[string.pack('i17', 1)]]", "false\tintegral size (17) out of limits [1,16]\n"},
        {"E[[string.pack('i2', 40000)]]", "false\tbad argument #2 to 'pack' (integer overflow)\n"},
        {"E[[string.pack('I1', 256)]]", "false\tbad argument #2 to 'pack' (unsigned overflow)\n"},
        {"E[[string.pack('c3', 'ab')]]", "false\tbad argument #2 to 'pack' (wrong length)\n"},
        {"E[[string.pack('z', 'a\\0b')]]", "false\tbad argument #2 to 'pack' (string contains zeros)\n"},
        {"E[[string.pack('s1', ('x'):rep(256))]]",
         "false\tbad argument #2 to 'pack' (string length does not fit in given size)\n"},
        {"E[[string.pack('c', 'a')]]", "false\tmissing size for format option 'c'\n"},
        {"E[[string.pack('y', 1)]]", "false\tinvalid format option 'y'\n"},
        {"E[[string.pack('Xc1')]]", "false\tbad argument #1 to 'pack' (invalid next option for option 'X')\n"},
        {"E[[string.pack('!3 i4', 1)]]",
         "false\tbad argument #1 to 'pack' (format asks for alignment not power of 2)\n"},
        {"E[[string.packsize('s')]]", "false\tbad argument #1 to 'packsize' (variable-length format)\n"},
        {"E[[string.packsize('c1000000000c1000000000c1000000000')]]",
         "false\tbad argument #1 to 'packsize' (format result too large)\n"},
        {"E[[string.unpack('i8', '\\0\\0\\0\\0\\1\\0\\0\\0')]]",
         "false\t8-byte integer does not fit into Lua Integer\n"},
        {"E[[string.unpack('I5', '\\255\\255\\255\\255\\255')]]",
         "false\t5-byte integer does not fit into Lua Integer\n"},
        {"E[[string.unpack('i4', 'abc')]]", "false\tbad argument #2 to 'unpack' (data string too short)\n"},
        {"E[[string.unpack('b', 'a', 5)]]", "false\tbad argument #3 to 'unpack' (initial position out of string)\n"},
        {"E[[string.unpack('s', '\\9\\0\\0\\0ab')]]", "false\tbad argument #2 to 'unpack' (data string too short)\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaStringLib, DumpRoundTripsThroughLoadOnlyWhenAskedFor)
{
    const SnippetCase cases[] = {
        {"local f = load(string.dump(function(a) return a * 2 end), 'd', 'b'); print(f(21))", "42\n"},
        {"E[[string.dump(print)]]", "false\tunable to dump given function\n"},
        {"print(load(string.dump(function() end), 'd', 't'))", "nil\tattempt to load a binary chunk (mode is 't')\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaStringLib, StringsIndexTheStringTable)
{
    const SnippetCase cases[] = {
        {"print(('x').upper == string.upper, getmetatable('').__index == string)", "true\ttrue\n"},
        {"print(#string.format('%s', 1.5), tostring(1e15), string.format('%.14g', 0.1))",
         "3\t1e+15\t0.10000000149012\n"},
    };
    ExpectOutputs(cases);
}
