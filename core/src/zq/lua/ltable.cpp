// Tables: array part plus a chained scatter hash part with Brent's variation.
#include <cmath>

#include "zq/lua/lstate.h"

constexpr int MAXABITS = 31;
constexpr int MAXHBITS = 30;

namespace {

Node dummynode_ = {{{nullptr}, LUA_TNIL}, {{nullptr}, LUA_TNIL, 0}};
Node* const dummynode = &dummynode_;
inline bool isdummy(const Table* t)
{
    return t->node == dummynode;
}

inline Node* gnode(const Table* t, int i)
{
    return &t->node[i];
}
inline Node* hashpow2(const Table* t, unsigned int n)
{
    return gnode(t, (int)(n & (unsigned)(sizenode(t) - 1)));
}
inline Node* hashmod(const Table* t, unsigned int n)
{
    return gnode(t, (int)(n % (unsigned)((sizenode(t) - 1) | 1)));
}

unsigned int l_hashfloat(lua_Number n)
{
    int e;
    n = frexpf(n, &e) * 2147483648.0f;
    if (!(n >= -2147483648.0f && n < 2147483648.0f))
        return 0; // inf or NaN
    lua_Integer ni = (lua_Integer)n;
    unsigned int u = (unsigned int)e + (unsigned int)ni;
    return u <= (unsigned int)INT32_MAX ? u : ~u;
}

Node* mainposition(const Table* t, const TValue* key)
{
    switch (ttype(key)) {
    case LUA_TNUMINT:
        return hashpow2(t, (unsigned int)ivalue(key));
    case LUA_TNUMFLT:
        return hashmod(t, l_hashfloat(fltvalue(key)));
    case LUA_TSHRSTR:
        return hashpow2(t, tsvalue(key)->hash);
    case LUA_TLNGSTR:
        return hashpow2(t, luaS_hashlongstr(tsvalue(key)));
    case LUA_TBOOLEAN:
        return hashpow2(t, (unsigned int)bvalue(key));
    case LUA_TLIGHTUSERDATA:
        return hashmod(t, (unsigned int)(reinterpret_cast<size_t>(pvalue(key)) & 0xFFFFFFFFu));
    case LUA_TLCF:
        return hashmod(t, (unsigned int)(reinterpret_cast<size_t>(fvalue(key)) & 0xFFFFFFFFu));
    default:
        return hashmod(t, gcvalue(key)->id);
    }
}

// Index of 'key' for a traversal: 0 for nil, 1..sizearray for the array part, then the nodes.
unsigned int findindex(lua_State* L, Table* t, StkId key)
{
    if (ttisnil(key))
        return 0;
    if (ttisinteger(key)) {
        lua_Integer k = ivalue(key);
        if (k > 0 && (lua_Unsigned)k <= t->sizearray)
            return (unsigned int)k;
    }
    Node* n = mainposition(t, key);
    for (;;) {
        TValue* nk = gkey(n);
        if (luaV_equalobj(nullptr, nk, key) ||
            (nk->tt_ == LUA_TDEADKEY && iscollectable(key) && nk->value_.gc == gcvalue(key))) {
            unsigned int i = (unsigned int)(n - gnode(t, 0));
            return (i + 1) + t->sizearray;
        }
        int nx = n->i_key.next;
        if (nx == 0)
            luaG_runerror(L, "invalid key to 'next'");
        n += nx;
    }
}

unsigned int computesizes(unsigned int nums[], unsigned int* pna)
{
    unsigned int a = 0, na = 0, optimal = 0;
    unsigned int twotoi = 1;
    for (int i = 0; i <= MAXABITS && twotoi > 0 && *pna > twotoi / 2; i++, twotoi *= 2) {
        if (nums[i] > 0) {
            a += nums[i];
            if (a > twotoi / 2) {
                optimal = twotoi;
                na = a;
            }
        }
    }
    *pna = na;
    return optimal;
}

int countint(const TValue* key, unsigned int* nums)
{
    if (ttisinteger(key)) {
        lua_Integer k = ivalue(key);
        if (k > 0) {
            nums[luaO_ceillog2((unsigned int)k)]++;
            return 1;
        }
    }
    return 0;
}

unsigned int numusearray(const Table* t, unsigned int* nums)
{
    unsigned int ttlg = 1, ause = 0, i = 1;
    for (int lg = 0; lg <= MAXABITS; lg++, ttlg *= 2) {
        unsigned int lc = 0;
        unsigned int lim = ttlg;
        if (lim > t->sizearray) {
            lim = t->sizearray;
            if (i > lim)
                break;
        }
        for (; i <= lim; i++) {
            if (!ttisnil(&t->array[i - 1]))
                lc++;
        }
        nums[lg] += lc;
        ause += lc;
        if (ttlg > (1u << 30))
            break;
    }
    return ause;
}

int numusehash(const Table* t, unsigned int* nums, unsigned int* pna)
{
    int totaluse = 0, ause = 0;
    int i = sizenode(t);
    while (i--) {
        Node* n = &t->node[i];
        if (!ttisnil(gval(n))) {
            ause += countint(gkey(n), nums);
            totaluse++;
        }
    }
    *pna += (unsigned int)ause;
    return totaluse;
}

void setnodevector(lua_State* L, Table* t, unsigned int size)
{
    if (size == 0) {
        t->node = dummynode;
        t->lsizenode = 0;
        t->lastfree = nullptr;
        return;
    }
    int lsize = luaO_ceillog2(size);
    if (lsize > MAXHBITS)
        luaG_runerror(L, "table overflow");
    size = 1u << lsize;
    t->node = static_cast<Node*>(luaM_nurseryrealloc(L, nullptr, 0, sizeof(Node) * size));
    for (unsigned int i = 0; i < size; i++) {
        Node* n = gnode(t, (int)i);
        n->i_key.next = 0;
        n->i_key.tt_ = LUA_TNIL;
        n->i_key.value_.gc = nullptr;
        setnilvalue(gval(n));
    }
    t->lsizenode = (lu_byte)lsize;
    t->lastfree = gnode(t, (int)size);
    luaC_tablepartbarrier(L, t, t->node);
}

void rehash(lua_State* L, Table* t, const TValue* ek)
{
    unsigned int nums[MAXABITS + 1] = {};
    unsigned int na = numusearray(t, nums);
    int totaluse = (int)na;
    totaluse += numusehash(t, nums, &na);
    na += (unsigned int)countint(ek, nums);
    totaluse++;
    unsigned int asize = computesizes(nums, &na);
    luaH_resize(L, t, asize, (unsigned int)totaluse - na);
}

Node* getfreepos(Table* t)
{
    if (!isdummy(t)) {
        while (t->lastfree > t->node) {
            t->lastfree--;
            if (ttisnil(gkey(t->lastfree)))
                return t->lastfree;
        }
    }
    return nullptr;
}

const TValue* getgeneric(Table* t, const TValue* key)
{
    Node* n = mainposition(t, key);
    for (;;) {
        if (luaV_equalobj(nullptr, gkey(n), key))
            return gval(n);
        int nx = n->i_key.next;
        if (nx == 0)
            return luaO_nilobject;
        n += nx;
    }
}

} // namespace

int luaH_next(lua_State* L, Table* t, StkId key)
{
    unsigned int i = findindex(L, t, key);
    for (; i < t->sizearray; i++) {
        if (!ttisnil(&t->array[i])) {
            setivalue(key, (lua_Integer)(i + 1));
            setobj(key + 1, &t->array[i]);
            return 1;
        }
    }
    for (i -= t->sizearray; (int)i < sizenode(t); i++) {
        if (!ttisnil(gval(gnode(t, (int)i)))) {
            setobj(key, gkey(gnode(t, (int)i)));
            setobj(key + 1, gval(gnode(t, (int)i)));
            return 1;
        }
    }
    return 0;
}

void luaH_resize(lua_State* L, Table* t, unsigned int nasize, unsigned int nhsize)
{
    unsigned int oldasize = t->sizearray;
    int oldhsize = isdummy(t) ? 0 : sizenode(t);
    Node* nold = t->node;
    if (nasize > oldasize) {
        if (nasize > (1u << MAXABITS) / sizeof(TValue))
            luaM_toobig(L);
        t->array =
            static_cast<TValue*>(luaM_nurseryrealloc(L, t->array, sizeof(TValue) * oldasize, sizeof(TValue) * nasize));
        luaC_tablepartbarrier(L, t, t->array);
        for (unsigned int i = oldasize; i < nasize; i++)
            setnilvalue(&t->array[i]);
        t->sizearray = nasize;
    }
    setnodevector(L, t, nhsize);
    if (nasize < oldasize) {
        t->sizearray = nasize;
        for (unsigned int i = nasize; i < oldasize; i++) {
            if (!ttisnil(&t->array[i]))
                luaH_setint(L, t, (lua_Integer)i + 1, &t->array[i]);
        }
        t->array =
            static_cast<TValue*>(luaM_nurseryrealloc(L, t->array, sizeof(TValue) * oldasize, sizeof(TValue) * nasize));
        luaC_tablepartbarrier(L, t, t->array);
    }
    for (int j = oldhsize - 1; j >= 0; j--) {
        Node* old = nold + j;
        if (!ttisnil(gval(old)))
            setobj(luaH_set(L, t, gkey(old)), gval(old));
    }
    if (oldhsize > 0)
        luaM_freearray(L, nold, (size_t)oldhsize);
}

void luaH_resizearray(lua_State* L, Table* t, unsigned int nasize)
{
    int nsize = isdummy(t) ? 0 : sizenode(t);
    luaH_resize(L, t, nasize, (unsigned int)nsize);
}

Table* luaH_new(lua_State* L)
{
    Table* t = static_cast<Table*>(luaC_newobj(L, LUA_TTABLE, sizeof(Table), 1));
    t->metatable = nullptr;
    t->flags = (lu_byte)~0;
    t->array = nullptr;
    t->sizearray = 0;
    setnodevector(L, t, 0);
    return t;
}

void luaH_free(lua_State* L, Table* t)
{
    if (!isdummy(t))
        luaM_freearray(L, t->node, (size_t)sizenode(t));
    luaM_freearray(L, t->array, t->sizearray);
    luaM_realloc_(L, t, sizeof(Table), 0);
}

TValue* luaH_newkey(lua_State* L, Table* t, const TValue* key)
{
    TValue aux;
    if (ttisnil(key))
        luaG_runerror(L, "table index is nil");
    if (ttisfloat(key)) {
        lua_Integer k;
        if (luaV_tointeger(key, &k, 0)) {
            setivalue(&aux, k);
            key = &aux;
        } else if (fltvalue(key) != fltvalue(key)) {
            // A NaN key could never be found again, and would break traversal.
            luaG_runerror(L, "table index is NaN");
        }
    }
    Node* mp = mainposition(t, key);
    if (!ttisnil(gval(mp)) || isdummy(t)) {
        Node* f = getfreepos(t);
        if (f == nullptr) {
            rehash(L, t, key);
            return luaH_set(L, t, key);
        }
        Node* othern = mainposition(t, gkey(mp));
        if (othern != mp) {
            // The colliding node is out of its main position: move it to the free slot.
            while (othern + othern->i_key.next != mp)
                othern += othern->i_key.next;
            othern->i_key.next = (int)(f - othern);
            *f = *mp;
            if (mp->i_key.next != 0) {
                f->i_key.next += (int)(mp - f);
                mp->i_key.next = 0;
            }
            setnilvalue(gval(mp));
        } else {
            if (mp->i_key.next != 0)
                f->i_key.next = (int)((mp + mp->i_key.next) - f);
            mp->i_key.next = (int)(f - mp);
            mp = f;
        }
    }
    mp->i_key.value_ = key->value_;
    mp->i_key.tt_ = key->tt_;
    luaC_barrierback(L, t, key);
    return gval(mp);
}

const TValue* luaH_getint(Table* t, lua_Integer key)
{
    if ((lua_Unsigned)key - 1u < t->sizearray)
        return &t->array[key - 1];
    Node* n = hashpow2(t, (unsigned int)key);
    for (;;) {
        if (ttisinteger(gkey(n)) && ivalue(gkey(n)) == key)
            return gval(n);
        int nx = n->i_key.next;
        if (nx == 0)
            return luaO_nilobject;
        n += nx;
    }
}

const TValue* luaH_getstr(Table* t, TString* key)
{
    if (key->tt == LUA_TSHRSTR)
        return luaH_getshortstr(t, key);
    TValue ko;
    setsvalue(nullptr, &ko, key);
    return getgeneric(t, &ko);
}

const TValue* luaH_get(Table* t, const TValue* key)
{
    switch (ttype(key)) {
    case LUA_TSHRSTR:
        return luaH_getshortstr(t, tsvalue(key));
    case LUA_TNUMINT:
        return luaH_getint(t, ivalue(key));
    case LUA_TNIL:
        return luaO_nilobject;
    case LUA_TNUMFLT: {
        lua_Integer k;
        if (luaV_tointeger(key, &k, 0))
            return luaH_getint(t, k);
        return getgeneric(t, key);
    }
    default:
        return getgeneric(t, key);
    }
}

TValue* luaH_set(lua_State* L, Table* t, const TValue* key)
{
    const TValue* p = luaH_get(t, key);
    if (p != luaO_nilobject)
        return const_cast<TValue*>(p);
    return luaH_newkey(L, t, key);
}

void luaH_setint(lua_State* L, Table* t, lua_Integer key, TValue* value)
{
    const TValue* p = luaH_getint(t, key);
    TValue* cell;
    if (p != luaO_nilobject)
        cell = const_cast<TValue*>(p);
    else {
        TValue k;
        setivalue(&k, key);
        cell = luaH_newkey(L, t, &k);
    }
    setobj(cell, value);
    luaC_barrierback(L, t, value);
}

namespace {

lua_Unsigned unbound_search(Table* t, lua_Unsigned j)
{
    lua_Unsigned i = j;
    j++;
    while (!ttisnil(luaH_getint(t, (lua_Integer)j))) {
        i = j;
        if (j > (lua_Unsigned)INT32_MAX / 2) {
            // Overflow: fall back to a linear search.
            i = 1;
            while (!ttisnil(luaH_getint(t, (lua_Integer)i)))
                i++;
            return i - 1;
        }
        j *= 2;
    }
    while (j - i > 1) {
        lua_Unsigned m = (i + j) / 2;
        if (ttisnil(luaH_getint(t, (lua_Integer)m)))
            j = m;
        else
            i = m;
    }
    return i;
}

} // namespace

lua_Unsigned luaH_getn(Table* t)
{
    unsigned int j = t->sizearray;
    if (j > 0 && ttisnil(&t->array[j - 1])) {
        unsigned int i = 0;
        while (j - i > 1) {
            unsigned int m = (i + j) / 2;
            if (ttisnil(&t->array[m - 1]))
                j = m;
            else
                i = m;
        }
        return i;
    }
    if (isdummy(t))
        return j;
    return unbound_search(t, j);
}

// Used by the collector: keys of empty entries whose object may die become dead keys.
void luaH_markdeadkey(Node* n)
{
    if (iscollectable(gkey(n)))
        n->i_key.tt_ = LUA_TDEADKEY;
}
