// Code generator: registers, constants, jump lists, expression discharge and constant folding.
#include <cmath>
#include <cstdlib>

#include "zq/lua/lparser.h"

namespace {

inline bool hasjumps(const expdesc* e)
{
    return e->t != e->f;
}

bool tonumeral(const expdesc* e, TValue* v)
{
    if (hasjumps(e))
        return false;
    switch (e->k) {
    case VKINT:
        if (v)
            setivalue(v, e->u.ival);
        return true;
    case VKFLT:
        if (v)
            setfltvalue(v, e->u.nval);
        return true;
    default:
        return false;
    }
}

int getjump(FuncState* fs, int pc)
{
    int offset = GETARG_sBx(fs->f->code[pc]);
    if (offset == NO_JUMP)
        return NO_JUMP;
    return (pc + 1) + offset;
}

void fixjump(FuncState* fs, int pc, int dest)
{
    Instruction& jmp = fs->f->code[pc];
    int offset = dest - (pc + 1);
    if (abs(offset) > MAXARG_sBx)
        luaX_syntaxerror(fs->ls, "control structure too long");
    SETARG_sBx(jmp, offset);
}

Instruction* getjumpcontrol(FuncState* fs, int pc)
{
    Instruction* pi = &fs->f->code[pc];
    if (pc >= 1 && testTMode(GET_OPCODE(*(pi - 1))))
        return pi - 1;
    return pi;
}

bool need_value(FuncState* fs, int list)
{
    for (; list != NO_JUMP; list = getjump(fs, list)) {
        if (GET_OPCODE(*getjumpcontrol(fs, list)) != OP_TESTSET)
            return true;
    }
    return false;
}

bool patchtestreg(FuncState* fs, int node, int reg)
{
    Instruction* i = getjumpcontrol(fs, node);
    if (GET_OPCODE(*i) != OP_TESTSET)
        return false;
    if (reg != NO_REG && reg != GETARG_B(*i))
        SETARG_A(*i, reg);
    else
        *i = CREATE_ABC(OP_TEST, GETARG_B(*i), 0, GETARG_C(*i));
    return true;
}

void removevalues(FuncState* fs, int list)
{
    for (; list != NO_JUMP; list = getjump(fs, list))
        patchtestreg(fs, list, NO_REG);
}

void patchlistaux(FuncState* fs, int list, int vtarget, int reg, int dtarget)
{
    while (list != NO_JUMP) {
        int next = getjump(fs, list);
        if (patchtestreg(fs, list, reg))
            fixjump(fs, list, vtarget);
        else
            fixjump(fs, list, dtarget);
        list = next;
    }
}

void dischargejpc(FuncState* fs)
{
    patchlistaux(fs, fs->jpc, fs->pc, NO_REG, fs->pc);
    fs->jpc = NO_JUMP;
}

int condjump(FuncState* fs, OpCode op, int A, int B, int C)
{
    luaK_codeABC(fs, op, A, B, C);
    return luaK_jump(fs);
}

void codeextraarg(FuncState* fs, int a)
{
    luaK_code(fs, CREATE_Ax(OP_EXTRAARG, a));
}

void freereg(FuncState* fs, int reg)
{
    if (!ISK(reg) && reg >= fs->nactvar)
        fs->freereg--;
}

void freeexp(FuncState* fs, expdesc* e)
{
    if (e->k == VNONRELOC)
        freereg(fs, e->u.info);
}

void freeexps(FuncState* fs, expdesc* e1, expdesc* e2)
{
    int r1 = (e1->k == VNONRELOC) ? e1->u.info : -1;
    int r2 = (e2->k == VNONRELOC) ? e2->u.info : -1;
    if (r1 > r2) {
        freereg(fs, r1);
        if (r2 >= 0)
            freereg(fs, r2);
    } else {
        if (r2 >= 0)
            freereg(fs, r2);
        if (r1 >= 0)
            freereg(fs, r1);
    }
}

int addk(FuncState* fs, TValue* key, TValue* v)
{
    lua_State* L = fs->ls->L;
    Proto* f = fs->f;
    TValue* idx = luaH_set(L, fs->ls->h, key);
    if (ttisinteger(idx)) {
        int k = (int)ivalue(idx);
        if (k < fs->nk && ttype(&f->k[k]) == ttype(v) && luaV_equalobj(nullptr, &f->k[k], v))
            return k;
    }
    int oldsize = f->sizek;
    int k = fs->nk;
    setivalue(idx, k);
    luaM_growvector(L, f->k, k, f->sizek, MAXARG_Ax, "constants");
    while (oldsize < f->sizek)
        setnilvalue(&f->k[oldsize++]);
    setobj(&f->k[k], v);
    fs->nk++;
    luaC_barrier(L, f, v);
    return k;
}

int luaK_numberK(FuncState* fs, lua_Number r)
{
    TValue o;
    setfltvalue(&o, r);
    return addk(fs, &o, &o);
}

int boolK(FuncState* fs, int b)
{
    TValue o;
    setbvalue(&o, b);
    return addk(fs, &o, &o);
}

int nilK(FuncState* fs)
{
    TValue k, v;
    setnilvalue(&v);
    sethvalue(fs->ls->L, &k, fs->ls->h);
    return addk(fs, &k, &v);
}

void discharge2reg(FuncState* fs, expdesc* e, int reg)
{
    luaK_dischargevars(fs, e);
    switch (e->k) {
    case VNIL:
        luaK_nil(fs, reg, 1);
        break;
    case VFALSE:
    case VTRUE:
        luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
        break;
    case VK:
        luaK_codek(fs, reg, e->u.info);
        break;
    case VKFLT:
        luaK_codek(fs, reg, luaK_numberK(fs, e->u.nval));
        break;
    case VKINT:
        luaK_codek(fs, reg, luaK_intK(fs, e->u.ival));
        break;
    case VRELOCABLE:
        SETARG_A(getinstruction(fs, e), reg);
        break;
    case VNONRELOC:
        if (reg != e->u.info)
            luaK_codeABC(fs, OP_MOVE, reg, e->u.info, 0);
        break;
    default:
        return; // VVOID or VJMP: nothing to do
    }
    e->u.info = reg;
    e->k = VNONRELOC;
}

void discharge2anyreg(FuncState* fs, expdesc* e)
{
    if (e->k != VNONRELOC) {
        luaK_reserveregs(fs, 1);
        discharge2reg(fs, e, fs->freereg - 1);
    }
}

int code_loadbool(FuncState* fs, int A, int b, int jump)
{
    luaK_getlabel(fs);
    return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

void exp2reg(FuncState* fs, expdesc* e, int reg)
{
    discharge2reg(fs, e, reg);
    if (e->k == VJMP)
        luaK_concat(fs, &e->t, e->u.info);
    if (hasjumps(e)) {
        int p_f = NO_JUMP, p_t = NO_JUMP;
        if (need_value(fs, e->t) || need_value(fs, e->f)) {
            int fj = (e->k == VJMP) ? NO_JUMP : luaK_jump(fs);
            p_f = code_loadbool(fs, reg, 0, 1);
            p_t = code_loadbool(fs, reg, 1, 0);
            luaK_patchtohere(fs, fj);
        }
        int final = luaK_getlabel(fs);
        patchlistaux(fs, e->f, final, reg, p_f);
        patchlistaux(fs, e->t, final, reg, p_t);
    }
    e->f = e->t = NO_JUMP;
    e->u.info = reg;
    e->k = VNONRELOC;
}

void negatecondition(FuncState* fs, expdesc* e)
{
    Instruction* pc = getjumpcontrol(fs, e->u.info);
    SETARG_A(*pc, !(GETARG_A(*pc)));
}

int jumponcond(FuncState* fs, expdesc* e, int cond)
{
    if (e->k == VRELOCABLE) {
        Instruction ie = getinstruction(fs, e);
        if (GET_OPCODE(ie) == OP_NOT) {
            fs->pc--; // drop the NOT and test its operand with the inverse condition
            return condjump(fs, OP_TEST, GETARG_B(ie), 0, !cond);
        }
    }
    discharge2anyreg(fs, e);
    freeexp(fs, e);
    return condjump(fs, OP_TESTSET, NO_REG, e->u.info, cond);
}

void codenot(FuncState* fs, expdesc* e)
{
    luaK_dischargevars(fs, e);
    switch (e->k) {
    case VNIL:
    case VFALSE:
        e->k = VTRUE;
        break;
    case VK:
    case VKFLT:
    case VKINT:
    case VTRUE:
        e->k = VFALSE;
        break;
    case VJMP:
        negatecondition(fs, e);
        break;
    case VRELOCABLE:
    case VNONRELOC: {
        discharge2anyreg(fs, e);
        freeexp(fs, e);
        e->u.info = luaK_codeABC(fs, OP_NOT, 0, e->u.info, 0);
        e->k = VRELOCABLE;
        break;
    }
    default:
        break;
    }
    int temp = e->f;
    e->f = e->t;
    e->t = temp;
    removevalues(fs, e->f);
    removevalues(fs, e->t);
}

bool validop(int op, TValue* v1, TValue* v2)
{
    switch (op) {
    case LUA_OPBAND:
    case LUA_OPBOR:
    case LUA_OPBXOR:
    case LUA_OPSHL:
    case LUA_OPSHR:
    case LUA_OPBNOT: {
        lua_Integer i;
        return tointeger(v1, &i) && tointeger(v2, &i);
    }
    case LUA_OPDIV:
    case LUA_OPIDIV:
    case LUA_OPMOD:
        return nvalue(v2) != 0;
    default:
        return true;
    }
}

bool constfolding(FuncState* fs, int op, expdesc* e1, expdesc* e2)
{
    TValue v1, v2, res;
    if (!tonumeral(e1, &v1) || !tonumeral(e2, &v2) || !validop(op, &v1, &v2))
        return false;
    luaO_arith(fs->ls->L, op, &v1, &v2, &res);
    if (ttisinteger(&res)) {
        e1->k = VKINT;
        e1->u.ival = ivalue(&res);
    } else {
        lua_Number n = fltvalue(&res);
        // Never fold a (possibly negative) zero, nor a NaN: it cannot key the constant cache.
        if (n != n || n == 0)
            return false;
        e1->k = VKFLT;
        e1->u.nval = n;
    }
    return true;
}

void codeunexpval(FuncState* fs, OpCode op, expdesc* e, int line)
{
    int r = luaK_exp2anyreg(fs, e);
    freeexp(fs, e);
    e->u.info = luaK_codeABC(fs, op, 0, r, 0);
    e->k = VRELOCABLE;
    luaK_fixline(fs, line);
}

void codebinexpval(FuncState* fs, OpCode op, expdesc* e1, expdesc* e2, int line)
{
    int rk2 = luaK_exp2RK(fs, e2);
    int rk1 = luaK_exp2RK(fs, e1);
    freeexps(fs, e1, e2);
    e1->u.info = luaK_codeABC(fs, op, 0, rk1, rk2);
    e1->k = VRELOCABLE;
    luaK_fixline(fs, line);
}

void codecomp(FuncState* fs, BinOpr opr, expdesc* e1, expdesc* e2)
{
    int rk1 = luaK_exp2RK(fs, e1);
    int rk2 = luaK_exp2RK(fs, e2);
    freeexps(fs, e1, e2);
    switch (opr) {
    case OPR_NE:
        e1->u.info = condjump(fs, OP_EQ, 0, rk1, rk2);
        break;
    case OPR_GT:
    case OPR_GE: {
        OpCode op = (OpCode)((opr - OPR_NE) + OP_EQ);
        e1->u.info = condjump(fs, op, 1, rk2, rk1);
        break;
    }
    default: {
        OpCode op = (OpCode)((opr - OPR_EQ) + OP_EQ);
        e1->u.info = condjump(fs, op, 1, rk1, rk2);
        break;
    }
    }
    e1->k = VJMP;
}

} // namespace

int luaK_code(FuncState* fs, Instruction i)
{
    Proto* f = fs->f;
    dischargejpc(fs);
    luaM_growvector(fs->ls->L, f->code, fs->pc, f->sizecode, INT32_MAX, "opcodes");
    f->code[fs->pc] = i;
    luaM_growvector(fs->ls->L, f->lineinfo, fs->pc, f->sizelineinfo, INT32_MAX, "opcodes");
    f->lineinfo[fs->pc] = fs->ls->lastline;
    return fs->pc++;
}

int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c)
{
    return luaK_code(fs, CREATE_ABC(o, a, b, c));
}

int luaK_codeABx(FuncState* fs, OpCode o, int a, unsigned int bc)
{
    return luaK_code(fs, CREATE_ABx(o, a, (int)bc));
}

int luaK_codek(FuncState* fs, int reg, int k)
{
    if (k <= MAXARG_Bx)
        return luaK_codeABx(fs, OP_LOADK, reg, (unsigned)k);
    int p = luaK_codeABx(fs, OP_LOADKX, reg, 0);
    codeextraarg(fs, k);
    return p;
}

void luaK_fixline(FuncState* fs, int line)
{
    fs->f->lineinfo[fs->pc - 1] = line;
}

void luaK_nil(FuncState* fs, int from, int n)
{
    int l = from + n - 1;
    if (fs->pc > fs->lasttarget && fs->pc > 0) {
        Instruction* previous = &fs->f->code[fs->pc - 1];
        if (GET_OPCODE(*previous) == OP_LOADNIL) {
            int pfrom = GETARG_A(*previous);
            int pl = pfrom + GETARG_B(*previous);
            if ((pfrom <= from && from <= pl + 1) || (from <= pfrom && pfrom <= l + 1)) {
                if (pfrom < from)
                    from = pfrom;
                if (pl > l)
                    l = pl;
                SETARG_A(*previous, from);
                SETARG_B(*previous, l - from);
                return;
            }
        }
    }
    luaK_codeABC(fs, OP_LOADNIL, from, n - 1, 0);
}

int luaK_jump(FuncState* fs)
{
    int jpc = fs->jpc;
    fs->jpc = NO_JUMP;
    int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
    luaK_concat(fs, &j, jpc);
    return j;
}

void luaK_ret(FuncState* fs, int first, int nret)
{
    luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

int luaK_getlabel(FuncState* fs)
{
    fs->lasttarget = fs->pc;
    return fs->pc;
}

void luaK_patchlist(FuncState* fs, int list, int target)
{
    if (target == fs->pc)
        luaK_patchtohere(fs, list);
    else
        patchlistaux(fs, list, target, NO_REG, target);
}

void luaK_patchclose(FuncState* fs, int list, int level)
{
    level++;
    for (; list != NO_JUMP; list = getjump(fs, list))
        SETARG_A(fs->f->code[list], level);
}

void luaK_patchtohere(FuncState* fs, int list)
{
    luaK_getlabel(fs);
    luaK_concat(fs, &fs->jpc, list);
}

void luaK_concat(FuncState* fs, int* l1, int l2)
{
    if (l2 == NO_JUMP)
        return;
    if (*l1 == NO_JUMP) {
        *l1 = l2;
        return;
    }
    int list = *l1;
    int next;
    while ((next = getjump(fs, list)) != NO_JUMP)
        list = next;
    fixjump(fs, list, l2);
}

void luaK_checkstack(FuncState* fs, int n)
{
    int newstack = fs->freereg + n;
    if (newstack > fs->f->maxstacksize) {
        if (newstack >= MAXREGS)
            luaX_syntaxerror(fs->ls, "function or expression needs too many registers");
        fs->f->maxstacksize = (lu_byte)newstack;
    }
}

void luaK_reserveregs(FuncState* fs, int n)
{
    luaK_checkstack(fs, n);
    fs->freereg = (lu_byte)(fs->freereg + n);
}

int luaK_stringK(FuncState* fs, TString* s)
{
    TValue o;
    setsvalue(fs->ls->L, &o, s);
    return addk(fs, &o, &o);
}

int luaK_intK(FuncState* fs, lua_Integer n)
{
    TValue k, o;
    setpvalue(&k, reinterpret_cast<void*>((intptr_t)n));
    setivalue(&o, n);
    return addk(fs, &k, &o);
}

void luaK_setreturns(FuncState* fs, expdesc* e, int nresults)
{
    if (e->k == VCALL)
        SETARG_C(getinstruction(fs, e), nresults + 1);
    else if (e->k == VVARARG) {
        Instruction& pc = getinstruction(fs, e);
        SETARG_B(pc, nresults + 1);
        SETARG_A(pc, fs->freereg);
        luaK_reserveregs(fs, 1);
    }
}

void luaK_setoneret(FuncState* fs, expdesc* e)
{
    if (e->k == VCALL) {
        e->k = VNONRELOC;
        e->u.info = GETARG_A(getinstruction(fs, e));
    } else if (e->k == VVARARG) {
        SETARG_B(getinstruction(fs, e), 2);
        e->k = VRELOCABLE;
    }
}

void luaK_dischargevars(FuncState* fs, expdesc* e)
{
    switch (e->k) {
    case VLOCAL:
        e->k = VNONRELOC;
        break;
    case VUPVAL:
        e->u.info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->u.info, 0);
        e->k = VRELOCABLE;
        break;
    case VINDEXED: {
        OpCode op;
        freereg(fs, e->u.ind.idx);
        if (e->u.ind.vt == VLOCAL) {
            freereg(fs, e->u.ind.t);
            op = OP_GETTABLE;
        } else
            op = OP_GETTABUP;
        e->u.info = luaK_codeABC(fs, op, 0, e->u.ind.t, e->u.ind.idx);
        e->k = VRELOCABLE;
        break;
    }
    case VVARARG:
    case VCALL:
        luaK_setoneret(fs, e);
        break;
    default:
        break;
    }
}

void luaK_exp2nextreg(FuncState* fs, expdesc* e)
{
    luaK_dischargevars(fs, e);
    freeexp(fs, e);
    luaK_reserveregs(fs, 1);
    exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState* fs, expdesc* e)
{
    luaK_dischargevars(fs, e);
    if (e->k == VNONRELOC) {
        if (!hasjumps(e))
            return e->u.info;
        if (e->u.info >= fs->nactvar) {
            exp2reg(fs, e, e->u.info);
            return e->u.info;
        }
    }
    luaK_exp2nextreg(fs, e);
    return e->u.info;
}

void luaK_exp2anyregup(FuncState* fs, expdesc* e)
{
    if (e->k != VUPVAL || hasjumps(e))
        luaK_exp2anyreg(fs, e);
}

void luaK_exp2val(FuncState* fs, expdesc* e)
{
    if (hasjumps(e))
        luaK_exp2anyreg(fs, e);
    else
        luaK_dischargevars(fs, e);
}

int luaK_exp2RK(FuncState* fs, expdesc* e)
{
    luaK_exp2val(fs, e);
    switch (e->k) {
    case VTRUE:
        e->u.info = boolK(fs, 1);
        goto vk;
    case VFALSE:
        e->u.info = boolK(fs, 0);
        goto vk;
    case VNIL:
        e->u.info = nilK(fs);
        goto vk;
    case VKINT:
        e->u.info = luaK_intK(fs, e->u.ival);
        goto vk;
    case VKFLT:
        e->u.info = luaK_numberK(fs, e->u.nval);
        goto vk;
    case VK:
    vk:
        e->k = VK;
        if (e->u.info <= MAXINDEXRK)
            return RKASK(e->u.info);
        break;
    default:
        break;
    }
    return luaK_exp2anyreg(fs, e);
}

void luaK_storevar(FuncState* fs, expdesc* var, expdesc* ex)
{
    switch (var->k) {
    case VLOCAL:
        freeexp(fs, ex);
        exp2reg(fs, ex, var->u.info);
        return;
    case VUPVAL: {
        int e = luaK_exp2anyreg(fs, ex);
        luaK_codeABC(fs, OP_SETUPVAL, e, var->u.info, 0);
        break;
    }
    case VINDEXED: {
        OpCode op = (var->u.ind.vt == VLOCAL) ? OP_SETTABLE : OP_SETTABUP;
        int e = luaK_exp2RK(fs, ex);
        luaK_codeABC(fs, op, var->u.ind.t, var->u.ind.idx, e);
        break;
    }
    default:
        break;
    }
    freeexp(fs, ex);
}

void luaK_self(FuncState* fs, expdesc* e, expdesc* key)
{
    luaK_exp2anyreg(fs, e);
    int ereg = e->u.info;
    freeexp(fs, e);
    e->u.info = fs->freereg;
    e->k = VNONRELOC;
    luaK_reserveregs(fs, 2);
    luaK_codeABC(fs, OP_SELF, e->u.info, ereg, luaK_exp2RK(fs, key));
    freeexp(fs, key);
}

void luaK_goiftrue(FuncState* fs, expdesc* e)
{
    int pc;
    luaK_dischargevars(fs, e);
    switch (e->k) {
    case VJMP:
        negatecondition(fs, e);
        pc = e->u.info;
        break;
    case VK:
    case VKFLT:
    case VKINT:
    case VTRUE:
        pc = NO_JUMP;
        break;
    default:
        pc = jumponcond(fs, e, 0);
        break;
    }
    luaK_concat(fs, &e->f, pc);
    luaK_patchtohere(fs, e->t);
    e->t = NO_JUMP;
}

void luaK_goiffalse(FuncState* fs, expdesc* e)
{
    int pc;
    luaK_dischargevars(fs, e);
    switch (e->k) {
    case VJMP:
        pc = e->u.info;
        break;
    case VNIL:
    case VFALSE:
        pc = NO_JUMP;
        break;
    default:
        pc = jumponcond(fs, e, 1);
        break;
    }
    luaK_concat(fs, &e->t, pc);
    luaK_patchtohere(fs, e->f);
    e->f = NO_JUMP;
}

void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k)
{
    t->u.ind.t = (lu_byte)t->u.info;
    t->u.ind.idx = (short)luaK_exp2RK(fs, k);
    t->u.ind.vt = (lu_byte)((t->k == VUPVAL) ? VUPVAL : VLOCAL);
    t->k = VINDEXED;
}

void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e, int line)
{
    expdesc ef;
    ef.k = VKINT;
    ef.u.ival = 0;
    ef.t = ef.f = NO_JUMP;
    switch (op) {
    case OPR_MINUS:
    case OPR_BNOT:
        if (constfolding(fs, op == OPR_MINUS ? LUA_OPUNM : LUA_OPBNOT, e, &ef))
            break;
        codeunexpval(fs, op == OPR_MINUS ? OP_UNM : OP_BNOT, e, line);
        break;
    case OPR_LEN:
        codeunexpval(fs, OP_LEN, e, line);
        break;
    case OPR_NOT:
        codenot(fs, e);
        break;
    default:
        break;
    }
}

void luaK_infix(FuncState* fs, BinOpr op, expdesc* v)
{
    switch (op) {
    case OPR_AND:
        luaK_goiftrue(fs, v);
        break;
    case OPR_OR:
        luaK_goiffalse(fs, v);
        break;
    case OPR_CONCAT:
        luaK_exp2nextreg(fs, v);
        break;
    case OPR_ADD:
    case OPR_SUB:
    case OPR_MUL:
    case OPR_DIV:
    case OPR_IDIV:
    case OPR_MOD:
    case OPR_POW:
    case OPR_BAND:
    case OPR_BOR:
    case OPR_BXOR:
    case OPR_SHL:
    case OPR_SHR:
        if (!tonumeral(v, nullptr))
            luaK_exp2RK(fs, v);
        break;
    default:
        luaK_exp2RK(fs, v);
        break;
    }
}

void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2, int line)
{
    switch (op) {
    case OPR_AND:
        luaK_dischargevars(fs, e2);
        luaK_concat(fs, &e2->f, e1->f);
        *e1 = *e2;
        break;
    case OPR_OR:
        luaK_dischargevars(fs, e2);
        luaK_concat(fs, &e2->t, e1->t);
        *e1 = *e2;
        break;
    case OPR_CONCAT:
        luaK_exp2val(fs, e2);
        if (e2->k == VRELOCABLE && GET_OPCODE(getinstruction(fs, e2)) == OP_CONCAT) {
            freeexp(fs, e1);
            SETARG_B(getinstruction(fs, e2), e1->u.info);
            e1->k = VRELOCABLE;
            e1->u.info = e2->u.info;
        } else {
            luaK_exp2nextreg(fs, e2);
            codebinexpval(fs, OP_CONCAT, e1, e2, line);
        }
        break;
    case OPR_ADD:
    case OPR_SUB:
    case OPR_MUL:
    case OPR_DIV:
    case OPR_IDIV:
    case OPR_MOD:
    case OPR_POW:
    case OPR_BAND:
    case OPR_BOR:
    case OPR_BXOR:
    case OPR_SHL:
    case OPR_SHR:
        if (!constfolding(fs, (int)op + LUA_OPADD, e1, e2))
            codebinexpval(fs, (OpCode)((int)op + (int)OP_ADD), e1, e2, line);
        break;
    case OPR_EQ:
    case OPR_LT:
    case OPR_LE:
    case OPR_NE:
    case OPR_GT:
    case OPR_GE:
        codecomp(fs, op, e1, e2);
        break;
    default:
        break;
    }
}

void luaK_setlist(FuncState* fs, int base, int nelems, int tostore)
{
    int c = (nelems - 1) / LFIELDS_PER_FLUSH + 1;
    int b = (tostore == LUA_MULTRET) ? 0 : tostore;
    if (c <= MAXARG_C)
        luaK_codeABC(fs, OP_SETLIST, base, b, c);
    else if (c <= MAXARG_Ax) {
        luaK_codeABC(fs, OP_SETLIST, base, b, 0);
        codeextraarg(fs, c);
    } else
        luaX_syntaxerror(fs->ls, "constructor too long");
    fs->freereg = (lu_byte)(base + 1);
}
