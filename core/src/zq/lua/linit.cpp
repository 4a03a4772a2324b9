// Opens the standard libraries into a state, each as a global table.
#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

const luaL_Reg loadedlibs[] = {
    {LUA_GNAME, luaopen_base},        {LUA_LOADLIBNAME, luaopen_package}, {LUA_COLIBNAME, luaopen_coroutine},
    {LUA_TABLIBNAME, luaopen_table},  {LUA_IOLIBNAME, luaopen_io},        {LUA_OSLIBNAME, luaopen_os},
    {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},
    {LUA_DBLIBNAME, luaopen_debug},   {LUA_BITLIBNAME, luaopen_bit32},    {nullptr, nullptr}};

} // namespace

void luaL_openlibs(lua_State* L)
{
    // The libraries live for the whole state: keep them out of the nursery.
    lua_gc(L, LUA_GCNURSERYPAUSE, 1);
    for (const luaL_Reg* lib = loadedlibs; lib->func != nullptr; lib++) {
        luaL_requiref(L, lib->name, lib->func, 1);
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCNURSERYPAUSE, 0);
}
