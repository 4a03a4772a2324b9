// Stop-the-world mark-and-sweep collector. It runs only when asked through lua_gc
// (never on allocation); object creation, the barriers and the root set are kept in
// one place so a nursery can be added in front of it.
#include <vector>

#include "zq/lua/lstate.h"

constexpr lu_byte MARKBIT = 1;
constexpr lu_byte FIXEDBIT = 4;
constexpr lu_byte FINALIZEDBIT = 8;

std::atomic<uint32_t> luaC_nextid{1};

namespace {

inline bool ismarked(const GCObject* o)
{
    return (o->marked & (MARKBIT | FIXEDBIT)) != 0;
}

bool valiscleared(const TValue* v)
{
    return iscollectable(v) && !ismarked(gcvalue(v));
}

struct Marker
{
    lua_State* L;
    global_State* g;
    std::vector<GCObject*> gray;
    std::vector<Table*> weakvalues;
    std::vector<Table*> ephemerons;
    std::vector<Table*> allweak;

    void mark(GCObject* o)
    {
        if (o == nullptr || ismarked(o))
            return;
        o->marked |= MARKBIT;
        // Strings hold no references: they need no traversal.
        if (novariant(o->tt) != LUA_TSTRING)
            gray.push_back(o);
    }
    void markvalue(const TValue* v)
    {
        if (iscollectable(v))
            mark(gcvalue(v));
    }

    void traversetable(Table* h)
    {
        mark(h->metatable);
        const TValue* mode = fasttm(L, h->metatable, TM_MODE);
        bool wkeys = false, wvalues = false;
        if (mode && ttisstring(mode)) {
            wkeys = strchr(svalue(mode), 'k') != nullptr;
            wvalues = strchr(svalue(mode), 'v') != nullptr;
        }
        int nsize = sizenode(h);
        for (int i = 0; i < nsize; i++) {
            Node* n = &h->node[i];
            if (ttisnil(gval(n)))
                luaH_markdeadkey(n);
        }
        if (!wkeys && !wvalues) {
            for (unsigned int i = 0; i < h->sizearray; i++)
                markvalue(&h->array[i]);
            for (int i = 0; i < nsize; i++) {
                Node* n = &h->node[i];
                if (!ttisnil(gval(n))) {
                    markvalue(gkey(n));
                    markvalue(gval(n));
                }
            }
            return;
        }
        // Strings are values, never collected out of weak tables.
        for (unsigned int i = 0; i < h->sizearray; i++) {
            if (ttisstring(&h->array[i]) || !wvalues)
                markvalue(&h->array[i]);
        }
        for (int i = 0; i < nsize; i++) {
            Node* n = &h->node[i];
            if (ttisnil(gval(n)))
                continue;
            if (ttisstring(gkey(n)) || !wkeys)
                markvalue(gkey(n));
            // An ephemeron's value is marked only once its key is known to be alive.
            if (ttisstring(gval(n)) || (!wvalues && !valiscleared(gkey(n))))
                markvalue(gval(n));
        }
        if (wkeys && wvalues)
            allweak.push_back(h);
        else if (wkeys)
            ephemerons.push_back(h);
        else
            weakvalues.push_back(h);
    }

    // Marks the values of ephemeron entries whose keys are alive; true when it marked anything.
    bool convergeephemerons()
    {
        bool changed = false;
        for (Table* h : ephemerons) {
            for (int i = 0; i < sizenode(h); i++) {
                Node* n = &h->node[i];
                if (!ttisnil(gval(n)) && !valiscleared(gkey(n)) && valiscleared(gval(n))) {
                    markvalue(gval(n));
                    changed = true;
                }
            }
            for (unsigned int i = 0; i < h->sizearray; i++) {
                if (valiscleared(&h->array[i])) {
                    markvalue(&h->array[i]);
                    changed = true;
                }
            }
        }
        return changed;
    }

    void traverseproto(Proto* f)
    {
        if (f->cache && !ismarked(f->cache))
            f->cache = nullptr;
        mark(f->source);
        for (int i = 0; i < f->sizek; i++)
            markvalue(&f->k[i]);
        for (int i = 0; i < f->sizeupvalues; i++)
            mark(f->upvalues[i].name);
        for (int i = 0; i < f->sizep; i++)
            mark(f->p[i]);
        for (int i = 0; i < f->sizelocvars; i++)
            mark(f->locvars[i].varname);
    }

    void traversethread(lua_State* th)
    {
        if (th->stack == nullptr)
            return;
        StkId o = th->stack;
        for (; o < th->top; o++)
            markvalue(o);
        // Slots above the top are dead: clear them so stale objects are not kept.
        for (StkId lim = th->stack + th->stacksize; o < lim; o++)
            setnilvalue(o);
        for (UpVal* uv = th->openupval; uv; uv = uv->u.open.next)
            markvalue(uv->v);
    }

    void propagate(GCObject* o)
    {
        switch (o->tt) {
        case LUA_TTABLE:
            traversetable(static_cast<Table*>(o));
            break;
        case LUA_TUSERDATA: {
            Udata* u = static_cast<Udata*>(o);
            mark(u->metatable);
            if (u->ttuv_ & BIT_ISCOLLECTABLE)
                mark(u->user_.gc);
            break;
        }
        case LUA_TLCL: {
            LClosure* cl = static_cast<LClosure*>(o);
            mark(cl->p);
            for (int i = 0; i < cl->nupvalues; i++) {
                if (cl->upvals[i])
                    markvalue(cl->upvals[i]->v);
            }
            break;
        }
        case LUA_TCCL: {
            CClosure* cl = static_cast<CClosure*>(o);
            for (int i = 0; i < cl->nupvalues; i++)
                markvalue(&cl->upvalue[i]);
            break;
        }
        case LUA_TPROTO:
            traverseproto(static_cast<Proto*>(o));
            break;
        case LUA_TTHREAD:
            traversethread(static_cast<lua_State*>(o));
            break;
        default:
            break;
        }
    }

    void propagateall()
    {
        do {
            while (!gray.empty()) {
                GCObject* o = gray.back();
                gray.pop_back();
                propagate(o);
            }
        } while (convergeephemerons());
    }

    void markroots()
    {
        mark(g->mainthread);
        markvalue(&g->l_registry);
        for (Table* mt : g->mt)
            mark(mt);
        for (HandleBlock* b = g->handleblocks; b; b = b->next) {
            for (int i = 0; i < b->used; i++) {
                lua_Handle& h = b->handles[i];
                if (ttisnil(&h.value))
                    continue;
                bool strong = h.strength == nullptr || (h.strength != reinterpret_cast<void*>(~uintptr_t(0)) &&
                                                        *static_cast<uint32_t*>(h.strength) > 1);
                if (strong)
                    markvalue(&h.value);
            }
        }
    }

    void clearweak()
    {
        auto clearvalues = [](Table* h) {
            for (unsigned int i = 0; i < h->sizearray; i++) {
                if (valiscleared(&h->array[i]))
                    setnilvalue(&h->array[i]);
            }
            for (int i = 0; i < sizenode(h); i++) {
                Node* n = &h->node[i];
                if (!ttisnil(gval(n)) && valiscleared(gval(n))) {
                    setnilvalue(gval(n));
                    luaH_markdeadkey(n);
                }
            }
        };
        auto clearkeys = [](Table* h) {
            for (int i = 0; i < sizenode(h); i++) {
                Node* n = &h->node[i];
                if (!ttisnil(gval(n)) && valiscleared(gkey(n))) {
                    setnilvalue(gval(n));
                    luaH_markdeadkey(n);
                }
            }
        };
        for (Table* h : weakvalues)
            clearvalues(h);
        for (Table* h : allweak) {
            clearvalues(h);
            clearkeys(h);
        }
        for (Table* h : ephemerons)
            clearkeys(h);
        for (HandleBlock* b = g->handleblocks; b; b = b->next) {
            for (int i = 0; i < b->used; i++) {
                if (valiscleared(&b->handles[i].value))
                    setnilvalue(&b->handles[i].value);
            }
        }
        luaS_clearcache(g);
    }
};

bool hasfinalizer(lua_State* L, GCObject* o)
{
    Table* mt = nullptr;
    if (o->tt == LUA_TTABLE)
        mt = static_cast<Table*>(o)->metatable;
    else if (o->tt == LUA_TUSERDATA)
        mt = static_cast<Udata*>(o)->metatable;
    return mt != nullptr && fasttm(L, mt, TM_GC) != nullptr;
}

void callfinalizer(lua_State* L, GCObject* o)
{
    TValue v;
    setgcovalue(&v, o);
    const TValue* tm = luaT_gettmbyobj(L, &v, TM_GC);
    if (tm == nullptr || !ttisfunction(tm))
        return;
    lu_byte oldah = L->allowhook;
    int running = G(L)->gcrunning;
    L->allowhook = 0;
    G(L)->gcrunning = 0;
    luaD_checkstack(L, 2);
    ptrdiff_t top = savestack(L, L->top); // the stack may move while the finalizer runs
    setobj(L->top, tm);
    setobj(L->top + 1, &v);
    L->top += 2;
    struct Call
    {
        static void f(lua_State* L, void*) { luaD_callnoyield(L, L->top - 2, 0); }
    };
    // Errors in finalizers are ignored: a collection never fails.
    luaD_pcall(L, Call::f, nullptr, top, 0);
    L->top = restorestack(L, top);
    L->allowhook = oldah;
    G(L)->gcrunning = (lu_byte)running;
}

void sweepall(lua_State* L, GCObject** p)
{
    GCObject* curr;
    while ((curr = *p) != nullptr) {
        if (ismarked(curr)) {
            curr->marked &= (lu_byte)~MARKBIT;
            p = &curr->next;
        } else {
            *p = curr->next;
            luaC_freeobj(L, curr);
        }
    }
}


} // namespace

GCObject* luaC_newobj(lua_State* L, int tt, size_t sz, int)
{
    global_State* g = G(L);
    GCObject* o = static_cast<GCObject*>(luaM_realloc_(L, nullptr, (size_t)novariant(tt), sz));
    o->marked = 0;
    o->tt = (lu_byte)tt;
    o->id = luaC_newid();
    o->next = g->allgc;
    g->allgc = o;
    return o;
}

void luaC_fix(lua_State* L, GCObject* o)
{
    global_State* g = G(L);
    if (o->marked & FIXEDBIT)
        return;
    // 'o' is the newest object: move it from the head of allgc to the fixed list.
    g->allgc = o->next;
    o->marked |= FIXEDBIT;
    o->next = g->fixedgc;
    g->fixedgc = o;
}

void luaC_upvdeccount(lua_State* L, UpVal* uv)
{
    uv->refcount--;
    if (uv->refcount == 0 && !upisopen(uv))
        luaM_realloc_(L, uv, sizeof(UpVal), 0);
}

void luaC_freeobj(lua_State* L, GCObject* o)
{
    switch (o->tt) {
    case LUA_TPROTO:
        luaF_freeproto(L, static_cast<Proto*>(o));
        break;
    case LUA_TLCL: {
        LClosure* cl = static_cast<LClosure*>(o);
        for (int i = 0; i < cl->nupvalues; i++) {
            if (cl->upvals[i])
                luaC_upvdeccount(L, cl->upvals[i]);
        }
        luaM_realloc_(L, cl, sizeLclosure(cl->nupvalues), 0);
        break;
    }
    case LUA_TCCL:
        luaM_realloc_(L, o, sizeCclosure(static_cast<CClosure*>(o)->nupvalues), 0);
        break;
    case LUA_TTABLE:
        luaH_free(L, static_cast<Table*>(o));
        break;
    case LUA_TTHREAD:
        luaE_freethread(L, static_cast<lua_State*>(o));
        break;
    case LUA_TUSERDATA:
        luaM_realloc_(L, o, UDATA_HEADER + static_cast<Udata*>(o)->len, 0);
        break;
    case LUA_TSHRSTR: {
        TString* ts = static_cast<TString*>(o);
        luaS_remove(L, ts);
        luaM_realloc_(L, ts, sizeof(TString) + ts->shrlen + 1, 0);
        break;
    }
    case LUA_TLNGSTR: {
        TString* ts = static_cast<TString*>(o);
        luaM_realloc_(L, ts, sizeof(TString) + ts->u.lnglen + 1, 0);
        break;
    }
    default:
        break;
    }
}

void luaC_fullgc(lua_State* L, int)
{
    global_State* g = G(L);
    // A finalizer that asks for a collection while one is finishing gets none.
    if (g->gcstate != 0)
        return;
    g->gcstate = 1;
    if (g->gcevent)
        g->gcevent(L, g->gceventud, 0, 0);
    std::vector<GCObject*> tobefnz;
    try {
        Marker m{L, g, {}, {}, {}, {}};
        m.markroots();
        m.propagateall();
        // Objects about to die that have a finalizer are resurrected for one more cycle.
        for (GCObject* o = g->allgc; o; o = o->next) {
            if (!ismarked(o) && !(o->marked & FINALIZEDBIT) && hasfinalizer(L, o))
                tobefnz.push_back(o);
        }
        for (GCObject* o : tobefnz) {
            o->marked |= FINALIZEDBIT;
            m.mark(o);
        }
        m.propagateall();
        m.clearweak();
        sweepall(L, &g->allgc);
        g->mainthread->marked &= (lu_byte)~MARKBIT; // the main thread is not on the object list
        if (g->strt.nuse < g->strt.size / 4 && g->strt.size > MINSTRTABSIZE)
            luaS_resize(L, g->strt.size / 2);
        luaZ_freebuffer(L, &g->buff);
    } catch (...) {
        g->gcstate = 0;
        throw;
    }
    // Objects waiting for their finalizer are on no list a nested collection would see, so
    // collections asked for by finalizers are skipped until all of them have run.
    for (GCObject* o : tobefnz)
        callfinalizer(L, o);
    g->gcstate = 0;
}

void luaC_step(lua_State* L)
{
    luaC_fullgc(L, 0);
}

void luaC_freeallobjects(lua_State* L)
{
    global_State* g = G(L);
    // Every pending finalizer runs before the state goes away.
    if (g->strt.hash != nullptr && g->l_registry.tt_ != LUA_TNIL) {
        std::vector<GCObject*> pending;
        for (GCObject* o = g->allgc; o; o = o->next) {
            if (!(o->marked & FINALIZEDBIT) && hasfinalizer(L, o))
                pending.push_back(o);
        }
        for (GCObject* o : pending) {
            o->marked |= FINALIZEDBIT;
            callfinalizer(L, o);
        }
    }
    // Free threads first so their upvalues close while everything is still valid.
    GCObject* o;
    while ((o = g->allgc) != nullptr) {
        g->allgc = o->next;
        luaC_freeobj(L, o);
    }
    while ((o = g->fixedgc) != nullptr) {
        g->fixedgc = o->next;
        luaC_freeobj(L, o);
    }
}
