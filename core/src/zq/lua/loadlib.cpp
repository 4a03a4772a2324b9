// Package library: 'require', module searchers and search paths; dynamic C libraries are disabled.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

constexpr const char* kDefaultPath = "/usr/local/share/lua/5.3/?.lua;/usr/local/share/lua/5.3/?/init.lua;"
                                     "/usr/local/lib/lua/5.3/?.lua;/usr/local/lib/lua/5.3/?/init.lua;"
                                     "./?.lua;./?/init.lua";
constexpr const char* kDefaultCPath = "/usr/local/lib/lua/5.3/?.so;/usr/local/lib/lua/5.3/loadall.so;./?.so";
constexpr const char* kConfig = "/\n;\n?\n!\n-\n";
constexpr const char* kDirSep = "/";
constexpr char kPathSep = ';';
constexpr const char* kPathMark = "?";
constexpr const char* kDynamicLibsMessage = "dynamic libraries not enabled; check your Lua installation";

// Registry key of the loaded-C-libraries table (its address is the key).
const int kClibsKey = 0;

int ll_loadlib(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_pushnil(L);
    lua_pushstring(L, kDynamicLibsMessage);
    lua_pushliteral(L, "absent");
    return 3;
}

bool Readable(const char* filename)
{
    FILE* f = fopen(filename, "r");
    if (f == nullptr)
        return false;
    fclose(f);
    return true;
}

// Pushes the next template of 'path' (from *pos); false when none is left.
bool NextTemplate(lua_State* L, const char** pos)
{
    const char* path = *pos;
    while (*path == kPathSep)
        path++;
    if (*path == '\0')
        return false;
    const char* end = strchr(path, kPathSep);
    if (end == nullptr)
        end = path + strlen(path);
    lua_pushlstring(L, path, static_cast<size_t>(end - path));
    *pos = end;
    return true;
}

// Returns the first readable file for 'name' in 'path' (pushed), or null with the tried names pushed.
const char* SearchPath(lua_State* L, const char* name, const char* path, const char* sep, const char* dirsep)
{
    lua_pushliteral(L, ""); // names tried so far
    int triedIdx = lua_gettop(L);
    if (*sep != '\0' && strchr(name, *sep) != nullptr)
        name = luaL_gsub(L, name, sep, dirsep);
    else
        lua_pushstring(L, name);
    int nameIdx = lua_gettop(L);
    while (NextTemplate(L, &path)) {
        const char* filename = luaL_gsub(L, lua_tostring(L, -1), kPathMark, lua_tostring(L, nameIdx));
        lua_remove(L, -2);
        if (Readable(filename)) {
            lua_remove(L, nameIdx);
            lua_remove(L, triedIdx);
            return lua_tostring(L, -1);
        }
        lua_pushfstring(L, "%s\n\tno file '%s'", lua_tostring(L, triedIdx), filename);
        lua_replace(L, triedIdx);
        lua_pop(L, 1);
    }
    lua_pop(L, 1); // the name: the tried list stays
    return nullptr;
}

int ll_searchpath(lua_State* L)
{
    const char* f = SearchPath(L, luaL_checkstring(L, 1), luaL_checkstring(L, 2), luaL_optstring(L, 3, "."),
                               luaL_optstring(L, 4, kDirSep));
    if (f != nullptr)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

const char* FindFile(lua_State* L, const char* name, const char* pname, const char* dirsep)
{
    lua_getfield(L, lua_upvalueindex(1), pname);
    const char* path = lua_tostring(L, -1);
    if (path == nullptr)
        luaL_error(L, "'package.%s' must be a string", pname);
    const char* res = SearchPath(L, name, path, ".", dirsep);
    lua_remove(L, -2); // the path
    return res;
}

int CheckLoad(lua_State* L, bool ok, const char* filename)
{
    if (ok) {
        lua_pushstring(L, filename); // second argument to the loader
        return 2;
    }
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
                      lua_tostring(L, -1));
}

int searcher_preload(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
    if (lua_getfield(L, -1, name) == LUA_TNIL)
        lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
    return 1;
}

int searcher_Lua(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* filename = FindFile(L, name, "path", kDirSep);
    if (filename == nullptr)
        return 1; // the list of tried files
    // Module sources are text: a precompiled chunk found on the path is refused.
    return CheckLoad(L, luaL_loadfilex(L, filename, "t") == LUA_OK, filename);
}

// Loading a C library always fails in this build; the message says why.
int LoadCLibrary(lua_State* L)
{
    lua_pushstring(L, kDynamicLibsMessage);
    return 1;
}

int searcher_C(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* filename = FindFile(L, name, "cpath", kDirSep);
    if (filename == nullptr)
        return 1;
    LoadCLibrary(L);
    return CheckLoad(L, false, filename);
}

int searcher_Croot(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* p = strchr(name, '.');
    if (p == nullptr)
        return 0; // a root name was already tried by the C searcher
    lua_pushlstring(L, name, static_cast<size_t>(p - name));
    const char* filename = FindFile(L, lua_tostring(L, -1), "cpath", kDirSep);
    if (filename == nullptr)
        return 1;
    LoadCLibrary(L);
    return CheckLoad(L, false, filename);
}

// Leaves the loader and its extra value on the stack.
void FindLoader(lua_State* L, const char* name)
{
    if (lua_getfield(L, lua_upvalueindex(1), "searchers") != LUA_TTABLE)
        luaL_error(L, "'package.searchers' must be a table");
    int searchers = lua_gettop(L);
    lua_pushliteral(L, ""); // accumulated messages
    int msg = lua_gettop(L);
    for (int i = 1;; i++) {
        if (lua_rawgeti(L, searchers, i) == LUA_TNIL)
            luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, msg));
        lua_pushstring(L, name);
        lua_call(L, 1, 2);
        if (lua_isfunction(L, -2)) {
            lua_remove(L, msg);
            lua_remove(L, searchers);
            return;
        }
        if (lua_isstring(L, -2)) {
            lua_pop(L, 1);
            lua_pushvalue(L, msg);
            lua_insert(L, -2);
            lua_concat(L, 2);
            lua_replace(L, msg);
        } else
            lua_pop(L, 2);
    }
}

int ll_require(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, 2, name);
    if (lua_toboolean(L, -1))
        return 1; // already loaded
    lua_pop(L, 1);
    FindLoader(L, name);
    lua_pushstring(L, name);
    lua_insert(L, -2); // loader(name, extra)
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1))
        lua_setfield(L, 2, name);
    if (lua_getfield(L, 2, name) == LUA_TNIL) { // the module set no value
        lua_pushboolean(L, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, 2, name);
    }
    return 1;
}

int UnloadNothing(lua_State*)
{
    return 0;
}

void SetPath(lua_State* L, const char* fieldname, const char* envname1, const char* envname2, const char* def)
{
    const char* path = getenv(envname1);
    if (path == nullptr)
        path = getenv(envname2);
    lua_getfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    bool noEnv = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (path == nullptr || noEnv)
        lua_pushstring(L, def);
    else {
        const char* dflt = lua_pushfstring(L, ";%s;", def);
        luaL_gsub(L, path, ";;", dflt);
        lua_remove(L, -2);
    }
    lua_setfield(L, -2, fieldname);
}

const luaL_Reg pk_funcs[] = {
    {"loadlib", ll_loadlib}, {"searchpath", ll_searchpath}, {"preload", nullptr}, {"cpath", nullptr},
    {"path", nullptr},       {"searchers", nullptr},        {"loaded", nullptr},  {nullptr, nullptr}};

void CreateClibsTable(lua_State* L)
{
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, UnloadNothing);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kClibsKey);
}

void CreateSearchersTable(lua_State* L)
{
    static const lua_CFunction searchers[] = {searcher_preload, searcher_Lua, searcher_C, searcher_Croot};
    lua_createtable(L, 4, 0);
    for (int i = 0; i < 4; i++) {
        lua_pushvalue(L, -2); // the package table
        lua_pushcclosure(L, searchers[i], 1);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "searchers");
}

} // namespace

int luaopen_package(lua_State* L)
{
    CreateClibsTable(L);
    luaL_newlib(L, pk_funcs);
    CreateSearchersTable(L);
    SetPath(L, "path", "LUA_PATH_5_3", "LUA_PATH", kDefaultPath);
    SetPath(L, "cpath", "LUA_CPATH_5_3", "LUA_CPATH", kDefaultCPath);
    lua_pushstring(L, kConfig);
    lua_setfield(L, -2, "config");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_setfield(L, -2, "loaded");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD");
    lua_setfield(L, -2, "preload");
    lua_pushglobaltable(L);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, ll_require, 1);
    lua_setfield(L, -2, "require");
    lua_pop(L, 1); // the global table
    return 1;
}
