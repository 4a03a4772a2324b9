// Base library: the global functions every script can use.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

int luaB_print(lua_State* L)
{
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t l;
        const char* s = lua_tolstring(L, -1, &l);
        if (s == nullptr)
            return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            fwrite("\t", 1, 1, stdout);
        fwrite(s, 1, l, stdout);
        lua_pop(L, 1);
    }
    fwrite("\n", 1, 1, stdout);
    fflush(stdout);
    return 0;
}

const char* b_str2int(const char* s, int base, lua_Integer* pn)
{
    lua_Unsigned n = 0;
    bool neg = false;
    s += strspn(s, " \f\n\r\t\v");
    if (*s == '-') {
        s++;
        neg = true;
    } else if (*s == '+')
        s++;
    if (!isalnum((unsigned char)*s))
        return nullptr;
    do {
        int digit = isdigit((unsigned char)*s) ? *s - '0' : (toupper((unsigned char)*s) - 'A') + 10;
        if (digit >= base)
            return nullptr;
        n = n * (lua_Unsigned)base + (lua_Unsigned)digit;
        s++;
    } while (isalnum((unsigned char)*s));
    s += strspn(s, " \f\n\r\t\v");
    *pn = (lua_Integer)(neg ? 0u - n : n);
    return s;
}

int luaB_tonumber(lua_State* L)
{
    if (lua_isnoneornil(L, 2)) {
        if (lua_type(L, 1) == LUA_TNUMBER) {
            lua_settop(L, 1);
            return 1;
        }
        size_t l;
        const char* s = lua_tolstring(L, 1, &l);
        if (s != nullptr && lua_stringtonumber(L, s) == l + 1)
            return 1;
        luaL_checkany(L, 1);
    } else {
        size_t l;
        lua_Integer n = 0;
        lua_Integer base = luaL_checkinteger(L, 2);
        luaL_checktype(L, 1, LUA_TSTRING);
        const char* s = lua_tolstring(L, 1, &l);
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        if (b_str2int(s, (int)base, &n) == s + l) {
            lua_pushinteger(L, n);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int luaB_error(lua_State* L)
{
    int level = (int)luaL_optinteger(L, 2, 1);
    lua_settop(L, 1);
    if (lua_type(L, 1) == LUA_TSTRING && level > 0) {
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int luaB_getmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1;
}

int luaB_setmetatable(lua_State* L)
{
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int luaB_rawequal(lua_State* L)
{
    luaL_checkany(L, 1);
    luaL_checkany(L, 2);
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

int luaB_rawlen(lua_State* L)
{
    int t = lua_type(L, 1);
    luaL_argcheck(L, t == LUA_TTABLE || t == LUA_TSTRING, 1, "table or string expected");
    lua_pushinteger(L, (lua_Integer)lua_rawlen(L, 1));
    return 1;
}

int luaB_rawget(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int luaB_rawset(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int luaB_collectgarbage(lua_State* L)
{
    static const char* const opts[] = {"stop",     "restart",    "collect",   "count",           "step",
                                       "setpause", "setstepmul", "isrunning", "setpausenursery", "collectnursery",
                                       nullptr};
    static const int optsnum[] = {LUA_GCSTOP,         LUA_GCRESTART,       LUA_GCCOLLECT,    LUA_GCCOUNT,
                                  LUA_GCSTEP,         LUA_GCSETPAUSE,      LUA_GCSETSTEPMUL, LUA_GCISRUNNING,
                                  LUA_GCNURSERYPAUSE, LUA_GCNURSERYCOLLECT};
    int o = optsnum[luaL_checkoption(L, 1, "collect", opts)];
    int ex = (int)luaL_optinteger(L, 2, 0);
    int res = lua_gc(L, o, ex);
    switch (o) {
    case LUA_GCCOUNT: {
        int b = lua_gc(L, LUA_GCCOUNTB, 0);
        lua_pushnumber(L, (lua_Number)res + ((lua_Number)b / 1024));
        return 1;
    }
    case LUA_GCSTEP:
    case LUA_GCISRUNNING:
        lua_pushboolean(L, res);
        return 1;
    default:
        lua_pushinteger(L, res);
        return 1;
    }
}

int luaB_type(lua_State* L)
{
    int t = lua_type(L, 1);
    luaL_argcheck(L, t != LUA_TNONE, 1, "value expected");
    lua_pushstring(L, lua_typename(L, t));
    return 1;
}

int pairsmeta(lua_State* L, const char* method, int iszero, lua_CFunction iter)
{
    if (luaL_getmetafield(L, 1, method) == LUA_TNIL) {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_pushcfunction(L, iter);
        lua_pushvalue(L, 1);
        if (iszero)
            lua_pushinteger(L, 0);
        else
            lua_pushnil(L);
    } else {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 3);
    }
    return 3;
}

int luaB_next(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

int luaB_pairs(lua_State* L)
{
    return pairsmeta(L, "__pairs", 0, luaB_next);
}

int ipairsaux(lua_State* L)
{
    lua_Integer i = luaL_checkinteger(L, 2) + 1;
    lua_pushinteger(L, i);
    return (lua_geti(L, 1, i) == LUA_TNIL) ? 1 : 2;
}

int luaB_ipairs(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushcfunction(L, ipairsaux);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

int load_aux(lua_State* L, int status, int envidx)
{
    if (status == LUA_OK) {
        if (envidx != 0) {
            lua_pushvalue(L, envidx);
            if (!lua_setupvalue(L, -2, 1))
                lua_pop(L, 1);
        }
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

constexpr int RESERVEDSLOT = 5;

const char* generic_reader(lua_State* L, void*, size_t* size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, RESERVEDSLOT);
    return lua_tolstring(L, RESERVEDSLOT, size);
}

int luaB_load(lua_State* L)
{
    int status;
    size_t l;
    const char* s = lua_tolstring(L, 1, &l);
    // Binary chunks load only when the script asks for them explicitly.
    const char* mode = luaL_optstring(L, 3, "t");
    int env = (!lua_isnone(L, 4) ? 4 : 0);
    if (s != nullptr) {
        const char* chunkname = luaL_optstring(L, 2, s);
        status = luaL_loadbufferx(L, s, l, chunkname, mode);
    } else {
        const char* chunkname = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, RESERVEDSLOT);
        status = lua_load(L, generic_reader, nullptr, chunkname, mode);
    }
    return load_aux(L, status, env);
}

int luaB_loadfile(lua_State* L)
{
    const char* fname = luaL_optstring(L, 1, nullptr);
    // Like 'load': binary chunks only when the script asks for them explicitly.
    const char* mode = luaL_optstring(L, 2, "t");
    int env = (!lua_isnone(L, 3) ? 3 : 0);
    int status = luaL_loadfilex(L, fname, mode);
    return load_aux(L, status, env);
}

int luaB_objectid(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushinteger(L, (lua_Integer)lua_toobjectid(L, 1));
    return 1;
}

int dofilecont(lua_State* L, int, lua_KContext)
{
    return lua_gettop(L) - 1;
}

int luaB_dofile(lua_State* L)
{
    const char* fname = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, fname, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, dofilecont);
    return dofilecont(L, 0, 0);
}

int luaB_assert(lua_State* L)
{
    if (lua_toboolean(L, 1))
        return lua_gettop(L);
    luaL_checkany(L, 1);
    lua_remove(L, 1);
    lua_pushliteral(L, "assertion failed!");
    lua_settop(L, 1);
    return luaB_error(L);
}

int luaB_select(lua_State* L)
{
    int n = lua_gettop(L);
    if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
        lua_pushinteger(L, n - 1);
        return 1;
    }
    lua_Integer i = luaL_checkinteger(L, 1);
    if (i < 0)
        i = n + i;
    else if (i > n)
        i = n;
    luaL_argcheck(L, 1 <= i, 1, "index out of range");
    return n - (int)i;
}

int finishpcall(lua_State* L, int status, lua_KContext extra)
{
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - (int)extra;
}

int luaB_pcall(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, finishpcall);
    return finishpcall(L, status, 0);
}

int luaB_xpcall(lua_State* L)
{
    int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);
    int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, finishpcall);
    return finishpcall(L, status, 2);
}

int luaB_tostring(lua_State* L)
{
    luaL_checkany(L, 1);
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

const luaL_Reg base_funcs[] = {{"assert", luaB_assert},
                               {"collectgarbage", luaB_collectgarbage},
                               {"dofile", luaB_dofile},
                               {"error", luaB_error},
                               {"getmetatable", luaB_getmetatable},
                               {"ipairs", luaB_ipairs},
                               {"loadfile", luaB_loadfile},
                               {"load", luaB_load},
                               {"next", luaB_next},
                               {"objectid", luaB_objectid},
                               {"pairs", luaB_pairs},
                               {"pcall", luaB_pcall},
                               {"print", luaB_print},
                               {"rawequal", luaB_rawequal},
                               {"rawlen", luaB_rawlen},
                               {"rawget", luaB_rawget},
                               {"rawset", luaB_rawset},
                               {"select", luaB_select},
                               {"setmetatable", luaB_setmetatable},
                               {"tonumber", luaB_tonumber},
                               {"tostring", luaB_tostring},
                               {"type", luaB_type},
                               {"xpcall", luaB_xpcall},
                               {"_G", nullptr},
                               {"_VERSION", nullptr},
                               {nullptr, nullptr}};

} // namespace

int luaopen_base(lua_State* L)
{
    lua_pushglobaltable(L);
    for (const luaL_Reg* l = base_funcs; l->name; l++) {
        if (l->func == nullptr)
            continue;
        lua_pushcfunction(L, l->func);
        lua_setfield(L, -2, l->name);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G");
    lua_pushliteral(L, LUA_VERSION);
    lua_setfield(L, -2, "_VERSION");
    return 1;
}
