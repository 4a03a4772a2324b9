// Runs a Lua script file with the engine's VM: luarun [-b] script.lua [args...]
// -b also accepts precompiled chunks. Extra arguments are passed to the chunk as '...'.
#include <cstdio>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"
#include "zq/lua/lualib.h"

namespace {

int MessageHandler(lua_State* L)
{
    const char* msg = lua_tostring(L, 1);
    if (msg == nullptr)
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// The VM never collects on its own (its host drives the collector): like the engine's
// per-frame housekeeping, the runner empties the nursery often. The major collector is
// paced like lua5.3's with its default pause: a cycle starts once the heap has doubled
// since the last one ended and then advances a step at a time, so long scripts run in
// bounded memory and scripts that allocate little pay for little collection.
int gThresholdKb = 0;
bool gCycle = false;

void CollectHook(lua_State* L, lua_Debug*)
{
    lua_gc(L, LUA_GCNURSERYCOLLECT, 0);
    if (!gCycle && lua_gc(L, LUA_GCCOUNT, 0) >= gThresholdKb)
        gCycle = true;
    if (gCycle && lua_gc(L, LUA_GCSTEP, 0) != 0) {
        gCycle = false;
        gThresholdKb = 2 * lua_gc(L, LUA_GCCOUNT, 0);
    }
}

// Overflow reports concern the host's collection pace, not the script: the runner keeps its
// output to what the script prints.
void QuietEvents(lua_State*, void*, int, int) {}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const char* mode = "t";
    if (argc > 1 && strcmp(argv[1], "-b") == 0) {
        mode = "bt";
        first = 2;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: luarun [-b] script.lua [args...]\n");
        return 2;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        fprintf(stderr, "luarun: cannot create state: not enough memory\n");
        return 1;
    }
    luaL_openlibs(L);
    lua_setgcevent(L, QuietEvents, nullptr);
    lua_sethook(L, CollectHook, LUA_MASKCOUNT, 20000);
    lua_pushcfunction(L, MessageHandler);
    int status = luaL_loadfilex(L, argv[first], mode);
    if (status == LUA_OK) {
        for (int i = first + 1; i < argc; i++)
            lua_pushstring(L, argv[i]);
        status = lua_pcall(L, argc - first - 1, 0, 1);
    }
    if (status != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        fprintf(stderr, "luarun: %s\n", msg ? msg : "(error object is not a string)");
    }
    lua_close(L);
    return status == LUA_OK ? 0 : 1;
}
