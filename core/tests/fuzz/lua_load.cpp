// Fuzzes chunk loading (text and binary) and runs whatever loads under an instruction budget.
#include <cstddef>
#include <cstdint>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"
#include "zq/lua/lualib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = luaL_newstate();
    if (L == nullptr)
        return 0;
    luaL_openlibs(L);
    lua_sethook(
        L, [](lua_State* L, lua_Debug*) { luaL_error(L, "budget"); }, LUA_MASKCOUNT, 10000);
    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(data), size, "=fuzz", "bt") == LUA_OK)
        lua_pcall(L, 0, 0, 0);
    lua_close(L);
    return 0;
}
