// debug library: introspection of stacks, locals, upvalues and metatables, hooks and tracebacks.
#include <cstdio>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

// Registry key of the table mapping threads to their hook functions (its address is the key).
const int kHookKey = 0;
constexpr size_t kDebugLineSize = 250;

// Another thread's stack must be able to take 'n' more values.
void CheckStackAux(lua_State* L, lua_State* L1, int n)
{
    if (L != L1 && !lua_checkstack(L1, n))
        luaL_error(L, "stack overflow");
}

// An optional thread as first argument: returns it and sets *arg to 1, else L and 0.
lua_State* GetThread(lua_State* L, int* arg)
{
    if (lua_isthread(L, 1)) {
        *arg = 1;
        return lua_tothread(L, 1);
    }
    *arg = 0;
    return L;
}

int db_getregistry(lua_State* L)
{
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    return 1;
}

int db_getmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1))
        lua_pushnil(L);
    return 1;
}

int db_setmetatable(lua_State* L)
{
    int t = lua_type(L, 2);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int db_getuservalue(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA)
        lua_pushnil(L);
    else
        lua_getuservalue(L, 1);
    return 1;
}

int db_setuservalue(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TUSERDATA);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_setuservalue(L, 1);
    return 1;
}

void SetFieldString(lua_State* L, const char* k, const char* v)
{
    lua_pushstring(L, v);
    lua_setfield(L, -2, k);
}

void SetFieldInt(lua_State* L, const char* k, int v)
{
    lua_pushinteger(L, v);
    lua_setfield(L, -2, k);
}

void SetFieldBool(lua_State* L, const char* k, int v)
{
    lua_pushboolean(L, v);
    lua_setfield(L, -2, k);
}

// Moves a value that getinfo pushed on L1 into the result table on L (just below it when L1 is L).
void TreatStackOption(lua_State* L, lua_State* L1, const char* fname)
{
    if (L == L1)
        lua_rotate(L, -2, 1);
    else
        lua_xmove(L1, L, 1);
    lua_setfield(L, -2, fname);
}

int db_getinfo(lua_State* L)
{
    lua_Debug ar;
    int arg;
    lua_State* L1 = GetThread(L, &arg);
    const char* options = luaL_optstring(L, arg + 2, "flnStu");
    CheckStackAux(L, L1, 3);
    if (lua_isfunction(L, arg + 1)) {
        options = lua_pushfstring(L, ">%s", options);
        lua_pushvalue(L, arg + 1);
        lua_xmove(L, L1, 1);
    } else if (options[0] == '>') {
        // '>' would make getinfo take a function off the (possibly empty) stack of L1.
        return luaL_argerror(L, arg + 2, "invalid option");
    } else if (!lua_getstack(L1, static_cast<int>(luaL_checkinteger(L, arg + 1)), &ar)) {
        lua_pushnil(L); // level out of range
        return 1;
    }
    if (!lua_getinfo(L1, options, &ar))
        return luaL_argerror(L, arg + 2, "invalid option");
    lua_newtable(L);
    if (strchr(options, 'S')) {
        SetFieldString(L, "source", ar.source);
        SetFieldString(L, "short_src", ar.short_src);
        SetFieldInt(L, "linedefined", ar.linedefined);
        SetFieldInt(L, "lastlinedefined", ar.lastlinedefined);
        SetFieldString(L, "what", ar.what);
    }
    if (strchr(options, 'l'))
        SetFieldInt(L, "currentline", ar.currentline);
    if (strchr(options, 'u')) {
        SetFieldInt(L, "nups", ar.nups);
        SetFieldInt(L, "nparams", ar.nparams);
        SetFieldBool(L, "isvararg", ar.isvararg);
    }
    if (strchr(options, 'n')) {
        SetFieldString(L, "name", ar.name);
        SetFieldString(L, "namewhat", ar.namewhat);
    }
    if (strchr(options, 't'))
        SetFieldBool(L, "istailcall", ar.istailcall);
    if (strchr(options, 'L'))
        TreatStackOption(L, L1, "activelines");
    if (strchr(options, 'f'))
        TreatStackOption(L, L1, "func");
    return 1;
}

int db_getlocal(lua_State* L)
{
    int arg;
    lua_State* L1 = GetThread(L, &arg);
    lua_Debug ar;
    int nvar = static_cast<int>(luaL_checkinteger(L, arg + 2));
    if (lua_isfunction(L, arg + 1)) { // parameter names of a function
        lua_pushvalue(L, arg + 1);
        lua_pushstring(L, lua_getlocal(L, nullptr, nvar));
        return 1;
    }
    int level = static_cast<int>(luaL_checkinteger(L, arg + 1));
    if (!lua_getstack(L1, level, &ar))
        return luaL_argerror(L, arg + 1, "level out of range");
    CheckStackAux(L, L1, 1);
    const char* name = lua_getlocal(L1, &ar, nvar);
    if (name == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_xmove(L1, L, 1);
    lua_pushstring(L, name);
    lua_rotate(L, -2, 1);
    return 2;
}

int db_setlocal(lua_State* L)
{
    int arg;
    lua_State* L1 = GetThread(L, &arg);
    lua_Debug ar;
    int level = static_cast<int>(luaL_checkinteger(L, arg + 1));
    int nvar = static_cast<int>(luaL_checkinteger(L, arg + 2));
    if (!lua_getstack(L1, level, &ar))
        return luaL_argerror(L, arg + 1, "level out of range");
    luaL_checkany(L, arg + 3);
    lua_settop(L, arg + 3);
    CheckStackAux(L, L1, 1);
    int top1 = lua_gettop(L1);
    lua_xmove(L, L1, 1);
    const char* name = lua_setlocal(L1, &ar, nvar);
    lua_settop(L1, top1); // drop the value whether or not a local took it
    lua_pushstring(L, name);
    return 1;
}

int AuxUpvalue(lua_State* L, bool get)
{
    int n = static_cast<int>(luaL_checkinteger(L, 2));
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = get ? lua_getupvalue(L, 1, n) : lua_setupvalue(L, 1, n);
    if (name == nullptr)
        return 0;
    lua_pushstring(L, name);
    lua_insert(L, get ? -2 : -1);
    return get ? 2 : 1;
}

int db_getupvalue(lua_State* L)
{
    return AuxUpvalue(L, true);
}

int db_setupvalue(lua_State* L)
{
    luaL_checkany(L, 3);
    return AuxUpvalue(L, false);
}

int CheckUpvalue(lua_State* L, int argf, int argnup)
{
    lua_Debug ar;
    int nup = static_cast<int>(luaL_checkinteger(L, argnup));
    luaL_checktype(L, argf, LUA_TFUNCTION);
    lua_pushvalue(L, argf);
    lua_getinfo(L, ">u", &ar);
    luaL_argcheck(L, 1 <= nup && nup <= ar.nups, argnup, "invalid upvalue index");
    return nup;
}

int db_upvalueid(lua_State* L)
{
    int n = CheckUpvalue(L, 1, 2);
    lua_pushlightuserdata(L, lua_upvalueid(L, 1, n));
    return 1;
}

int db_upvaluejoin(lua_State* L)
{
    int n1 = CheckUpvalue(L, 1, 2);
    int n2 = CheckUpvalue(L, 3, 4);
    luaL_argcheck(L, !lua_iscfunction(L, 1), 1, "Lua function expected");
    luaL_argcheck(L, !lua_iscfunction(L, 3), 3, "Lua function expected");
    lua_upvaluejoin(L, 1, n1, 3, n2);
    return 0;
}

void HookDispatch(lua_State* L, lua_Debug* ar)
{
    static const char* const hooknames[] = {"call", "return", "line", "count", "tail call"};
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kHookKey);
    lua_pushthread(L);
    if (lua_rawget(L, -2) == LUA_TFUNCTION) {
        lua_pushstring(L, hooknames[ar->event]);
        if (ar->currentline >= 0)
            lua_pushinteger(L, ar->currentline);
        else
            lua_pushnil(L);
        lua_call(L, 2, 0);
    }
}

int MakeMask(const char* smask, int count)
{
    int mask = 0;
    if (strchr(smask, 'c'))
        mask |= LUA_MASKCALL;
    if (strchr(smask, 'r'))
        mask |= LUA_MASKRET;
    if (strchr(smask, 'l'))
        mask |= LUA_MASKLINE;
    if (count > 0)
        mask |= LUA_MASKCOUNT;
    return mask;
}

char* UnmakeMask(int mask, char* smask)
{
    int i = 0;
    if (mask & LUA_MASKCALL)
        smask[i++] = 'c';
    if (mask & LUA_MASKRET)
        smask[i++] = 'r';
    if (mask & LUA_MASKLINE)
        smask[i++] = 'l';
    smask[i] = '\0';
    return smask;
}

int db_sethook(lua_State* L)
{
    int arg, mask, count;
    lua_Hook func;
    lua_State* L1 = GetThread(L, &arg);
    if (lua_isnoneornil(L, arg + 1)) { // turn the hook off
        lua_settop(L, arg + 1);
        func = nullptr;
        mask = 0;
        count = 0;
    } else {
        const char* smask = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = static_cast<int>(luaL_optinteger(L, arg + 3, 0));
        func = HookDispatch;
        mask = MakeMask(smask, count);
    }
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHookKey) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kHookKey);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode"); // threads are weak keys
        lua_pushvalue(L, -1);
        lua_setmetatable(L, -2); // its own metatable
    }
    CheckStackAux(L, L1, 1);
    lua_pushthread(L1);
    lua_xmove(L1, L, 1);
    lua_pushvalue(L, arg + 1);
    lua_rawset(L, -3);
    lua_sethook(L1, func, mask, count);
    return 0;
}

int db_gethook(lua_State* L)
{
    int arg;
    lua_State* L1 = GetThread(L, &arg);
    char buff[5];
    int mask = lua_gethookmask(L1);
    lua_Hook hook = lua_gethook(L1);
    if (hook == nullptr)
        lua_pushnil(L);
    else if (hook != HookDispatch)
        lua_pushliteral(L, "external hook");
    else {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kHookKey);
        CheckStackAux(L, L1, 1);
        lua_pushthread(L1);
        lua_xmove(L1, L, 1);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pushstring(L, UnmakeMask(mask, buff));
    lua_pushinteger(L, lua_gethookcount(L1));
    return 3;
}

int db_debug(lua_State* L)
{
    for (;;) {
        char buffer[kDebugLineSize];
        fprintf(stderr, "%s", "lua_debug> ");
        fflush(stderr);
        if (fgets(buffer, sizeof(buffer), stdin) == nullptr || strcmp(buffer, "cont\n") == 0)
            return 0;
        if (luaL_loadbufferx(L, buffer, strlen(buffer), "=(debug command)", "t") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK) {
            fprintf(stderr, "%s\n", lua_tostring(L, -1));
            fflush(stderr);
        }
        lua_settop(L, 0);
    }
}

int db_traceback(lua_State* L)
{
    int arg;
    lua_State* L1 = GetThread(L, &arg);
    const char* msg = lua_tostring(L, arg + 1);
    if (msg == nullptr && !lua_isnoneornil(L, arg + 1))
        lua_pushvalue(L, arg + 1); // a non-string message is returned untouched
    else {
        int level = static_cast<int>(luaL_optinteger(L, arg + 2, (L == L1) ? 1 : 0));
        luaL_traceback(L, L1, msg, level);
    }
    return 1;
}

const luaL_Reg dblib[] = {{"debug", db_debug},
                          {"getuservalue", db_getuservalue},
                          {"gethook", db_gethook},
                          {"getinfo", db_getinfo},
                          {"getlocal", db_getlocal},
                          {"getregistry", db_getregistry},
                          {"getmetatable", db_getmetatable},
                          {"getupvalue", db_getupvalue},
                          {"upvaluejoin", db_upvaluejoin},
                          {"upvalueid", db_upvalueid},
                          {"setuservalue", db_setuservalue},
                          {"sethook", db_sethook},
                          {"setlocal", db_setlocal},
                          {"setmetatable", db_setmetatable},
                          {"setupvalue", db_setupvalue},
                          {"traceback", db_traceback},
                          {nullptr, nullptr}};

} // namespace

int luaopen_debug(lua_State* L)
{
    luaL_newlib(L, dblib);
    return 1;
}
