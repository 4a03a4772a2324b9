// Base library functions this build adds or prints its own way: object ids and loadfile.
#include "LuaLibTestUtil.h"

using namespace zq::luatest;

TEST(LuaBaseLib, ObjectIdsAndLoadfile)
{
    const SnippetCase cases[] = {
        // Objects print as their type and identity number, the number objectid returns; a
        // collection (which moves young objects) changes neither.
        {"local t, f, co = {}, function() end, coroutine.create(print)\n"
         "local before = tostring(t) collectgarbage()\n"
         "for _, v in ipairs({t, f, co}) do local kind, id = tostring(v):match('^(%a+): #(0x%x+)$')\n"
         "print(kind, tonumber(id) == objectid(v)) end\n"
         "print(before == tostring(t), objectid(t) ~= objectid({}), objectid(1), objectid(nil))",
         "table\ttrue\nfunction\ttrue\nthread\ttrue\ntrue\ttrue\t0\t0\n"},
        {"E[[objectid()]]", "false\tbad argument #1 to 'objectid' (value expected)\n"},
        // loadfile: text by default, binary only when asked for, an environment, missing files.
        {"local name = os.tmpname() local f = io.open(name, 'w') f:write('#!shebang\\nreturn x, ...') f:close()\n"
         "print(loadfile(name)(1)) print(loadfile(name, 't', {x = 'env'})(2))\n"
         "f = io.open(name, 'wb') f:write(string.dump(function() return 'bin' end)) f:close()\n"
         "print(select(2, loadfile(name)):match('attempt to load a binary chunk') ~= nil, loadfile(name, 'b')())\n"
         "os.remove(name) local fn, err = loadfile(name) print(fn, err == 'cannot open ' .. name .. ': No such file or "
         "directory')",
         "nil\t1\nenv\t2\ntrue\tbin\nnil\ttrue\n"},
    };
    ExpectOutputs(cases);
}
