// Threads, call records, the global state and the declarations shared by the VM's modules.
#pragma once

#include <atomic>

#include "zq/lua/lobject.h"

constexpr int EXTRA_STACK = 5;
constexpr int BASIC_STACK_SIZE = 2 * LUA_MINSTACK;
constexpr int LUAI_MAXCCALLS = 200;
constexpr int ERRORSTACKSIZE = LUAI_MAXSTACK + 200;
constexpr int STRCACHE_N = 127;
constexpr int MINSTRTABSIZE = 128;
constexpr int HANDLES_PER_BLOCK = 64;

// Call-status bits.
constexpr int CIST_OAH = 1 << 0;
constexpr int CIST_LUA = 1 << 1;
constexpr int CIST_HOOKED = 1 << 2;
constexpr int CIST_FRESH = 1 << 3;
constexpr int CIST_YPCALL = 1 << 4;
constexpr int CIST_TAIL = 1 << 5;
constexpr int CIST_HOOKYIELD = 1 << 6;
constexpr int CIST_LEQ = 1 << 7;

struct CallInfo
{
    StkId func;
    StkId top;
    CallInfo* previous;
    CallInfo* next;
    union {
        struct
        {
            StkId base;
            const Instruction* savedpc;
        } l;
        struct
        {
            lua_KFunction k;
            ptrdiff_t old_errfunc;
            lua_KContext ctx;
        } c;
    } u;
    ptrdiff_t extra;
    short nresults;
    unsigned short callstatus;
};
inline bool isLua(const CallInfo* ci)
{
    return (ci->callstatus & CIST_LUA) != 0;
}

struct stringtable
{
    TString** hash;
    int nuse;
    int size;
};

// Metamethod events, in the order of their names.
enum TMS
{
    TM_INDEX,
    TM_NEWINDEX,
    TM_GC,
    TM_MODE,
    TM_LEN,
    TM_EQ,
    TM_ADD,
    TM_SUB,
    TM_MUL,
    TM_MOD,
    TM_POW,
    TM_DIV,
    TM_IDIV,
    TM_BAND,
    TM_BOR,
    TM_BXOR,
    TM_SHL,
    TM_SHR,
    TM_UNM,
    TM_BNOT,
    TM_LT,
    TM_LE,
    TM_CONCAT,
    TM_CALL,
    TM_N
};

struct lua_Handle
{
    TValue value;
    void* strength; // null strong, all bits set weak, else a host reference count
};

struct HandleBlock
{
    lua_Handle handles[HANDLES_PER_BLOCK];
    int used;
    HandleBlock* next;
};

struct Mbuffer
{
    char* buffer;
    uint32_t n;
    uint32_t buffsize;
};

// Nursery: a fixed region in front of the old heap (see lgc.cpp).
constexpr int NURSERY_GEN0_SIZE = 524288;
constexpr int NURSERY_GEN1_SIZE = 524288;
constexpr int NURSERY_SIZE = NURSERY_GEN0_SIZE + NURSERY_GEN1_SIZE;
constexpr int NURSERY_MAXBLOCK = 511;
constexpr int RSET_INITSIZE = 1024;
enum
{
    RSET_OBJ,
    RSET_PTR,
    RSET_VALUE,
    RSET_UPVAL,
    RSET_KINDS
};

struct RememberedSet
{
    int32_t genindex;
    int32_t mask;
    int32_t count;
    int32_t size;
    void** slots;
    void** slotsend;
};

struct Generation
{
    char* base;
    char* top;
    char* limit;
    int32_t younglist;
    RememberedSet rset[RSET_KINDS];
};

// Header in front of every block placed in the nursery.
struct YoungHeader
{
    int32_t link;  // previous listed object's offset, -1 for the first; 0 when not listed
    uint32_t size; // requested size; 0 once the block has moved
};

struct GCWork;

struct global_State
{
    lua_Alloc frealloc;
    void* ud;
    l_mem totalbytes;
    l_mem GCdebt;
    stringtable strt;
    TValue l_registry;
    unsigned int seed;
    lu_byte gcstate;
    lu_byte gcrunning;
    GCObject* allgc;
    GCObject* fixedgc;
    Mbuffer buff;
    int gcpause;
    int gcstepmul;
    lua_State* mainthread;
    const lua_Number* version;
    TString* memerrmsg;
    TString* tmname[TM_N];
    Table* mt[LUA_NUMTAGS];
    TString* strcache[STRCACHE_N];
    HandleBlock* handleblocks;
    lua_Handle* handlefree;
    int handlestaken;
    int handlefreecount;
    lua_GCEvent gcevent;
    void* gceventud;
    char* nurserybase;
    char* nurseryend;
    Generation gen[2];
    int nurserysuppress;
    Generation* collectgen;
    Generation* allocgen;
    lu_byte finprepass;
    lu_byte overflowwarned;
    lu_byte nurserykeep; // collections keep the collected space: C code may hold young addresses
    lua_State* allthreads;
    GCWork* gcwork; // the major collector's work lists
    void* owner;
    lua_CFunction panic; // called on an error no protected call catches, before the abort
};

struct lua_State : GCObject
{
    lu_byte status;
    StkId top;
    global_State* l_G;
    CallInfo* ci;
    const Instruction* oldpc;
    StkId stack_last;
    StkId stack;
    UpVal* openupval;
    int errorJmp; // depth of protected calls currently armed in this thread
    CallInfo base_ci;
    lua_Hook hook;
    ptrdiff_t errfunc;
    int stacksize;
    int basehookcount;
    int hookcount;
    unsigned short nny;
    unsigned short nCcalls;
    // The C-call depth at which the current resume runs its own interpreter: a yield made at
    // this depth has no host frame between it and the resume and returns there instead of
    // unwinding.
    unsigned short resumeCcalls;
    lu_byte hookmask;
    lu_byte allowhook;
    lua_State* nextthread;
};
inline global_State* G(lua_State* L)
{
    return L->l_G;
}
inline GCObject* obj2gco(void* p)
{
    return static_cast<GCObject*>(p);
}

// ---- memory (lstate.cpp) ----
void* luaM_realloc_(lua_State* L, void* block, size_t oldsize, size_t size);
[[noreturn]] void luaM_toobig(lua_State* L);
void* luaM_growaux_(lua_State* L, void* block, int* size, size_t size_elem, int limit, const char* what, int nursery);
template <typename T>
T* luaM_newvector(lua_State* L, size_t n)
{
    return static_cast<T*>(luaM_realloc_(L, nullptr, 0, n * sizeof(T)));
}
template <typename T>
void luaM_freearray(lua_State* L, T* b, size_t n)
{
    luaM_realloc_(L, b, n * sizeof(T), 0);
}
template <typename T>
T* luaM_reallocvector(lua_State* L, T* v, size_t oldn, size_t n)
{
    return static_cast<T*>(luaM_realloc_(L, v, oldn * sizeof(T), n * sizeof(T)));
}
template <typename T>
void luaM_growvector(lua_State* L, T*& v, int nelems, int& size, int limit, const char* what)
{
    if (nelems + 1 > size)
        v = static_cast<T*>(luaM_growaux_(L, v, &size, sizeof(T), limit, what, 0));
}

// ---- state (lstate.cpp) ----
extern const lua_Number luai_version;
CallInfo* luaE_extendCI(lua_State* L);
void luaE_freeCI(lua_State* L);
void luaE_shrinkCI(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);
void luaE_setdebt(global_State* g, l_mem debt);

// ---- calls and errors (ldo.cpp) ----
using Pfunc = void (*)(lua_State* L, void* ud);
[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
void luaD_shrinkstack(lua_State* L);
void luaD_hook(lua_State* L, int event, int line);
int luaD_precall(lua_State* L, StkId func, int nresults);
int luaD_poscall(lua_State* L, StkId firstResult, int nres);
void luaD_call(lua_State* L, StkId func, int nResults, int allowyield);
void luaD_callnoyield(lua_State* L, StkId func, int nResults);
struct ZIO;
int luaD_protectedparser(lua_State* L, ZIO* z, const char* name, const char* mode);
void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop);
inline void luaD_checkstack(lua_State* L, int n)
{
    if (L->stack_last - L->top <= n)
        luaD_growstack(L, n);
}
inline ptrdiff_t savestack(lua_State* L, const TValue* p)
{
    return (const char*)p - (const char*)L->stack;
}
inline StkId restorestack(lua_State* L, ptrdiff_t n)
{
    return (StkId)((char*)L->stack + n);
}
inline void incr_top(lua_State* L)
{
    L->top++;
    luaD_checkstack(L, 0);
}

// ---- collector (lgc.cpp) ----
GCObject* luaC_newobj(lua_State* L, int tt, size_t sz, int young);
void luaC_fix(lua_State* L, GCObject* o);
void luaC_fullgc(lua_State* L, int isemergency);
void luaC_step(lua_State* L);
void luaC_freeallobjects(lua_State* L);
void luaC_freeobj(lua_State* L, GCObject* o);
void luaC_upvdeccount(lua_State* L, UpVal* uv);
void luaC_initnursery(lua_State* L);
void luaC_freenursery(lua_State* L);
void luaC_initgcwork(global_State* g);
void luaC_freegcwork(global_State* g);
void luaC_minorcollect(global_State* g, int gen);
void luaC_suppressnursery(global_State* g, int flag);
void luaC_event(lua_State* L, int kind, int arg);
void luaC_checkfinalizer(lua_State* L, GCObject* o, Table* mt);
void luaC_runpending(lua_State* L);
void luaC_defaultevent(lua_State* L, void* ud, int kind, int arg);
void luaC_initrememberedset(lua_State* L, RememberedSet* s, int n);
void luaC_finalize(lua_State* L, GCObject* o, int mode);
constexpr int GCSTEPSIZE = 3200;
// Major collector states.
constexpr lu_byte GCSpause = 0;
constexpr lu_byte GCSpropagate = 1;
constexpr lu_byte GCSatomic = 2;
constexpr lu_byte GCSsweep = 3;
// Mark bits: reached (gray or black), traversed (black), fixed, separated for finalization.
constexpr lu_byte MARKBIT = 1;
constexpr lu_byte BLACKBIT = 2;
constexpr lu_byte FIXEDBIT = 4;
constexpr lu_byte SEPARATED = 8;
inline bool luaC_isyoung(const global_State* g, const void* p)
{
    const char* c = static_cast<const char*>(p);
    return c >= g->nurserybase && c < g->nurseryend;
}
inline int luaC_genindex(const global_State* g, const void* p)
{
    return static_cast<const char*>(p) < g->gen[0].limit ? 0 : 1;
}
inline bool isblack(const GCObject* o)
{
    return (o->marked & BLACKBIT) != 0;
}
inline bool iswhite(const GCObject* o)
{
    return (o->marked & (MARKBIT | FIXEDBIT)) == 0;
}
inline bool keepinvariant(const global_State* g)
{
    return g->gcstate == GCSpropagate || g->gcstate == GCSatomic;
}
void luaC_rememberobj(lua_State* L, Generation* gen, GCObject* o);
void luaC_rememberupval(lua_State* L, Generation* gen, UpVal* uv);
void luaC_remembervalue(lua_State* L, TValue* slot);
void luaC_rememberptr(lua_State* L, Generation* gen, void* slot);
void luaC_barrier_(lua_State* L, GCObject* o, GCObject* v);
void luaC_barrierback_(lua_State* L, Table* t);
void luaC_upvalbarrier_(lua_State* L, UpVal* uv);
// Young value stored into p: p must be found by the next minor collection unless it is
// itself collected with (or after) v's generation.
inline void luaC_youngbarrier(lua_State* L, GCObject* p, const void* v)
{
    global_State* g = G(L);
    int gv = luaC_genindex(g, v);
    if (luaC_isyoung(g, p) && luaC_genindex(g, p) <= gv)
        return;
    luaC_rememberobj(L, &g->gen[gv], p);
}
inline void luaC_objbarrier(lua_State* L, void* p, void* v)
{
    GCObject* o = obj2gco(p);
    GCObject* vo = static_cast<GCObject*>(v);
    if (luaC_isyoung(G(L), vo))
        luaC_youngbarrier(L, o, vo);
    else if (isblack(o) && iswhite(vo))
        luaC_barrier_(L, o, vo);
}
inline void luaC_barrier(lua_State* L, void* p, const TValue* v)
{
    if (iscollectable(v))
        luaC_objbarrier(L, p, gcvalue(v));
}
inline void luaC_barrierback(lua_State* L, void* t, const TValue* v)
{
    if (!iscollectable(v))
        return;
    GCObject* vo = gcvalue(v);
    if (luaC_isyoung(G(L), vo))
        luaC_youngbarrier(L, obj2gco(t), vo);
    else if (isblack(obj2gco(t)) && iswhite(vo))
        luaC_barrierback_(L, static_cast<Table*>(obj2gco(t)));
}
// A table's array part or node vector was (re)allocated.
inline void luaC_tablepartbarrier(lua_State* L, void* t, const void* block)
{
    if (block != nullptr && luaC_isyoung(G(L), block))
        luaC_youngbarrier(L, obj2gco(t), block);
}
inline void luaC_upvalbarrier(lua_State* L, UpVal* uv)
{
    if (upisopen(uv) || !iscollectable(uv->v))
        return;
    GCObject* vo = gcvalue(uv->v);
    if (luaC_isyoung(G(L), vo))
        luaC_rememberupval(L, &G(L)->gen[luaC_genindex(G(L), vo)], uv);
    else if (keepinvariant(G(L)) && iswhite(vo))
        luaC_upvalbarrier_(L, uv);
}
// Process-wide object id counter, shared by all states (which may live on different threads).
extern std::atomic<uint32_t> luaC_nextid;
inline uint32_t luaC_newid()
{
    return luaC_nextid.fetch_add(1, std::memory_order_relaxed);
}

// Nursery allocation: a fresh block that fits is bumped off the allocation generation
// inline; everything else (growth, overflow, old blocks) goes through luaM_nurseryrealloc_.
void* luaM_nurseryrealloc_(lua_State* L, void* block, size_t oldsize, size_t size);
inline void* luaM_nurseryrealloc(lua_State* L, void* block, size_t oldsize, size_t size)
{
    global_State* g = G(L);
    Generation* ag = g->allocgen;
    if (block == nullptr && ag != nullptr && size - 1 < (size_t)NURSERY_MAXBLOCK && g->nurserysuppress == 0) {
        // Same layout as the general path: a 16-byte cell holding the header in its upper
        // half, then the block rounded up to whole cells.
        size_t advance = 16 + ((size + 15) & ~size_t(15));
        if (advance <= (size_t)(ag->limit - ag->top)) {
            YoungHeader* h = reinterpret_cast<YoungHeader*>(ag->top + 16 - sizeof(YoungHeader));
            h->link = 0;
            h->size = (uint32_t)size;
            ag->top += advance;
            return h + 1;
        }
    }
    return luaM_nurseryrealloc_(L, block, oldsize, size);
}

// ---- strings (lstring.cpp) ----
unsigned int luaS_hash(const char* str, size_t l, unsigned int seed);
unsigned int luaS_hashlongstr(TString* ts);
int luaS_eqlngstr(TString* a, TString* b);
void luaS_resize(lua_State* L, int newsize);
void luaS_clearcache(global_State* g);
void luaS_init(lua_State* L);
void luaS_remove(lua_State* L, TString* ts);
Udata* luaS_newudata(lua_State* L, size_t s);
TString* luaS_newlstr(lua_State* L, const char* str, size_t l, int young = 1);
TString* luaS_new(lua_State* L, const char* str);
TString* luaS_createlngstrobj(lua_State* L, size_t l, int young);
inline bool eqshrstr(const TString* a, const TString* b)
{
    return a == b;
}
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))

// ---- tables (ltable.cpp) ----
const TValue* luaH_getint(Table* t, lua_Integer key);
void luaH_setint(lua_State* L, Table* t, lua_Integer key, TValue* value);
// Inline: field access by name (globals, methods, records) goes through it on every use.
inline const TValue* luaH_getshortstr(Table* t, TString* key)
{
    Node* n = &t->node[key->hash & (unsigned int)(sizenode(t) - 1)];
    for (;;) {
        const TValue* k = gkey(n);
        if (ttisshrstring(k) && tsvalue(k) == key)
            return gval(n);
        int nx = n->i_key.next;
        if (nx == 0)
            return luaO_nilobject;
        n += nx;
    }
}
const TValue* luaH_getstr(Table* t, TString* key);
const TValue* luaH_get(Table* t, const TValue* key);
TValue* luaH_newkey(lua_State* L, Table* t, const TValue* key);
TValue* luaH_set(lua_State* L, Table* t, const TValue* key);
Table* luaH_new(lua_State* L);
void luaH_resize(lua_State* L, Table* t, unsigned int nasize, unsigned int nhsize);
void luaH_resizearray(lua_State* L, Table* t, unsigned int nasize);
void luaH_free(lua_State* L, Table* t);
int luaH_next(lua_State* L, Table* t, StkId key);
lua_Unsigned luaH_getn(Table* t);
void luaH_markdeadkey(Node* n);

// ---- closures (lfunc.cpp) ----
Proto* luaF_newproto(lua_State* L);
CClosure* luaF_newCclosure(lua_State* L, int nelems);
LClosure* luaF_newLclosure(lua_State* L, int nelems);
void luaF_initupvals(lua_State* L, LClosure* cl);
UpVal* luaF_findupval(lua_State* L, StkId level);
void luaF_close(lua_State* L, StkId level);
void luaF_freeproto(lua_State* L, Proto* f);
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);

// ---- metamethods (ltm.cpp) ----
extern const char* const luaT_typenames_[LUA_NUMTAGS + 2];
inline const char* ttypename(int x)
{
    return luaT_typenames_[x + 1];
}
const char* luaT_objtypename(lua_State* L, const TValue* o);
const TValue* luaT_gettm(Table* events, TMS event, TString* ename);
const TValue* luaT_gettmbyobj(lua_State* L, const TValue* o, TMS event);
void luaT_init(lua_State* L);
void luaT_callTM(lua_State* L, const TValue* f, const TValue* p1, const TValue* p2, TValue* p3, int hasres);
int luaT_callbinTM(lua_State* L, const TValue* p1, const TValue* p2, StkId res, TMS event);
void luaT_trybinTM(lua_State* L, const TValue* p1, const TValue* p2, StkId res, TMS event);
int luaT_callorderTM(lua_State* L, const TValue* p1, const TValue* p2, TMS event);
inline const TValue* fasttm(lua_State* L, Table* et, TMS e)
{
    if (et == nullptr || (et->flags & (1u << e)))
        return nullptr;
    return luaT_gettm(et, e, G(L)->tmname[e]);
}

// ---- interpreter (lvm.cpp) ----
int luaV_equalobj(lua_State* L, const TValue* t1, const TValue* t2);
int luaV_lessthan(lua_State* L, const TValue* l, const TValue* r);
int luaV_lessequal(lua_State* L, const TValue* l, const TValue* r);
int luaV_tonumber_(const TValue* obj, lua_Number* n);
int luaV_tointeger(const TValue* obj, lua_Integer* p, int mode);
void luaV_gettable(lua_State* L, const TValue* t, TValue* key, StkId val);
void luaV_settable(lua_State* L, const TValue* t, TValue* key, StkId val);
void luaV_finishOp(lua_State* L);
void luaV_execute(lua_State* L);
void luaV_concat(lua_State* L, int total);
lua_Integer luaV_div(lua_State* L, lua_Integer x, lua_Integer y);
lua_Integer luaV_mod(lua_State* L, lua_Integer x, lua_Integer y);
lua_Number luaV_modf(lua_Number a, lua_Number b);
lua_Integer luaV_shiftl(lua_Integer x, lua_Integer y);
void luaV_objlen(lua_State* L, StkId ra, const TValue* rb);
int luaV_tostring(lua_State* L, StkId obj);
inline bool tonumber(const TValue* o, lua_Number* n)
{
    if (ttisfloat(o)) {
        *n = fltvalue(o);
        return true;
    }
    return luaV_tonumber_(o, n) != 0;
}
inline bool tointeger(const TValue* o, lua_Integer* i)
{
    if (ttisinteger(o)) {
        *i = ivalue(o);
        return true;
    }
    return luaV_tointeger(o, i, 0) != 0;
}
inline bool luai_numisnan(lua_Number a)
{
    return a != a;
}
inline lua_Integer intop_add(lua_Integer a, lua_Integer b)
{
    return (lua_Integer)((lua_Unsigned)a + (lua_Unsigned)b);
}
inline lua_Integer intop_sub(lua_Integer a, lua_Integer b)
{
    return (lua_Integer)((lua_Unsigned)a - (lua_Unsigned)b);
}
inline lua_Integer intop_mul(lua_Integer a, lua_Integer b)
{
    return (lua_Integer)((lua_Unsigned)a * (lua_Unsigned)b);
}
// Float to integer when it lies in [-2^31, 2^31).
inline bool lua_numbertointeger(lua_Number n, lua_Integer* p)
{
    if (n >= -2147483648.0f && n < 2147483648.0f) {
        *p = (lua_Integer)n;
        return true;
    }
    return false;
}

// ---- debug support and run-time errors (ldebug.cpp) ----
[[noreturn]] void luaG_typeerror(lua_State* L, const TValue* o, const char* opname);
[[noreturn]] void luaG_concaterror(lua_State* L, const TValue* p1, const TValue* p2);
[[noreturn]] void luaG_opinterror(lua_State* L, const TValue* p1, const TValue* p2, const char* msg);
[[noreturn]] void luaG_tointerror(lua_State* L, const TValue* p1, const TValue* p2);
[[noreturn]] void luaG_ordererror(lua_State* L, const TValue* p1, const TValue* p2);
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State* L);
const char* luaG_addinfo(lua_State* L, const char* msg, TString* src, int line);
void luaG_traceexec(lua_State* L);
int luaG_getfuncline(const Proto* f, int pc);

// ---- binary chunks (ldump.cpp, lundump.cpp) ----
int luaU_dump(lua_State* L, const Proto* f, lua_Writer w, void* data, int strip);
LClosure* luaU_undump(lua_State* L, ZIO* Z, const char* name);

// ---- input streams (lzio.cpp) ----
constexpr int EOZ = -1;
struct ZIO
{
    size_t n;
    const char* p;
    lua_Reader reader;
    void* data;
    lua_State* L;
};
void luaZ_init(lua_State* L, ZIO* z, lua_Reader reader, void* data);
size_t luaZ_read(ZIO* z, void* b, size_t n);
int luaZ_fill(ZIO* z);
inline int zgetc(ZIO* z)
{
    return (z->n--) > 0 ? (unsigned char)(*z->p++) : luaZ_fill(z);
}
char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);
inline void luaZ_resetbuffer(Mbuffer* b)
{
    b->n = 0;
}
inline void luaZ_freebuffer(lua_State* L, Mbuffer* b)
{
    luaM_realloc_(L, b->buffer, b->buffsize, 0);
    b->buffer = nullptr;
    b->buffsize = 0;
}

// Value helpers used throughout.
inline void setsvalue(lua_State*, TValue* o, TString* s)
{
    setgcovalue(o, s);
}
inline void sethvalue(lua_State*, TValue* o, Table* t)
{
    setgcovalue(o, t);
}
inline void setclLvalue(lua_State*, TValue* o, LClosure* c)
{
    setgcovalue(o, c);
}
inline void setclCvalue(lua_State*, TValue* o, CClosure* c)
{
    setgcovalue(o, c);
}
inline void setuvalue(lua_State*, TValue* o, Udata* u)
{
    setgcovalue(o, u);
}
inline void setthvalue(lua_State*, TValue* o, lua_State* t)
{
    setgcovalue(o, t);
}
#define setsvalue2s setsvalue
#define sethvalue2s sethvalue
#define setsvalue2n setsvalue
