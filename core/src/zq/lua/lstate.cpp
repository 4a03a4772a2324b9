// State creation and destruction, threads, call records and the allocation path.
#include <climits>
#include <cstdlib>
#include <ctime>

#include "zq/lua/llex.h"
#include "zq/lua/lstate.h"

namespace {

struct LX
{
    char extra_[LUAI_EXTRASPACE];
    lua_State l;
};

struct LG
{
    LX l;
    global_State g;
};

static_assert(alignof(lua_State) == LUAI_EXTRASPACE, "the extra space must end where the thread starts");
LX* fromstate(lua_State* L)
{
    return reinterpret_cast<LX*>(reinterpret_cast<char*>(L) - LUAI_EXTRASPACE);
}

unsigned int makeseed(lua_State* L)
{
    char buff[4 * sizeof(size_t)];
    unsigned int h = (unsigned int)time(nullptr);
    size_t p = 0;
    auto add = [&](const void* v) {
        size_t t = reinterpret_cast<size_t>(v);
        memcpy(buff + p, &t, sizeof(t));
        p += sizeof(t);
    };
    int local = 0;
    add(&local);
    add(L);
    add(&luai_version);
    add(reinterpret_cast<const void*>(&lua_newstate));
    return luaS_hash(buff, p, h);
}

void stack_init(lua_State* L1, lua_State* L)
{
    L1->stack = luaM_newvector<TValue>(L, BASIC_STACK_SIZE);
    L1->stacksize = BASIC_STACK_SIZE;
    for (int i = 0; i < BASIC_STACK_SIZE; i++)
        setnilvalue(L1->stack + i);
    L1->top = L1->stack;
    L1->stack_last = L1->stack + L1->stacksize - EXTRA_STACK;
    CallInfo* ci = &L1->base_ci;
    ci->next = ci->previous = nullptr;
    ci->callstatus = 0;
    ci->func = L1->top;
    setnilvalue(L1->top++);
    ci->top = L1->top + LUA_MINSTACK;
    L1->ci = ci;
}

void freestack(lua_State* L)
{
    if (L->stack == nullptr)
        return;
    L->ci = &L->base_ci;
    luaE_freeCI(L);
    luaM_freearray(L, L->stack, L->stacksize);
}

void init_registry(lua_State* L, global_State* g)
{
    Table* registry = luaH_new(L);
    sethvalue(L, &g->l_registry, registry);
    luaH_resize(L, registry, LUA_RIDX_LAST, 0);
    TValue temp;
    setthvalue(L, &temp, L);
    luaH_setint(L, registry, LUA_RIDX_MAINTHREAD, &temp);
    sethvalue(L, &temp, luaH_new(L));
    luaH_setint(L, registry, LUA_RIDX_GLOBALS, &temp);
}

void f_luaopen(lua_State* L, void*)
{
    global_State* g = G(L);
    stack_init(L, L);
    init_registry(L, g);
    luaS_init(L);
    luaT_init(L);
    luaX_init(L);
    g->gcrunning = 1;
    g->version = &luai_version;
}

void preinit_thread(lua_State* L, global_State* g)
{
    L->l_G = g;
    L->stack = nullptr;
    L->ci = nullptr;
    L->stacksize = 0;
    L->errorJmp = 0;
    L->nCcalls = 0;
    L->resumeCcalls = USHRT_MAX; // no resume runs on a fresh thread
    L->hook = nullptr;
    L->hookmask = 0;
    L->basehookcount = 0;
    L->allowhook = 1;
    L->hookcount = 0;
    L->openupval = nullptr;
    L->nny = 1;
    L->status = LUA_OK;
    L->errfunc = 0;
    L->oldpc = nullptr;
    L->nextthread = nullptr;
}

void close_state(lua_State* L)
{
    global_State* g = G(L);
    luaF_close(L, L->stack);
    luaC_freeallobjects(L);
    luaC_freegcwork(g);
    if (g->strt.hash)
        luaM_freearray(L, g->strt.hash, g->strt.size);
    luaZ_freebuffer(L, &g->buff);
    freestack(L);
    while (g->handleblocks) {
        HandleBlock* b = g->handleblocks;
        g->handleblocks = b->next;
        luaM_realloc_(L, b, sizeof(HandleBlock), 0);
    }
    luaC_freenursery(L);
    g->frealloc(g->ud, fromstate(L), sizeof(LG), 0);
}

void unlinkthread(global_State* g, lua_State* L1)
{
    for (lua_State** p = &g->allthreads; *p; p = &(*p)->nextthread) {
        if (*p == L1) {
            *p = L1->nextthread;
            return;
        }
    }
}

} // namespace

void* luaM_realloc_(lua_State* L, void* block, size_t osize, size_t nsize)
{
    global_State* g = G(L);
    // Blocks that may live in the nursery are released or moved out by the nursery path.
    if (block != nullptr && luaC_isyoung(g, block))
        return luaM_nurseryrealloc(L, block, osize, nsize);
    size_t realosize = block ? osize : 0;
    void* newblock = g->frealloc(g->ud, block, osize, nsize);
    if (newblock == nullptr && nsize > 0)
        luaD_throw(L, LUA_ERRMEM);
    g->totalbytes += (l_mem)nsize - (l_mem)realosize;
    return newblock;
}

void luaM_toobig(lua_State* L)
{
    luaG_runerror(L, "memory allocation error: block too big");
}

void* luaM_growaux_(lua_State* L, void* block, int* size, size_t size_elems, int limit, const char* what, int)
{
    int newsize;
    if (*size >= limit / 2) {
        if (*size >= limit)
            luaG_runerror(L, "too many %s (limit is %d)", what, limit);
        newsize = limit;
    } else {
        newsize = (*size) * 2;
        if (newsize < 4)
            newsize = 4;
    }
    void* newblock = luaM_realloc_(L, block, (size_t)*size * size_elems, (size_t)newsize * size_elems);
    *size = newsize;
    return newblock;
}

void luaE_setdebt(global_State* g, l_mem debt)
{
    g->totalbytes -= (debt - g->GCdebt);
    g->GCdebt = debt;
}

CallInfo* luaE_extendCI(lua_State* L)
{
    CallInfo* ci = static_cast<CallInfo*>(luaM_realloc_(L, nullptr, 0, sizeof(CallInfo)));
    L->ci->next = ci;
    ci->previous = L->ci;
    ci->next = nullptr;
    return ci;
}

void luaE_freeCI(lua_State* L)
{
    CallInfo* ci = L->ci;
    CallInfo* next = ci->next;
    ci->next = nullptr;
    while ((ci = next) != nullptr) {
        next = ci->next;
        luaM_realloc_(L, ci, sizeof(CallInfo), 0);
    }
}

void luaE_shrinkCI(lua_State* L)
{
    // Free every other spare record so a deep recursion's records go away gradually.
    CallInfo* ci = L->ci;
    CallInfo* next2;
    while (ci->next != nullptr && (next2 = ci->next->next) != nullptr) {
        luaM_realloc_(L, ci->next, sizeof(CallInfo), 0);
        ci->next = next2;
        next2->previous = ci;
        ci = next2;
    }
}

lua_State* lua_newthread(lua_State* L)
{
    global_State* g = G(L);
    LX* lx = static_cast<LX*>(luaM_realloc_(L, nullptr, LUA_TTHREAD, sizeof(LX)));
    lua_State* L1 = &lx->l;
    L1->marked = 0;
    L1->tt = LUA_TTHREAD;
    L1->id = luaC_newid();
    L1->next = g->allgc;
    g->allgc = L1;
    setthvalue(L, L->top, L1);
    incr_top(L);
    preinit_thread(L1, g);
    L1->hookmask = L->hookmask;
    L1->basehookcount = L->basehookcount;
    L1->hook = L->hook;
    L1->hookcount = L1->basehookcount;
    memcpy(lua_getextraspace(L1), lua_getextraspace(g->mainthread), LUA_EXTRASPACE);
    stack_init(L1, L);
    L1->nextthread = g->allthreads;
    g->allthreads = L1;
    return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1)
{
    LX* l = fromstate(L1);
    luaF_close(L1, L1->stack);
    freestack(L1);
    unlinkthread(G(L), L1);
    luaM_realloc_(L, l, sizeof(LX), 0);
}

lua_State* lua_newstate(lua_Alloc f, void* ud)
{
    LG* l = static_cast<LG*>(f(ud, nullptr, LUA_TTHREAD, sizeof(LG)));
    if (l == nullptr)
        return nullptr;
    lua_State* L = &l->l.l;
    global_State* g = &l->g;
    memset(l->l.extra_, 0, sizeof(l->l.extra_));
    L->next = nullptr;
    L->tt = LUA_TTHREAD;
    L->marked = 0;
    L->id = luaC_newid();
    preinit_thread(L, g);
    g->frealloc = f;
    g->ud = ud;
    g->mainthread = L;
    g->seed = makeseed(L);
    g->gcrunning = 0;
    g->strt.size = g->strt.nuse = 0;
    g->strt.hash = nullptr;
    setnilvalue(&g->l_registry);
    g->buff.buffer = nullptr;
    g->buff.n = g->buff.buffsize = 0;
    g->version = nullptr;
    g->gcstate = 0;
    g->allgc = nullptr;
    g->fixedgc = nullptr;
    g->memerrmsg = nullptr;
    for (auto& n : g->tmname)
        n = nullptr;
    for (auto& m : g->mt)
        m = nullptr;
    for (auto& c : g->strcache)
        c = nullptr;
    g->totalbytes = sizeof(LG);
    g->GCdebt = 0;
    g->gcpause = LUAI_GCPAUSE;
    g->gcstepmul = LUAI_GCMUL;
    g->handleblocks = nullptr;
    g->handlefree = nullptr;
    g->handlestaken = 0;
    g->handlefreecount = 0;
    g->gcevent = luaC_defaultevent;
    g->gceventud = nullptr;
    g->nurserysuppress = 0;
    g->nurserybase = g->nurseryend = nullptr;
    memset(g->gen, 0, sizeof(g->gen));
    g->collectgen = g->allocgen = nullptr;
    g->finprepass = g->overflowwarned = g->nurserykeep = 0;
    g->gcwork = nullptr;
    g->allthreads = L;
    g->owner = nullptr;
    g->panic = nullptr;
    luaC_initgcwork(g);
    if (g->gcwork == nullptr || luaD_rawrunprotected(L, f_luaopen, nullptr) != LUA_OK) {
        close_state(L);
        return nullptr;
    }
    struct Nursery
    {
        static void f(lua_State* L, void*) { luaC_initnursery(L); }
    };
    if (luaD_rawrunprotected(L, Nursery::f, nullptr) != LUA_OK) {
        close_state(L);
        return nullptr;
    }
    return L;
}

void lua_close(lua_State* L)
{
    L = G(L)->mainthread;
    close_state(L);
}

lua_State* lua_getmainthread(lua_State* L)
{
    return L ? G(L)->mainthread : nullptr;
}
