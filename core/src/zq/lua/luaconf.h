// Build configuration of the engine's Lua: 32-bit numbers and the engine's limits.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#define LUA_INTEGER int32_t
#define LUA_NUMBER float
#define LUA_UNSIGNED uint32_t
#define LUA_KCONTEXT intptr_t

#define LUA_MAXINTEGER INT32_MAX
#define LUA_MININTEGER INT32_MIN

#define LUA_NUMBER_FMT "%.7g"
#define LUAI_NUMFFORMAT "%.7g"
#define LUA_INTEGER_FMT "%d"
#define LUAI_UACNUMBER double
#define LUAI_UACINT int

#define LUAI_MAXSTACK 1000000
#define LUAI_EXTRASPACE (sizeof(void*))
#define LUA_IDSIZE 60
#define LUAI_MAXSHORTLEN 40
#define LUAL_BUFFERSIZE 1024
#define LUA_MINBUFFER 32
#define LUAI_GCPAUSE 200
#define LUAI_GCMUL 200

#define LUA_API extern "C"
#define LUALIB_API extern "C"
#define LUAMOD_API extern "C"
