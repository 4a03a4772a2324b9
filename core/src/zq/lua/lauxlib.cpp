// Auxiliary library: argument checking, string buffers, chunk loading and registry helpers.
#include "zq/lua/lauxlib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>

namespace {

int typeerror(lua_State* L, int arg, const char* tname)
{
    const char* typearg;
    if (luaL_getmetafield(L, arg, "__name") == LUA_TSTRING)
        typearg = lua_tostring(L, -1);
    else if (lua_type(L, arg) == LUA_TLIGHTUSERDATA)
        typearg = "light userdata";
    else
        typearg = luaL_typename(L, arg);
    const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, typearg);
    return luaL_argerror(L, arg, msg);
}

void tag_error(lua_State* L, int arg, int tag)
{
    typeerror(L, arg, lua_typename(L, tag));
}

void interror(lua_State* L, int arg)
{
    if (lua_isnumber(L, arg))
        luaL_argerror(L, arg, "number has no integer representation");
    else
        tag_error(L, arg, LUA_TNUMBER);
}

void* l_alloc(void*, void* ptr, size_t, size_t nsize)
{
    if (nsize == 0) {
        free(ptr);
        return nullptr;
    }
    return realloc(ptr, nsize);
}

struct LoadS
{
    const char* s;
    size_t size;
};

const char* getS(lua_State*, void* ud, size_t* size)
{
    LoadS* ls = static_cast<LoadS*>(ud);
    if (ls->size == 0)
        return nullptr;
    *size = ls->size;
    ls->size = 0;
    return ls->s;
}

struct LoadF
{
    int n;
    FILE* f;
    char buff[BUFSIZ];
};

const char* getF(lua_State*, void* ud, size_t* size)
{
    LoadF* lf = static_cast<LoadF*>(ud);
    if (lf->n > 0) {
        *size = (size_t)lf->n;
        lf->n = 0;
    } else {
        if (feof(lf->f))
            return nullptr;
        *size = fread(lf->buff, 1, sizeof(lf->buff), lf->f);
    }
    return lf->buff;
}

int errfile(lua_State* L, const char* what, int fnameindex)
{
    const char* serr = strerror(errno);
    const char* filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

bool resizebox_needed(luaL_Buffer* B)
{
    return B->b != B->initb;
}

// Looks for the value at 'objidx' in the table on the top, 'level' tables deep; on success
// leaves the dotted name of its key path on the top, above the table.
bool findfield(lua_State* L, int objidx, int level)
{
    if (level == 0 || !lua_istable(L, -1))
        return false;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            if (lua_rawequal(L, objidx, -1)) {
                lua_pop(L, 1);
                return true;
            }
            if (findfield(L, objidx, level - 1)) {
                lua_remove(L, -2); // the inner table
                lua_pushliteral(L, ".");
                lua_insert(L, -2);
                lua_concat(L, 3); // key "." name
                return true;
            }
        }
        lua_pop(L, 1);
    }
    return false;
}

// Pushes the name under which the function of 'ar' is found in the loaded modules
// ("string.rep"; globals without their "_G." prefix) and returns true, or pushes nothing.
bool pushglobalfuncname(lua_State* L, lua_State* L1, lua_Debug* ar)
{
    int top = lua_gettop(L);
    lua_getinfo(L1, "f", ar);
    if (L1 != L)
        lua_xmove(L1, L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (findfield(L, top + 1, 2)) {
        const char* name = lua_tostring(L, -1);
        if (strncmp(name, "_G.", 3) == 0) {
            lua_pushstring(L, name + 3);
            lua_remove(L, -2);
        }
        lua_copy(L, -1, top + 1);
        lua_settop(L, top + 1);
        return true;
    }
    lua_settop(L, top);
    return false;
}

// The index of the last level on the stack of L.
int lastlevel(lua_State* L)
{
    lua_Debug ar;
    int li = 1;
    int le = 1;
    while (lua_getstack(L, le, &ar)) {
        li = le;
        le *= 2;
    }
    while (li < le) {
        int m = (li + le) / 2;
        if (lua_getstack(L, m, &ar))
            li = m + 1;
        else
            le = m;
    }
    return le - 1;
}

constexpr int kLevels1 = 12; // levels listed from the top of a deep stack
constexpr int kLevels2 = 10; // and from its bottom

} // namespace

void luaL_checkversion_(lua_State* L, lua_Number ver, size_t sz)
{
    const lua_Number* v = lua_version(L);
    if (sz != LUAL_NUMSIZES)
        luaL_error(L, "core and library have incompatible numeric types");
    if (v != lua_version(nullptr))
        luaL_error(L, "multiple Lua VMs detected");
    else if (*v != ver)
        luaL_error(L, "version mismatch: app. needs %f, Lua core provides %f", (double)ver, (double)*v);
}

int luaL_argerror(lua_State* L, int arg, const char* extramsg)
{
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar))
        return luaL_error(L, "bad argument #%d (%s)", arg, extramsg);
    lua_getinfo(L, "n", &ar);
    if (strcmp(ar.namewhat, "method") == 0) {
        arg--;
        if (arg == 0)
            return luaL_error(L, "calling '%s' on bad self (%s)", ar.name, extramsg);
    }
    if (ar.name == nullptr)
        ar.name = pushglobalfuncname(L, L, &ar) ? lua_tostring(L, -1) : "?";
    return luaL_error(L, "bad argument #%d to '%s' (%s)", arg, ar.name, extramsg);
}

void luaL_where(lua_State* L, int level)
{
    lua_Debug ar;
    if (lua_getstack(L, level, &ar)) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua_pushfstring(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    luaL_where(L, 1);
    lua_pushvfstring(L, fmt, argp);
    va_end(argp);
    lua_concat(L, 2);
    return lua_error(L);
}

int luaL_newmetatable(lua_State* L, const char* tname)
{
    if (luaL_getmetatable(L, tname) != LUA_TNIL)
        return 0;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushstring(L, tname);
    lua_setfield(L, -2, "__name");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, tname);
    return 1;
}

void luaL_setmetatable(lua_State* L, const char* tname)
{
    luaL_getmetatable(L, tname);
    lua_setmetatable(L, -2);
}

void* luaL_testudata(lua_State* L, int ud, const char* tname)
{
    void* p = lua_touserdata(L, ud);
    if (p != nullptr && lua_getmetatable(L, ud)) {
        luaL_getmetatable(L, tname);
        if (!lua_rawequal(L, -1, -2))
            p = nullptr;
        lua_pop(L, 2);
        return p;
    }
    return nullptr;
}

void* luaL_checkudata(lua_State* L, int ud, const char* tname)
{
    void* p = luaL_testudata(L, ud, tname);
    if (p == nullptr)
        typeerror(L, ud, tname);
    return p;
}

int luaL_checkoption(lua_State* L, int arg, const char* def, const char* const lst[])
{
    const char* name = def ? luaL_optstring(L, arg, def) : luaL_checkstring(L, arg);
    for (int i = 0; lst[i]; i++) {
        if (strcmp(lst[i], name) == 0)
            return i;
    }
    return luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", name));
}

void luaL_checkstack(lua_State* L, int space, const char* msg)
{
    if (!lua_checkstack(L, space)) {
        if (msg)
            luaL_error(L, "stack overflow (%s)", msg);
        else
            luaL_error(L, "stack overflow");
    }
}

void luaL_checktype(lua_State* L, int arg, int t)
{
    if (lua_type(L, arg) != t)
        tag_error(L, arg, t);
}

void luaL_checkany(lua_State* L, int arg)
{
    if (lua_type(L, arg) == LUA_TNONE)
        luaL_argerror(L, arg, "value expected");
}

const char* luaL_checklstring(lua_State* L, int arg, size_t* len)
{
    const char* s = lua_tolstring(L, arg, len);
    if (!s)
        tag_error(L, arg, LUA_TSTRING);
    return s;
}

const char* luaL_optlstring(lua_State* L, int arg, const char* def, size_t* len)
{
    if (lua_isnoneornil(L, arg)) {
        if (len)
            *len = def ? strlen(def) : 0;
        return def;
    }
    return luaL_checklstring(L, arg, len);
}

lua_Number luaL_checknumber(lua_State* L, int arg)
{
    int isnum;
    lua_Number d = lua_tonumberx(L, arg, &isnum);
    if (!isnum)
        tag_error(L, arg, LUA_TNUMBER);
    return d;
}

lua_Number luaL_optnumber(lua_State* L, int arg, lua_Number def)
{
    return luaL_opt(L, luaL_checknumber, arg, def);
}

lua_Integer luaL_checkinteger(lua_State* L, int arg)
{
    int isnum;
    lua_Integer d = lua_tointegerx(L, arg, &isnum);
    if (!isnum)
        interror(L, arg);
    return d;
}

lua_Integer luaL_optinteger(lua_State* L, int arg, lua_Integer def)
{
    return luaL_opt(L, luaL_checkinteger, arg, def);
}

// ---- buffers ----

char* luaL_prepbuffsize(luaL_Buffer* B, size_t sz)
{
    lua_State* L = B->L;
    if (B->size - B->n < sz) {
        size_t newsize = B->size * 2;
        if (newsize - B->n < sz)
            newsize = B->n + sz;
        if (newsize < B->n || newsize - B->n < sz)
            luaL_error(L, "buffer too large");
        char* newbuff = static_cast<char*>(lua_newuserdata(L, newsize));
        memcpy(newbuff, B->b, B->n);
        if (resizebox_needed(B))
            lua_remove(L, -2); // drop the old box
        B->b = newbuff;
        B->size = newsize;
    }
    return &B->b[B->n];
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l)
{
    if (l > 0) {
        char* b = luaL_prepbuffsize(B, l);
        memcpy(b, s, l);
        luaL_addsize(B, l);
    }
}

void luaL_addstring(luaL_Buffer* B, const char* s)
{
    luaL_addlstring(B, s, strlen(s));
}

void luaL_pushresult(luaL_Buffer* B)
{
    lua_State* L = B->L;
    lua_pushlstring(L, B->b, B->n);
    if (resizebox_needed(B))
        lua_remove(L, -2);
}

void luaL_pushresultsize(luaL_Buffer* B, size_t sz)
{
    luaL_addsize(B, sz);
    luaL_pushresult(B);
}

void luaL_addvalue(luaL_Buffer* B)
{
    lua_State* L = B->L;
    size_t l;
    const char* s = lua_tolstring(L, -1, &l);
    if (resizebox_needed(B))
        lua_insert(L, -2);
    luaL_addlstring(B, s, l);
    lua_remove(L, resizebox_needed(B) ? -2 : -1);
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B)
{
    B->L = L;
    B->b = B->initb;
    B->n = 0;
    B->size = LUAL_BUFFERSIZE;
}

char* luaL_buffinitsize(lua_State* L, luaL_Buffer* B, size_t sz)
{
    luaL_buffinit(L, B);
    return luaL_prepbuffsize(B, sz);
}

// ---- references ----

constexpr int freelist = 0;

int luaL_ref(lua_State* L, int t)
{
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return LUA_REFNIL;
    }
    t = lua_absindex(L, t);
    lua_rawgeti(L, t, freelist);
    int ref = (int)lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (ref != 0) {
        lua_rawgeti(L, t, ref);
        lua_rawseti(L, t, freelist);
    } else
        ref = (int)lua_rawlen(L, t) + 1;
    lua_rawseti(L, t, ref);
    return ref;
}

void luaL_unref(lua_State* L, int t, int ref)
{
    if (ref >= 0) {
        t = lua_absindex(L, t);
        lua_rawgeti(L, t, freelist);
        lua_rawseti(L, t, ref);
        lua_pushinteger(L, ref);
        lua_rawseti(L, t, freelist);
    }
}

// ---- loading ----

int luaL_loadfilex(lua_State* L, const char* filename, const char* mode)
{
    LoadF lf;
    int fnameindex = lua_gettop(L) + 1;
    if (filename == nullptr) {
        lua_pushliteral(L, "=stdin");
        lf.f = stdin;
    } else {
        lua_pushfstring(L, "@%s", filename);
        lf.f = fopen(filename, "rb");
        if (lf.f == nullptr)
            return errfile(L, "open", fnameindex);
    }
    lf.n = 0;
    // Skip a first line starting with '#' (a Unix exec. file).
    int c = getc(lf.f);
    if (c == '#') {
        do {
            c = getc(lf.f);
        } while (c != EOF && c != '\n');
        if (c == '\n')
            lf.buff[lf.n++] = '\n';
    } else if (c != EOF)
        lf.buff[lf.n++] = (char)c;
    int status = lua_load(L, getF, &lf, lua_tostring(L, -1), mode);
    int readstatus = ferror(lf.f);
    if (filename)
        fclose(lf.f);
    if (readstatus) {
        lua_settop(L, fnameindex);
        return errfile(L, "read", fnameindex);
    }
    lua_remove(L, fnameindex);
    return status;
}

int luaL_loadbufferx(lua_State* L, const char* buff, size_t size, const char* name, const char* mode)
{
    LoadS ls;
    ls.s = buff;
    ls.size = size;
    return lua_load(L, getS, &ls, name, mode);
}

int luaL_loadstring(lua_State* L, const char* s)
{
    return luaL_loadbuffer(L, s, strlen(s), s);
}

int luaL_getmetafield(lua_State* L, int obj, const char* event)
{
    if (!lua_getmetatable(L, obj))
        return LUA_TNIL;
    lua_pushstring(L, event);
    int tt = lua_rawget(L, -2);
    if (tt == LUA_TNIL)
        lua_pop(L, 2);
    else
        lua_remove(L, -2);
    return tt;
}

int luaL_callmeta(lua_State* L, int obj, const char* event)
{
    obj = lua_absindex(L, obj);
    if (luaL_getmetafield(L, obj, event) == LUA_TNIL)
        return 0;
    lua_pushvalue(L, obj);
    lua_call(L, 1, 1);
    return 1;
}

lua_Integer luaL_len(lua_State* L, int idx)
{
    int isnum;
    lua_len(L, idx);
    lua_Integer l = lua_tointegerx(L, -1, &isnum);
    if (!isnum)
        luaL_error(L, "object length is not an integer");
    lua_pop(L, 1);
    return l;
}

const char* luaL_tolstring(lua_State* L, int idx, size_t* len)
{
    if (!luaL_callmeta(L, idx, "__tostring")) {
        switch (lua_type(L, idx)) {
        case LUA_TNUMBER:
            if (lua_isinteger(L, idx))
                lua_pushfstring(L, "%I", (int)lua_tointeger(L, idx));
            else
                lua_pushfstring(L, "%f", (double)lua_tonumber(L, idx));
            break;
        case LUA_TSTRING:
            lua_pushvalue(L, idx);
            break;
        case LUA_TBOOLEAN:
            lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
            break;
        case LUA_TNIL:
            lua_pushliteral(L, "nil");
            break;
        default: {
            int tt = luaL_getmetafield(L, idx, "__name");
            const char* kind = (tt == LUA_TSTRING) ? lua_tostring(L, -1) : luaL_typename(L, idx);
            // Objects move between the nursery and the heap: name them by their identity.
            if (lua_type(L, idx) == LUA_TLIGHTUSERDATA)
                lua_pushfstring(L, "%s: %p", kind, lua_topointer(L, idx));
            else
                lua_pushfstring(L, "%s: #%p", kind, reinterpret_cast<void*>(lua_toobjectid(L, idx)));
            if (tt != LUA_TNIL)
                lua_remove(L, -2);
            break;
        }
        }
    } else if (!lua_isstring(L, -1))
        luaL_error(L, "'__tostring' must return a string");
    return lua_tolstring(L, -1, len);
}

void luaL_setfuncs(lua_State* L, const luaL_Reg* l, int nup)
{
    luaL_checkstack(L, nup, "too many upvalues");
    for (; l->name != nullptr; l++) {
        for (int i = 0; i < nup; i++)
            lua_pushvalue(L, -nup);
        lua_pushcclosure(L, l->func, nup);
        lua_setfield(L, -(nup + 2), l->name);
    }
    lua_pop(L, nup);
}

int luaL_getsubtable(lua_State* L, int idx, const char* fname)
{
    if (lua_getfield(L, idx, fname) == LUA_TTABLE)
        return 1;
    lua_pop(L, 1);
    idx = lua_absindex(L, idx);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, idx, fname);
    return 0;
}

void luaL_requiref(lua_State* L, const char* modname, lua_CFunction openf, int glb)
{
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, modname);
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, openf);
        lua_pushstring(L, modname);
        lua_call(L, 1, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, modname);
    }
    lua_remove(L, -2);
    if (glb) {
        lua_pushvalue(L, -1);
        lua_setglobal(L, modname);
    }
}

void luaL_traceback(lua_State* L, lua_State* L1, const char* msg, int level)
{
    // Built in one buffer: a runaway recursion must not cost a string per level.
    std::string out;
    if (msg) {
        out += msg;
        out += '\n';
    }
    out += "stack traceback:";
    int last = lastlevel(L1);
    int n1 = (last - level > kLevels1 + kLevels2) ? kLevels1 : -1;
    lua_Debug ar;
    char line[32];
    while (lua_getstack(L1, level++, &ar)) {
        if (n1-- == 0) {
            out += "\n\t...";
            level = last - kLevels2 + 1;
            continue;
        }
        lua_getinfo(L1, "Slnt", &ar);
        out += "\n\t";
        out += ar.short_src;
        out += ':';
        if (ar.currentline > 0) {
            snprintf(line, sizeof line, "%d:", ar.currentline);
            out += line;
        }
        out += " in ";
        if (pushglobalfuncname(L, L1, &ar)) {
            out += "function '";
            out += lua_tostring(L, -1);
            out += '\'';
            lua_pop(L, 1);
        } else if (*ar.namewhat != '\0') {
            out += ar.namewhat;
            out += " '";
            out += ar.name;
            out += '\'';
        } else if (*ar.what == 'm') {
            out += "main chunk";
        } else if (*ar.what == 'C') {
            out += '?';
        } else {
            snprintf(line, sizeof line, ":%d>", ar.linedefined);
            out += "function <";
            out += ar.short_src;
            out += line;
        }
        if (ar.istailcall)
            out += "\n\t(...tail calls...)";
    }
    lua_pushlstring(L, out.data(), out.size());
}

lua_State* luaL_newstate(void)
{
    return lua_newstate(l_alloc, nullptr);
}

LUALIB_API int luaL_fileresult(lua_State* L, int stat, const char* fname)
{
    const int en = errno; // before any call that may change it
    if (stat) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    if (fname)
        lua_pushfstring(L, "%s: %s", fname, strerror(en));
    else
        lua_pushstring(L, strerror(en));
    lua_pushinteger(L, en);
    return 3;
}

LUALIB_API int luaL_execresult(lua_State* L, int stat)
{
    if (stat == -1)
        return luaL_fileresult(L, 0, nullptr);
    const char* what = "exit";
    if (WIFEXITED(stat)) {
        stat = WEXITSTATUS(stat);
    } else if (WIFSIGNALED(stat)) {
        stat = WTERMSIG(stat);
        what = "signal";
    }
    if (*what == 'e' && stat == 0)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
    lua_pushstring(L, what);
    lua_pushinteger(L, stat);
    return 3;
}

LUALIB_API const char* luaL_gsub(lua_State* L, const char* s, const char* p, const char* r)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const size_t plen = strlen(p);
    for (const char* hit; plen > 0 && (hit = strstr(s, p)) != nullptr; s = hit + plen) {
        luaL_addlstring(&b, s, static_cast<size_t>(hit - s));
        luaL_addstring(&b, r);
    }
    luaL_addstring(&b, s);
    luaL_pushresult(&b);
    return lua_tostring(L, -1);
}
