// The C API boundary: index translation, value access, calls, loading, the collector entry and handles.
#include "zq/lua/lstate.h"

const lua_Number luai_version = LUA_VERSION_NUM;

namespace {

TValue* const NONVALIDVALUE = const_cast<TValue*>(luaO_nilobject);
inline bool isvalid(const TValue* o)
{
    return o != luaO_nilobject;
}
inline void api_incr_top(lua_State* L)
{
    L->top++;
}

TValue* index2addr(lua_State* L, int idx)
{
    CallInfo* ci = L->ci;
    if (idx > 0) {
        TValue* o = ci->func + idx;
        return o >= L->top ? NONVALIDVALUE : o;
    }
    if (idx > LUA_REGISTRYINDEX)
        return L->top + idx;
    if (idx == LUA_REGISTRYINDEX)
        return &G(L)->l_registry;
    idx = LUA_REGISTRYINDEX - idx;
    if (ttislcf(ci->func))
        return NONVALIDVALUE;
    CClosure* func = clCvalue(ci->func);
    return idx <= func->nupvalues ? &func->upvalue[idx - 1] : NONVALIDVALUE;
}

void reverse(StkId from, StkId to)
{
    for (; from < to; from++, to--) {
        TValue temp = *from;
        *from = *to;
        *to = temp;
    }
}

int auxgetstr(lua_State* L, const TValue* t, const char* k)
{
    TString* str = luaS_new(L, k);
    setsvalue(L, L->top, str);
    api_incr_top(L);
    luaV_gettable(L, t, L->top - 1, L->top - 1);
    return ttnov(L->top - 1);
}

void auxsetstr(lua_State* L, const TValue* t, const char* k)
{
    TString* str = luaS_new(L, k);
    setsvalue(L, L->top, str);
    api_incr_top(L);
    luaV_settable(L, t, L->top - 1, L->top - 2);
    L->top -= 2;
}

const TValue* globaltable(lua_State* L)
{
    return luaH_getint(hvalue(&G(L)->l_registry), LUA_RIDX_GLOBALS);
}

const char* aux_upvalue(StkId fi, int n, TValue** val, UpVal** owner)
{
    switch (ttype(fi)) {
    case LUA_TCCL: {
        CClosure* f = clCvalue(fi);
        if (!(1 <= n && n <= f->nupvalues))
            return nullptr;
        *val = &f->upvalue[n - 1];
        if (owner)
            *owner = nullptr;
        return "";
    }
    case LUA_TLCL: {
        LClosure* f = clLvalue(fi);
        Proto* p = f->p;
        if (!(1 <= n && n <= p->sizeupvalues))
            return nullptr;
        *val = f->upvals[n - 1]->v;
        if (owner)
            *owner = f->upvals[n - 1];
        TString* name = p->upvalues[n - 1].name;
        return name == nullptr ? "(*no name)" : getstr(name);
    }
    default:
        return nullptr;
    }
}

} // namespace

int lua_checkstack(lua_State* L, int n)
{
    CallInfo* ci = L->ci;
    int res;
    if (L->stack_last - L->top > n)
        res = 1;
    else {
        int inuse = (int)(L->top - L->stack) + EXTRA_STACK;
        if (inuse > LUAI_MAXSTACK - n)
            res = 0;
        else {
            struct Grow
            {
                static void f(lua_State* L, void* ud) { luaD_growstack(L, *static_cast<int*>(ud)); }
            };
            res = (luaD_rawrunprotected(L, Grow::f, &n) == LUA_OK);
        }
    }
    if (res && ci->top < L->top + n)
        ci->top = L->top + n;
    return res;
}

void lua_xmove(lua_State* from, lua_State* to, int n)
{
    if (from == to)
        return;
    from->top -= n;
    for (int i = 0; i < n; i++) {
        setobj(to->top, from->top + i);
        to->top++;
    }
}

const lua_Number* lua_version(lua_State* L)
{
    return L == nullptr ? &luai_version : G(L)->version;
}

int lua_absindex(lua_State* L, int idx)
{
    return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : (int)(L->top - L->ci->func) + idx;
}

int lua_gettop(lua_State* L)
{
    return (int)(L->top - (L->ci->func + 1));
}

void lua_settop(lua_State* L, int idx)
{
    StkId func = L->ci->func;
    if (idx >= 0) {
        while (L->top < (func + 1) + idx)
            setnilvalue(L->top++);
        L->top = (func + 1) + idx;
    } else
        L->top += idx + 1;
}

void lua_rotate(lua_State* L, int idx, int n)
{
    StkId t = L->top - 1;
    StkId p = index2addr(L, idx);
    StkId m = (n >= 0 ? t - n : p - n - 1);
    reverse(p, m);
    reverse(m + 1, t);
    reverse(p, t);
}

void lua_copy(lua_State* L, int fromidx, int toidx)
{
    TValue* fr = index2addr(L, fromidx);
    TValue* to = index2addr(L, toidx);
    setobj(to, fr);
    if (toidx < LUA_REGISTRYINDEX) // an upvalue of the running C closure
        luaC_barrier(L, clCvalue(L->ci->func), fr);
}

void lua_pushvalue(lua_State* L, int idx)
{
    setobj(L->top, index2addr(L, idx));
    api_incr_top(L);
}

int lua_type(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    return isvalid(o) ? ttnov(o) : LUA_TNONE;
}

const char* lua_typename(lua_State*, int t)
{
    return ttypename(t);
}

int lua_iscfunction(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    return ttislcf(o) || ttisCclosure(o);
}

int lua_isinteger(lua_State* L, int idx)
{
    return ttisinteger(index2addr(L, idx));
}

int lua_isnumber(lua_State* L, int idx)
{
    lua_Number n;
    return tonumber(index2addr(L, idx), &n);
}

int lua_isstring(lua_State* L, int idx)
{
    const TValue* o = index2addr(L, idx);
    return ttisstring(o) || ttisnumber(o);
}

int lua_isuserdata(lua_State* L, int idx)
{
    const TValue* o = index2addr(L, idx);
    return ttisfulluserdata(o) || ttislightuserdata(o);
}

int lua_rawequal(lua_State* L, int index1, int index2)
{
    StkId o1 = index2addr(L, index1);
    StkId o2 = index2addr(L, index2);
    return (isvalid(o1) && isvalid(o2)) ? luaV_equalobj(nullptr, o1, o2) : 0;
}

int lua_compare(lua_State* L, int index1, int index2, int op)
{
    StkId o1 = index2addr(L, index1);
    StkId o2 = index2addr(L, index2);
    if (!isvalid(o1) || !isvalid(o2))
        return 0;
    switch (op) {
    case LUA_OPEQ:
        return luaV_equalobj(L, o1, o2);
    case LUA_OPLT:
        return luaV_lessthan(L, o1, o2);
    case LUA_OPLE:
        return luaV_lessequal(L, o1, o2);
    default:
        return 0;
    }
}

size_t lua_stringtonumber(lua_State* L, const char* s)
{
    size_t sz = luaO_str2num(s, L->top);
    if (sz != 0)
        api_incr_top(L);
    return sz;
}

lua_Number lua_tonumberx(lua_State* L, int idx, int* pisnum)
{
    lua_Number n = 0;
    int isnum = tonumber(index2addr(L, idx), &n);
    if (!isnum)
        n = 0;
    if (pisnum)
        *pisnum = isnum;
    return n;
}

lua_Integer lua_tointegerx(lua_State* L, int idx, int* pisnum)
{
    lua_Integer res = 0;
    int isnum = tointeger(index2addr(L, idx), &res);
    if (!isnum)
        res = 0;
    if (pisnum)
        *pisnum = isnum;
    return res;
}

int lua_toboolean(lua_State* L, int idx)
{
    return !l_isfalse(index2addr(L, idx));
}

const char* lua_tolstring(lua_State* L, int idx, size_t* len)
{
    StkId o = index2addr(L, idx);
    if (!ttisstring(o)) {
        if (!ttisnumber(o)) {
            if (len != nullptr)
                *len = 0;
            return nullptr;
        }
        luaO_tostring(L, o);
        o = index2addr(L, idx);
    }
    if (len != nullptr)
        *len = vslen(o);
    return svalue(o);
}

size_t lua_rawlen(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttype(o)) {
    case LUA_TSHRSTR:
    case LUA_TLNGSTR:
        return vslen(o);
    case LUA_TUSERDATA:
        return uvalue(o)->len;
    case LUA_TTABLE:
        return luaH_getn(hvalue(o));
    default:
        return 0;
    }
}

void* lua_touserdata(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttnov(o)) {
    case LUA_TUSERDATA:
        return getudatamem(uvalue(o));
    case LUA_TLIGHTUSERDATA:
        return pvalue(o);
    default:
        return nullptr;
    }
}

lua_State* lua_tothread(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    return ttisthread(o) ? thvalue(o) : nullptr;
}

const void* lua_topointer(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttype(o)) {
    case LUA_TTABLE:
    case LUA_TLCL:
    case LUA_TCCL:
    case LUA_TTHREAD:
        return gcvalue(o);
    case LUA_TLCF:
        return reinterpret_cast<const void*>(fvalue(o));
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, idx);
    default:
        return nullptr;
    }
}

size_t lua_toobjectid(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    switch (ttype(o)) {
    case LUA_TLIGHTUSERDATA:
        return reinterpret_cast<size_t>(pvalue(o));
    case LUA_TLCF:
        return reinterpret_cast<size_t>(fvalue(o));
    case LUA_TSHRSTR:
    case LUA_TLNGSTR:
    case LUA_TTABLE:
    case LUA_TLCL:
    case LUA_TCCL:
    case LUA_TUSERDATA:
    case LUA_TTHREAD:
        return gcvalue(o)->id;
    default:
        return 0;
    }
}

void lua_pushnil(lua_State* L)
{
    setnilvalue(L->top);
    api_incr_top(L);
}

void lua_pushnumber(lua_State* L, lua_Number n)
{
    setfltvalue(L->top, n);
    api_incr_top(L);
}

void lua_pushinteger(lua_State* L, lua_Integer n)
{
    setivalue(L->top, n);
    api_incr_top(L);
}

const char* lua_pushlstring(lua_State* L, const char* s, size_t len)
{
    TString* ts = (len == 0) ? luaS_new(L, "") : luaS_newlstr(L, s, len, 1);
    setsvalue(L, L->top, ts);
    api_incr_top(L);
    return getstr(ts);
}

const char* lua_pushstring(lua_State* L, const char* s)
{
    if (s == nullptr) {
        setnilvalue(L->top);
        api_incr_top(L);
        return nullptr;
    }
    TString* ts = luaS_new(L, s);
    setsvalue(L, L->top, ts);
    api_incr_top(L);
    return getstr(ts);
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp)
{
    return luaO_pushvfstring(L, fmt, argp);
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    const char* ret = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return ret;
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n)
{
    if (n == 0) {
        setfvalue(L->top, fn);
    } else {
        CClosure* cl = luaF_newCclosure(L, n);
        cl->f = fn;
        L->top -= n;
        while (n--) {
            setobj(&cl->upvalue[n], L->top + n);
            luaC_barrier(L, cl, &cl->upvalue[n]);
        }
        setclCvalue(L, L->top, cl);
    }
    api_incr_top(L);
}

void lua_pushboolean(lua_State* L, int b)
{
    setbvalue(L->top, b != 0);
    api_incr_top(L);
}

void lua_pushlightuserdata(lua_State* L, void* p)
{
    setpvalue(L->top, p);
    api_incr_top(L);
}

int lua_pushthread(lua_State* L)
{
    setthvalue(L, L->top, L);
    api_incr_top(L);
    return G(L)->mainthread == L;
}

int lua_getglobal(lua_State* L, const char* name)
{
    return auxgetstr(L, globaltable(L), name);
}

int lua_gettable(lua_State* L, int idx)
{
    StkId t = index2addr(L, idx);
    luaV_gettable(L, t, L->top - 1, L->top - 1);
    return ttnov(L->top - 1);
}

int lua_getfield(lua_State* L, int idx, const char* k)
{
    return auxgetstr(L, index2addr(L, idx), k);
}

int lua_geti(lua_State* L, int idx, lua_Integer n)
{
    StkId t = index2addr(L, idx);
    setivalue(L->top, n);
    api_incr_top(L);
    luaV_gettable(L, t, L->top - 1, L->top - 1);
    return ttnov(L->top - 1);
}

int lua_rawget(lua_State* L, int idx)
{
    StkId t = index2addr(L, idx);
    setobj(L->top - 1, luaH_get(hvalue(t), L->top - 1));
    return ttnov(L->top - 1);
}

int lua_rawgeti(lua_State* L, int idx, lua_Integer n)
{
    StkId t = index2addr(L, idx);
    setobj(L->top, luaH_getint(hvalue(t), n));
    api_incr_top(L);
    return ttnov(L->top - 1);
}

int lua_rawgetp(lua_State* L, int idx, const void* p)
{
    StkId t = index2addr(L, idx);
    TValue k;
    setpvalue(&k, const_cast<void*>(p));
    setobj(L->top, luaH_get(hvalue(t), &k));
    api_incr_top(L);
    return ttnov(L->top - 1);
}

void lua_createtable(lua_State* L, int narray, int nrec)
{
    Table* t = luaH_new(L);
    sethvalue(L, L->top, t);
    api_incr_top(L);
    if (narray > 0 || nrec > 0)
        luaH_resize(L, t, (unsigned)narray, (unsigned)nrec);
}

int lua_getmetatable(lua_State* L, int objindex)
{
    const TValue* obj = index2addr(L, objindex);
    Table* mt;
    switch (ttnov(obj)) {
    case LUA_TTABLE:
        mt = hvalue(obj)->metatable;
        break;
    case LUA_TUSERDATA:
        mt = uvalue(obj)->metatable;
        break;
    default:
        mt = G(L)->mt[ttnov(obj)];
        break;
    }
    if (mt == nullptr)
        return 0;
    sethvalue(L, L->top, mt);
    api_incr_top(L);
    return 1;
}

int lua_getuservalue(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    Udata* u = uvalue(o);
    L->top->value_ = u->user_;
    L->top->tt_ = u->ttuv_;
    api_incr_top(L);
    return ttnov(L->top - 1);
}

void lua_setglobal(lua_State* L, const char* name)
{
    auxsetstr(L, globaltable(L), name);
}

void lua_settable(lua_State* L, int idx)
{
    StkId t = index2addr(L, idx);
    luaV_settable(L, t, L->top - 2, L->top - 1);
    L->top -= 2;
}

void lua_setfield(lua_State* L, int idx, const char* k)
{
    auxsetstr(L, index2addr(L, idx), k);
}

void lua_seti(lua_State* L, int idx, lua_Integer n)
{
    StkId t = index2addr(L, idx);
    setivalue(L->top, n);
    api_incr_top(L);
    luaV_settable(L, t, L->top - 1, L->top - 2);
    L->top -= 2;
}

void lua_rawset(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    Table* t = hvalue(o);
    setobj(luaH_set(L, t, L->top - 2), L->top - 1);
    t->flags = 0;
    luaC_barrierback(L, t, L->top - 1);
    L->top -= 2;
}

void lua_rawseti(lua_State* L, int idx, lua_Integer n)
{
    StkId o = index2addr(L, idx);
    luaH_setint(L, hvalue(o), n, L->top - 1);
    L->top--;
}

void lua_rawsetp(lua_State* L, int idx, const void* p)
{
    StkId o = index2addr(L, idx);
    TValue k;
    setpvalue(&k, const_cast<void*>(p));
    setobj(luaH_set(L, hvalue(o), &k), L->top - 1);
    luaC_barrierback(L, hvalue(o), L->top - 1);
    L->top--;
}

int lua_setmetatable(lua_State* L, int objindex)
{
    TValue* obj = index2addr(L, objindex);
    Table* mt = ttisnil(L->top - 1) ? nullptr : hvalue(L->top - 1);
    switch (ttnov(obj)) {
    case LUA_TTABLE:
        hvalue(obj)->metatable = mt;
        if (mt) {
            luaC_objbarrier(L, gcvalue(obj), mt);
            luaC_checkfinalizer(L, gcvalue(obj), mt);
        }
        break;
    case LUA_TUSERDATA:
        uvalue(obj)->metatable = mt;
        if (mt) {
            luaC_objbarrier(L, gcvalue(obj), mt);
            luaC_checkfinalizer(L, gcvalue(obj), mt);
        }
        break;
    default:
        G(L)->mt[ttnov(obj)] = mt;
        if (mt && luaC_isyoung(G(L), mt))
            luaC_rememberptr(L, &G(L)->gen[luaC_genindex(G(L), mt)], &G(L)->mt[ttnov(obj)]);
        break;
    }
    L->top--;
    return 1;
}

void lua_setuservalue(lua_State* L, int idx)
{
    StkId o = index2addr(L, idx);
    Udata* u = uvalue(o);
    u->user_ = (L->top - 1)->value_;
    u->ttuv_ = (lu_byte)(L->top - 1)->tt_;
    luaC_barrier(L, u, L->top - 1);
    L->top--;
}

void lua_callk(lua_State* L, int nargs, int nresults, lua_KContext ctx, lua_KFunction k)
{
    StkId func = L->top - (nargs + 1);
    if (k != nullptr && L->nny == 0) {
        L->ci->u.c.k = k;
        L->ci->u.c.ctx = ctx;
        luaD_call(L, func, nresults, 1);
    } else
        luaD_callnoyield(L, func, nresults);
    if (nresults == LUA_MULTRET && L->ci->top < L->top)
        L->ci->top = L->top;
}

namespace {

struct CallS
{
    StkId func;
    int nresults;
};

void f_call(lua_State* L, void* ud)
{
    CallS* c = static_cast<CallS*>(ud);
    luaD_callnoyield(L, c->func, c->nresults);
}

} // namespace

int lua_pcallk(lua_State* L, int nargs, int nresults, int errfunc, lua_KContext ctx, lua_KFunction k)
{
    ptrdiff_t func = 0;
    if (errfunc != 0)
        func = savestack(L, index2addr(L, errfunc));
    CallS c;
    c.func = L->top - (nargs + 1);
    int status;
    if (k == nullptr || L->nny > 0) {
        c.nresults = nresults;
        status = luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
    } else {
        // Yieldable protected call: errors are recovered by the resume loop.
        CallInfo* ci = L->ci;
        ci->u.c.k = k;
        ci->u.c.ctx = ctx;
        ci->extra = savestack(L, c.func);
        ci->u.c.old_errfunc = L->errfunc;
        L->errfunc = func;
        ci->callstatus = (unsigned short)((ci->callstatus & ~CIST_OAH) | L->allowhook);
        ci->callstatus |= CIST_YPCALL;
        luaD_call(L, c.func, nresults, 1);
        ci->callstatus &= (unsigned short)~CIST_YPCALL;
        L->errfunc = ci->u.c.old_errfunc;
        status = LUA_OK;
    }
    if (nresults == LUA_MULTRET && L->ci->top < L->top)
        L->ci->top = L->top;
    return status;
}

int lua_load(lua_State* L, lua_Reader reader, void* data, const char* chunkname, const char* mode)
{
    ZIO z;
    if (!chunkname)
        chunkname = "?";
    luaZ_init(L, &z, reader, data);
    int status = luaD_protectedparser(L, &z, chunkname, mode);
    if (status == LUA_OK) {
        LClosure* f = clLvalue(L->top - 1);
        if (f->nupvalues >= 1) {
            // The first upvalue of a main chunk is its environment: the globals table.
            setobj(f->upvals[0]->v, globaltable(L));
            luaC_upvalbarrier(L, f->upvals[0]);
        }
    }
    return status;
}

int lua_dump(lua_State* L, lua_Writer writer, void* data, int strip)
{
    TValue* o = L->top - 1;
    if (ttisLclosure(o))
        return luaU_dump(L, clLvalue(o)->p, writer, data, strip);
    return 1;
}

int lua_status(lua_State* L)
{
    return L->status;
}

namespace {

int gc(lua_State* L, int what, int data);

} // namespace

int lua_gc(lua_State* L, int what, int data)
{
    global_State* g = G(L);
    // Called from a Lua function that a C function called (a gsub replacement, a metamethod,
    // a finalizer, a coroutine): that C function may hold addresses of young strings and
    // userdata blocks, so the nursery space they occupy must not be reused yet.
    lu_byte keep = g->nurserykeep;
    g->nurserykeep = (lu_byte)(keep || L->nCcalls > 1);
    struct Restore
    {
        global_State* g;
        lu_byte keep;
        ~Restore() { g->nurserykeep = keep; }
    } restore{g, keep};
    return gc(L, what, data);
}

namespace {

int gc(lua_State* L, int what, int data)
{
    global_State* g = G(L);
    switch (what) {
    case LUA_GCSTOP:
        g->gcrunning = 0;
        return 0;
    case LUA_GCRESTART:
        luaE_setdebt(g, 0);
        g->gcrunning = 1;
        return 0;
    case LUA_GCCOLLECT:
        luaC_fullgc(L, 0);
        return 0;
    case LUA_GCCOUNT:
        return (int)((g->totalbytes + g->GCdebt) >> 10);
    case LUA_GCCOUNTB:
        return (int)((g->totalbytes + g->GCdebt) & 0x3ff);
    case LUA_GCSTEP: {
        lu_byte oldrunning = g->gcrunning;
        g->gcrunning = 1;
        int res;
        if (data == 0) {
            luaE_setdebt(g, -GCSTEPSIZE);
            luaC_step(L);
            res = g->gcstate == GCSpause ? 1 : 0;
        } else {
            l_mem debt = (l_mem)data * 1024 + g->GCdebt;
            luaE_setdebt(g, debt);
            res = debt > 0 && g->gcstate == GCSpause ? 1 : 0;
        }
        g->gcrunning = oldrunning;
        return res;
    }
    case LUA_GCSETPAUSE: {
        int res = g->gcpause;
        g->gcpause = data;
        return res;
    }
    case LUA_GCSETSTEPMUL: {
        int res = g->gcstepmul;
        g->gcstepmul = data < 40 ? 40 : data;
        return res;
    }
    case LUA_GCISRUNNING:
        return g->gcrunning;
    case LUA_GCNURSERYPAUSE:
        luaC_suppressnursery(g, data);
        return 0;
    case LUA_GCNURSERYCOLLECT:
        luaC_minorcollect(g, data);
        luaC_runpending(L);
        return 0;
    case LUA_GCNURSERYCOUNT:
        if ((unsigned)data > 1 || g->nurserybase == nullptr)
            return 0;
        return (int)(g->gen[data].top - g->gen[data].base);
    default:
        return -1;
    }
}

} // namespace

int lua_error(lua_State* L)
{
    luaG_errormsg(L);
}

int lua_next(lua_State* L, int idx)
{
    StkId t = index2addr(L, idx);
    int more = luaH_next(L, hvalue(t), L->top - 1);
    if (more)
        api_incr_top(L);
    else
        L->top -= 1;
    return more;
}

void lua_concat(lua_State* L, int n)
{
    if (n >= 2)
        luaV_concat(L, n);
    else if (n == 0) {
        setsvalue(L, L->top, luaS_newlstr(L, "", 0));
        api_incr_top(L);
    }
}

void lua_len(lua_State* L, int idx)
{
    StkId t = index2addr(L, idx);
    luaV_objlen(L, L->top, t);
    api_incr_top(L);
}

void* lua_newuserdata(lua_State* L, size_t size)
{
    Udata* u = luaS_newudata(L, size);
    setuvalue(L, L->top, u);
    api_incr_top(L);
    return getudatamem(u);
}

const char* lua_getupvalue(lua_State* L, int funcindex, int n)
{
    TValue* val = nullptr;
    const char* name = aux_upvalue(index2addr(L, funcindex), n, &val, nullptr);
    if (name) {
        setobj(L->top, val);
        api_incr_top(L);
    }
    return name;
}

const char* lua_setupvalue(lua_State* L, int funcindex, int n)
{
    TValue* val = nullptr;
    UpVal* owner = nullptr;
    StkId fi = index2addr(L, funcindex);
    const char* name = aux_upvalue(fi, n, &val, &owner);
    if (name) {
        L->top--;
        setobj(val, L->top);
        if (owner)
            luaC_upvalbarrier(L, owner);
        else
            luaC_barrier(L, clCvalue(fi), L->top);
    }
    return name;
}

void* lua_upvalueid(lua_State* L, int fidx, int n)
{
    StkId fi = index2addr(L, fidx);
    switch (ttype(fi)) {
    case LUA_TLCL:
        return clLvalue(fi)->upvals[n - 1];
    case LUA_TCCL:
        return &clCvalue(fi)->upvalue[n - 1];
    default:
        return nullptr;
    }
}

void lua_upvaluejoin(lua_State* L, int fidx1, int n1, int fidx2, int n2)
{
    LClosure* f1 = clLvalue(index2addr(L, fidx1));
    LClosure* f2 = clLvalue(index2addr(L, fidx2));
    UpVal** up1 = &f1->upvals[n1 - 1];
    luaC_upvdeccount(L, *up1);
    *up1 = f2->upvals[n2 - 1];
    (*up1)->refcount++;
    luaC_upvalbarrier(L, *up1);
}

// ---- handles ----

lua_Handle* lua_newhandle(lua_State* L, void* strength)
{
    global_State* g = G(L);
    L->top--;
    if (ttisnil(L->top))
        return nullptr;
    lua_Handle* h;
    if (g->handlefree != nullptr) {
        h = g->handlefree;
        g->handlefree = static_cast<lua_Handle*>(h->strength);
        g->handlefreecount--;
    } else {
        if (g->handleblocks == nullptr || g->handleblocks->used == HANDLES_PER_BLOCK) {
            HandleBlock* b = static_cast<HandleBlock*>(luaM_realloc_(L, nullptr, 0, sizeof(HandleBlock)));
            b->used = 0;
            b->next = g->handleblocks;
            for (auto& hh : b->handles) {
                setnilvalue(&hh.value);
                hh.strength = nullptr;
            }
            g->handleblocks = b;
        }
        h = &g->handleblocks->handles[g->handleblocks->used++];
        g->handlestaken++;
    }
    setobj(&h->value, L->top);
    h->strength = strength;
    luaC_remembervalue(L, &h->value);
    return h;
}

void lua_releasehandle(lua_State* L, lua_Handle* h)
{
    if (h == nullptr)
        return;
    global_State* g = G(L);
    setnilvalue(&h->value);
    h->strength = g->handlefree;
    g->handlefree = h;
    g->handlefreecount++;
}

void lua_pushhandle(lua_State* L, lua_Handle* h)
{
    if (h == nullptr)
        setnilvalue(L->top);
    else
        setobj(L->top, &h->value);
    api_incr_top(L);
}

void lua_setgcevent(lua_State* L, lua_GCEvent f, void* ud)
{
    G(L)->gcevent = f;
    G(L)->gceventud = ud;
}

lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf)
{
    lua_CFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

void* lua_getowner(lua_State* L)
{
    return G(L)->owner;
}
void lua_setowner(lua_State* L, void* owner)
{
    G(L)->owner = owner;
}
