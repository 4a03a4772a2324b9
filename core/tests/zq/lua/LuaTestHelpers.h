// Runs Lua snippets through the C API and captures what they print.
#pragma once

#include <string>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"
#include "zq/lua/lualib.h"

namespace zq::luatest {

// A state with the base library whose 'print' appends to a string.
class Script
{
public:
    Script()
    {
        mL = luaL_newstate();
        luaL_openlibs(mL);
        lua_pushlightuserdata(mL, &mOut);
        lua_pushcclosure(mL, &Script::Print, 1);
        lua_setglobal(mL, "print");
    }
    ~Script() { lua_close(mL); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    lua_State* L() const { return mL; }

    // Runs 'code'; returns the printed text, or "error: <message>" when loading or running fails.
    std::string Run(const std::string& code, const char* name = "=test")
    {
        mOut.clear();
        int status = luaL_loadbufferx(mL, code.data(), code.size(), name, "t");
        if (status == LUA_OK)
            status = lua_pcall(mL, 0, 0, 0);
        if (status != LUA_OK) {
            size_t len;
            const char* msg = luaL_tolstring(mL, -1, &len);
            mOut += "error: ";
            mOut.append(msg, len);
            lua_pop(mL, 2);
        }
        return mOut;
    }

private:
    static int Print(lua_State* L)
    {
        auto* out = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
        int n = lua_gettop(L);
        for (int i = 1; i <= n; i++) {
            if (i > 1)
                *out += '\t';
            size_t len;
            const char* s = luaL_tolstring(L, i, &len);
            out->append(s, len);
            lua_pop(L, 1);
        }
        *out += '\n';
        return 0;
    }

    lua_State* mL;
    std::string mOut;
};

} // namespace zq::luatest
