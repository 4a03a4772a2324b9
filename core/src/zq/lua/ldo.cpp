// Calls and returns, stack growth, protected execution, errors, coroutines and chunk loading.
// Errors unwind with a C++ exception that carries the status to the innermost protected call.
// A yield does too only when host frames lie between it and the resume; a yield made straight
// from the interpreter that the resume runs returns through it (coroutine switches are frequent,
// throwing is slow).
#include <cstdlib>

#include "zq/lua/lparser.h"
#include "zq/lua/lstate.h"

namespace {

struct LuaError
{
    int status;
};

inline bool errorstatus(int s)
{
    return s > LUA_YIELD;
}

void correctstack(lua_State* L, TValue* oldstack)
{
    auto fix = [&](StkId p) { return (p - oldstack) + L->stack; };
    L->top = fix(L->top);
    for (UpVal* up = L->openupval; up != nullptr; up = up->u.open.next)
        up->v = fix(up->v);
    for (CallInfo* ci = L->ci; ci != nullptr; ci = ci->previous) {
        ci->top = fix(ci->top);
        ci->func = fix(ci->func);
        if (isLua(ci))
            ci->u.l.base = fix(ci->u.l.base);
    }
}

CallInfo* next_ci(lua_State* L)
{
    L->ci = L->ci->next ? L->ci->next : luaE_extendCI(L);
    return L->ci;
}

StkId adjust_varargs(lua_State* L, Proto* p, int actual)
{
    int nfixargs = p->numparams;
    for (; actual < nfixargs; ++actual)
        setnilvalue(L->top++);
    StkId fixed = L->top - actual;
    StkId base = L->top;
    for (int i = 0; i < nfixargs; i++) {
        setobj(L->top++, fixed + i);
        setnilvalue(fixed + i);
    }
    return base;
}

void tryfuncTM(lua_State* L, StkId func)
{
    const TValue* tm = luaT_gettmbyobj(L, func, TM_CALL);
    if (!ttisfunction(tm))
        luaG_typeerror(L, func, "call");
    for (StkId p = L->top; p > func; p--)
        setobj(p, p - 1);
    L->top++;
    setobj(func, tm);
}

void callhook(lua_State* L, CallInfo* ci)
{
    int hook = LUA_HOOKCALL;
    ci->u.l.savedpc++;
    if (isLua(ci->previous) && GET_OPCODE(*(ci->previous->u.l.savedpc - 1)) == OP_TAILCALL) {
        ci->callstatus |= CIST_TAIL;
        hook = LUA_HOOKTAILCALL;
    }
    luaD_hook(L, hook, -1);
    ci->u.l.savedpc--;
}

} // namespace

void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop)
{
    switch (errcode) {
    case LUA_ERRMEM:
        setsvalue(L, oldtop, G(L)->memerrmsg);
        break;
    case LUA_ERRERR:
        setsvalue(L, oldtop, luaS_newliteral(L, "error in error handling"));
        break;
    default:
        setobj(oldtop, L->top - 1);
        break;
    }
    L->top = oldtop + 1;
}

void luaD_throw(lua_State* L, int errcode)
{
    if (L->errorJmp > 0)
        throw LuaError{errcode};
    global_State* g = G(L);
    L->status = (lu_byte)errcode;
    if (g->mainthread->errorJmp > 0) {
        setobj(g->mainthread->top++, L->top - 1);
        throw LuaError{errcode};
    }
    // No protected call anywhere: nothing can recover. The panic function sees the error first.
    if (g->panic != nullptr) {
        g->panic(L);
    }
    abort();
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud)
{
    unsigned short oldnCcalls = L->nCcalls;
    int status = LUA_OK;
    L->errorJmp++;
    try {
        f(L, ud);
    } catch (const LuaError& e) {
        status = e.status;
    }
    L->errorJmp--;
    L->nCcalls = oldnCcalls;
    return status;
}

void luaD_reallocstack(lua_State* L, int newsize)
{
    TValue* oldstack = L->stack;
    int lim = L->stacksize;
    L->stack = luaM_reallocvector(L, L->stack, (size_t)L->stacksize, (size_t)newsize);
    for (; lim < newsize; lim++)
        setnilvalue(L->stack + lim);
    L->stacksize = newsize;
    L->stack_last = L->stack + newsize - EXTRA_STACK;
    correctstack(L, oldstack);
}

void luaD_growstack(lua_State* L, int n)
{
    int size = L->stacksize;
    if (size > LUAI_MAXSTACK)
        luaD_throw(L, LUA_ERRERR);
    int needed = (int)(L->top - L->stack) + n + EXTRA_STACK;
    int newsize = 2 * size;
    if (newsize > LUAI_MAXSTACK)
        newsize = LUAI_MAXSTACK;
    if (newsize < needed)
        newsize = needed;
    if (newsize > LUAI_MAXSTACK) {
        luaD_reallocstack(L, ERRORSTACKSIZE);
        luaG_runerror(L, "stack overflow");
    }
    luaD_reallocstack(L, newsize);
}

void luaD_shrinkstack(lua_State* L)
{
    StkId lim = L->top;
    for (CallInfo* ci = L->ci; ci != nullptr; ci = ci->previous) {
        if (lim < ci->top)
            lim = ci->top;
    }
    int inuse = (int)(lim - L->stack) + 1;
    int goodsize = inuse + (inuse / 8) + 2 * EXTRA_STACK;
    if (goodsize > LUAI_MAXSTACK)
        goodsize = LUAI_MAXSTACK;
    if (L->stacksize > LUAI_MAXSTACK)
        luaE_freeCI(L);
    else
        luaE_shrinkCI(L);
    if (inuse <= LUAI_MAXSTACK && goodsize < L->stacksize)
        luaD_reallocstack(L, goodsize);
}

void luaD_hook(lua_State* L, int event, int line)
{
    lua_Hook hook = L->hook;
    if (hook && L->allowhook) {
        CallInfo* ci = L->ci;
        ptrdiff_t top = savestack(L, L->top);
        ptrdiff_t ci_top = savestack(L, ci->top);
        lua_Debug ar;
        ar.event = event;
        ar.currentline = line;
        ar.i_ci = ci;
        luaD_checkstack(L, LUA_MINSTACK);
        if (L->top + LUA_MINSTACK > ci->top)
            ci->top = L->top + LUA_MINSTACK;
        L->allowhook = 0;
        ci->callstatus |= CIST_HOOKED;
        (*hook)(L, &ar);
        L->allowhook = 1;
        ci->top = restorestack(L, ci_top);
        L->top = restorestack(L, top);
        ci->callstatus &= (unsigned short)~CIST_HOOKED;
    }
}

int luaD_precall(lua_State* L, StkId func, int nresults)
{
    lua_CFunction f;
    switch (ttype(func)) {
    case LUA_TCCL:
        f = clCvalue(func)->f;
        goto Cfunc;
    case LUA_TLCF:
        f = fvalue(func);
    Cfunc : {
        ptrdiff_t fo = savestack(L, func);
        luaD_checkstack(L, LUA_MINSTACK);
        func = restorestack(L, fo);
        CallInfo* ci = next_ci(L);
        ci->nresults = (short)nresults;
        ci->func = func;
        ci->top = L->top + LUA_MINSTACK;
        ci->callstatus = 0;
        if (L->hookmask & LUA_MASKCALL)
            luaD_hook(L, LUA_HOOKCALL, -1);
        int n = (*f)(L);
        if (L->status == LUA_YIELD)
            return 1; // the function yielded without unwinding: its frame waits for the resume
        luaD_poscall(L, L->top - n, n);
        return 1;
    }
    case LUA_TLCL: {
        Proto* p = clLvalue(func)->p;
        int n = (int)(L->top - func) - 1;
        int fsize = p->maxstacksize;
        ptrdiff_t fo = savestack(L, func);
        luaD_checkstack(L, fsize + p->numparams);
        func = restorestack(L, fo);
        StkId base;
        if (p->is_vararg)
            base = adjust_varargs(L, p, n);
        else {
            for (; n < p->numparams; n++)
                setnilvalue(L->top++);
            base = func + 1;
        }
        CallInfo* ci = next_ci(L);
        ci->nresults = (short)nresults;
        ci->func = func;
        ci->u.l.base = base;
        L->top = ci->top = base + fsize;
        ci->u.l.savedpc = p->code;
        ci->callstatus = CIST_LUA;
        if (L->hookmask & LUA_MASKCALL)
            callhook(L, ci);
        return 0;
    }
    default: {
        ptrdiff_t fo = savestack(L, func);
        luaD_checkstack(L, 1);
        func = restorestack(L, fo);
        tryfuncTM(L, func);
        return luaD_precall(L, func, nresults);
    }
    }
}

int luaD_poscall(lua_State* L, StkId firstResult, int nres)
{
    CallInfo* ci = L->ci;
    if (L->hookmask & (LUA_MASKRET | LUA_MASKLINE)) {
        if (L->hookmask & LUA_MASKRET) {
            ptrdiff_t fr = savestack(L, firstResult);
            luaD_hook(L, LUA_HOOKRET, -1);
            firstResult = restorestack(L, fr);
        }
        if (ci->previous)
            L->oldpc = ci->previous->u.l.savedpc;
    }
    StkId res = ci->func;
    int wanted = ci->nresults;
    L->ci = ci->previous;
    switch (wanted) {
    case 0:
        break;
    case 1:
        if (nres == 0)
            setnilvalue(res);
        else
            setobj(res, firstResult);
        break;
    case LUA_MULTRET:
        for (int i = 0; i < nres; i++)
            setobj(res + i, firstResult + i);
        L->top = res + nres;
        return 0;
    default: {
        int i;
        if (wanted <= nres) {
            for (i = 0; i < wanted; i++)
                setobj(res + i, firstResult + i);
        } else {
            for (i = 0; i < nres; i++)
                setobj(res + i, firstResult + i);
            for (; i < wanted; i++)
                setnilvalue(res + i);
        }
        break;
    }
    }
    L->top = res + wanted;
    return 1;
}

void luaD_call(lua_State* L, StkId func, int nResults, int allowyield)
{
    if (++L->nCcalls >= LUAI_MAXCCALLS) {
        if (L->nCcalls == LUAI_MAXCCALLS)
            luaG_runerror(L, "C stack overflow");
        else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
            luaD_throw(L, LUA_ERRERR);
    }
    if (!allowyield)
        L->nny++;
    if (!luaD_precall(L, func, nResults))
        luaV_execute(L);
    if (!allowyield)
        L->nny--;
    L->nCcalls--;
}

void luaD_callnoyield(lua_State* L, StkId func, int nResults)
{
    luaD_call(L, func, nResults, 0);
}

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef)
{
    CallInfo* old_ci = L->ci;
    lu_byte old_allowhooks = L->allowhook;
    unsigned short old_nny = L->nny;
    ptrdiff_t old_errfunc = L->errfunc;
    L->errfunc = ef;
    int status = luaD_rawrunprotected(L, func, u);
    if (status != LUA_OK) {
        StkId oldtop = restorestack(L, old_top);
        luaF_close(L, oldtop);
        luaD_seterrorobj(L, status, oldtop);
        L->ci = old_ci;
        L->allowhook = old_allowhooks;
        L->nny = old_nny;
        luaD_shrinkstack(L);
    }
    L->errfunc = old_errfunc;
    return status;
}

// ---- coroutines ----

namespace {

void finishCcall(lua_State* L, int status)
{
    CallInfo* ci = L->ci;
    if (ci->callstatus & CIST_YPCALL) {
        ci->callstatus &= (unsigned short)~CIST_YPCALL;
        L->errfunc = ci->u.c.old_errfunc;
    }
    if (ci->nresults == LUA_MULTRET && ci->top < L->top)
        ci->top = L->top;
    int n = (*ci->u.c.k)(L, status, ci->u.c.ctx);
    if (L->status == LUA_YIELD)
        return;
    luaD_poscall(L, L->top - n, n);
}

void unroll(lua_State* L, void* ud)
{
    if (ud != nullptr)
        finishCcall(L, *static_cast<int*>(ud));
    // A yield that returned instead of unwinding ends the unrolling where it happened.
    while (L->ci != &L->base_ci && L->status != LUA_YIELD) {
        if (!isLua(L->ci))
            finishCcall(L, LUA_YIELD);
        else {
            luaV_finishOp(L);
            luaV_execute(L);
        }
    }
}

CallInfo* findpcall(lua_State* L)
{
    for (CallInfo* ci = L->ci; ci != nullptr; ci = ci->previous) {
        if (ci->callstatus & CIST_YPCALL)
            return ci;
    }
    return nullptr;
}

int recover(lua_State* L, int status)
{
    CallInfo* ci = findpcall(L);
    if (ci == nullptr)
        return 0;
    StkId oldtop = restorestack(L, ci->extra);
    luaF_close(L, oldtop);
    luaD_seterrorobj(L, status, oldtop);
    L->ci = ci;
    L->allowhook = (lu_byte)(ci->callstatus & CIST_OAH);
    L->nny = 0;
    luaD_shrinkstack(L);
    L->errfunc = ci->u.c.old_errfunc;
    return 1;
}

[[noreturn]] void resume_error(lua_State* L, const char* msg, StkId firstArg)
{
    L->top = firstArg;
    setsvalue(L, L->top, luaS_new(L, msg));
    incr_top(L);
    luaD_throw(L, -1);
}

void resume(lua_State* L, void* ud)
{
    int nCcalls = L->nCcalls;
    int n = *static_cast<int*>(ud);
    StkId firstArg = L->top - n;
    CallInfo* ci = L->ci;
    if (nCcalls >= LUAI_MAXCCALLS)
        resume_error(L, "C stack overflow", firstArg);
    if (L->status == LUA_OK) {
        if (ci != &L->base_ci)
            resume_error(L, "cannot resume non-suspended coroutine", firstArg);
        if (!luaD_precall(L, firstArg - 1, LUA_MULTRET))
            luaV_execute(L);
    } else if (L->status != LUA_YIELD)
        resume_error(L, "cannot resume dead coroutine", firstArg);
    else {
        L->status = LUA_OK;
        ci->func = restorestack(L, ci->extra);
        if (isLua(ci))
            luaV_execute(L);
        else {
            if (ci->u.c.k != nullptr) {
                n = (*ci->u.c.k)(L, LUA_YIELD, ci->u.c.ctx);
                if (L->status == LUA_YIELD)
                    return;
                firstArg = L->top - n;
            }
            luaD_poscall(L, firstArg, n);
        }
        unroll(L, nullptr);
    }
}

} // namespace

int lua_resume(lua_State* L, lua_State* from, int nargs)
{
    unsigned short oldnny = L->nny;
    unsigned short oldresume = L->resumeCcalls;
    L->nCcalls = (unsigned short)(from ? from->nCcalls + 1 : 1);
    L->resumeCcalls = L->nCcalls;
    L->nny = 0;
    int status = luaD_rawrunprotected(L, resume, &nargs);
    if (status == -1)
        status = LUA_ERRRUN;
    else {
        while (errorstatus(status) && recover(L, status))
            status = luaD_rawrunprotected(L, unroll, &status);
        if (errorstatus(status)) {
            L->status = (lu_byte)status;
            luaD_seterrorobj(L, status, L->top);
            L->ci->top = L->top;
        } else if (L->status == LUA_YIELD)
            status = LUA_YIELD; // yielded by returning through the interpreter
    }
    L->resumeCcalls = oldresume;
    L->nny = oldnny;
    L->nCcalls--;
    return status;
}

int lua_isyieldable(lua_State* L)
{
    return L->nny == 0;
}

int lua_yieldk(lua_State* L, int nresults, lua_KContext ctx, lua_KFunction k)
{
    CallInfo* ci = L->ci;
    if (L->nny > 0) {
        if (L != G(L)->mainthread)
            luaG_runerror(L, "attempt to yield across a C-call boundary");
        else
            luaG_runerror(L, "attempt to yield from outside a coroutine");
    }
    L->status = LUA_YIELD;
    ci->extra = savestack(L, ci->func);
    if (isLua(ci)) {
        // Inside a hook: the yield happens when the hook returns.
    } else {
        ci->u.c.k = k;
        if (k != nullptr)
            ci->u.c.ctx = ctx;
        ci->func = L->top - nresults - 1;
        // Called straight from the interpreter that the resume runs (no host frame between,
        // not inside a hook): return, and the interpreter and the resume return in turn.
        // Deeper yields unwind to the resume.
        if (L->nCcalls != L->resumeCcalls || !L->allowhook)
            luaD_throw(L, LUA_YIELD);
    }
    return 0;
}

// ---- protected parser ----

namespace {

struct SParser
{
    ZIO* z;
    Mbuffer buff;
    Dyndata dyd;
    const char* mode;
    const char* name;
};

void checkmode(lua_State* L, const char* mode, const char* x)
{
    if (strchr(mode, x[0]) == nullptr) {
        luaO_pushfstring(L, "attempt to load a %s chunk (mode is '%s')", x, mode);
        luaD_throw(L, LUA_ERRSYNTAX);
    }
}

void f_parser(lua_State* L, void* ud)
{
    SParser* p = static_cast<SParser*>(ud);
    int c = zgetc(p->z);
    LClosure* cl;
    if (c == LUA_SIGNATURE[0]) {
        checkmode(L, p->mode, "binary");
        cl = luaU_undump(L, p->z, p->name);
    } else {
        checkmode(L, p->mode, "text");
        cl = luaY_parser(L, p->z, &p->buff, &p->dyd, p->name, c);
    }
    luaF_initupvals(L, cl);
}

void f_parser_suppressed(lua_State* L, void* ud)
{
    // Everything a load creates is made with nursery allocation off.
    G(L)->nurserysuppress++;
    try {
        f_parser(L, ud);
    } catch (...) {
        G(L)->nurserysuppress--;
        throw;
    }
    G(L)->nurserysuppress--;
}

} // namespace

int luaD_protectedparser(lua_State* L, ZIO* z, const char* name, const char* mode)
{
    SParser p;
    L->nny++;
    p.z = z;
    p.name = name;
    // A binary chunk is loaded only when the caller asks for it explicitly.
    p.mode = mode ? mode : "t";
    p.buff.buffer = nullptr;
    p.buff.buffsize = 0;
    p.buff.n = 0;
    int status = luaD_pcall(L, f_parser_suppressed, &p, savestack(L, L->top), L->errfunc);
    luaZ_freebuffer(L, &p.buff);
    p.dyd.free(L);
    L->nny--;
    return status;
}
