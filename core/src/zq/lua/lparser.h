// Parser and code generator interfaces: expression descriptors, function states, pending gotos.
#pragma once

#include <vector>

#include "zq/lua/llex.h"
#include "zq/lua/lopcodes.h"

enum expkind
{
    VVOID,
    VNIL,
    VTRUE,
    VFALSE,
    VK,
    VKFLT,
    VKINT,
    VNONRELOC,
    VLOCAL,
    VUPVAL,
    VINDEXED,
    VJMP,
    VRELOCABLE,
    VCALL,
    VVARARG
};

struct expdesc
{
    expkind k;
    union {
        lua_Integer ival;
        lua_Number nval;
        int info;
        struct
        {
            short idx;
            lu_byte t;
            lu_byte vt;
        } ind;
    } u;
    int t; // patch list of 'exit when true'
    int f; // patch list of 'exit when false'
};

struct Vardesc
{
    short idx;
};

struct Labeldesc
{
    TString* name;
    int pc;
    int line;
    lu_byte nactvar;
};

using Labellist = std::vector<Labeldesc>;

// Parser arrays shared by every function of one chunk.
struct Dyndata
{
    std::vector<Vardesc> actvar;
    Labellist gt;
    Labellist label;
    void free(lua_State*)
    {
        std::vector<Vardesc>().swap(actvar);
        Labellist().swap(gt);
        Labellist().swap(label);
    }
};

struct BlockCnt;

struct FuncState
{
    Proto* f;
    FuncState* prev;
    LexState* ls;
    BlockCnt* bl;
    int pc;
    int lasttarget;
    int jpc;
    int nk;
    int np;
    int firstlocal;
    short nlocvars;
    lu_byte nactvar;
    lu_byte nups;
    lu_byte freereg;
};

LClosure* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff, Dyndata* dyd, const char* name, int firstchar);

// ---- code generator ----
constexpr int NO_JUMP = -1;
constexpr int MAXREGS = 255;

enum BinOpr
{
    OPR_ADD,
    OPR_SUB,
    OPR_MUL,
    OPR_MOD,
    OPR_POW,
    OPR_DIV,
    OPR_IDIV,
    OPR_BAND,
    OPR_BOR,
    OPR_BXOR,
    OPR_SHL,
    OPR_SHR,
    OPR_CONCAT,
    OPR_EQ,
    OPR_LT,
    OPR_LE,
    OPR_NE,
    OPR_GT,
    OPR_GE,
    OPR_AND,
    OPR_OR,
    OPR_NOBINOPR
};

enum UnOpr
{
    OPR_MINUS,
    OPR_BNOT,
    OPR_NOT,
    OPR_LEN,
    OPR_NOUNOPR
};

// Arithmetic operator codes of luaO_arith.
enum
{
    LUA_OPADD,
    LUA_OPSUB,
    LUA_OPMUL,
    LUA_OPMOD,
    LUA_OPPOW,
    LUA_OPDIV,
    LUA_OPIDIV,
    LUA_OPBAND,
    LUA_OPBOR,
    LUA_OPBXOR,
    LUA_OPSHL,
    LUA_OPSHR,
    LUA_OPUNM,
    LUA_OPBNOT
};

inline Instruction& getinstruction(FuncState* fs, expdesc* e)
{
    return fs->f->code[e->u.info];
}

int luaK_code(FuncState* fs, Instruction i);
int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c);
int luaK_codeABx(FuncState* fs, OpCode o, int a, unsigned int bc);
inline int luaK_codeAsBx(FuncState* fs, OpCode o, int a, int sbx)
{
    return luaK_codeABx(fs, o, a, (unsigned)(sbx + MAXARG_sBx));
}
int luaK_codek(FuncState* fs, int reg, int k);
void luaK_fixline(FuncState* fs, int line);
void luaK_nil(FuncState* fs, int from, int n);
void luaK_reserveregs(FuncState* fs, int n);
void luaK_checkstack(FuncState* fs, int n);
int luaK_stringK(FuncState* fs, TString* s);
int luaK_intK(FuncState* fs, lua_Integer n);
void luaK_dischargevars(FuncState* fs, expdesc* e);
int luaK_exp2anyreg(FuncState* fs, expdesc* e);
void luaK_exp2anyregup(FuncState* fs, expdesc* e);
void luaK_exp2nextreg(FuncState* fs, expdesc* e);
void luaK_exp2val(FuncState* fs, expdesc* e);
int luaK_exp2RK(FuncState* fs, expdesc* e);
void luaK_self(FuncState* fs, expdesc* e, expdesc* key);
void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k);
void luaK_goiftrue(FuncState* fs, expdesc* e);
void luaK_goiffalse(FuncState* fs, expdesc* e);
void luaK_storevar(FuncState* fs, expdesc* var, expdesc* e);
void luaK_setreturns(FuncState* fs, expdesc* e, int nresults);
void luaK_setoneret(FuncState* fs, expdesc* e);
int luaK_jump(FuncState* fs);
void luaK_ret(FuncState* fs, int first, int nret);
void luaK_patchlist(FuncState* fs, int list, int target);
void luaK_patchtohere(FuncState* fs, int list);
void luaK_patchclose(FuncState* fs, int list, int level);
void luaK_concat(FuncState* fs, int* l1, int l2);
int luaK_getlabel(FuncState* fs);
void luaK_prefix(FuncState* fs, UnOpr op, expdesc* v, int line);
void luaK_infix(FuncState* fs, BinOpr op, expdesc* v);
void luaK_posfix(FuncState* fs, BinOpr op, expdesc* v1, expdesc* v2, int line);
void luaK_setlist(FuncState* fs, int base, int nelems, int tostore);
inline void luaK_setmultret(FuncState* fs, expdesc* e)
{
    luaK_setreturns(fs, e, LUA_MULTRET);
}
inline void luaK_jumpto(FuncState* fs, int t)
{
    luaK_patchlist(fs, luaK_jump(fs), t);
}
