// Tagged values and the records of every collectable object of the engine's Lua.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zq/lua/lua.h"

using lu_byte = uint8_t;
using lu_mem = size_t;
using l_mem = ptrdiff_t;
using Instruction = uint32_t;

// Largest string or userdata size: the largest lua_Integer.
constexpr size_t MAX_SIZE = 2147483647u;

// Variant tags (basic type in bits 0-3, variant in bits 4-5, collectable bit 6).
constexpr int LUA_TPROTO = LUA_NUMTAGS;
// Key of an empty table entry whose object may have been collected (kept for 'next').
constexpr int LUA_TDEADKEY = LUA_NUMTAGS + 1;
constexpr int LUA_TSHRSTR = LUA_TSTRING | (0 << 4);
constexpr int LUA_TLNGSTR = LUA_TSTRING | (1 << 4);
constexpr int LUA_TNUMFLT = LUA_TNUMBER | (0 << 4);
constexpr int LUA_TNUMINT = LUA_TNUMBER | (1 << 4);
constexpr int LUA_TLCL = LUA_TFUNCTION | (0 << 4);
constexpr int LUA_TLCF = LUA_TFUNCTION | (1 << 4);
constexpr int LUA_TCCL = LUA_TFUNCTION | (2 << 4);
constexpr int BIT_ISCOLLECTABLE = 1 << 6;
constexpr int ctb(int t)
{
    return t | BIT_ISCOLLECTABLE;
}

// Common header of all collectable objects.
struct GCObject
{
    GCObject* next;
    uint32_t id;
    lu_byte tt;
    lu_byte marked;
};

union Value {
    GCObject* gc;
    void* p;
    int b;
    lua_CFunction f;
    lua_Integer i;
    lua_Number n;
    int64_t forindex; // internal index of an integer 'for' loop, kept wide so it cannot wrap
};

struct TValue
{
    Value value_;
    int tt_;
};
using StkId = TValue*;

struct TString;
struct Udata;
struct Table;
union Closure;
struct LClosure;
struct CClosure;
struct Proto;
struct UpVal;

// Tag queries.
inline int rttype(const TValue* o)
{
    return o->tt_;
}
inline int novariant(int t)
{
    return t & 0x0F;
}
inline int ttype(const TValue* o)
{
    return o->tt_ & 0x3F;
}
inline int ttnov(const TValue* o)
{
    return novariant(o->tt_);
}
inline bool checktag(const TValue* o, int t)
{
    return o->tt_ == t;
}
inline bool ttisnumber(const TValue* o)
{
    return ttnov(o) == LUA_TNUMBER;
}
inline bool ttisfloat(const TValue* o)
{
    return o->tt_ == LUA_TNUMFLT;
}
inline bool ttisinteger(const TValue* o)
{
    return o->tt_ == LUA_TNUMINT;
}
inline bool ttisnil(const TValue* o)
{
    return o->tt_ == LUA_TNIL;
}
inline bool ttisboolean(const TValue* o)
{
    return o->tt_ == LUA_TBOOLEAN;
}
inline bool ttislightuserdata(const TValue* o)
{
    return o->tt_ == LUA_TLIGHTUSERDATA;
}
inline bool ttisstring(const TValue* o)
{
    return ttnov(o) == LUA_TSTRING;
}
inline bool ttisshrstring(const TValue* o)
{
    return o->tt_ == ctb(LUA_TSHRSTR);
}
inline bool ttislngstring(const TValue* o)
{
    return o->tt_ == ctb(LUA_TLNGSTR);
}
inline bool ttistable(const TValue* o)
{
    return o->tt_ == ctb(LUA_TTABLE);
}
inline bool ttisfunction(const TValue* o)
{
    return ttnov(o) == LUA_TFUNCTION;
}
inline bool ttisclosure(const TValue* o)
{
    return (o->tt_ & 0x1F) == LUA_TFUNCTION;
}
inline bool ttisCclosure(const TValue* o)
{
    return o->tt_ == ctb(LUA_TCCL);
}
inline bool ttisLclosure(const TValue* o)
{
    return o->tt_ == ctb(LUA_TLCL);
}
inline bool ttislcf(const TValue* o)
{
    return o->tt_ == LUA_TLCF;
}
inline bool ttisfulluserdata(const TValue* o)
{
    return o->tt_ == ctb(LUA_TUSERDATA);
}
inline bool ttisthread(const TValue* o)
{
    return o->tt_ == ctb(LUA_TTHREAD);
}
inline bool iscollectable(const TValue* o)
{
    return (o->tt_ & BIT_ISCOLLECTABLE) != 0;
}

// Accessors.
inline lua_Integer ivalue(const TValue* o)
{
    return o->value_.i;
}
inline lua_Number fltvalue(const TValue* o)
{
    return o->value_.n;
}
inline lua_Number nvalue(const TValue* o)
{
    return ttisinteger(o) ? (lua_Number)o->value_.i : o->value_.n;
}
inline GCObject* gcvalue(const TValue* o)
{
    return o->value_.gc;
}
inline void* pvalue(const TValue* o)
{
    return o->value_.p;
}
inline int bvalue(const TValue* o)
{
    return o->value_.b;
}
inline lua_CFunction fvalue(const TValue* o)
{
    return o->value_.f;
}
inline TString* tsvalue(const TValue* o)
{
    return reinterpret_cast<TString*>(o->value_.gc);
}
inline Udata* uvalue(const TValue* o)
{
    return reinterpret_cast<Udata*>(o->value_.gc);
}
inline Table* hvalue(const TValue* o)
{
    return reinterpret_cast<Table*>(o->value_.gc);
}
inline Closure* clvalue(const TValue* o)
{
    return reinterpret_cast<Closure*>(o->value_.gc);
}
inline LClosure* clLvalue(const TValue* o)
{
    return reinterpret_cast<LClosure*>(o->value_.gc);
}
inline CClosure* clCvalue(const TValue* o)
{
    return reinterpret_cast<CClosure*>(o->value_.gc);
}
inline lua_State* thvalue(const TValue* o)
{
    return reinterpret_cast<lua_State*>(o->value_.gc);
}
inline bool l_isfalse(const TValue* o)
{
    return ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0);
}

// Setters.
inline void setnilvalue(TValue* o)
{
    o->value_.gc = nullptr;
    o->tt_ = LUA_TNIL;
}
inline void setfltvalue(TValue* o, lua_Number n)
{
    o->value_.gc = nullptr;
    o->value_.n = n;
    o->tt_ = LUA_TNUMFLT;
}
inline void setivalue(TValue* o, lua_Integer i)
{
    o->value_.gc = nullptr;
    o->value_.i = i;
    o->tt_ = LUA_TNUMINT;
}
inline void setbvalue(TValue* o, int b)
{
    o->value_.gc = nullptr;
    o->value_.b = b;
    o->tt_ = LUA_TBOOLEAN;
}
inline void setpvalue(TValue* o, void* p)
{
    o->value_.p = p;
    o->tt_ = LUA_TLIGHTUSERDATA;
}
inline void setfvalue(TValue* o, lua_CFunction f)
{
    o->value_.f = f;
    o->tt_ = LUA_TLCF;
}
inline void setgcovalue(TValue* o, GCObject* gc)
{
    o->value_.gc = gc;
    o->tt_ = ctb(gc->tt);
}
inline void setobj(TValue* to, const TValue* from)
{
    *to = *from;
}
#define setobj2s(L, o1, o2) setobj(o1, o2)
#define setobjs2s(L, o1, o2) setobj(o1, o2)
#define setobj2t(L, o1, o2) setobj(o1, o2)
#define setobj2n(L, o1, o2) setobj(o1, o2)

// Strings: short strings are interned; `extra` is the reserved-word index for
// short ones and the "hash computed" mark for long ones.
struct TString : GCObject
{
    lu_byte extra;
    lu_byte shrlen;
    unsigned int hash;
    union {
        uint32_t lnglen;
        TString* hnext;
    } u;
    char* data() { return reinterpret_cast<char*>(this + 1); }
    const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    size_t len() const { return tt == LUA_TSHRSTR ? shrlen : u.lnglen; }
};
inline const char* getstr(const TString* ts)
{
    return ts->data();
}
inline const char* svalue(const TValue* o)
{
    return getstr(tsvalue(o));
}
inline size_t vslen(const TValue* o)
{
    return tsvalue(o)->len();
}
inline size_t tsslen(const TString* s)
{
    return s->len();
}

struct alignas(std::max_align_t) Udata : GCObject
{
    lu_byte ttuv_; // tag of the user value
    Table* metatable;
    uint32_t len;
    Value user_;
};
// The block follows the record, which is aligned for any type.
inline char* getudatamem(Udata* u)
{
    return reinterpret_cast<char*>(u + 1);
}
constexpr size_t UDATA_HEADER = sizeof(Udata);

struct Upvaldesc
{
    TString* name;
    lu_byte instack;
    lu_byte idx;
};

struct LocVar
{
    TString* varname;
    int startpc;
    int endpc;
};

struct Proto : GCObject
{
    lu_byte numparams;
    lu_byte is_vararg;
    lu_byte maxstacksize;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int linedefined;
    int lastlinedefined;
    TValue* k;
    Instruction* code;
    Proto** p;
    int* lineinfo;
    LocVar* locvars;
    Upvaldesc* upvalues;
    LClosure* cache;
    TString* source;
};

// Upvalue: refers to a stack slot while open, holds its value once closed.
struct UpVal
{
    TValue* v;
    lu_mem refcount;
    union {
        struct
        {
            UpVal* next;
            int touched;
        } open;
        TValue value;
    } u;
};
inline bool upisopen(const UpVal* up)
{
    return up->v != &up->u.value;
}

struct CClosure : GCObject
{
    lu_byte nupvalues;
    lua_CFunction f;
    TValue upvalue[1];
};

struct LClosure : GCObject
{
    lu_byte nupvalues;
    Proto* p;
    UpVal* upvals[1];
};

union Closure {
    CClosure c;
    LClosure l;
};

inline size_t sizeCclosure(int n)
{
    return sizeof(CClosure) + sizeof(TValue) * (n > 1 ? n - 1 : 0);
}
inline size_t sizeLclosure(int n)
{
    return sizeof(LClosure) + sizeof(UpVal*) * (n > 1 ? n - 1 : 0);
}

// Tables: array part plus a chained scatter hash part.
struct TKey
{
    Value value_;
    int tt_;
    int next; // offset to the next node of the chain
};

struct Node
{
    TValue i_val;
    TKey i_key;
};
inline TValue* gkey(Node* n)
{
    return reinterpret_cast<TValue*>(&n->i_key);
}
inline TValue* gval(Node* n)
{
    return &n->i_val;
}

struct Table : GCObject
{
    lu_byte flags; // 1<<p means metamethod p is absent
    lu_byte lsizenode;
    unsigned int sizearray;
    TValue* array;
    Node* node;
    Node* lastfree;
    Table* metatable;
};
inline int sizenode(const Table* t)
{
    return 1 << t->lsizenode;
}

// Object utilities.
extern const TValue luaO_nilobject_;
#define luaO_nilobject (&luaO_nilobject_)

int luaO_int2fb(unsigned int x);
int luaO_fb2int(int x);
int luaO_utf8esc(char* buff, unsigned long x);
int luaO_ceillog2(unsigned int x);
void luaO_arith(lua_State* L, int op, const TValue* p1, const TValue* p2, TValue* res);
size_t luaO_str2num(const char* s, TValue* o);
int luaO_hexavalue(int c);
void luaO_tostring(lua_State* L, StkId obj);
// Writes the text of a number into buff (at least 50 bytes); returns its length.
int luaO_num2buff(const TValue* obj, char* buff);
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
void luaO_chunkid(char* out, const char* source, size_t len);

constexpr int UTF8BUFFSZ = 8;
