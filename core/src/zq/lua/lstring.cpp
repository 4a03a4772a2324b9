// String interning, the API string cache and full userdata creation.
#include "zq/lua/lstate.h"

unsigned int luaS_hash(const char* str, size_t l, unsigned int seed)
{
    unsigned int h = seed ^ (unsigned int)l;
    size_t step = (l >> 5) + 1;
    for (; l >= step; l -= step)
        h ^= ((h << 5) + (h >> 2) + (unsigned char)str[l - 1]);
    return h;
}

unsigned int luaS_hashlongstr(TString* ts)
{
    if (ts->extra == 0) {
        ts->hash = luaS_hash(getstr(ts), ts->u.lnglen, ts->hash);
        ts->extra = 1;
    }
    return ts->hash;
}

int luaS_eqlngstr(TString* a, TString* b)
{
    size_t len = a->u.lnglen;
    return a == b || (len == b->u.lnglen && memcmp(getstr(a), getstr(b), len) == 0);
}

void luaS_resize(lua_State* L, int newsize)
{
    stringtable* tb = &G(L)->strt;
    TString** nh = luaM_newvector<TString*>(L, (size_t)newsize);
    for (int i = 0; i < newsize; i++)
        nh[i] = nullptr;
    for (int i = 0; i < tb->size; i++) {
        TString* p = tb->hash[i];
        while (p) {
            TString* hnext = p->u.hnext;
            unsigned int h = p->hash & (unsigned int)(newsize - 1);
            p->u.hnext = nh[h];
            nh[h] = p;
            p = hnext;
        }
    }
    if (tb->hash)
        luaM_freearray(L, tb->hash, tb->size);
    tb->hash = nh;
    tb->size = newsize;
}

void luaS_clearcache(global_State* g)
{
    for (auto& s : g->strcache) {
        if (!(s->marked & 1) && !(s->marked & 4))
            s = g->memerrmsg;
    }
}

void luaS_init(lua_State* L)
{
    global_State* g = G(L);
    luaS_resize(L, MINSTRTABSIZE);
    g->memerrmsg = luaS_newliteral(L, "not enough memory");
    luaC_fix(L, g->memerrmsg);
    for (auto& s : g->strcache)
        s = g->memerrmsg;
}

namespace {

TString* createstrobj(lua_State* L, size_t l, int tag, unsigned int h, int young = 0)
{
    size_t totalsize = sizeof(TString) + l + 1;
    TString* ts = static_cast<TString*>(luaC_newobj(L, tag, totalsize, young));
    ts->hash = h;
    ts->extra = 0;
    ts->shrlen = 0;
    ts->data()[l] = '\0';
    return ts;
}

TString* internshrstr(lua_State* L, const char* str, size_t l)
{
    global_State* g = G(L);
    unsigned int h = luaS_hash(str, l, g->seed);
    TString** list = &g->strt.hash[h & (unsigned int)(g->strt.size - 1)];
    for (TString* ts = *list; ts != nullptr; ts = ts->u.hnext) {
        if (l == ts->shrlen && memcmp(str, getstr(ts), l) == 0)
            return ts;
    }
    if (g->strt.nuse >= g->strt.size && g->strt.size <= 1073741823) {
        luaS_resize(L, g->strt.size * 2);
        list = &g->strt.hash[h & (unsigned int)(g->strt.size - 1)];
    }
    TString* ts = createstrobj(L, l, LUA_TSHRSTR, h);
    memcpy(ts->data(), str, l);
    ts->shrlen = (lu_byte)l;
    ts->u.hnext = *list;
    *list = ts;
    g->strt.nuse++;
    return ts;
}

} // namespace

void luaS_remove(lua_State* L, TString* ts)
{
    stringtable* tb = &G(L)->strt;
    TString** p = &tb->hash[ts->hash & (unsigned int)(tb->size - 1)];
    while (*p != ts)
        p = &(*p)->u.hnext;
    *p = (*p)->u.hnext;
    tb->nuse--;
}

TString* luaS_createlngstrobj(lua_State* L, size_t l, int young)
{
    TString* ts = createstrobj(L, l, LUA_TLNGSTR, G(L)->seed, young);
    ts->u.lnglen = (uint32_t)l;
    return ts;
}

TString* luaS_newlstr(lua_State* L, const char* str, size_t l, int young)
{
    if (l <= LUAI_MAXSHORTLEN)
        return internshrstr(L, str, l);
    if (l >= MAX_SIZE - 33)
        luaM_toobig(L);
    TString* ts = luaS_createlngstrobj(L, l, young);
    memcpy(ts->data(), str, l);
    return ts;
}

TString* luaS_new(lua_State* L, const char* str)
{
    unsigned int i = (unsigned int)(reinterpret_cast<size_t>(str) % STRCACHE_N);
    TString** p = &G(L)->strcache[i];
    if (strcmp(str, getstr(*p)) == 0)
        return *p;
    *p = luaS_newlstr(L, str, strlen(str), 1);
    return *p;
}

Udata* luaS_newudata(lua_State* L, size_t s)
{
    if (s > MAX_SIZE - 40)
        luaM_toobig(L);
    Udata* u = static_cast<Udata*>(luaC_newobj(L, LUA_TUSERDATA, UDATA_HEADER + s, 1));
    u->len = (uint32_t)s;
    u->metatable = nullptr;
    u->ttuv_ = LUA_TNIL;
    u->user_.gc = nullptr;
    return u;
}

void luaZ_init(lua_State* L, ZIO* z, lua_Reader reader, void* data)
{
    z->L = L;
    z->reader = reader;
    z->data = data;
    z->n = 0;
    z->p = nullptr;
}

int luaZ_fill(ZIO* z)
{
    size_t size;
    const char* buff = z->reader(z->L, z->data, &size);
    if (buff == nullptr || size == 0)
        return EOZ;
    z->n = size - 1;
    z->p = buff;
    return (unsigned char)(*(z->p++));
}

size_t luaZ_read(ZIO* z, void* b, size_t n)
{
    while (n) {
        if (z->n == 0) {
            if (luaZ_fill(z) == EOZ)
                return n;
            z->n++;
            z->p--;
        }
        size_t m = n <= z->n ? n : z->n;
        memcpy(b, z->p, m);
        z->n -= m;
        z->p += m;
        b = static_cast<char*>(b) + m;
        n -= m;
    }
    return 0;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n)
{
    if (n > buff->buffsize) {
        if (n < LUA_MINBUFFER)
            n = LUA_MINBUFFER;
        buff->buffer = static_cast<char*>(luaM_realloc_(L, buff->buffer, buff->buffsize, n));
        buff->buffsize = (uint32_t)n;
    }
    return buff->buffer;
}
