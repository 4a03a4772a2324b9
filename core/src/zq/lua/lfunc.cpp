// Closures, upvalues and function prototypes.
#include "zq/lua/lstate.h"

CClosure* luaF_newCclosure(lua_State* L, int n)
{
    CClosure* c = static_cast<CClosure*>(luaC_newobj(L, LUA_TCCL, sizeCclosure(n), 1));
    c->nupvalues = (lu_byte)n;
    return c;
}

LClosure* luaF_newLclosure(lua_State* L, int n)
{
    LClosure* c = static_cast<LClosure*>(luaC_newobj(L, LUA_TLCL, sizeLclosure(n), 0));
    c->p = nullptr;
    c->nupvalues = (lu_byte)n;
    while (n--)
        c->upvals[n] = nullptr;
    return c;
}

void luaF_initupvals(lua_State* L, LClosure* cl)
{
    for (int i = 0; i < cl->nupvalues; i++) {
        UpVal* uv = static_cast<UpVal*>(luaM_realloc_(L, nullptr, 0, sizeof(UpVal)));
        uv->refcount = 1;
        uv->v = &uv->u.value;
        setnilvalue(uv->v);
        cl->upvals[i] = uv;
    }
}

UpVal* luaF_findupval(lua_State* L, StkId level)
{
    UpVal** pp = &L->openupval;
    UpVal* p;
    while (*pp != nullptr && (p = *pp)->v >= level) {
        if (p->v == level)
            return p;
        pp = &p->u.open.next;
    }
    UpVal* uv = static_cast<UpVal*>(luaM_realloc_(L, nullptr, 0, sizeof(UpVal)));
    uv->refcount = 0;
    uv->u.open.next = *pp;
    uv->u.open.touched = 1;
    *pp = uv;
    uv->v = level;
    return uv;
}

void luaF_close(lua_State* L, StkId level)
{
    UpVal* uv;
    while (L->openupval != nullptr && (uv = L->openupval)->v >= level) {
        L->openupval = uv->u.open.next;
        if (uv->refcount == 0)
            luaM_realloc_(L, uv, sizeof(UpVal), 0);
        else {
            setobj(&uv->u.value, uv->v);
            uv->v = &uv->u.value;
            luaC_upvalbarrier(L, uv);
        }
    }
}

Proto* luaF_newproto(lua_State* L)
{
    Proto* f = static_cast<Proto*>(luaC_newobj(L, LUA_TPROTO, sizeof(Proto), 0));
    f->k = nullptr;
    f->sizek = 0;
    f->p = nullptr;
    f->sizep = 0;
    f->code = nullptr;
    f->cache = nullptr;
    f->sizecode = 0;
    f->lineinfo = nullptr;
    f->sizelineinfo = 0;
    f->upvalues = nullptr;
    f->sizeupvalues = 0;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->locvars = nullptr;
    f->sizelocvars = 0;
    f->linedefined = 0;
    f->lastlinedefined = 0;
    f->source = nullptr;
    return f;
}

void luaF_freeproto(lua_State* L, Proto* f)
{
    luaM_freearray(L, f->code, (size_t)f->sizecode);
    luaM_freearray(L, f->p, (size_t)f->sizep);
    luaM_freearray(L, f->k, (size_t)f->sizek);
    luaM_freearray(L, f->lineinfo, (size_t)f->sizelineinfo);
    luaM_freearray(L, f->locvars, (size_t)f->sizelocvars);
    luaM_freearray(L, f->upvalues, (size_t)f->sizeupvalues);
    luaM_realloc_(L, f, sizeof(Proto), 0);
}

const char* luaF_getlocalname(const Proto* f, int local_number, int pc)
{
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
        if (pc < f->locvars[i].endpc) {
            local_number--;
            if (local_number == 0)
                return getstr(f->locvars[i].varname);
        }
    }
    return nullptr;
}
