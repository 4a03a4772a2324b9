// os, io and package libraries: files, dates, module loading, and the features this build turns off.
#include <cstdlib>
#include <string>

#include "LuaLibTestUtil.h"

using namespace zq::luatest;

TEST(LuaIoLib, FilesMatchReference)
{
    ExpectSameAsOracle({
        "local n = os.tmpname() local f = assert(io.open(n, 'w')) print(io.type(f), f:write('one\\n', 42, ' ', 1.5, "
        "'\\n') == f) "
        "f:write('  0x1F 2e1 -.5 x\\nlast') f:close() print(io.type(f), tostring(f), io.type(42)) "
        "for l in io.lines(n) do print(l) end "
        "f = io.open(n) print(f:read('l', 'n', 'n', 'L')) print(f:read('n', 'n', 'n', 'n')) print(f:read('a')) "
        "print(f:read('a'), f:read('l'), f:read(0), f:read(1)) "
        "print(f:seek('set', 2), f:read(3), f:seek(), f:seek('end'), f:seek('cur', -4), f:read('*a')) f:close() "
        "for a, b in io.lines(n, 1, 2) do print(a, b) break end "
        "for l in io.lines(n, 'L') do io.write() print(#l) end os.remove(n)",
        "local n = os.tmpname() io.output(n) io.write('abc', 1, '\\n') print(io.output() ~= io.stdout) io.close() "
        "io.output(io.stdout) io.input(n) print(io.read('a')) print(io.read('l')) io.input():close() "
        "E[[io.read()]] io.input(io.stdin) os.remove(n)",
        "n = os.tmpname() f = io.open(n, 'w') f:close() E[[f:read()]] E[[f:close()]] "
        "print(io.type(f), pcall(io.close, f)) f = io.open(n) it = f:lines() f:close() E[[it()]] "
        "f = io.open(n, 'r') E[[f:read('x')]] E[[f:seek('bad')]] E[[f:setvbuf('bad')]] print(f:setvbuf('no')) "
        "f:close() print(io.open(n, 'a+b') ~= nil, io.open(n, 'r+') ~= nil) os.remove(n)",
        "print(io.open('/nonexistent/dir/x')) E[[io.lines('/nonexistent/dir/x')]] E[[io.open('x', 'rw')]]",
        "print(io.stderr:close()) print(io.type(io.stdout), io.stdin ~= io.stdout)",
    });
}

TEST(LuaIoLib, SettledPointsOfThisBuild)
{
    const SnippetCase cases[] = {
        {"E[[io.open('x', 'rbb')]]", "false\tbad argument #2 to 'open' (invalid mode)\n"},
        {"E[[io.popen('ls')]]; E[[io.popen()]]", "false\t'popen' not supported\n"
                                                 "false\tbad argument #1 to 'popen' (string expected, got no value)\n"},
        {"local n = os.tmpname() local f = io.open(n, 'w') f:write(0.1, ' ', 1e20, ' ', 3) f:close() "
         "f = io.open(n) print(f:read('a')) f:close() os.remove(n)",
         "0.1 1e+20 3\n"},
        {"local n = os.tmpname() local f = io.open(n, 'w') f:write(('x'):rep(20000)) f:close() f = io.open(n) "
         "print(#f:read('a'), #f:read('a')) f:close() os.remove(n)",
         "20000\t0\n"},
        {"local n = os.tmpname() local f = io.open(n, 'w') f:write(('9'):rep(250)) f:close() f = io.open(n) "
         "print(f:read('n')) f:close() os.remove(n)",
         "nil\n"},
        {"print(tostring(io.stdout):match('^file %(0x%x+%)$') ~= nil)", "true\n"},
        {"local n = os.tmpname() local f = io.open(n, 'w') f:write(('y'):rep(10000)) f:close() f = io.open(n) "
         "print(#f:read(1 << 30), f:read(1 << 30)) f:close() os.remove(n)",
         "10000\tnil\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaOsLib, DatesAndFilesMatchReference)
{
    ExpectSameAsOracle({
        "print(os.time({year = 2020, month = 1, day = 1, hour = 0}), os.time({year = 2000, month = 6, day = 15}))",
        "print(os.date('!%Y-%m-%d %H:%M:%S', 86400 * 365), os.date('!%c', 0), os.date('!%x %X %p %j', 1e9))",
        "local t = os.date('!*t', 1e9) print(t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday, t.isdst)",
        "local t = os.date('*t', 1e9) print(os.time(t))",
        "local t = {year = 2020, month = 14, day = 35, hour = 0} print(os.time(t), t.month, t.day, t.year, t.yday, "
        "t.isdst)",
        "print(os.date('!%Ey %OH %%', 0)) E[[os.date('%Q')]] E[[os.date('%E')]] E[[os.date('%Ez')]]",
        "E[[os.time({year = 2000})]] E[[os.time({year = 2000, month = 'x', day = 1})]]",
        "print(os.difftime(10, 5), math.type(os.clock()), os.getenv('ZQ_SURELY_UNSET_VARIABLE'), type(os.time()))",
        "print(os.remove('/nonexistent/file')) print(os.rename('/nonexistent/a', '/nonexistent/b'))",
        "local n = os.tmpname() local m = n .. '.x' print(os.rename(n, m), io.open(n), os.remove(m)) "
        "local r, msg, code = os.remove(m) print(r, msg:sub(#m + 1), code)",
        "print(os.setlocale(), os.setlocale('C', 'numeric'), os.setlocale(nil, 'all')) E[[os.setlocale(nil, 'bad')]]",
    });
}

TEST(LuaOsLib, SettledPointsOfThisBuild)
{
    const SnippetCase cases[] = {
        {"E[[os.time({year = 2040, month = 1, day = 1})]]",
         "false\ttime result cannot be represented in this Lua installation\n"},
        {"E[[os.difftime(1)]]", "false\tbad argument #2 to 'difftime' (number expected, got no value)\n"},
        {"local r, msg, code = os.execute('echo ran > /dev/stderr') print(r, type(msg), math.type(code))",
         "nil\tstring\tinteger\n"},
        {"print((os.execute()))", "nil\n"},
        {"local n = os.tmpname() print(n:match('^/tmp/lua_') ~= nil, io.open(n) ~= nil, os.remove(n))",
         "true\ttrue\ttrue\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaPackageLib, RequireAndSearchers)
{
    ExpectSameAsOracle({
        "print(package.config == '/\\n;\\n?\\n!\\n-\\n', package.loaded.string == string, package.loaded._G == _G)",
        "package.preload.m = function(...) print('loading', ...) return {v = 1} end "
        "local m = require('m') print(m.v, require('m') == m, package.loaded.m == m)",
        "package.preload.n = function() end print(require('n'), package.loaded.n)",
        "package.path = '/nonexistent/?.lua;/nonexistent/?/x.lua' package.cpath = '/nonexistent/?.so' "
        "E[[require('a.b')]]",
        "print(package.searchpath('a.b', '/nonexistent/?.lua;/x/?')) print(package.searchpath('a.b', '?', '', ''))",
        "package.path = 1 package.cpath = './?.so' E[[require('zz')]] package.searchers = nil E[[require('zz')]]",
        "local d = os.tmpname() os.remove(d) local f = io.open(d .. '_mod.lua', 'w') f:write('return {...}') f:close() "
        "package.path = d .. '_?.lua' local m = require('mod') print(m[1], m[2] == d .. '_mod.lua', "
        "package.searchpath('mod', package.path) == m[2]) os.remove(d .. '_mod.lua')",
        "local d = os.tmpname() os.remove(d) local f = io.open(d .. '_bad.lua', 'w') f:write('x = = 1') f:close() "
        "package.path = d .. '_?.lua' local ok, e = pcall(require, 'bad') print(ok, e:find('error loading module', 1, "
        "true)) "
        "os.remove(d .. '_bad.lua')",
    });
}

TEST(LuaPackageLib, SettledPointsOfThisBuild)
{
    const SnippetCase cases[] = {
        {"print(package.loadlib('libm.so', '*'))",
         "nil\tdynamic libraries not enabled; check your Lua installation\tabsent\n"},
        {"print(#package.searchers, type(package.cpath), type(package.path))", "4\tstring\tstring\n"},
        // A C library found on the path cannot load.
        {"local d = os.tmpname() os.remove(d) io.open(d .. '_c.so', 'w'):close() package.cpath = d .. '_?.so' "
         "local ok, e = pcall(require, 'c') print(ok, e == \"error loading module 'c' from file '\" .. d .. "
         "\"_c.so':\\n\\tdynamic libraries not enabled; check your Lua installation\") "
         "package.path = '' local ok2, e2 = pcall(require, 'c.sub') print(ok2, e2:match('dynamic libraries') ~= nil) "
         "os.remove(d .. '_c.so')",
         "false\ttrue\nfalse\ttrue\n"},
        // Module files are source text: a precompiled chunk on the path is refused.
        {"local d = os.tmpname() os.remove(d) local f = io.open(d .. '_bin.lua', 'wb') "
         "f:write(string.dump(function() return 1 end)) f:close() package.path = d .. '_?.lua' "
         "local ok, e = pcall(require, 'bin') print(ok, e:match('attempt to load a binary chunk') ~= nil) "
         "os.remove(d .. '_bin.lua')",
         "false\ttrue\n"},
    };
    ExpectOutputs(cases);
}

TEST(LuaPackageLib, PathsComeFromTheEnvironmentUnlessDisabled)
{
    const std::string dflt = "/usr/local/share/lua/5.3/?.lua;/usr/local/share/lua/5.3/?/init.lua;"
                             "/usr/local/lib/lua/5.3/?.lua;/usr/local/lib/lua/5.3/?/init.lua;./?.lua;./?/init.lua";
    setenv("LUA_PATH_5_3", "/a/?.lua;;/b/?.lua", 1);
    setenv("LUA_CPATH", "/c/?.so", 1);
    {
        Script s;
        EXPECT_EQ(s.Run("print(package.path) print(package.cpath)"), "/a/?.lua;" + dflt + ";/b/?.lua\n/c/?.so\n");
    }
    // Registry field LUA_NOENV: the defaults win.
    lua_State* L = luaL_newstate();
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    EXPECT_EQ(std::string(lua_tostring(L, -1)), dflt);
    lua_close(L);
    unsetenv("LUA_PATH_5_3");
    unsetenv("LUA_CPATH");
}
