// Standard library entry points of the engine's Lua.
#pragma once

#include "zq/lua/lua.h"

#define LUA_GNAME "_G"

LUAMOD_API int(luaopen_base)(lua_State* L);

// Opens every library available in this build.
LUALIB_API void(luaL_openlibs)(lua_State* L);
