// Coroutine library: create, resume, yield, wrap and inspect Lua threads.
#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

lua_State* CheckCoroutine(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co != nullptr, 1, "thread expected");
    return co;
}

// Resumes co with narg values from L's top; leaves results (or the error message) on L. Returns the result
// count, or -1 on failure.
int AuxResume(lua_State* L, lua_State* co, int narg)
{
    if (!lua_checkstack(co, narg)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) {
        lua_pushliteral(L, "cannot resume dead coroutine");
        return -1;
    }
    lua_xmove(L, co, narg);
    int status = lua_resume(co, L, narg);
    if (status == LUA_OK || status == LUA_YIELD) {
        int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1)) {
            lua_pop(co, nres);
            lua_pushliteral(L, "too many results to resume");
            return -1;
        }
        lua_xmove(co, L, nres);
        return nres;
    }
    lua_xmove(co, L, 1); // the error object
    return -1;
}

int co_resume(lua_State* L)
{
    lua_State* co = CheckCoroutine(L);
    int r = AuxResume(L, co, lua_gettop(L) - 1);
    if (r < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(r + 1));
    return r + 1;
}

int WrapStep(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    int r = AuxResume(L, co, lua_gettop(L));
    if (r < 0) {
        int t = lua_type(L, -1);
        if (t == LUA_TSTRING || t == LUA_TNUMBER) { // add the caller's position to the message
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return r;
}

int co_create(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* nl = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, nl, 1);
    return 1;
}

int co_wrap(lua_State* L)
{
    co_create(L);
    lua_pushcclosure(L, WrapStep, 1);
    return 1;
}

int co_yieldvalues(lua_State* L)
{
    return lua_yield(L, lua_gettop(L));
}

int co_status(lua_State* L)
{
    lua_State* co = CheckCoroutine(L);
    if (L == co) {
        lua_pushliteral(L, "running");
        return 1;
    }
    switch (lua_status(co)) {
    case LUA_YIELD:
        lua_pushliteral(L, "suspended");
        break;
    case LUA_OK: {
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar) > 0)
            lua_pushliteral(L, "normal"); // it resumed another coroutine
        else if (lua_gettop(co) == 0)
            lua_pushliteral(L, "dead");
        else
            lua_pushliteral(L, "suspended"); // not started yet
        break;
    }
    default:
        lua_pushliteral(L, "dead"); // stopped by an error
        break;
    }
    return 1;
}

int co_running(lua_State* L)
{
    int isMain = lua_pushthread(L);
    lua_pushboolean(L, isMain);
    return 2;
}

int co_isyieldable(lua_State* L)
{
    lua_pushboolean(L, lua_isyieldable(L));
    return 1;
}

const luaL_Reg co_funcs[] = {{"create", co_create},           {"resume", co_resume}, {"running", co_running},
                             {"status", co_status},           {"wrap", co_wrap},     {"yield", co_yieldvalues},
                             {"isyieldable", co_isyieldable}, {nullptr, nullptr}};

} // namespace

int luaopen_coroutine(lua_State* L)
{
    luaL_newlib(L, co_funcs);
    return 1;
}
