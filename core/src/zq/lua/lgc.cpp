// The collector: a two-generation copying nursery in front of an incremental mark-and-sweep
// collector for old memory. Nothing here runs on allocation; every collection is asked for
// through lua_gc.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "zq/lua/lstate.h"

std::atomic<uint32_t> luaC_nextid{1};

// Work lists of the major collector, kept between incremental steps.
struct GCWork
{
    std::vector<GCObject*> gray;
    std::vector<GCObject*> grayagain;
    std::vector<Table*> weakvalues;
    std::vector<Table*> ephemerons;
    std::vector<Table*> allweak;
    // Objects whose finalizer is still to run, with the finalizer mode; a root for both collectors.
    std::deque<std::pair<GCObject*, int>> tobefnz;
};

namespace {

constexpr size_t HEADER = sizeof(YoungHeader);
// Every young block is 16-byte aligned (full userdata need it): the header sits in the
// upper half of a 16-byte cell and the block starts at the next cell.
constexpr size_t advance(size_t ns)
{
    return 16 + ((ns + 15) & ~size_t(15));
}
inline YoungHeader* header(const void* p)
{
    return reinterpret_cast<YoungHeader*>(const_cast<char*>(static_cast<const char*>(p)) - HEADER);
}
inline void* forwarded(const void* p)
{
    void* f;
    memcpy(&f, p, sizeof(f));
    return f;
}
inline bool listedtype(int tt)
{
    int t = novariant(tt);
    return t == LUA_TTABLE || t == LUA_TUSERDATA || t == LUA_TTHREAD || t == LUA_TPROTO;
}
inline void listyoung(global_State* g, GCObject* o)
{
    Generation* gen = &g->gen[luaC_genindex(g, o)];
    header(o)->link = gen->younglist;
    gen->younglist = (int32_t)(reinterpret_cast<char*>(o) - gen->base);
}
inline bool isdummynode(const Table* t)
{
    return t->lastfree == nullptr;
}

// ---- remembered sets ----

void insertslot(RememberedSet* s, void* p)
{
    size_t i = (reinterpret_cast<uintptr_t>(p) >> 3) & (size_t)s->mask;
    while (s->slots[i] != nullptr) {
        if (s->slots[i] == p)
            return;
        i = (i + 1) & (size_t)s->mask;
    }
    s->slots[i] = p;
    s->count++;
}

// Doubles a set without raising an error; false when the memory is not there.
bool growset(lua_State* L, RememberedSet* s)
{
    global_State* g = G(L);
    size_t n = (size_t)s->size * 2;
    void** slots = static_cast<void**>(g->frealloc(g->ud, nullptr, 0, sizeof(void*) * n));
    if (slots == nullptr)
        return false;
    g->totalbytes += (l_mem)(sizeof(void*) * n);
    memset(slots, 0, sizeof(void*) * n);
    void** old = s->slots;
    void** oldend = s->slotsend;
    int32_t oldsize = s->size;
    s->slots = slots;
    s->slotsend = slots + n;
    s->size = (int32_t)n;
    s->mask = (int32_t)n - 1;
    s->count = 0;
    for (void** p = old; p < oldend; p++) {
        if (*p != nullptr)
            insertslot(s, *p);
    }
    g->frealloc(g->ud, old, sizeof(void*) * (size_t)oldsize, 0);
    g->totalbytes -= (l_mem)(sizeof(void*) * (size_t)oldsize);
    return true;
}

// True when p was not in the set yet. The reference being remembered is already stored, so
// the entry goes in even when doubling fails (the set is only half full); 'oom' then asks the
// caller to raise the memory error once its bookkeeping is done.
bool setinsert(lua_State* L, RememberedSet* s, void* p, bool* oom = nullptr)
{
    if (2 * s->count >= s->size) {
        luaC_event(L, LUA_GCEVBARRIER, s->genindex);
        if (!growset(L, s)) {
            if (s->count + 1 >= s->size)
                luaD_throw(L, LUA_ERRMEM);
            if (oom != nullptr)
                *oom = true;
        }
    }
    size_t i = (reinterpret_cast<uintptr_t>(p) >> 3) & (size_t)s->mask;
    while (s->slots[i] != nullptr) {
        if (s->slots[i] == p)
            return false;
        i = (i + 1) & (size_t)s->mask;
    }
    s->slots[i] = p;
    s->count++;
    return true;
}

void clearset(RememberedSet* s)
{
    if (s->slots && s->count > 0)
        memset(s->slots, 0, sizeof(void*) * (size_t)s->size);
    s->count = 0;
}

// ---- major collector: marking ----

void reallymark(global_State* g, GCObject* o)
{
    if (o == nullptr || luaC_isyoung(g, o) || (o->marked & (MARKBIT | FIXEDBIT)))
        return;
    o->marked |= MARKBIT;
    if (novariant(o->tt) == LUA_TSTRING)
        o->marked |= BLACKBIT; // strings hold no references
    else
        g->gcwork->gray.push_back(o);
}
inline void markvalue(global_State* g, const TValue* v)
{
    if (iscollectable(v))
        reallymark(g, gcvalue(v));
}
inline bool valiscleared(const TValue* v)
{
    return iscollectable(v) && iswhite(gcvalue(v));
}

size_t traversetable(lua_State* L, global_State* g, Table* h, bool atomic)
{
    GCWork* w = g->gcwork;
    reallymark(g, h->metatable);
    const TValue* mode = fasttm(L, h->metatable, TM_MODE);
    bool wkeys = false, wvalues = false;
    if (mode && ttisstring(mode)) {
        wkeys = strchr(svalue(mode), 'k') != nullptr;
        wvalues = strchr(svalue(mode), 'v') != nullptr;
    }
    int nsize = sizenode(h);
    size_t work = 1 + h->sizearray + 2 * (size_t)nsize;
    for (int i = 0; i < nsize; i++) {
        Node* n = &h->node[i];
        if (ttisnil(gval(n)))
            luaH_markdeadkey(n);
    }
    if (!wkeys && !wvalues) {
        for (unsigned int i = 0; i < h->sizearray; i++)
            markvalue(g, &h->array[i]);
        for (int i = 0; i < nsize; i++) {
            Node* n = &h->node[i];
            if (!ttisnil(gval(n))) {
                markvalue(g, gkey(n));
                markvalue(g, gval(n));
            }
        }
        return work;
    }
    if (!atomic) {
        // Weak tables are judged only in the atomic step; until then they stay gray.
        h->marked &= (lu_byte)~BLACKBIT;
        w->grayagain.push_back(h);
        return work;
    }
    // Strings are values, never collected out of weak tables.
    for (unsigned int i = 0; i < h->sizearray; i++) {
        if (ttisstring(&h->array[i]) || !wvalues)
            markvalue(g, &h->array[i]);
    }
    for (int i = 0; i < nsize; i++) {
        Node* n = &h->node[i];
        if (ttisnil(gval(n)))
            continue;
        if (ttisstring(gkey(n)) || !wkeys)
            markvalue(g, gkey(n));
        // An ephemeron's value is marked only once its key is known to be alive.
        if (ttisstring(gval(n)) || (!wvalues && !valiscleared(gkey(n))))
            markvalue(g, gval(n));
    }
    if (wkeys && wvalues)
        w->allweak.push_back(h);
    else if (wkeys)
        w->ephemerons.push_back(h);
    else
        w->weakvalues.push_back(h);
    return work;
}

// Marks the values of ephemeron entries whose keys are alive; true when it marked anything.
bool convergeephemerons(global_State* g)
{
    bool changed = false;
    for (Table* h : g->gcwork->ephemerons) {
        for (int i = 0; i < sizenode(h); i++) {
            Node* n = &h->node[i];
            if (!ttisnil(gval(n)) && !valiscleared(gkey(n)) && valiscleared(gval(n))) {
                markvalue(g, gval(n));
                changed = true;
            }
        }
        for (unsigned int i = 0; i < h->sizearray; i++) {
            if (valiscleared(&h->array[i])) {
                markvalue(g, &h->array[i]);
                changed = true;
            }
        }
    }
    return changed;
}

size_t traverseproto(global_State* g, Proto* f)
{
    if (f->cache && iswhite(f->cache))
        f->cache = nullptr;
    reallymark(g, f->source);
    for (int i = 0; i < f->sizek; i++)
        markvalue(g, &f->k[i]);
    for (int i = 0; i < f->sizeupvalues; i++)
        reallymark(g, f->upvalues[i].name);
    for (int i = 0; i < f->sizep; i++)
        reallymark(g, f->p[i]);
    for (int i = 0; i < f->sizelocvars; i++)
        reallymark(g, f->locvars[i].varname);
    return 1 + (size_t)(f->sizek + f->sizep + f->sizelocvars + f->sizeupvalues);
}

size_t traversethread(global_State* g, lua_State* th, bool atomic)
{
    if (th->stack == nullptr)
        return 1;
    StkId o = th->stack;
    for (; o < th->top; o++)
        markvalue(g, o);
    for (UpVal* uv = th->openupval; uv; uv = uv->u.open.next)
        markvalue(g, uv->v);
    if (atomic) {
        // Slots above the top are dead: clear them so stale objects are not kept.
        for (StkId lim = th->stack + th->stacksize; o < lim; o++)
            setnilvalue(o);
    } else {
        // Stacks change without barriers: every live thread is looked at again atomically.
        th->marked &= (lu_byte)~BLACKBIT;
        g->gcwork->grayagain.push_back(th);
    }
    return 1 + (size_t)(th->top - th->stack);
}

size_t propagatemark(lua_State* L, global_State* g, bool atomic)
{
    GCObject* o = g->gcwork->gray.back();
    g->gcwork->gray.pop_back();
    o->marked |= BLACKBIT;
    switch (o->tt) {
    case LUA_TTABLE:
        return traversetable(L, g, static_cast<Table*>(o), atomic);
    case LUA_TUSERDATA: {
        Udata* u = static_cast<Udata*>(o);
        reallymark(g, u->metatable);
        if (u->ttuv_ & BIT_ISCOLLECTABLE)
            reallymark(g, u->user_.gc);
        return 2;
    }
    case LUA_TLCL: {
        LClosure* cl = static_cast<LClosure*>(o);
        reallymark(g, cl->p);
        for (int i = 0; i < cl->nupvalues; i++) {
            if (cl->upvals[i])
                markvalue(g, cl->upvals[i]->v);
        }
        return 1 + (size_t)cl->nupvalues;
    }
    case LUA_TCCL: {
        CClosure* cl = static_cast<CClosure*>(o);
        for (int i = 0; i < cl->nupvalues; i++)
            markvalue(g, &cl->upvalue[i]);
        return 1 + (size_t)cl->nupvalues;
    }
    case LUA_TPROTO:
        return traverseproto(g, static_cast<Proto*>(o));
    case LUA_TTHREAD:
        return traversethread(g, static_cast<lua_State*>(o), atomic);
    default:
        return 1;
    }
}

void propagateall(lua_State* L, global_State* g)
{
    do {
        while (!g->gcwork->gray.empty())
            propagatemark(L, g, true);
    } while (convergeephemerons(g));
}

bool handleisstrong(const lua_Handle& h)
{
    return h.strength == nullptr ||
           (h.strength != reinterpret_cast<void*>(~uintptr_t(0)) && *static_cast<uint32_t*>(h.strength) > 1);
}

void markroots(global_State* g)
{
    reallymark(g, g->mainthread);
    markvalue(g, &g->l_registry);
    for (Table* mt : g->mt)
        reallymark(g, mt);
    for (auto& f : g->gcwork->tobefnz)
        reallymark(g, f.first);
    for (HandleBlock* b = g->handleblocks; b; b = b->next) {
        for (int i = 0; i < b->used; i++) {
            lua_Handle& h = b->handles[i];
            if (!ttisnil(&h.value) && handleisstrong(h))
                markvalue(g, &h.value);
        }
    }
}

void clearvalues(Table* h)
{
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
}

void clearkeys(Table* h)
{
    for (int i = 0; i < sizenode(h); i++) {
        Node* n = &h->node[i];
        if (!ttisnil(gval(n)) && valiscleared(gkey(n))) {
            setnilvalue(gval(n));
            luaH_markdeadkey(n);
        }
    }
}

void sweepall(lua_State* L, global_State* g)
{
    GCObject** p = &g->allgc;
    GCObject* curr;
    while ((curr = *p) != nullptr) {
        if (curr->marked & MARKBIT) {
            curr->marked &= (lu_byte) ~(MARKBIT | BLACKBIT);
            p = &curr->next;
        } else {
            *p = curr->next;
            luaC_freeobj(L, curr);
        }
    }
    // The main thread is on no list.
    g->mainthread->marked &= (lu_byte) ~(MARKBIT | BLACKBIT);
}

void restartcollection(global_State* g)
{
    GCWork* w = g->gcwork;
    // A cycle starts with an empty nursery: everything alive is old and can be marked.
    luaC_minorcollect(g, 1);
    w->gray.clear();
    w->grayagain.clear();
    w->weakvalues.clear();
    w->ephemerons.clear();
    w->allweak.clear();
    markroots(g);
    g->gcstate = GCSpropagate;
}

void atomic(lua_State* L)
{
    global_State* g = G(L);
    GCWork* w = g->gcwork;
    g->gcstate = GCSatomic;
    // Young objects are opaque to marking, so an old object reachable only through a young
    // one would look dead here. Emptying the nursery first promotes every survivor, and
    // promotion during marking marks it, so whatever it reaches is marked below.
    luaC_minorcollect(g, 1);
    markroots(g);
    for (GCObject* o : w->grayagain)
        w->gray.push_back(o);
    w->grayagain.clear();
    w->weakvalues.clear();
    w->ephemerons.clear();
    w->allweak.clear();
    propagateall(L, g);
    for (Table* h : w->weakvalues)
        clearvalues(h);
    for (Table* h : w->allweak)
        clearvalues(h);
    for (HandleBlock* b = g->handleblocks; b; b = b->next) {
        for (int i = 0; i < b->used; i++) {
            TValue* v = &b->handles[i].value;
            if (ttisstring(v))
                reallymark(g, gcvalue(v));
            else if (valiscleared(v))
                setnilvalue(v);
        }
    }
    // Objects about to die that have a finalizer are resurrected until it has run.
    for (GCObject* o = g->allgc; o; o = o->next) {
        if (iswhite(o) && (o->marked & SEPARATED)) {
            o->marked &= (lu_byte)~SEPARATED;
            w->tobefnz.emplace_back(o, 0);
        }
    }
    for (auto& f : w->tobefnz)
        reallymark(g, f.first);
    propagateall(L, g);
    for (Table* h : w->ephemerons)
        clearkeys(h);
    for (Table* h : w->allweak) {
        clearkeys(h);
        clearvalues(h);
    }
    for (Table* h : w->weakvalues)
        clearvalues(h);
    w->weakvalues.clear();
    w->ephemerons.clear();
    w->allweak.clear();
    luaS_clearcache(g);
    g->gcstate = GCSsweep;
    sweepall(L, g);
    if (g->strt.nuse < g->strt.size / 4 && g->strt.size > MINSTRTABSIZE)
        luaS_resize(L, g->strt.size / 2);
    luaZ_freebuffer(L, &g->buff);
    g->gcstate = GCSpause;
}

size_t singlestep(lua_State* L)
{
    global_State* g = G(L);
    switch (g->gcstate) {
    case GCSpause:
        restartcollection(g);
        return 1;
    case GCSpropagate:
        if (!g->gcwork->gray.empty())
            return propagatemark(L, g, false);
        atomic(L);
        return 100;
    default:
        g->gcstate = GCSpause;
        return 1;
    }
}

// Drops a cycle in progress: every mark goes back to white.
void abandoncycle(global_State* g)
{
    for (GCObject* o = g->allgc; o; o = o->next)
        o->marked &= (lu_byte) ~(MARKBIT | BLACKBIT);
    g->mainthread->marked &= (lu_byte) ~(MARKBIT | BLACKBIT);
    GCWork* w = g->gcwork;
    w->gray.clear();
    w->grayagain.clear();
    w->weakvalues.clear();
    w->ephemerons.clear();
    w->allweak.clear();
    g->gcstate = GCSpause;
}

// ---- minor collection ----

// One pass over the survivors of the collected range. A dry pass only finds them (nothing
// changes), so the old-heap blocks a real pass needs can be reserved before anything moves.
struct Minor
{
    global_State* g;
    lua_State* L;
    bool dry;
    char* lo;
    char* hi;
    std::vector<void*> work;
    std::vector<uint64_t> seen; // dry pass: one bit per 16-byte nursery cell
    std::vector<void*> survivors;
    // Real pass: old-heap blocks reserved for survivors, in the order the dry pass found them.
    // The real pass meets the survivors in that same order, so each lookup is the next entry;
    // an index by address is built only if the orders ever differ.
    std::vector<std::pair<void*, void*>>* reserved = nullptr;
    size_t nextreserved = 0;
    std::vector<std::pair<void*, size_t>> byaddress;

    bool testandset(void* p)
    {
        size_t cell = (size_t)(static_cast<char*>(p) - g->nurserybase) >> 4;
        uint64_t bit = uint64_t(1) << (cell & 63);
        bool was = (seen[cell >> 6] & bit) != 0;
        seen[cell >> 6] |= bit;
        return was;
    }
    bool isseen(void* p) const
    {
        size_t cell = (size_t)(static_cast<char*>(p) - g->nurserybase) >> 4;
        return (seen[cell >> 6] >> (cell & 63)) & 1;
    }

    bool incoll(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= lo && c < hi;
    }

    void* place(void* o, uint32_t size)
    {
        if (reserved != nullptr) {
            std::pair<void*, void*>* r = nullptr;
            if (nextreserved < reserved->size() && (*reserved)[nextreserved].first == o)
                r = &(*reserved)[nextreserved++];
            else {
                if (byaddress.empty()) {
                    byaddress.reserve(reserved->size());
                    for (size_t i = 0; i < reserved->size(); i++)
                        byaddress.emplace_back((*reserved)[i].first, i);
                    std::sort(byaddress.begin(), byaddress.end());
                }
                auto it = std::lower_bound(byaddress.begin(), byaddress.end(), std::make_pair(o, size_t(0)));
                if (it != byaddress.end() && it->first == o)
                    r = &(*reserved)[it->second];
            }
            if (r != nullptr && r->second != nullptr) {
                void* c = r->second;
                r->second = nullptr;
                return c;
            }
        }
        return luaM_nurseryrealloc(L, nullptr, 0, size);
    }

    void* move(void* p, bool isobj)
    {
        if (dry) {
            if (!testandset(p)) {
                survivors.push_back(p);
                if (isobj)
                    work.push_back(p);
            }
            return p;
        }
        YoungHeader* h = header(p);
        if (h->size == 0)
            return forwarded(p);
        uint32_t size = h->size;
        void* c = place(p, size);
        memcpy(c, p, size);
        memcpy(p, &c, sizeof(c));
        h->size = 0;
        if (isobj) {
            GCObject* o = static_cast<GCObject*>(c);
            if (luaC_isyoung(g, c)) {
                if (listedtype(o->tt))
                    listyoung(g, o);
            } else {
                o->next = g->allgc;
                g->allgc = o;
                // Promoted while the major collector marks: it is alive now, so it is marked
                // and traversed like any other reached object.
                if (keepinvariant(g))
                    reallymark(g, o);
            }
            if (novariant(o->tt) != LUA_TSTRING)
                work.push_back(c);
        }
        return c;
    }

    void slot(TValue* v)
    {
        if (iscollectable(v) && incoll(gcvalue(v))) {
            void* n = move(gcvalue(v), true);
            if (!dry)
                v->value_.gc = static_cast<GCObject*>(n);
        }
    }
    template <typename T>
    void ptr(T*& p)
    {
        if (p != nullptr && incoll(p)) {
            void* n = move(p, true);
            if (!dry)
                p = static_cast<T*>(static_cast<GCObject*>(n));
        }
    }

    void table(Table* t)
    {
        ptr(t->metatable);
        if (t->array != nullptr && incoll(t->array)) {
            void* n = move(t->array, false);
            if (!dry)
                t->array = static_cast<TValue*>(n);
        }
        if (!isdummynode(t) && incoll(t->node)) {
            Node* n = static_cast<Node*>(move(t->node, false));
            if (!dry) {
                t->lastfree = n + (t->lastfree - t->node);
                t->node = n;
            }
        }
        for (unsigned int i = 0; i < t->sizearray; i++)
            slot(&t->array[i]);
        for (int i = 0; i < sizenode(t); i++) {
            Node* n = &t->node[i];
            TValue* k = gkey(n);
            if (k->tt_ == LUA_TDEADKEY) {
                // Dead keys are compared by address only ('next'): follow a move if there was one.
                if (!dry && incoll(k->value_.gc) && header(k->value_.gc)->size == 0)
                    k->value_.gc = static_cast<GCObject*>(forwarded(k->value_.gc));
            } else
                slot(k);
            slot(gval(n));
        }
    }

    void traverse(GCObject* o)
    {
        switch (o->tt) {
        case LUA_TTABLE:
            table(static_cast<Table*>(o));
            break;
        case LUA_TUSERDATA: {
            Udata* u = static_cast<Udata*>(o);
            ptr(u->metatable);
            if ((u->ttuv_ & BIT_ISCOLLECTABLE) && incoll(u->user_.gc)) {
                void* n = move(u->user_.gc, true);
                if (!dry)
                    u->user_.gc = static_cast<GCObject*>(n);
            }
            break;
        }
        case LUA_TLCL: {
            LClosure* cl = static_cast<LClosure*>(o);
            for (int i = 0; i < cl->nupvalues; i++) {
                if (cl->upvals[i])
                    slot(cl->upvals[i]->v);
            }
            break;
        }
        case LUA_TCCL: {
            CClosure* cl = static_cast<CClosure*>(o);
            for (int i = 0; i < cl->nupvalues; i++)
                slot(&cl->upvalue[i]);
            break;
        }
        case LUA_TTHREAD:
            thread(static_cast<lua_State*>(o));
            break;
        case LUA_TPROTO: {
            Proto* f = static_cast<Proto*>(o);
            ptr(f->source);
            for (int i = 0; i < f->sizek; i++)
                slot(&f->k[i]);
            for (int i = 0; i < f->sizeupvalues; i++)
                ptr(f->upvalues[i].name);
            for (int i = 0; i < f->sizelocvars; i++)
                ptr(f->locvars[i].varname);
            break;
        }
        default:
            break;
        }
    }

    void thread(lua_State* th)
    {
        if (th->stack == nullptr)
            return;
        StkId o = th->stack;
        for (; o < th->top; o++)
            slot(o);
        for (UpVal* uv = th->openupval; uv; uv = uv->u.open.next)
            slot(uv->v);
        if (th->ci != nullptr)
            slot(th->ci->func);
        if (!dry) {
            // Dead slots above the top would keep addresses of reused nursery memory.
            for (StkId lim = th->stack + th->stacksize; o < lim; o++) {
                if (iscollectable(o) && luaC_isyoung(g, gcvalue(o)))
                    setnilvalue(o);
            }
        }
    }

    void drain()
    {
        while (!work.empty()) {
            void* p = work.back();
            work.pop_back();
            traverse(static_cast<GCObject*>(p));
        }
    }

    // Remembered entries of one generation's sets, then carried into allocgen (real pass).
    // An empty set is skipped without walking its (mostly empty) slot array: every minor
    // collection visits every set, and most are empty.
    static void** firstslot(const RememberedSet& set) { return set.count > 0 ? set.slots : nullptr; }

    void remembered(Generation* gen, int gi)
    {
        Generation* to = g->allocgen;
        RememberedSet* sets = gen->rset;
        for (void** s = firstslot(sets[RSET_OBJ]); s && s < sets[RSET_OBJ].slotsend; s++) {
            if (*s == nullptr || incoll(*s))
                continue; // young containers in the range are found from the roots if alive
            traverse(static_cast<GCObject*>(*s));
            if (!dry && to != nullptr && !luaC_isyoung(g, *s))
                setinsert(L, &to->rset[RSET_OBJ], *s);
        }
        for (void** s = firstslot(sets[RSET_PTR]); s && s < sets[RSET_PTR].slotsend; s++) {
            if (*s == nullptr)
                continue;
            Table** slotp = static_cast<Table**>(*s);
            if (*slotp != nullptr && incoll(*slotp) && reinterpret_cast<char*>(*slotp) < g->gen[gi].top)
                ptr(*slotp);
            if (!dry && to != nullptr)
                setinsert(L, &to->rset[RSET_PTR], *s);
        }
        for (void** s = firstslot(sets[RSET_VALUE]); s && s < sets[RSET_VALUE].slotsend; s++) {
            if (*s == nullptr)
                continue;
            TValue* v = static_cast<TValue*>(*s);
            if (iscollectable(v) && reinterpret_cast<char*>(gcvalue(v)) < g->gen[gi].top)
                slot(v);
            if (!dry && to != nullptr)
                setinsert(L, &to->rset[RSET_VALUE], *s);
        }
        for (void** s = firstslot(sets[RSET_UPVAL]); s && s < sets[RSET_UPVAL].slotsend; s++) {
            if (*s == nullptr)
                continue;
            UpVal* uv = static_cast<UpVal*>(*s);
            slot(uv->v);
            if (dry)
                continue;
            // Each entry holds one count on the upvalue; a carried entry passes it on.
            if (to == nullptr || !setinsert(L, &to->rset[RSET_UPVAL], uv)) {
                *s = nullptr;
                luaC_upvdeccount(L, uv);
            }
        }
    }

    // Listed objects of the collected generations that died, in list order.
    template <typename F>
    void deadlisted(int n, F&& f)
    {
        for (int gi = 0; gi <= n; gi++) {
            Generation* gen = &g->gen[gi];
            for (int32_t off = gen->younglist; off != -1;) {
                GCObject* o = reinterpret_cast<GCObject*>(gen->base + off);
                int32_t next = header(o)->link;
                bool dead = dry ? !isseen(o) : header(o)->size != 0;
                if (dead)
                    f(o);
                off = next;
            }
        }
    }

    void run(int n)
    {
        for (int gi = 0; gi <= n; gi++)
            remembered(&g->gen[gi], gi);
        drain();
        for (lua_State* th = g->allthreads; th; th = th->nextthread)
            thread(th);
        for (auto& f : g->gcwork->tobefnz)
            ptr(f.first);
        drain();
        // Dead young objects with a finalizer come back to life until it has run (it may keep
        // them), exactly like old ones do in the major collector.
        std::vector<GCObject*> fin;
        deadlisted(n, [&](GCObject* o) {
            if (o->marked & SEPARATED)
                fin.push_back(o);
        });
        for (GCObject* o : fin) {
            if (!dry)
                o->marked &= (lu_byte)~SEPARATED;
            void* c = move(o, true);
            if (!dry)
                g->gcwork->tobefnz.emplace_back(static_cast<GCObject*>(c), 2);
        }
        drain();
    }
};

void freedeadparts(lua_State* L, GCObject* o)
{
    if (o->tt != LUA_TTABLE)
        return;
    Table* t = static_cast<Table*>(o);
    // Young parts cost nothing; parts that grew into the old heap go back to the allocator.
    if (!isdummynode(t))
        luaM_realloc_(L, t->node, sizeof(Node) * (size_t)sizenode(t), 0);
    if (t->array != nullptr)
        luaM_realloc_(L, t->array, sizeof(TValue) * t->sizearray, 0);
}

} // namespace

// ---- allocation and objects ----

void* luaM_nurseryrealloc_(lua_State* L, void* b, size_t os, size_t ns)
{
    global_State* g = G(L);
    Generation* ag = g->allocgen;
    bool young = b != nullptr && luaC_isyoung(g, b);
    if (ag != nullptr) {
        bool fits = advance(ns) <= (size_t)(ag->limit - ag->top);
        if (ns >= 1 && ns <= NURSERY_MAXBLOCK && (b == nullptr || young) && fits && g->nurserysuppress == 0) {
            YoungHeader* h = reinterpret_cast<YoungHeader*>(ag->top + 16 - HEADER);
            h->link = 0;
            h->size = (uint32_t)ns;
            ag->top += advance(ns);
            void* nb = h + 1;
            if (b != nullptr) {
                memcpy(nb, b, std::min({os, ns, (size_t)header(b)->size}));
                header(b)->size = 0;
            }
            return nb;
        }
        if (!fits && !g->overflowwarned) {
            g->overflowwarned = 1;
            luaC_event(L, LUA_GCEVOVERFLOW, ag == &g->gen[0] ? 0 : 1);
        }
    }
    if (young) {
        if (ns == 0)
            return nullptr; // the space comes back with the next minor collection
        void* nb = g->frealloc(g->ud, nullptr, 0, ns);
        if (nb == nullptr)
            luaD_throw(L, LUA_ERRMEM);
        g->totalbytes += (l_mem)ns;
        memcpy(nb, b, std::min({os, ns, (size_t)header(b)->size}));
        header(b)->size = 0;
        return nb;
    }
    return luaM_realloc_(L, b, os, ns);
}

GCObject* luaC_newobj(lua_State* L, int tt, size_t sz, int young)
{
    global_State* g = G(L);
    GCObject* o = static_cast<GCObject*>(young ? luaM_nurseryrealloc(L, nullptr, (size_t)novariant(tt), sz)
                                               : luaM_realloc_(L, nullptr, (size_t)novariant(tt), sz));
    if (!luaC_isyoung(g, o)) {
        o->next = g->allgc;
        g->allgc = o;
    } else {
        o->next = nullptr;
        if (listedtype(tt))
            listyoung(g, o);
    }
    o->marked = 0;
    o->tt = (lu_byte)tt;
    o->id = luaC_newid();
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

// ---- barriers and remembered sets ----

void luaC_initrememberedset(lua_State* L, RememberedSet* s, int n)
{
    void** slots = static_cast<void**>(luaM_realloc_(L, nullptr, 0, sizeof(void*) * (size_t)n));
    memset(slots, 0, sizeof(void*) * (size_t)n);
    void** old = s->slots;
    void** oldend = s->slotsend;
    int32_t oldsize = s->size;
    s->slots = slots;
    s->slotsend = slots + n;
    s->size = n;
    s->mask = n - 1;
    s->count = 0;
    for (void** p = old; p && p < oldend; p++) {
        if (*p != nullptr)
            insertslot(s, *p);
    }
    if (old != nullptr)
        luaM_realloc_(L, old, sizeof(void*) * (size_t)oldsize, 0);
}

void luaC_rememberobj(lua_State* L, Generation* gen, GCObject* o)
{
    bool oom = false;
    setinsert(L, &gen->rset[RSET_OBJ], o, &oom);
    if (oom)
        luaD_throw(L, LUA_ERRMEM);
}

void luaC_rememberupval(lua_State* L, Generation* gen, UpVal* uv)
{
    bool oom = false;
    if (setinsert(L, &gen->rset[RSET_UPVAL], uv, &oom))
        uv->refcount++;
    if (oom)
        luaD_throw(L, LUA_ERRMEM);
}

void luaC_rememberptr(lua_State* L, Generation* gen, void* slot)
{
    bool oom = false;
    setinsert(L, &gen->rset[RSET_PTR], slot, &oom);
    if (oom)
        luaD_throw(L, LUA_ERRMEM);
}

void luaC_remembervalue(lua_State* L, TValue* slot)
{
    global_State* g = G(L);
    if (!iscollectable(slot) || !iswhite(gcvalue(slot)))
        return;
    GCObject* v = gcvalue(slot);
    if (luaC_isyoung(g, v)) {
        bool oom = false;
        setinsert(L, &g->gen[luaC_genindex(g, v)].rset[RSET_VALUE], slot, &oom);
        if (oom)
            luaD_throw(L, LUA_ERRMEM);
    } else if (keepinvariant(g))
        reallymark(g, v);
}

void luaC_barrier_(lua_State* L, GCObject*, GCObject* v)
{
    global_State* g = G(L);
    // Outside marking no object is black (sweeping is atomic), so only this case remains.
    if (keepinvariant(g))
        reallymark(g, v);
}

void luaC_barrierback_(lua_State* L, Table* t)
{
    global_State* g = G(L);
    t->marked &= (lu_byte)~BLACKBIT;
    g->gcwork->grayagain.push_back(t);
}

void luaC_upvalbarrier_(lua_State* L, UpVal* uv)
{
    reallymark(G(L), gcvalue(uv->v));
}

void luaC_checkfinalizer(lua_State* L, GCObject* o, Table* mt)
{
    if ((o->marked & SEPARATED) || mt == nullptr || fasttm(L, mt, TM_GC) == nullptr)
        return;
    o->marked |= SEPARATED;
}

void luaC_event(lua_State* L, int kind, int arg)
{
    global_State* g = G(L);
    if (g->gcevent != nullptr)
        g->gcevent(L, g->gceventud, kind, arg);
}

void luaC_defaultevent(lua_State*, void*, int kind, int)
{
    if (kind == LUA_GCEVOVERFLOW)
        fputs("Warning: overflowed nursery\n", stderr);
    else if (kind == LUA_GCEVBARRIER)
        fputs("Warning: overflowed nursery barrier\n", stderr);
}

void luaC_suppressnursery(global_State* g, int flag)
{
    g->nurserysuppress += flag != 0 ? 1 : -1;
}

// ---- nursery set-up ----

void luaC_initgcwork(global_State* g)
{
    g->gcwork = new (std::nothrow) GCWork();
}

void luaC_freegcwork(global_State* g)
{
    delete g->gcwork;
    g->gcwork = nullptr;
}

void luaC_initnursery(lua_State* L)
{
    global_State* g = G(L);
    char* base = static_cast<char*>(luaM_realloc_(L, nullptr, 0, NURSERY_SIZE));
    g->nurserybase = base;
    g->nurseryend = base + NURSERY_SIZE;
    const int sizes[2] = {NURSERY_GEN0_SIZE, NURSERY_GEN1_SIZE};
    char* p = base;
    for (int i = 0; i < 2; i++) {
        Generation* gen = &g->gen[i];
        gen->base = gen->top = p;
        gen->limit = p + sizes[i];
        gen->younglist = -1;
        p = gen->limit;
        for (RememberedSet& s : gen->rset) {
            s.genindex = i;
            luaC_initrememberedset(L, &s, RSET_INITSIZE);
        }
    }
    g->allocgen = &g->gen[0];
}

void luaC_freenursery(lua_State* L)
{
    global_State* g = G(L);
    g->allocgen = nullptr;
    for (Generation& gen : g->gen) {
        for (RememberedSet& s : gen.rset) {
            if (s.slots != nullptr)
                luaM_realloc_(L, s.slots, sizeof(void*) * (size_t)s.size, 0);
            s.slots = s.slotsend = nullptr;
        }
    }
    char* base = g->nurserybase;
    g->nurserybase = g->nurseryend = nullptr;
    if (base != nullptr)
        luaM_realloc_(L, base, NURSERY_SIZE, 0);
}

// ---- minor collection ----

void luaC_minorcollect(global_State* g, int n)
{
    if (g->nurserybase == nullptr || g->collectgen != nullptr)
        return;
    lua_State* L = g->mainthread;
    n = n < 0 ? 0 : (n > 1 ? 1 : n);
    if (n == 0 && (int32_t)(g->gen[1].limit - g->gen[1].top) < (int32_t)(g->gen[0].top - g->gen[0].base))
        n = 1;
    luaC_event(L, LUA_GCEVGEN, n);
    Generation* cg = &g->gen[n];
    Generation* ag = n == 0 ? &g->gen[1] : nullptr;

    // Everything that can fail is done before the first object moves, so running out of
    // memory leaves the heap exactly as it was.
    std::vector<std::pair<void*, void*>> reserved;
    bool toold = n == 1 || g->nurserysuppress != 0;
    if (toold) {
        Minor dry{g, L, true, g->nurserybase, cg->top, {}, {}, {}, nullptr, 0, {}};
        dry.seen.assign((size_t)NURSERY_SIZE / 16 / 64, 0);
        dry.run(n);
        reserved.reserve(dry.survivors.size());
        for (void* p : dry.survivors) {
            size_t size = header(p)->size;
            void* b = g->frealloc(g->ud, nullptr, 0, size);
            if (b == nullptr) {
                for (auto& r : reserved)
                    g->frealloc(g->ud, r.second, header(r.first)->size, 0);
                luaD_throw(L, LUA_ERRMEM);
            }
            reserved.emplace_back(p, b);
        }
        for (auto& r : reserved)
            g->totalbytes += (l_mem)header(r.first)->size;
    } else {
        // Carried entries must fit without growing a set in the middle of the collection.
        for (int k = 0; k < RSET_KINDS; k++) {
            RememberedSet* s = &ag->rset[k];
            int32_t need = s->count + g->gen[0].rset[k].count;
            while (2 * (need + 1) > s->size) {
                luaC_event(L, LUA_GCEVBARRIER, s->genindex);
                luaC_initrememberedset(L, s, s->size * 2);
            }
        }
    }

    g->collectgen = cg;
    g->allocgen = ag;
    Minor m{g, L, false, g->nurserybase, cg->top, {}, {}, {}, nullptr, 0, {}};
    if (toold)
        m.reserved = &reserved;
    m.run(n);
    // String-cache entries: follow the move, or fall back to a string that never dies.
    for (auto& s : g->strcache) {
        if (m.incoll(s))
            s = header(s)->size == 0 ? static_cast<TString*>(forwarded(s)) : g->memerrmsg;
    }
    for (int gi = 0; gi <= n; gi++) {
        for (RememberedSet& s : g->gen[gi].rset)
            clearset(&s);
    }
    m.deadlisted(n, [&](GCObject* o) { freedeadparts(L, o); });
    for (int gi = 0; gi <= n; gi++) {
        g->gen[gi].younglist = -1;
        // A C function further down the call chain may still read a string or userdata block
        // at its young address: the space is reused only by a collection made with no such
        // function active (everything alive has moved; what is left is read-only garbage).
        if (!g->nurserykeep)
            g->gen[gi].top = g->gen[gi].base;
    }
    // Blocks reserved for survivors that a finalizer-free pass did not need go back.
    for (auto& r : reserved) {
        if (r.second != nullptr) {
            g->frealloc(g->ud, r.second, header(r.first)->size, 0);
            g->totalbytes -= (l_mem)header(r.first)->size;
        }
    }
    g->overflowwarned = 0;
    g->allocgen = &g->gen[0];
    g->collectgen = nullptr;
}

// ---- finalizers ----

void luaC_finalize(lua_State* L, GCObject* o, int mode)
{
    TValue v;
    setgcovalue(&v, o);
    const TValue* tm = luaT_gettmbyobj(L, &v, TM_GC);
    if (tm == nullptr || !ttisfunction(tm))
        return;
    global_State* g = G(L);
    lu_byte oldah = L->allowhook;
    lu_byte running = g->gcrunning;
    L->allowhook = 0;
    g->gcrunning = 0;
    luaD_checkstack(L, 2);
    ptrdiff_t top = savestack(L, L->top); // the stack may move while the finalizer runs
    setobj(L->top, tm);
    setobj(L->top + 1, &v);
    L->top += 2;
    struct Call
    {
        static void f(lua_State* L, void*) { luaD_callnoyield(L, L->top - 2, 0); }
    };
    int status = luaD_pcall(L, Call::f, nullptr, top, 0);
    L->allowhook = oldah;
    g->gcrunning = running;
    if (status == LUA_OK) {
        L->top = restorestack(L, top);
        return;
    }
    if (mode == 0) {
        L->top = restorestack(L, top);
        return;
    }
    StkId err = restorestack(L, top);
    const char* msg = ttisstring(err) ? svalue(err) : "no message";
    if (status == LUA_ERRRUN) {
        luaO_pushfstring(L, "error in __gc metamethod (%s)", msg);
        status = LUA_ERRGCMM;
        msg = svalue(L->top - 1);
    }
    if (mode == 1)
        luaD_throw(L, status);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg);
    fflush(stderr);
    L->top = restorestack(L, top);
}

void luaC_runpending(lua_State* L)
{
    global_State* g = G(L);
    auto& q = g->gcwork->tobefnz;
    while (!q.empty()) {
        auto [o, mode] = q.front();
        q.pop_front();
        // Finalizers of objects that died young make nothing young themselves.
        if (mode == 2)
            g->nurserysuppress++;
        luaC_finalize(L, o, mode);
        if (mode == 2)
            g->nurserysuppress--;
    }
}

// ---- major collection ----

void luaC_fullgc(lua_State* L, int)
{
    global_State* g = G(L);
    luaC_event(L, LUA_GCEVFULL, 0);
    if (g->gcstate != GCSpause)
        abandoncycle(g);
    do
        singlestep(L);
    while (g->gcstate != GCSpause);
    luaC_runpending(L);
}

void luaC_step(lua_State* L)
{
    global_State* g = G(L);
    size_t budget = (size_t)(GCSTEPSIZE / 200) * (size_t)g->gcstepmul;
    size_t work = 0;
    do
        work += singlestep(L);
    while (work < budget && g->gcstate != GCSpause);
    if (g->gcstate == GCSpause)
        luaC_runpending(L);
}

void luaC_freeallobjects(lua_State* L)
{
    global_State* g = G(L);
    if (g->gcwork != nullptr && g->strt.hash != nullptr && g->l_registry.tt_ != LUA_TNIL) {
        // Marks no longer matter: everything goes. Only the work lists are dropped.
        GCWork* w = g->gcwork;
        w->gray.clear();
        w->grayagain.clear();
        w->weakvalues.clear();
        w->ephemerons.clear();
        w->allweak.clear();
        g->gcstate = GCSpause;
        g->nurserykeep = 0;
        luaC_minorcollect(g, 1);
        g->nurserysuppress++; // everything made from here on is old and freed below
        // Every object marked for finalization has its finalizer run once before the state
        // goes away, errors ignored. Objects that those finalizers mark are freed without
        // running theirs: a finalizer that makes a new finalizable object would never end.
        auto& q = g->gcwork->tobefnz;
        for (auto& f : q)
            f.second = 0;
        for (GCObject* o = g->allgc; o; o = o->next) {
            if (o->marked & SEPARATED) {
                o->marked &= (lu_byte)~SEPARATED;
                q.emplace_back(o, 0);
            }
        }
        // The queue stays the root of what waits; a finalizer may drain part of it itself.
        for (size_t n = q.size(); n > 0 && !q.empty(); n--) {
            GCObject* o = q.front().first;
            q.pop_front();
            luaC_finalize(L, o, 0);
        }
        q.clear();
        g->nurserysuppress--;
    }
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
