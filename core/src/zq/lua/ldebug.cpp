// Debug interface and run-time error messages with variable names and positions.
#include "zq/lua/lopcodes.h"
#include "zq/lua/lstate.h"

namespace {

inline LClosure* ci_func(CallInfo* ci)
{
    return clLvalue(ci->func);
}
inline int pcRel(const Instruction* pc, const Proto* p)
{
    return (int)(pc - p->code) - 1;
}

int currentpc(CallInfo* ci)
{
    return pcRel(ci->u.l.savedpc, ci_func(ci)->p);
}
int currentline(CallInfo* ci)
{
    return luaG_getfuncline(ci_func(ci)->p, currentpc(ci));
}

const char* upvalname(const Proto* p, int uv)
{
    if (uv >= p->sizeupvalues)
        return "?";
    TString* s = p->upvalues[uv].name;
    return s == nullptr ? "?" : getstr(s);
}

int filterpc(int pc, int jmptarget)
{
    return pc < jmptarget ? -1 : pc;
}

int findsetreg(const Proto* p, int lastpc, int reg)
{
    int setreg = -1;
    int jmptarget = 0;
    for (int pc = 0; pc < lastpc; pc++) {
        Instruction i = p->code[pc];
        OpCode op = GET_OPCODE(i);
        int a = GETARG_A(i);
        switch (op) {
        case OP_LOADNIL: {
            int b = GETARG_B(i);
            if (a <= reg && reg <= a + b)
                setreg = filterpc(pc, jmptarget);
            break;
        }
        case OP_TFORCALL:
            if (reg >= a + 2)
                setreg = filterpc(pc, jmptarget);
            break;
        case OP_CALL:
        case OP_TAILCALL:
            if (reg >= a)
                setreg = filterpc(pc, jmptarget);
            break;
        case OP_JMP: {
            int dest = pc + 1 + GETARG_sBx(i);
            if (pc < dest && dest <= lastpc && dest > jmptarget)
                jmptarget = dest;
            break;
        }
        default:
            if (testAMode(op) && reg == a)
                setreg = filterpc(pc, jmptarget);
            break;
        }
    }
    return setreg;
}

const char* getobjname(const Proto* p, int lastpc, int reg, const char** name);

void kname(const Proto* p, int pc, int c, const char** name)
{
    if (ISK(c)) {
        const TValue* kv = &p->k[INDEXK(c)];
        *name = ttisstring(kv) ? svalue(kv) : "?";
        return;
    }
    const char* what = getobjname(p, pc, c, name);
    if (!(what && *what == 'c'))
        *name = "?";
}

const char* getobjname(const Proto* p, int lastpc, int reg, const char** name)
{
    *name = luaF_getlocalname(p, reg + 1, lastpc);
    if (*name)
        return "local";
    int pc = findsetreg(p, lastpc, reg);
    if (pc == -1)
        return nullptr;
    Instruction i = p->code[pc];
    switch (GET_OPCODE(i)) {
    case OP_MOVE: {
        int b = GETARG_B(i);
        if (b < GETARG_A(i))
            return getobjname(p, pc, b, name);
        break;
    }
    case OP_GETTABUP:
    case OP_GETTABLE: {
        int t = GETARG_B(i);
        const char* vn = (GET_OPCODE(i) == OP_GETTABLE) ? luaF_getlocalname(p, t + 1, pc) : upvalname(p, t);
        kname(p, pc, GETARG_C(i), name);
        return (vn && strcmp(vn, "_ENV") == 0) ? "global" : "field";
    }
    case OP_GETUPVAL:
        *name = upvalname(p, GETARG_B(i));
        return "upvalue";
    case OP_LOADK:
    case OP_LOADKX: {
        int b = (GET_OPCODE(i) == OP_LOADK) ? GETARG_Bx(i) : GETARG_Ax(p->code[pc + 1]);
        if (ttisstring(&p->k[b])) {
            *name = svalue(&p->k[b]);
            return "constant";
        }
        break;
    }
    case OP_SELF:
        kname(p, pc, GETARG_C(i), name);
        return "method";
    default:
        break;
    }
    return nullptr;
}

const char* getupvalname(CallInfo* ci, const TValue* o, const char** name)
{
    LClosure* c = ci_func(ci);
    for (int i = 0; i < c->nupvalues; i++) {
        if (c->upvals[i]->v == o) {
            *name = upvalname(c->p, i);
            return "upvalue";
        }
    }
    return nullptr;
}

bool isinstack(CallInfo* ci, const TValue* o)
{
    for (StkId p = ci->u.l.base; p < ci->top; p++) {
        if (o == p)
            return true;
    }
    return false;
}

const char* varinfo(lua_State* L, const TValue* o)
{
    const char* name = nullptr;
    CallInfo* ci = L->ci;
    const char* kind = nullptr;
    if (isLua(ci)) {
        kind = getupvalname(ci, o, &name);
        if (!kind && isinstack(ci, o))
            kind = getobjname(ci_func(ci)->p, currentpc(ci), (int)(o - ci->u.l.base), &name);
    }
    return kind ? luaO_pushfstring(L, " (%s '%s')", kind, name) : "";
}

const char* funcnamefromcode(lua_State* L, CallInfo* ci, const char** name)
{
    if (ci->callstatus & CIST_HOOKED) {
        *name = "?";
        return "hook";
    }
    Proto* p = ci_func(ci)->p;
    int pc = currentpc(ci);
    Instruction i = p->code[pc];
    TMS tm;
    switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
        return getobjname(p, pc, GETARG_A(i), name);
    case OP_TFORCALL:
        *name = "for iterator";
        return "for iterator";
    case OP_SELF:
    case OP_GETTABUP:
    case OP_GETTABLE:
        tm = TM_INDEX;
        break;
    case OP_SETTABUP:
    case OP_SETTABLE:
        tm = TM_NEWINDEX;
        break;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_MOD:
    case OP_POW:
    case OP_DIV:
    case OP_IDIV:
    case OP_BAND:
    case OP_BOR:
    case OP_BXOR:
    case OP_SHL:
    case OP_SHR:
        tm = (TMS)(GET_OPCODE(i) - OP_ADD + TM_ADD);
        break;
    case OP_UNM:
        tm = TM_UNM;
        break;
    case OP_BNOT:
        tm = TM_BNOT;
        break;
    case OP_LEN:
        tm = TM_LEN;
        break;
    case OP_CONCAT:
        tm = TM_CONCAT;
        break;
    case OP_EQ:
        tm = TM_EQ;
        break;
    case OP_LT:
        tm = TM_LT;
        break;
    case OP_LE:
        tm = TM_LE;
        break;
    default:
        return nullptr;
    }
    *name = getstr(G(L)->tmname[tm]);
    return "metamethod";
}

const char* getfuncname(lua_State* L, CallInfo* ci, const char** name)
{
    if (ci != nullptr && !(ci->callstatus & CIST_TAIL) && isLua(ci->previous))
        return funcnamefromcode(L, ci->previous, name);
    return nullptr;
}

void funcinfo(lua_Debug* ar, Closure* cl, bool isC)
{
    if (cl == nullptr || isC) {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->lastlinedefined = -1;
        ar->what = "C";
    } else {
        Proto* p = cl->l.p;
        ar->source = p->source ? getstr(p->source) : "=?";
        ar->linedefined = p->linedefined;
        ar->lastlinedefined = p->lastlinedefined;
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

void collectvalidlines(lua_State* L, Closure* f, bool isLclosure)
{
    if (f == nullptr || !isLclosure) {
        setnilvalue(L->top);
        incr_top(L);
        return;
    }
    int* lineinfo = f->l.p->lineinfo;
    Table* t = luaH_new(L);
    sethvalue(L, L->top, t);
    incr_top(L);
    TValue v;
    setbvalue(&v, 1);
    for (int i = 0; i < f->l.p->sizelineinfo; i++)
        luaH_setint(L, t, lineinfo[i], &v);
}

const char* findvararg(CallInfo* ci, int n, StkId* pos)
{
    int nparams = clLvalue(ci->func)->p->numparams;
    if (n >= (int)(ci->u.l.base - ci->func) - nparams)
        return nullptr;
    *pos = ci->func + nparams + n;
    return "(*vararg)";
}

const char* findlocal(lua_State* L, CallInfo* ci, int n, StkId* pos)
{
    const char* name = nullptr;
    StkId base;
    if (isLua(ci)) {
        if (n < 0)
            return findvararg(ci, -n, pos);
        base = ci->u.l.base;
        name = luaF_getlocalname(ci_func(ci)->p, n, currentpc(ci));
    } else
        base = ci->func + 1;
    if (name == nullptr) {
        StkId limit = (ci == L->ci) ? L->top : ci->next->func;
        if (limit - base >= n && n > 0)
            name = "(*temporary)";
        else
            return nullptr;
    }
    *pos = base + (n - 1);
    return name;
}

} // namespace

int luaG_getfuncline(const Proto* f, int pc)
{
    return f->lineinfo ? f->lineinfo[pc] : -1;
}

void lua_sethook(lua_State* L, lua_Hook func, int mask, int count)
{
    if (func == nullptr || mask == 0) {
        mask = 0;
        func = nullptr;
    }
    if (isLua(L->ci))
        L->oldpc = L->ci->u.l.savedpc;
    L->hook = func;
    L->basehookcount = count;
    L->hookcount = count;
    L->hookmask = (lu_byte)mask;
}

lua_Hook lua_gethook(lua_State* L)
{
    return L->hook;
}
int lua_gethookmask(lua_State* L)
{
    return L->hookmask;
}
int lua_gethookcount(lua_State* L)
{
    return L->basehookcount;
}

int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
    if (level < 0)
        return 0;
    CallInfo* ci;
    for (ci = L->ci; level > 0 && ci != &L->base_ci; ci = ci->previous)
        level--;
    if (level == 0 && ci != &L->base_ci) {
        ar->i_ci = ci;
        return 1;
    }
    return 0;
}

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n)
{
    if (ar == nullptr) {
        if (!ttisLclosure(L->top - 1))
            return nullptr;
        return luaF_getlocalname(clLvalue(L->top - 1)->p, n, 0);
    }
    StkId pos = nullptr;
    const char* name = findlocal(L, ar->i_ci, n, &pos);
    if (name) {
        setobj(L->top, pos);
        incr_top(L);
    }
    return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n)
{
    StkId pos = nullptr;
    const char* name = findlocal(L, ar->i_ci, n, &pos);
    if (name)
        setobj(pos, L->top - 1);
    L->top--;
    return name;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
    CallInfo* ci;
    StkId func;
    if (*what == '>') {
        ci = nullptr;
        func = L->top - 1;
        what++;
        L->top--;
    } else {
        ci = ar->i_ci;
        func = ci->func;
    }
    TValue fv = *func;
    Closure* cl = ttisclosure(&fv) ? clvalue(&fv) : nullptr;
    bool isC = cl == nullptr || ttisCclosure(&fv);
    int status = 1;
    for (const char* w = what; *w; w++) {
        switch (*w) {
        case 'S':
            funcinfo(ar, cl, isC);
            break;
        case 'l':
            ar->currentline = (ci && isLua(ci)) ? currentline(ci) : -1;
            break;
        case 'u':
            ar->nups = (cl == nullptr) ? 0 : (isC ? cl->c.nupvalues : cl->l.nupvalues);
            if (isC) {
                ar->isvararg = 1;
                ar->nparams = 0;
            } else {
                ar->isvararg = (char)cl->l.p->is_vararg;
                ar->nparams = cl->l.p->numparams;
            }
            break;
        case 't':
            ar->istailcall = ci ? (char)((ci->callstatus & CIST_TAIL) != 0) : 0;
            break;
        case 'n':
            ar->namewhat = getfuncname(L, ci, &ar->name);
            if (ar->namewhat == nullptr) {
                ar->namewhat = "";
                ar->name = nullptr;
            }
            break;
        case 'L':
        case 'f':
            break;
        default:
            status = 0;
        }
    }
    if (strchr(what, 'f')) {
        setobj(L->top, &fv);
        incr_top(L);
    }
    if (strchr(what, 'L'))
        collectvalidlines(L, cl, !isC);
    return status;
}

void luaG_typeerror(lua_State* L, const TValue* o, const char* op)
{
    const char* t = luaT_objtypename(L, o);
    luaG_runerror(L, "attempt to %s a %s value%s", op, t, varinfo(L, o));
}

void luaG_concaterror(lua_State* L, const TValue* p1, const TValue* p2)
{
    if (ttisstring(p1) || ttisnumber(p1))
        p1 = p2;
    luaG_typeerror(L, p1, "concatenate");
}

void luaG_opinterror(lua_State* L, const TValue* p1, const TValue* p2, const char* msg)
{
    lua_Number temp;
    if (!tonumber(p1, &temp))
        p2 = p1;
    luaG_typeerror(L, p2, msg);
}

void luaG_tointerror(lua_State* L, const TValue* p1, const TValue* p2)
{
    lua_Integer temp;
    if (!tointeger(p1, &temp))
        p2 = p1;
    luaG_runerror(L, "number%s has no integer representation", varinfo(L, p2));
}

void luaG_ordererror(lua_State* L, const TValue* p1, const TValue* p2)
{
    const char* t1 = luaT_objtypename(L, p1);
    const char* t2 = luaT_objtypename(L, p2);
    if (strcmp(t1, t2) == 0)
        luaG_runerror(L, "attempt to compare two %s values", t1);
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

const char* luaG_addinfo(lua_State* L, const char* msg, TString* src, int line)
{
    char buff[LUA_IDSIZE];
    if (src)
        luaO_chunkid(buff, getstr(src), LUA_IDSIZE);
    else {
        buff[0] = '?';
        buff[1] = '\0';
    }
    return luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
}

void luaG_errormsg(lua_State* L)
{
    if (L->errfunc != 0) {
        StkId errfunc = restorestack(L, L->errfunc);
        setobj(L->top, L->top - 1);
        setobj(L->top - 1, errfunc);
        L->top++;
        luaD_callnoyield(L, L->top - 2, 1);
    }
    luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...)
{
    CallInfo* ci = L->ci;
    va_list argp;
    va_start(argp, fmt);
    const char* msg = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    if (isLua(ci))
        luaG_addinfo(L, msg, ci_func(ci)->p->source, currentline(ci));
    luaG_errormsg(L);
}

void luaG_traceexec(lua_State* L)
{
    CallInfo* ci = L->ci;
    lu_byte mask = L->hookmask;
    bool counthook = (--L->hookcount == 0 && (mask & LUA_MASKCOUNT));
    if (counthook)
        L->hookcount = L->basehookcount;
    else if (!(mask & LUA_MASKLINE))
        return;
    if (ci->callstatus & CIST_HOOKYIELD) {
        ci->callstatus &= (unsigned short)~CIST_HOOKYIELD;
        return;
    }
    if (counthook)
        luaD_hook(L, LUA_HOOKCOUNT, -1);
    if (mask & LUA_MASKLINE) {
        Proto* p = ci_func(ci)->p;
        int npc = pcRel(ci->u.l.savedpc, p);
        int newline = luaG_getfuncline(p, npc);
        if (npc == 0 || ci->u.l.savedpc <= L->oldpc || L->oldpc < p->code || L->oldpc > p->code + p->sizecode ||
            newline != luaG_getfuncline(p, pcRel(L->oldpc, p)))
            luaD_hook(L, LUA_HOOKLINE, newline);
    }
    L->oldpc = ci->u.l.savedpc;
    if (L->status == LUA_YIELD) {
        if (counthook)
            L->hookcount = 1;
        ci->u.l.savedpc--;
        ci->callstatus |= CIST_HOOKYIELD;
        ci->func = L->top - 1;
        luaD_throw(L, LUA_YIELD);
    }
}
