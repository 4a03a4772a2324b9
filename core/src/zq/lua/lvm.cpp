// Interpreter loop, 32-bit arithmetic and conversions, comparisons, indexing and concatenation.
#include <clocale>
#include <cmath>

#include "zq/lua/lopcodes.h"
#include "zq/lua/lstate.h"

constexpr int MAXTAGLOOP = 2000;

int luaV_tonumber_(const TValue* obj, lua_Number* n)
{
    TValue v;
    if (ttisinteger(obj)) {
        *n = (lua_Number)ivalue(obj);
        return 1;
    }
    if (ttisstring(obj) && luaO_str2num(svalue(obj), &v) == vslen(obj) + 1) {
        *n = nvalue(&v);
        return 1;
    }
    return 0;
}

int luaV_tointeger(const TValue* obj, lua_Integer* p, int mode)
{
    TValue v;
again:
    if (ttisfloat(obj)) {
        lua_Number n = fltvalue(obj);
        lua_Number f = floorf(n);
        if (n != f) {
            if (mode == 0)
                return 0;
            if (mode > 1)
                f += 1;
        }
        return lua_numbertointeger(f, p);
    }
    if (ttisinteger(obj)) {
        *p = ivalue(obj);
        return 1;
    }
    if (ttisstring(obj) && luaO_str2num(svalue(obj), &v) == vslen(obj) + 1) {
        obj = &v;
        goto again;
    }
    return 0;
}

namespace {

// Limit of an integer 'for' loop; false when the limit is not a number.
bool forlimit(const TValue* obj, lua_Integer* p, lua_Integer step, bool* stopnow)
{
    *stopnow = false;
    if (!luaV_tointeger(obj, p, step < 0 ? 2 : 1)) {
        lua_Number n;
        if (!tonumber(obj, &n))
            return false;
        if (0 < n) {
            *p = LUA_MAXINTEGER;
            if (step < 0)
                *stopnow = true;
        } else {
            *p = LUA_MININTEGER;
            if (step >= 0)
                *stopnow = true;
        }
    }
    return true;
}

int l_strcmp(const TString* ls, const TString* rs)
{
    const char* l = getstr(ls);
    size_t ll = tsslen(ls);
    const char* r = getstr(rs);
    size_t lr = tsslen(rs);
    for (;;) {
        int temp = strcoll(l, r);
        if (temp != 0)
            return temp;
        size_t len = strlen(l);
        if (len == lr)
            return len == ll ? 0 : 1;
        if (len == ll)
            return -1;
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

constexpr lua_Integer kFloatExactLimit = 16777216; // 2^24: integers up to it are exact as floats

bool LTintfloat(lua_Integer i, lua_Number f)
{
    if (i >= -kFloatExactLimit && i <= kFloatExactLimit)
        return (lua_Number)i < f;
    if (f >= 2147483648.0f)
        return true;
    if (f > -2147483648.0f)
        return i < (lua_Integer)f;
    return false;
}

bool LEintfloat(lua_Integer i, lua_Number f)
{
    if (i >= -kFloatExactLimit && i <= kFloatExactLimit)
        return (lua_Number)i <= f;
    if (f >= 2147483648.0f)
        return true;
    if (f >= -2147483648.0f)
        return i <= (lua_Integer)f;
    return false;
}

bool LTnum(const TValue* l, const TValue* r)
{
    if (ttisinteger(l)) {
        lua_Integer li = ivalue(l);
        if (ttisinteger(r))
            return li < ivalue(r);
        return LTintfloat(li, fltvalue(r));
    }
    lua_Number lf = fltvalue(l);
    if (ttisfloat(r))
        return lf < fltvalue(r);
    if (luai_numisnan(lf))
        return false;
    return !LEintfloat(ivalue(r), lf);
}

bool LEnum(const TValue* l, const TValue* r)
{
    if (ttisinteger(l)) {
        lua_Integer li = ivalue(l);
        if (ttisinteger(r))
            return li <= ivalue(r);
        return LEintfloat(li, fltvalue(r));
    }
    lua_Number lf = fltvalue(l);
    if (ttisfloat(r))
        return lf <= fltvalue(r);
    if (luai_numisnan(lf))
        return false;
    return !LTintfloat(ivalue(r), lf);
}

} // namespace

int luaV_lessthan(lua_State* L, const TValue* l, const TValue* r)
{
    if (ttisnumber(l) && ttisnumber(r))
        return LTnum(l, r);
    if (ttisstring(l) && ttisstring(r))
        return l_strcmp(tsvalue(l), tsvalue(r)) < 0;
    int res = luaT_callorderTM(L, l, r, TM_LT);
    if (res < 0)
        luaG_ordererror(L, l, r);
    return res;
}

int luaV_lessequal(lua_State* L, const TValue* l, const TValue* r)
{
    if (ttisnumber(l) && ttisnumber(r))
        return LEnum(l, r);
    if (ttisstring(l) && ttisstring(r))
        return l_strcmp(tsvalue(l), tsvalue(r)) <= 0;
    int res = luaT_callorderTM(L, l, r, TM_LE);
    if (res >= 0)
        return res;
    // No '__le': try 'not (r < l)'.
    L->ci->callstatus |= CIST_LEQ;
    res = luaT_callorderTM(L, r, l, TM_LT);
    L->ci->callstatus ^= CIST_LEQ;
    if (res < 0)
        luaG_ordererror(L, l, r);
    return !res;
}

int luaV_equalobj(lua_State* L, const TValue* t1, const TValue* t2)
{
    if (ttype(t1) != ttype(t2)) {
        if (ttnov(t1) != ttnov(t2) || ttnov(t1) != LUA_TNUMBER)
            return 0;
        lua_Integer i1, i2;
        return tointeger(t1, &i1) && tointeger(t2, &i2) && i1 == i2;
    }
    const TValue* tm;
    switch (ttype(t1)) {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMINT:
        return ivalue(t1) == ivalue(t2);
    case LUA_TNUMFLT:
        return fltvalue(t1) == fltvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    case LUA_TLCF:
        return fvalue(t1) == fvalue(t2);
    case LUA_TSHRSTR:
        return tsvalue(t1) == tsvalue(t2);
    case LUA_TLNGSTR:
        return luaS_eqlngstr(tsvalue(t1), tsvalue(t2));
    case LUA_TUSERDATA: {
        if (uvalue(t1) == uvalue(t2))
            return 1;
        if (L == nullptr)
            return 0;
        tm = fasttm(L, uvalue(t1)->metatable, TM_EQ);
        if (tm == nullptr)
            tm = fasttm(L, uvalue(t2)->metatable, TM_EQ);
        break;
    }
    case LUA_TTABLE: {
        if (hvalue(t1) == hvalue(t2))
            return 1;
        if (L == nullptr)
            return 0;
        tm = fasttm(L, hvalue(t1)->metatable, TM_EQ);
        if (tm == nullptr)
            tm = fasttm(L, hvalue(t2)->metatable, TM_EQ);
        break;
    }
    default:
        return gcvalue(t1) == gcvalue(t2);
    }
    if (tm == nullptr)
        return 0;
    luaT_callTM(L, tm, t1, t2, L->top, 1);
    return !l_isfalse(L->top);
}

void luaV_gettable(lua_State* L, const TValue* t, TValue* key, StkId val)
{
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue* tm;
        if (ttistable(t)) {
            Table* h = hvalue(t);
            const TValue* res = luaH_get(h, key);
            if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == nullptr) {
                setobj(val, res);
                return;
            }
        } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_INDEX)))
            luaG_typeerror(L, t, "index");
        if (ttisfunction(tm)) {
            luaT_callTM(L, tm, t, key, val, 1);
            return;
        }
        t = tm;
    }
    luaG_runerror(L, "gettable chain too long; possible loop");
}

void luaV_settable(lua_State* L, const TValue* t, TValue* key, StkId val)
{
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TValue* tm;
        if (ttistable(t)) {
            Table* h = hvalue(t);
            TValue* oldval = const_cast<TValue*>(luaH_get(h, key));
            if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == nullptr) {
                if (oldval == luaO_nilobject)
                    oldval = luaH_newkey(L, h, key);
                setobj(oldval, val);
                h->flags = 0; // the table may be a metatable: forget cached absences
                luaC_barrierback(L, h, val);
                return;
            }
        } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX)))
            luaG_typeerror(L, t, "index");
        if (ttisfunction(tm)) {
            luaT_callTM(L, tm, t, key, val, 0);
            return;
        }
        t = tm;
    }
    luaG_runerror(L, "settable chain too long; possible loop");
}

int luaV_tostring(lua_State* L, StkId obj)
{
    if (ttisstring(obj))
        return 1;
    if (ttisnumber(obj)) {
        luaO_tostring(L, obj);
        return 1;
    }
    return 0;
}

void luaV_concat(lua_State* L, int total)
{
    do {
        StkId top = L->top;
        int n = 2;
        if (!(ttisstring(top - 2) || ttisnumber(top - 2)) || !luaV_tostring(L, top - 1))
            luaT_trybinTM(L, top - 2, top - 1, top - 2, TM_CONCAT);
        else if (ttisstring(top - 1) && vslen(top - 1) == 0)
            luaV_tostring(L, top - 2);
        else if (ttisstring(top - 2) && vslen(top - 2) == 0)
            setobj(top - 2, top - 1);
        else {
            size_t tl = vslen(top - 1);
            for (n = 1; n < total && luaV_tostring(L, top - n - 1); n++) {
                size_t l = vslen(top - n - 1);
                if (l >= MAX_SIZE - tl)
                    luaG_runerror(L, "string length overflow");
                tl += l;
            }
            char* buffer = luaZ_openspace(L, &G(L)->buff, tl);
            tl = 0;
            for (int i = n; i > 0; i--) {
                size_t l = vslen(top - i);
                memcpy(buffer + tl, svalue(top - i), l);
                tl += l;
            }
            setsvalue(L, top - n, luaS_newlstr(L, buffer, tl, 1));
        }
        total -= n - 1;
        L->top -= n - 1;
    } while (total > 1);
}

void luaV_objlen(lua_State* L, StkId ra, const TValue* rb)
{
    const TValue* tm;
    switch (ttype(rb)) {
    case LUA_TTABLE: {
        Table* h = hvalue(rb);
        tm = fasttm(L, h->metatable, TM_LEN);
        if (tm)
            break;
        setivalue(ra, (lua_Integer)luaH_getn(h));
        return;
    }
    case LUA_TSHRSTR:
    case LUA_TLNGSTR:
        setivalue(ra, (lua_Integer)vslen(rb));
        return;
    default:
        tm = luaT_gettmbyobj(L, rb, TM_LEN);
        if (ttisnil(tm))
            luaG_typeerror(L, rb, "get length of");
        break;
    }
    luaT_callTM(L, tm, rb, rb, ra, 1);
}

lua_Integer luaV_div(lua_State* L, lua_Integer m, lua_Integer n)
{
    if ((lua_Unsigned)n + 1u <= 1u) {
        if (n == 0)
            luaG_runerror(L, "attempt to divide by zero");
        return intop_sub(0, m); // n == -1: avoid the overflow of minint / -1
    }
    lua_Integer q = m / n;
    if ((m ^ n) < 0 && m % n != 0)
        q -= 1;
    return q;
}

lua_Integer luaV_mod(lua_State* L, lua_Integer m, lua_Integer n)
{
    if ((lua_Unsigned)n + 1u <= 1u) {
        if (n == 0)
            luaG_runerror(L, "attempt to perform 'n%%0'");
        return 0;
    }
    lua_Integer r = m % n;
    if (r != 0 && (m ^ n) < 0)
        r += n;
    return r;
}

lua_Number luaV_modf(lua_Number a, lua_Number b)
{
    lua_Number m = fmodf(a, b);
    if (m * b < 0)
        m += b;
    return m;
}

lua_Integer luaV_shiftl(lua_Integer x, lua_Integer y)
{
    if (y < 0) {
        if (y <= -32)
            return 0;
        return (lua_Integer)((lua_Unsigned)x >> (lua_Unsigned)(-y));
    }
    if (y >= 32)
        return 0;
    return (lua_Integer)((lua_Unsigned)x << (lua_Unsigned)y);
}

namespace {

LClosure* getcached(Proto* p, UpVal** encup, StkId base)
{
    LClosure* c = p->cache;
    if (c == nullptr)
        return nullptr;
    Upvaldesc* uv = p->upvalues;
    for (int i = 0; i < p->sizeupvalues; i++) {
        TValue* v = uv[i].instack ? base + uv[i].idx : encup[uv[i].idx]->v;
        if (c->upvals[i]->v != v)
            return nullptr;
    }
    return c;
}

void pushclosure(lua_State* L, Proto* p, UpVal** encup, StkId base, StkId ra)
{
    int nup = p->sizeupvalues;
    Upvaldesc* uv = p->upvalues;
    LClosure* ncl = luaF_newLclosure(L, nup);
    ncl->p = p;
    setclLvalue(L, ra, ncl);
    for (int i = 0; i < nup; i++) {
        if (uv[i].instack)
            ncl->upvals[i] = luaF_findupval(L, base + uv[i].idx);
        else
            ncl->upvals[i] = encup[uv[i].idx];
        ncl->upvals[i]->refcount++;
    }
    if (!isblack(p)) // a traversed prototype must not start holding an unmarked closure
        p->cache = ncl;
}

} // namespace

void luaV_finishOp(lua_State* L)
{
    CallInfo* ci = L->ci;
    StkId base = ci->u.l.base;
    Instruction inst = *(ci->u.l.savedpc - 1);
    OpCode op = GET_OPCODE(inst);
    switch (op) {
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_IDIV:
    case OP_BAND:
    case OP_BOR:
    case OP_BXOR:
    case OP_SHL:
    case OP_SHR:
    case OP_MOD:
    case OP_POW:
    case OP_UNM:
    case OP_BNOT:
    case OP_LEN:
    case OP_GETTABUP:
    case OP_GETTABLE:
    case OP_SELF:
        setobj(base + GETARG_A(inst), --L->top);
        break;
    case OP_LE:
    case OP_LT:
    case OP_EQ: {
        int res = !l_isfalse(L->top - 1);
        L->top--;
        if (ci->callstatus & CIST_LEQ) {
            ci->callstatus ^= CIST_LEQ;
            res = !res;
        }
        if (res != GETARG_A(inst))
            ci->u.l.savedpc++;
        break;
    }
    case OP_CONCAT: {
        StkId top = L->top - 1;
        int b = GETARG_B(inst);
        int total = (int)(top - 1 - (base + b));
        setobj(top - 2, top);
        if (total > 1) {
            L->top = top - 1;
            luaV_concat(L, total);
        }
        setobj(ci->u.l.base + GETARG_A(inst), L->top - 1);
        L->top = ci->top;
        break;
    }
    case OP_TFORCALL:
        L->top = ci->top;
        break;
    case OP_CALL:
        if (GETARG_C(inst) - 1 >= 0)
            L->top = ci->top;
        break;
    default:
        break;
    }
}

// The current instruction's pc lives in a local while the frame runs: it is stored back into
// the call record before anything that may look at it (errors, hooks, calls, allocation).
#define savepc() (ci->u.l.savedpc = pc)
#define RA(i) (base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
#define RKB(i) (ISK(GETARG_B(i)) ? k + INDEXK(GETARG_B(i)) : base + GETARG_B(i))
#define RKC(i) (ISK(GETARG_C(i)) ? k + INDEXK(GETARG_C(i)) : base + GETARG_C(i))
#define Protect(x)                                                                                                     \
    {                                                                                                                  \
        savepc();                                                                                                      \
        x;                                                                                                             \
        base = ci->u.l.base;                                                                                           \
    }

namespace {

// Slot of 'key' in 'h' for a read: the array part and short-string keys without a call.
inline const TValue* fastget(Table* h, const TValue* key)
{
    if (ttisinteger(key)) {
        lua_Unsigned idx = (lua_Unsigned)ivalue(key) - 1u;
        if (idx < h->sizearray)
            return &h->array[idx];
        return luaH_getint(h, ivalue(key));
    }
    if (ttisshrstring(key))
        return luaH_getshortstr(h, tsvalue(key));
    return luaH_get(h, key);
}

// Slot a store to t[key] may write directly, or nullptr when the general path must decide
// (new key, or an empty slot whose table has a metatable that may hold '__newindex').
// Overwriting a present value never turns a cached metamethod absence wrong, so the
// table's cache stays valid.
inline TValue* fastslot(const TValue* t, const TValue* key)
{
    if (!ttistable(t))
        return nullptr;
    Table* h = hvalue(t);
    if (ttisinteger(key)) {
        lua_Unsigned idx = (lua_Unsigned)ivalue(key) - 1u;
        if (idx < h->sizearray) {
            TValue* slot = &h->array[idx];
            return (!ttisnil(slot) || h->metatable == nullptr) ? slot : nullptr;
        }
    }
    TValue* slot = const_cast<TValue*>(fastget(h, key));
    return ttisnil(slot) ? nullptr : slot;
}

} // namespace

#if defined(__GNUC__)
#define ZQ_LUA_THREADED 1
#endif

#if ZQ_LUA_THREADED
#define vmdispatch(o) goto* disptab[o];
#define vmcase(l) L_##l:
#define vmbreak                                                                                                        \
    vmfetch();                                                                                                         \
    goto* disptab[GET_OPCODE(i)]
#else
#define vmdispatch(o) switch (o)
#define vmcase(l) case l:
#define vmbreak break
#endif

// Fetches the next instruction. The count hook is counted down here and the hook code is
// entered only when it is due (or for line hooks), exactly as often as before.
#define vmfetch()                                                                                                      \
    {                                                                                                                  \
        i = *pc++;                                                                                                     \
        if (__builtin_expect(L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT), 0)) {                                       \
            if ((L->hookmask & LUA_MASKLINE) || L->hookcount <= 1) {                                                   \
                savepc();                                                                                              \
                luaG_traceexec(L);                                                                                     \
                pc = ci->u.l.savedpc;                                                                                  \
                base = ci->u.l.base;                                                                                   \
            } else                                                                                                     \
                L->hookcount--;                                                                                        \
        }                                                                                                              \
        ra = RA(i);                                                                                                    \
    }

// Integer and float arithmetic: both integers, both floats, then the conversions and the
// metamethod.
#define arith_op(iop, fop, tm)                                                                                         \
    {                                                                                                                  \
        TValue* rb = RKB(i);                                                                                           \
        TValue* rc = RKC(i);                                                                                           \
        lua_Number nb, nc;                                                                                             \
        if (ttisinteger(rb) && ttisinteger(rc)) {                                                                      \
            lua_Integer ib = ivalue(rb), ic = ivalue(rc);                                                              \
            setivalue(ra, iop(ib, ic));                                                                                \
        } else if (ttisfloat(rb) && ttisfloat(rc)) {                                                                   \
            nb = fltvalue(rb);                                                                                         \
            nc = fltvalue(rc);                                                                                         \
            setfltvalue(ra, fop(nb, nc));                                                                              \
        } else if (tonumber(rb, &nb) && tonumber(rc, &nc))                                                             \
            setfltvalue(ra, fop(nb, nc));                                                                              \
        else                                                                                                           \
            Protect(luaT_trybinTM(L, rb, rc, ra, tm));                                                                 \
    }
#define fadd(a, b) ((a) + (b))
#define fsub(a, b) ((a) - (b))
#define fmul(a, b) ((a) * (b))
#define ffloordiv(a, b) (floorf((a) / (b)))

// Float-only operators.
#define float_op(fop, tm)                                                                                              \
    {                                                                                                                  \
        TValue* rb = RKB(i);                                                                                           \
        TValue* rc = RKC(i);                                                                                           \
        lua_Number nb, nc;                                                                                             \
        if (tonumber(rb, &nb) && tonumber(rc, &nc))                                                                    \
            setfltvalue(ra, fop(nb, nc));                                                                              \
        else                                                                                                           \
            Protect(luaT_trybinTM(L, rb, rc, ra, tm));                                                                 \
    }
#define fdiv(a, b) ((a) / (b))

#define bitwise_op(iop, tm)                                                                                            \
    {                                                                                                                  \
        TValue* rb = RKB(i);                                                                                           \
        TValue* rc = RKC(i);                                                                                           \
        lua_Integer ib, ic;                                                                                            \
        if (tointeger(rb, &ib) && tointeger(rc, &ic)) {                                                                \
            setivalue(ra, iop(ib, ic));                                                                                \
        } else                                                                                                         \
            Protect(luaT_trybinTM(L, rb, rc, ra, tm));                                                                 \
    }
#define iband(a, b) ((lua_Integer)((lua_Unsigned)(a) & (lua_Unsigned)(b)))
#define ibor(a, b) ((lua_Integer)((lua_Unsigned)(a) | (lua_Unsigned)(b)))
#define ibxor(a, b) ((lua_Integer)((lua_Unsigned)(a) ^ (lua_Unsigned)(b)))
#define ishl(a, b) luaV_shiftl(a, b)
#define ishr(a, b) luaV_shiftl(a, intop_sub(0, b))

// The jump that follows a test: taken when the test holds.
#define donextjump()                                                                                                   \
    {                                                                                                                  \
        Instruction ni = *pc;                                                                                          \
        int a = GETARG_A(ni);                                                                                          \
        if (a != 0) {                                                                                                  \
            savepc();                                                                                                  \
            luaF_close(L, ci->u.l.base + a - 1);                                                                       \
        }                                                                                                              \
        pc += GETARG_sBx(ni) + 1;                                                                                      \
    }
#define condjump(cond)                                                                                                 \
    {                                                                                                                  \
        if (cond)                                                                                                      \
            donextjump() else pc++;                                                                                    \
    }

void luaV_execute(lua_State* L)
{
#if ZQ_LUA_THREADED
    static const void* const disptab[NUM_OPCODES] = {
        &&L_OP_MOVE,     &&L_OP_LOADK,    &&L_OP_LOADKX,   &&L_OP_LOADBOOL, &&L_OP_LOADNIL,  &&L_OP_GETUPVAL,
        &&L_OP_GETTABUP, &&L_OP_GETTABLE, &&L_OP_SETTABUP, &&L_OP_SETUPVAL, &&L_OP_SETTABLE, &&L_OP_NEWTABLE,
        &&L_OP_SELF,     &&L_OP_ADD,      &&L_OP_SUB,      &&L_OP_MUL,      &&L_OP_MOD,      &&L_OP_POW,
        &&L_OP_DIV,      &&L_OP_IDIV,     &&L_OP_BAND,     &&L_OP_BOR,      &&L_OP_BXOR,     &&L_OP_SHL,
        &&L_OP_SHR,      &&L_OP_UNM,      &&L_OP_BNOT,     &&L_OP_NOT,      &&L_OP_LEN,      &&L_OP_CONCAT,
        &&L_OP_JMP,      &&L_OP_EQ,       &&L_OP_LT,       &&L_OP_LE,       &&L_OP_TEST,     &&L_OP_TESTSET,
        &&L_OP_CALL,     &&L_OP_TAILCALL, &&L_OP_RETURN,   &&L_OP_FORLOOP,  &&L_OP_FORPREP,  &&L_OP_TFORCALL,
        &&L_OP_TFORLOOP, &&L_OP_SETLIST,  &&L_OP_CLOSURE,  &&L_OP_VARARG,   &&L_OP_EXTRAARG,
    };
#endif
    CallInfo* ci = L->ci;
    LClosure* cl;
    TValue* k;
    StkId base;
    const Instruction* pc;
    Instruction i;
    StkId ra;
    ci->callstatus |= CIST_FRESH;
newframe:
    cl = clLvalue(ci->func);
    k = cl->p->k;
    base = ci->u.l.base;
    pc = ci->u.l.savedpc;
    for (;;) {
        vmfetch();
        vmdispatch(GET_OPCODE(i))
        {
            vmcase(OP_MOVE)
            {
                setobj(ra, RB(i));
                vmbreak;
            }
            vmcase(OP_LOADK)
            {
                setobj(ra, k + GETARG_Bx(i));
                vmbreak;
            }
            vmcase(OP_LOADKX)
            {
                setobj(ra, k + GETARG_Ax(*pc++));
                vmbreak;
            }
            vmcase(OP_LOADBOOL)
            {
                setbvalue(ra, GETARG_B(i));
                if (GETARG_C(i))
                    pc++;
                vmbreak;
            }
            vmcase(OP_LOADNIL)
            {
                int b = GETARG_B(i);
                do {
                    setnilvalue(ra++);
                } while (b--);
                vmbreak;
            }
            vmcase(OP_GETUPVAL)
            {
                setobj(ra, cl->upvals[GETARG_B(i)]->v);
                vmbreak;
            }
            vmcase(OP_GETTABUP)
            {
                const TValue* t = cl->upvals[GETARG_B(i)]->v;
                TValue* rc = RKC(i);
                if (ttistable(t)) {
                    Table* h = hvalue(t);
                    const TValue* slot = fastget(h, rc);
                    if (!ttisnil(slot) || h->metatable == nullptr) {
                        setobj(ra, slot);
                        vmbreak;
                    }
                }
                Protect(luaV_gettable(L, t, rc, ra));
                vmbreak;
            }
            vmcase(OP_GETTABLE)
            {
                StkId rb = RB(i);
                TValue* rc = RKC(i);
                if (ttistable(rb)) {
                    Table* h = hvalue(rb);
                    const TValue* slot = fastget(h, rc);
                    if (!ttisnil(slot) || h->metatable == nullptr) {
                        setobj(ra, slot);
                        vmbreak;
                    }
                }
                Protect(luaV_gettable(L, rb, rc, ra));
                vmbreak;
            }
            vmcase(OP_SETTABUP)
            {
                TValue* t = cl->upvals[GETARG_A(i)]->v;
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                TValue* slot = fastslot(t, rb);
                savepc();
                if (slot != nullptr) {
                    setobj(slot, rc);
                    luaC_barrierback(L, hvalue(t), rc);
                } else
                    Protect(luaV_settable(L, t, rb, rc));
                vmbreak;
            }
            vmcase(OP_SETUPVAL)
            {
                UpVal* uv = cl->upvals[GETARG_B(i)];
                setobj(uv->v, ra);
                savepc();
                luaC_upvalbarrier(L, uv);
                vmbreak;
            }
            vmcase(OP_SETTABLE)
            {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                TValue* slot = fastslot(ra, rb);
                savepc();
                if (slot != nullptr) {
                    setobj(slot, rc);
                    luaC_barrierback(L, hvalue(ra), rc);
                } else
                    Protect(luaV_settable(L, ra, rb, rc));
                vmbreak;
            }
            vmcase(OP_NEWTABLE)
            {
                int b = GETARG_B(i);
                int c = GETARG_C(i);
                savepc();
                Table* t = luaH_new(L);
                sethvalue(L, ra, t);
                if (b != 0 || c != 0)
                    luaH_resize(L, t, (unsigned)luaO_fb2int(b), (unsigned)luaO_fb2int(c));
                vmbreak;
            }
            vmcase(OP_SELF)
            {
                StkId rb = RB(i);
                TValue* rc = RKC(i);
                setobj(ra + 1, rb);
                if (ttistable(rb)) {
                    Table* h = hvalue(rb);
                    const TValue* slot = fastget(h, rc);
                    if (!ttisnil(slot) || h->metatable == nullptr) {
                        setobj(ra, slot);
                        vmbreak;
                    }
                }
                // Index the receiver's own register, so an error can name its variable.
                Protect(luaV_gettable(L, rb, rc, ra));
                vmbreak;
            }
            vmcase(OP_ADD)
            {
                arith_op(intop_add, fadd, TM_ADD);
                vmbreak;
            }
            vmcase(OP_SUB)
            {
                arith_op(intop_sub, fsub, TM_SUB);
                vmbreak;
            }
            vmcase(OP_MUL)
            {
                arith_op(intop_mul, fmul, TM_MUL);
                vmbreak;
            }
            vmcase(OP_MOD)
            {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                lua_Number nb, nc;
                if (ttisinteger(rb) && ttisinteger(rc)) {
                    lua_Integer ib = ivalue(rb), ic = ivalue(rc);
                    if (ic > 0) {
                        // Common case inline; zero and negative divisors go through luaV_mod.
                        lua_Integer r = ib % ic;
                        setivalue(ra, r < 0 ? r + ic : r);
                    } else {
                        savepc();
                        setivalue(ra, luaV_mod(L, ib, ic));
                    }
                } else if (tonumber(rb, &nb) && tonumber(rc, &nc))
                    setfltvalue(ra, luaV_modf(nb, nc));
                else
                    Protect(luaT_trybinTM(L, rb, rc, ra, TM_MOD));
                vmbreak;
            }
            vmcase(OP_IDIV)
            {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                lua_Number nb, nc;
                if (ttisinteger(rb) && ttisinteger(rc)) {
                    savepc();
                    setivalue(ra, luaV_div(L, ivalue(rb), ivalue(rc)));
                } else if (tonumber(rb, &nb) && tonumber(rc, &nc))
                    setfltvalue(ra, ffloordiv(nb, nc));
                else
                    Protect(luaT_trybinTM(L, rb, rc, ra, TM_IDIV));
                vmbreak;
            }
            vmcase(OP_POW)
            {
                float_op(powf, TM_POW);
                vmbreak;
            }
            vmcase(OP_DIV)
            {
                float_op(fdiv, TM_DIV);
                vmbreak;
            }
            vmcase(OP_BAND)
            {
                bitwise_op(iband, TM_BAND);
                vmbreak;
            }
            vmcase(OP_BOR)
            {
                bitwise_op(ibor, TM_BOR);
                vmbreak;
            }
            vmcase(OP_BXOR)
            {
                bitwise_op(ibxor, TM_BXOR);
                vmbreak;
            }
            vmcase(OP_SHL)
            {
                bitwise_op(ishl, TM_SHL);
                vmbreak;
            }
            vmcase(OP_SHR)
            {
                bitwise_op(ishr, TM_SHR);
                vmbreak;
            }
            vmcase(OP_UNM)
            {
                TValue* rb = RB(i);
                lua_Number nb;
                if (ttisinteger(rb))
                    setivalue(ra, intop_sub(0, ivalue(rb)));
                else if (tonumber(rb, &nb))
                    setfltvalue(ra, -nb);
                else
                    Protect(luaT_trybinTM(L, rb, rb, ra, TM_UNM));
                vmbreak;
            }
            vmcase(OP_BNOT)
            {
                TValue* rb = RB(i);
                lua_Integer ib;
                if (tointeger(rb, &ib))
                    setivalue(ra, (lua_Integer) ~(lua_Unsigned)ib);
                else
                    Protect(luaT_trybinTM(L, rb, rb, ra, TM_BNOT));
                vmbreak;
            }
            vmcase(OP_NOT)
            {
                setbvalue(ra, l_isfalse(RB(i)));
                vmbreak;
            }
            vmcase(OP_LEN)
            {
                Protect(luaV_objlen(L, ra, RB(i)));
                vmbreak;
            }
            vmcase(OP_CONCAT)
            {
                int b = GETARG_B(i);
                int c = GETARG_C(i);
                L->top = base + c + 1;
                Protect(luaV_concat(L, c - b + 1));
                ra = RA(i);
                setobj(ra, base + b);
                L->top = ci->top;
                vmbreak;
            }
            vmcase(OP_JMP)
            {
                int a = GETARG_A(i);
                if (a != 0) {
                    savepc();
                    luaF_close(L, ci->u.l.base + a - 1);
                }
                pc += GETARG_sBx(i);
                vmbreak;
            }
            vmcase(OP_EQ)
            {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                int res;
                if (ttisinteger(rb) && ttisinteger(rc))
                    res = ivalue(rb) == ivalue(rc);
                else if (ttisshrstring(rb) && ttisshrstring(rc))
                    res = tsvalue(rb) == tsvalue(rc);
                else
                    Protect(res = luaV_equalobj(L, rb, rc));
                condjump(res == GETARG_A(i));
                vmbreak;
            }
            vmcase(OP_LT)
            {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                int res;
                if (ttisinteger(rb) && ttisinteger(rc))
                    res = ivalue(rb) < ivalue(rc);
                else if (ttisfloat(rb) && ttisfloat(rc))
                    res = fltvalue(rb) < fltvalue(rc);
                else
                    Protect(res = luaV_lessthan(L, rb, rc));
                condjump(res == GETARG_A(i));
                vmbreak;
            }
            vmcase(OP_LE)
            {
                TValue* rb = RKB(i);
                TValue* rc = RKC(i);
                int res;
                if (ttisinteger(rb) && ttisinteger(rc))
                    res = ivalue(rb) <= ivalue(rc);
                else if (ttisfloat(rb) && ttisfloat(rc))
                    res = fltvalue(rb) <= fltvalue(rc);
                else
                    Protect(res = luaV_lessequal(L, rb, rc));
                condjump(res == GETARG_A(i));
                vmbreak;
            }
            vmcase(OP_TEST)
            {
                condjump(GETARG_C(i) ? !l_isfalse(ra) : l_isfalse(ra));
                vmbreak;
            }
            vmcase(OP_TESTSET)
            {
                TValue* rb = RB(i);
                if (GETARG_C(i) ? l_isfalse(rb) : !l_isfalse(rb))
                    pc++;
                else {
                    setobj(ra, rb);
                    donextjump();
                }
                vmbreak;
            }
            vmcase(OP_CALL)
            {
                int b = GETARG_B(i);
                int nresults = GETARG_C(i) - 1;
                if (b != 0)
                    L->top = ra + b;
                savepc();
                if (ttisLclosure(ra) && !(L->hookmask & LUA_MASKCALL)) {
                    // A Lua function with fixed parameters: its frame is set up here, without
                    // the general call path (C functions, varargs, '__call', call hooks).
                    Proto* p = clLvalue(ra)->p;
                    int fsize = p->maxstacksize;
                    if (!p->is_vararg && L->stack_last - L->top > fsize + p->numparams) {
                        for (int n = (int)(L->top - ra) - 1; n < p->numparams; n++)
                            setnilvalue(L->top++);
                        CallInfo* nci = ci->next != nullptr ? ci->next : luaE_extendCI(L);
                        nci->nresults = (short)nresults;
                        nci->func = ra;
                        nci->u.l.base = ra + 1;
                        L->top = nci->top = ra + 1 + fsize;
                        nci->u.l.savedpc = p->code;
                        nci->callstatus = CIST_LUA;
                        ci = L->ci = nci;
                        goto newframe;
                    }
                }
                if (luaD_precall(L, ra, nresults)) {
                    if (L->status == LUA_YIELD)
                        return; // a C function yielded: the resume takes over
                    if (nresults >= 0)
                        L->top = ci->top;
                    base = ci->u.l.base;
                } else {
                    ci = L->ci;
                    goto newframe;
                }
                vmbreak;
            }
            vmcase(OP_TAILCALL)
            {
                int b = GETARG_B(i);
                if (b != 0)
                    L->top = ra + b;
                savepc();
                if (luaD_precall(L, ra, LUA_MULTRET)) {
                    if (L->status == LUA_YIELD)
                        return;
                    base = ci->u.l.base;
                } else {
                    // Reuse the caller's frame for the called Lua function.
                    CallInfo* nci = L->ci;
                    CallInfo* oci = nci->previous;
                    StkId nfunc = nci->func;
                    StkId ofunc = oci->func;
                    StkId lim = nci->u.l.base + clLvalue(nfunc)->p->numparams;
                    if (cl->p->sizep > 0)
                        luaF_close(L, oci->u.l.base);
                    for (int aux = 0; nfunc + aux < lim; aux++)
                        setobj(ofunc + aux, nfunc + aux);
                    oci->u.l.base = ofunc + (nci->u.l.base - nfunc);
                    oci->top = L->top = ofunc + (L->top - nfunc);
                    oci->u.l.savedpc = nci->u.l.savedpc;
                    oci->callstatus |= CIST_TAIL;
                    ci = L->ci = oci;
                    goto newframe;
                }
                vmbreak;
            }
            vmcase(OP_RETURN)
            {
                int b = GETARG_B(i);
                savepc();
                if (cl->p->sizep > 0)
                    luaF_close(L, base);
                int nres = b != 0 ? b - 1 : (int)(L->top - ra);
                if (!(ci->callstatus & CIST_FRESH) && !(L->hookmask & (LUA_MASKRET | LUA_MASKLINE))) {
                    // Back to the calling Lua function, which always runs in this loop: the
                    // results move down over the called function without the general path.
                    StkId res = ci->func;
                    int wanted = ci->nresults;
                    ci = L->ci = ci->previous;
                    if (wanted == LUA_MULTRET) {
                        for (int j = 0; j < nres; j++)
                            setobj(res + j, ra + j);
                        L->top = res + nres;
                    } else {
                        int j = 0;
                        for (; j < wanted && j < nres; j++)
                            setobj(res + j, ra + j);
                        for (; j < wanted; j++)
                            setnilvalue(res + j);
                        L->top = ci->top;
                    }
                    goto newframe;
                }
                b = luaD_poscall(L, ra, nres);
                if (ci->callstatus & CIST_FRESH)
                    return;
                ci = L->ci;
                if (b)
                    L->top = ci->top;
                goto newframe;
            }
            vmcase(OP_FORLOOP)
            {
                if (ttisinteger(ra)) {
                    // The index is kept in 64 bits: a loop ending near the integer limits stops
                    // instead of wrapping around and running forever.
                    int64_t step = ivalue(ra + 2);
                    int64_t idx = ra->value_.forindex + step;
                    int64_t limit = ivalue(ra + 1);
                    if ((0 < step) ? (idx <= limit) : (limit <= idx)) {
                        pc += GETARG_sBx(i);
                        ra->value_.forindex = idx;
                        setivalue(ra + 3, (lua_Integer)idx);
                    }
                } else {
                    lua_Number step = fltvalue(ra + 2);
                    lua_Number idx = fltvalue(ra) + step;
                    lua_Number limit = fltvalue(ra + 1);
                    if ((0 < step) ? (idx <= limit) : (limit <= idx)) {
                        pc += GETARG_sBx(i);
                        setfltvalue(ra, idx);
                        setfltvalue(ra + 3, idx);
                    }
                }
                vmbreak;
            }
            vmcase(OP_FORPREP)
            {
                TValue* init = ra;
                TValue* plimit = ra + 1;
                TValue* pstep = ra + 2;
                lua_Integer ilimit;
                bool stopnow;
                savepc();
                if (ttisinteger(init) && ttisinteger(pstep) && forlimit(plimit, &ilimit, ivalue(pstep), &stopnow)) {
                    lua_Integer initv = stopnow ? 0 : ivalue(init);
                    setivalue(plimit, ilimit);
                    setivalue(init, intop_sub(initv, ivalue(pstep)));
                    init->value_.forindex = (int64_t)initv - ivalue(pstep);
                } else {
                    lua_Number ninit, nlimit, nstep;
                    if (!tonumber(plimit, &nlimit))
                        luaG_runerror(L, "'for' limit must be a number");
                    setfltvalue(plimit, nlimit);
                    if (!tonumber(pstep, &nstep))
                        luaG_runerror(L, "'for' step must be a number");
                    setfltvalue(pstep, nstep);
                    if (!tonumber(init, &ninit))
                        luaG_runerror(L, "'for' initial value must be a number");
                    setfltvalue(init, ninit - nstep);
                }
                pc += GETARG_sBx(i);
                vmbreak;
            }
            vmcase(OP_TFORCALL)
            {
                StkId cb = ra + 3;
                setobj(cb + 2, ra + 2);
                setobj(cb + 1, ra + 1);
                setobj(cb, ra);
                L->top = cb + 3;
                Protect(luaD_call(L, cb, GETARG_C(i), 1));
                L->top = ci->top;
                i = *pc++;
                ra = RA(i);
                goto l_tforloop;
            }
            vmcase(OP_TFORLOOP)
            {
            l_tforloop:
                if (!ttisnil(ra + 1)) {
                    setobj(ra, ra + 1);
                    pc += GETARG_sBx(i);
                }
                vmbreak;
            }
            vmcase(OP_SETLIST)
            {
                int n = GETARG_B(i);
                int c = GETARG_C(i);
                if (n == 0)
                    n = (int)(L->top - ra) - 1;
                if (c == 0)
                    c = GETARG_Ax(*pc++);
                savepc();
                if (!ttistable(ra))
                    luaG_runerror(L, "table expected in list constructor");
                Table* h = hvalue(ra);
                unsigned int last = (unsigned)((c - 1) * LFIELDS_PER_FLUSH + n);
                if (last > h->sizearray)
                    luaH_resizearray(L, h, last);
                // The array part now covers every index being set.
                for (; n > 0; n--) {
                    setobj(&h->array[last - 1], ra + n);
                    luaC_barrierback(L, h, ra + n);
                    last--;
                }
                L->top = ci->top;
                vmbreak;
            }
            vmcase(OP_CLOSURE)
            {
                Proto* p = cl->p->p[GETARG_Bx(i)];
                LClosure* ncl = getcached(p, cl->upvals, base);
                if (ncl == nullptr) {
                    savepc();
                    pushclosure(L, p, cl->upvals, base, ra);
                } else
                    setclLvalue(L, ra, ncl);
                vmbreak;
            }
            vmcase(OP_VARARG)
            {
                int b = GETARG_B(i) - 1;
                int n = (int)(base - ci->func) - cl->p->numparams - 1;
                if (n < 0)
                    n = 0;
                if (b < 0) {
                    b = n;
                    Protect(luaD_checkstack(L, n));
                    ra = RA(i);
                    L->top = ra + n;
                }
                int j;
                for (j = 0; j < b && j < n; j++)
                    setobj(ra + j, base - n + j);
                for (; j < b; j++)
                    setnilvalue(ra + j);
                vmbreak;
            }
            vmcase(OP_EXTRAARG)
            {
                vmbreak;
            }
        }
    }
}
