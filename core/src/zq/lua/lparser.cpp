// Parser: Lua 5.3 grammar plus optional type annotations, typedef and interface (parsed, no code).
#include "zq/lua/lparser.h"

constexpr int MAXVARS = 200;
constexpr int MAXUPVAL = 255;
constexpr int MAXCCALLS = 200;

struct BlockCnt
{
    BlockCnt* previous;
    int firstlabel;
    int firstgoto;
    lu_byte nactvar;
    lu_byte upval;
    lu_byte isloop;
};

namespace {

void statement(LexState* ls);
void expr(LexState* ls, expdesc* v);
void skiptype(LexState* ls);

[[noreturn]] void semerror(LexState* ls, const char* msg)
{
    ls->t.token = 0; // no "near <token>" for semantic errors
    luaX_syntaxerror(ls, msg);
}

[[noreturn]] void error_expected(LexState* ls, int token)
{
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "%s expected", luaX_token2str(ls, token)));
}

[[noreturn]] void errorlimit(FuncState* fs, int limit, const char* what)
{
    lua_State* L = fs->ls->L;
    int line = fs->f->linedefined;
    const char* where = (line == 0) ? "main function" : luaO_pushfstring(L, "function at line %d", line);
    const char* msg = luaO_pushfstring(L, "too many %s (limit is %d) in %s", what, limit, where);
    luaX_syntaxerror(fs->ls, msg);
}

void checklimit(FuncState* fs, int v, int l, const char* what)
{
    if (v > l)
        errorlimit(fs, l, what);
}

bool testnext(LexState* ls, int c)
{
    if (ls->t.token == c) {
        luaX_next(ls);
        return true;
    }
    return false;
}

void check(LexState* ls, int c)
{
    if (ls->t.token != c)
        error_expected(ls, c);
}

void checknext(LexState* ls, int c)
{
    check(ls, c);
    luaX_next(ls);
}

void check_condition(LexState* ls, bool c, const char* msg)
{
    if (!c)
        luaX_syntaxerror(ls, msg);
}

void check_match(LexState* ls, int what, int who, int where)
{
    if (!testnext(ls, what)) {
        if (where == ls->linenumber)
            error_expected(ls, what);
        luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "%s expected (to close %s at line %d)", luaX_token2str(ls, what),
                                              luaX_token2str(ls, who), where));
    }
}

TString* str_checkname(LexState* ls)
{
    check(ls, TK_NAME);
    TString* ts = ls->t.seminfo.ts;
    luaX_next(ls);
    return ts;
}

void init_exp(expdesc* e, expkind k, int i)
{
    e->f = e->t = NO_JUMP;
    e->k = k;
    e->u.info = i;
}

void codestring(LexState* ls, expdesc* e, TString* s)
{
    init_exp(e, VK, luaK_stringK(ls->fs, s));
}

void checkname(LexState* ls, expdesc* e)
{
    codestring(ls, e, str_checkname(ls));
}

// ---- type annotations (checked for form, then dropped) ----

void typeparams(LexState* ls)
{
    // empty | "..." | name [":" type] {"," name [":" type]} ["," "..."]
    if (ls->t.token == ')')
        return;
    if (testnext(ls, TK_DOTS))
        return;
    do {
        if (ls->t.token == TK_DOTS) {
            luaX_next(ls);
            return;
        }
        if (ls->t.token != TK_NAME)
            luaX_syntaxerror(ls, "<name> or '...' expected");
        luaX_next(ls);
        if (testnext(ls, ':'))
            skiptype(ls);
    } while (testnext(ls, ','));
}

void skiptype(LexState* ls)
{
    if (testnext(ls, TK_FUNCTION)) {
        checknext(ls, '(');
        typeparams(ls);
        checknext(ls, ')');
        if (testnext(ls, ':'))
            skiptype(ls);
    } else
        str_checkname(ls);
    testnext(ls, '?');
}

void typedefstat(LexState* ls)
{
    luaX_next(ls); // skip 'typedef'
    str_checkname(ls);
    checknext(ls, '=');
    skiptype(ls);
}

void interfacestat(LexState* ls, int line)
{
    luaX_next(ls); // skip 'interface'
    str_checkname(ls);
    while (ls->t.token != TK_END) {
        if (ls->t.token != TK_NAME)
            check_match(ls, TK_END, TK_INTERFACE, line);
        luaX_next(ls);
        if (testnext(ls, '(')) {
            typeparams(ls);
            checknext(ls, ')');
        }
        if (testnext(ls, ':'))
            skiptype(ls);
    }
    luaX_next(ls);
}

void optionaltype(LexState* ls)
{
    if (testnext(ls, ':'))
        skiptype(ls);
}

// ---- variables ----

int registerlocalvar(LexState* ls, TString* varname)
{
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    int oldsize = f->sizelocvars;
    luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, 32767, "local variables");
    while (oldsize < f->sizelocvars)
        f->locvars[oldsize++].varname = nullptr;
    f->locvars[fs->nlocvars].varname = varname;
    luaC_objbarrier(ls->L, f, varname);
    return fs->nlocvars++;
}

void new_localvar(LexState* ls, TString* name)
{
    FuncState* fs = ls->fs;
    Dyndata* dyd = ls->dyd;
    int reg = registerlocalvar(ls, name);
    checklimit(fs, (int)dyd->actvar.size() + 1 - fs->firstlocal, MAXVARS, "local variables");
    dyd->actvar.push_back(Vardesc{(short)reg});
}

void new_localvarliteral(LexState* ls, const char* name)
{
    new_localvar(ls, luaX_newstring(ls, name, strlen(name)));
}

LocVar* getlocvar(FuncState* fs, int i)
{
    int idx = fs->ls->dyd->actvar[(size_t)(fs->firstlocal + i)].idx;
    return &fs->f->locvars[idx];
}

void adjustlocalvars(LexState* ls, int nvars)
{
    FuncState* fs = ls->fs;
    fs->nactvar = (lu_byte)(fs->nactvar + nvars);
    for (; nvars; nvars--)
        getlocvar(fs, fs->nactvar - nvars)->startpc = fs->pc;
}

void removevars(FuncState* fs, int tolevel)
{
    fs->ls->dyd->actvar.resize(fs->ls->dyd->actvar.size() - (size_t)(fs->nactvar - tolevel));
    while (fs->nactvar > tolevel)
        getlocvar(fs, --fs->nactvar)->endpc = fs->pc;
}

int searchupvalue(FuncState* fs, TString* name)
{
    Upvaldesc* up = fs->f->upvalues;
    for (int i = 0; i < fs->nups; i++) {
        if (eqshrstr(up[i].name, name))
            return i;
    }
    return -1;
}

int newupvalue(FuncState* fs, TString* name, expdesc* v)
{
    Proto* f = fs->f;
    int oldsize = f->sizeupvalues;
    checklimit(fs, fs->nups + 1, MAXUPVAL, "upvalues");
    luaM_growvector(fs->ls->L, f->upvalues, fs->nups, f->sizeupvalues, MAXUPVAL, "upvalues");
    while (oldsize < f->sizeupvalues)
        f->upvalues[oldsize++].name = nullptr;
    f->upvalues[fs->nups].instack = (v->k == VLOCAL);
    f->upvalues[fs->nups].idx = (lu_byte)v->u.info;
    f->upvalues[fs->nups].name = name;
    luaC_objbarrier(fs->ls->L, f, name);
    return fs->nups++;
}

int searchvar(FuncState* fs, TString* n)
{
    for (int i = fs->nactvar - 1; i >= 0; i--) {
        if (eqshrstr(n, getlocvar(fs, i)->varname))
            return i;
    }
    return -1;
}

void markupval(FuncState* fs, int level)
{
    BlockCnt* bl = fs->bl;
    while (bl->nactvar > level)
        bl = bl->previous;
    bl->upval = 1;
}

void singlevaraux(FuncState* fs, TString* n, expdesc* var, int base)
{
    if (fs == nullptr) {
        init_exp(var, VVOID, 0);
        return;
    }
    int v = searchvar(fs, n);
    if (v >= 0) {
        init_exp(var, VLOCAL, v);
        if (!base)
            markupval(fs, v);
        return;
    }
    int idx = searchupvalue(fs, n);
    if (idx < 0) {
        singlevaraux(fs->prev, n, var, 0);
        if (var->k == VVOID)
            return;
        idx = newupvalue(fs, n, var);
    }
    init_exp(var, VUPVAL, idx);
}

void singlevar(LexState* ls, expdesc* var)
{
    TString* varname = str_checkname(ls);
    FuncState* fs = ls->fs;
    singlevaraux(fs, varname, var, 1);
    if (var->k == VVOID) {
        expdesc key;
        singlevaraux(fs, ls->envn, var, 1);
        codestring(ls, &key, varname);
        luaK_indexed(fs, var, &key);
    }
}

void adjust_assign(LexState* ls, int nvars, int nexps, expdesc* e)
{
    FuncState* fs = ls->fs;
    int extra = nvars - nexps;
    if (e->k == VCALL || e->k == VVARARG) {
        extra++;
        if (extra < 0)
            extra = 0;
        luaK_setreturns(fs, e, extra);
        if (extra > 1)
            luaK_reserveregs(fs, extra - 1);
    } else {
        if (e->k != VVOID)
            luaK_exp2nextreg(fs, e);
        if (extra > 0) {
            int reg = fs->freereg;
            luaK_reserveregs(fs, extra);
            luaK_nil(fs, reg, extra);
        }
    }
    if (nexps > nvars)
        ls->fs->freereg = (lu_byte)(ls->fs->freereg - (nexps - nvars));
}

void enterlevel(LexState* ls)
{
    lua_State* L = ls->L;
    if (++L->nCcalls > MAXCCALLS)
        errorlimit(ls->fs, MAXCCALLS, "C levels");
}

inline void leavelevel(LexState* ls)
{
    ls->L->nCcalls--;
}

// ---- gotos and labels ----

void closegoto(LexState* ls, int g, Labeldesc* label)
{
    FuncState* fs = ls->fs;
    Labellist& gl = ls->dyd->gt;
    Labeldesc* gt = &gl[(size_t)g];
    if (gt->nactvar < label->nactvar) {
        TString* vname = getlocvar(fs, gt->nactvar)->varname;
        const char* msg = luaO_pushfstring(ls->L, "<goto %s> at line %d jumps into the scope of local '%s'",
                                           getstr(gt->name), gt->line, getstr(vname));
        semerror(ls, msg);
    }
    luaK_patchlist(fs, gt->pc, label->pc);
    gl.erase(gl.begin() + g);
}

bool findlabel(LexState* ls, int g)
{
    FuncState* fs = ls->fs;
    BlockCnt* bl = fs->bl;
    Dyndata* dyd = ls->dyd;
    Labeldesc* gt = &dyd->gt[(size_t)g];
    for (int i = bl->firstlabel; i < (int)dyd->label.size(); i++) {
        Labeldesc* lb = &dyd->label[(size_t)i];
        if (eqshrstr(lb->name, gt->name)) {
            if (gt->nactvar > lb->nactvar && (bl->upval || dyd->label.size() > (size_t)bl->firstlabel))
                luaK_patchclose(fs, gt->pc, lb->nactvar);
            closegoto(ls, g, lb);
            return true;
        }
    }
    return false;
}

int newlabelentry(LexState* ls, Labellist& l, TString* name, int line, int pc)
{
    if (l.size() >= 32767)
        errorlimit(ls->fs, 32767, "labels/gotos");
    l.push_back(Labeldesc{name, pc, line, ls->fs->nactvar});
    return (int)l.size() - 1;
}

void findgotos(LexState* ls, Labeldesc* lb)
{
    Labellist& gl = ls->dyd->gt;
    int i = ls->fs->bl->firstgoto;
    while (i < (int)gl.size()) {
        if (eqshrstr(gl[(size_t)i].name, lb->name))
            closegoto(ls, i, lb);
        else
            i++;
    }
}

void movegotosout(FuncState* fs, BlockCnt* bl)
{
    int i = bl->firstgoto;
    Labellist& gl = fs->ls->dyd->gt;
    while (i < (int)gl.size()) {
        Labeldesc* gt = &gl[(size_t)i];
        if (gt->nactvar > bl->nactvar) {
            if (bl->upval)
                luaK_patchclose(fs, gt->pc, bl->nactvar);
            gt->nactvar = bl->nactvar;
        }
        if (!findlabel(fs->ls, i))
            i++;
    }
}

void enterblock(FuncState* fs, BlockCnt* bl, lu_byte isloop)
{
    bl->isloop = isloop;
    bl->nactvar = fs->nactvar;
    bl->firstlabel = (int)fs->ls->dyd->label.size();
    bl->firstgoto = (int)fs->ls->dyd->gt.size();
    bl->upval = 0;
    bl->previous = fs->bl;
    fs->bl = bl;
}

void breaklabel(LexState* ls)
{
    TString* n = luaS_new(ls->L, "break");
    int l = newlabelentry(ls, ls->dyd->label, n, 0, ls->fs->pc);
    findgotos(ls, &ls->dyd->label[(size_t)l]);
}

[[noreturn]] void undefgoto(LexState* ls, Labeldesc* gt)
{
    const char* msg;
    if (strcmp(getstr(gt->name), "break") == 0)
        msg = luaO_pushfstring(ls->L, "<%s> at line %d not inside a loop", getstr(gt->name), gt->line);
    else
        msg = luaO_pushfstring(ls->L, "no visible label '%s' for <goto> at line %d", getstr(gt->name), gt->line);
    semerror(ls, msg);
}

void leaveblock(FuncState* fs)
{
    BlockCnt* bl = fs->bl;
    LexState* ls = fs->ls;
    if (bl->previous && bl->upval) {
        // The block has upvalues: leave it through a jump that closes them.
        int j = luaK_jump(fs);
        luaK_patchclose(fs, j, bl->nactvar);
        luaK_patchtohere(fs, j);
    }
    if (bl->isloop)
        breaklabel(ls);
    fs->bl = bl->previous;
    removevars(fs, bl->nactvar);
    fs->freereg = fs->nactvar;
    ls->dyd->label.resize((size_t)bl->firstlabel);
    if (bl->previous)
        movegotosout(fs, bl);
    else if (bl->firstgoto < (int)ls->dyd->gt.size())
        undefgoto(ls, &ls->dyd->gt[(size_t)bl->firstgoto]);
}

Proto* addprototype(LexState* ls)
{
    lua_State* L = ls->L;
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    if (fs->np >= f->sizep) {
        int oldsize = f->sizep;
        luaM_growvector(L, f->p, fs->np, f->sizep, MAXARG_Bx, "functions");
        while (oldsize < f->sizep)
            f->p[oldsize++] = nullptr;
    }
    Proto* clp = luaF_newproto(L);
    f->p[fs->np++] = clp;
    luaC_objbarrier(L, f, clp);
    return clp;
}

void codeclosure(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs->prev;
    init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, (unsigned)(fs->np - 1)));
    luaK_exp2nextreg(fs, v);
}

void open_func(LexState* ls, FuncState* fs, BlockCnt* bl)
{
    Proto* f = fs->f;
    fs->prev = ls->fs;
    fs->ls = ls;
    ls->fs = fs;
    fs->pc = 0;
    fs->lasttarget = 0;
    fs->jpc = NO_JUMP;
    fs->freereg = 0;
    fs->nk = 0;
    fs->np = 0;
    fs->nups = 0;
    fs->nlocvars = 0;
    fs->nactvar = 0;
    fs->firstlocal = (int)ls->dyd->actvar.size();
    fs->bl = nullptr;
    f->source = ls->source;
    f->maxstacksize = 2;
    enterblock(fs, bl, 0);
}

void close_func(LexState* ls)
{
    lua_State* L = ls->L;
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    luaK_ret(fs, 0, 0);
    leaveblock(fs);
    f->code = luaM_reallocvector(L, f->code, (size_t)f->sizecode, (size_t)fs->pc);
    f->sizecode = fs->pc;
    f->lineinfo = luaM_reallocvector(L, f->lineinfo, (size_t)f->sizelineinfo, (size_t)fs->pc);
    f->sizelineinfo = fs->pc;
    f->k = luaM_reallocvector(L, f->k, (size_t)f->sizek, (size_t)fs->nk);
    f->sizek = fs->nk;
    f->p = luaM_reallocvector(L, f->p, (size_t)f->sizep, (size_t)fs->np);
    f->sizep = fs->np;
    f->locvars = luaM_reallocvector(L, f->locvars, (size_t)f->sizelocvars, (size_t)fs->nlocvars);
    f->sizelocvars = fs->nlocvars;
    f->upvalues = luaM_reallocvector(L, f->upvalues, (size_t)f->sizeupvalues, (size_t)fs->nups);
    f->sizeupvalues = fs->nups;
    ls->fs = fs->prev;
}

// ---- grammar ----

bool block_follow(LexState* ls, bool withuntil)
{
    switch (ls->t.token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_EOS:
        return true;
    case TK_UNTIL:
        return withuntil;
    default:
        return false;
    }
}

void statlist(LexState* ls)
{
    while (!block_follow(ls, true)) {
        if (ls->t.token == TK_RETURN) {
            statement(ls);
            return;
        }
        statement(ls);
    }
}

void fieldsel(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    expdesc key;
    luaK_exp2anyregup(fs, v);
    luaX_next(ls);
    checkname(ls, &key);
    luaK_indexed(fs, v, &key);
}

void yindex(LexState* ls, expdesc* v)
{
    luaX_next(ls);
    expr(ls, v);
    luaK_exp2val(ls->fs, v);
    checknext(ls, ']');
}

struct ConsControl
{
    expdesc v;
    expdesc* t;
    int nh;
    int na;
    int tostore;
};

void recfield(LexState* ls, ConsControl* cc)
{
    FuncState* fs = ls->fs;
    int reg = ls->fs->freereg;
    expdesc key, val;
    if (ls->t.token == TK_NAME) {
        checklimit(fs, cc->nh, INT32_MAX, "items in a constructor");
        checkname(ls, &key);
    } else
        yindex(ls, &key);
    cc->nh++;
    checknext(ls, '=');
    int rkkey = luaK_exp2RK(fs, &key);
    expr(ls, &val);
    luaK_codeABC(fs, OP_SETTABLE, cc->t->u.info, rkkey, luaK_exp2RK(fs, &val));
    fs->freereg = (lu_byte)reg;
}

void closelistfield(FuncState* fs, ConsControl* cc)
{
    if (cc->v.k == VVOID)
        return;
    luaK_exp2nextreg(fs, &cc->v);
    cc->v.k = VVOID;
    if (cc->tostore == LFIELDS_PER_FLUSH) {
        luaK_setlist(fs, cc->t->u.info, cc->na, cc->tostore);
        cc->tostore = 0;
    }
}

void lastlistfield(FuncState* fs, ConsControl* cc)
{
    if (cc->tostore == 0)
        return;
    if (cc->v.k == VCALL || cc->v.k == VVARARG) {
        luaK_setmultret(fs, &cc->v);
        luaK_setlist(fs, cc->t->u.info, cc->na, LUA_MULTRET);
        cc->na--;
    } else {
        if (cc->v.k != VVOID)
            luaK_exp2nextreg(fs, &cc->v);
        luaK_setlist(fs, cc->t->u.info, cc->na, cc->tostore);
    }
}

void listfield(LexState* ls, ConsControl* cc)
{
    expr(ls, &cc->v);
    checklimit(ls->fs, cc->na, INT32_MAX, "items in a constructor");
    cc->na++;
    cc->tostore++;
}

void field(LexState* ls, ConsControl* cc)
{
    switch (ls->t.token) {
    case TK_NAME:
        if (luaX_lookahead(ls) != '=')
            listfield(ls, cc);
        else
            recfield(ls, cc);
        break;
    case '[':
        recfield(ls, cc);
        break;
    default:
        listfield(ls, cc);
        break;
    }
}

void constructor(LexState* ls, expdesc* t)
{
    FuncState* fs = ls->fs;
    int line = ls->linenumber;
    int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
    ConsControl cc;
    cc.na = cc.nh = cc.tostore = 0;
    cc.t = t;
    init_exp(t, VRELOCABLE, pc);
    init_exp(&cc.v, VVOID, 0);
    luaK_exp2nextreg(ls->fs, t);
    checknext(ls, '{');
    do {
        if (ls->t.token == '}')
            break;
        closelistfield(fs, &cc);
        field(ls, &cc);
    } while (testnext(ls, ',') || testnext(ls, ';'));
    check_match(ls, '}', '{', line);
    lastlistfield(fs, &cc);
    SETARG_B(fs->f->code[pc], luaO_int2fb((unsigned)cc.na));
    SETARG_C(fs->f->code[pc], luaO_int2fb((unsigned)cc.nh));
}

void parlist(LexState* ls)
{
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    int nparams = 0;
    f->is_vararg = 0;
    if (ls->t.token != ')') {
        do {
            switch (ls->t.token) {
            case TK_NAME:
                new_localvar(ls, str_checkname(ls));
                optionaltype(ls);
                nparams++;
                break;
            case TK_DOTS:
                luaX_next(ls);
                f->is_vararg = 1;
                break;
            default:
                luaX_syntaxerror(ls, "<name> or '...' expected");
            }
        } while (!f->is_vararg && testnext(ls, ','));
    }
    adjustlocalvars(ls, nparams);
    f->numparams = fs->nactvar;
    luaK_reserveregs(fs, fs->nactvar);
}

void body(LexState* ls, expdesc* e, bool ismethod, int line)
{
    FuncState new_fs;
    BlockCnt bl;
    new_fs.f = addprototype(ls);
    new_fs.f->linedefined = line;
    open_func(ls, &new_fs, &bl);
    checknext(ls, '(');
    if (ismethod) {
        new_localvarliteral(ls, "self");
        adjustlocalvars(ls, 1);
    }
    parlist(ls);
    checknext(ls, ')');
    optionaltype(ls);
    statlist(ls);
    new_fs.f->lastlinedefined = ls->linenumber;
    check_match(ls, TK_END, TK_FUNCTION, line);
    codeclosure(ls, e);
    close_func(ls);
}

int explist(LexState* ls, expdesc* v)
{
    int n = 1;
    expr(ls, v);
    while (testnext(ls, ',')) {
        luaK_exp2nextreg(ls->fs, v);
        expr(ls, v);
        n++;
    }
    return n;
}

void funcargs(LexState* ls, expdesc* f, int line)
{
    FuncState* fs = ls->fs;
    expdesc args;
    switch (ls->t.token) {
    case '(': {
        luaX_next(ls);
        if (ls->t.token == ')')
            args.k = VVOID;
        else {
            explist(ls, &args);
            luaK_setmultret(fs, &args);
        }
        check_match(ls, ')', '(', line);
        break;
    }
    case '{':
        constructor(ls, &args);
        break;
    case TK_STRING:
        codestring(ls, &args, ls->t.seminfo.ts);
        luaX_next(ls);
        break;
    default:
        luaX_syntaxerror(ls, "function arguments expected");
    }
    int base = f->u.info;
    int nparams;
    if (args.k == VCALL || args.k == VVARARG)
        nparams = LUA_MULTRET;
    else {
        if (args.k != VVOID)
            luaK_exp2nextreg(fs, &args);
        nparams = fs->freereg - (base + 1);
    }
    init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
    luaK_fixline(fs, line);
    fs->freereg = (lu_byte)(base + 1);
}

void primaryexp(LexState* ls, expdesc* v)
{
    switch (ls->t.token) {
    case '(': {
        int line = ls->linenumber;
        luaX_next(ls);
        expr(ls, v);
        check_match(ls, ')', '(', line);
        luaK_dischargevars(ls->fs, v);
        return;
    }
    case TK_NAME:
        singlevar(ls, v);
        return;
    default:
        luaX_syntaxerror(ls, "unexpected symbol");
    }
}

void suffixedexp(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    int line = ls->linenumber;
    primaryexp(ls, v);
    for (;;) {
        switch (ls->t.token) {
        case '.':
            fieldsel(ls, v);
            break;
        case '[': {
            expdesc key;
            luaK_exp2anyregup(fs, v);
            yindex(ls, &key);
            luaK_indexed(fs, v, &key);
            break;
        }
        case ':': {
            // A method call only when the name is followed by arguments; otherwise a type annotation.
            luaX_next(ls);
            if (ls->t.token == TK_NAME) {
                int la = luaX_lookahead(ls);
                if (la == '(' || la == '{' || la == TK_STRING) {
                    expdesc key;
                    checkname(ls, &key);
                    luaK_self(fs, v, &key);
                    funcargs(ls, v, line);
                    break;
                }
            }
            skiptype(ls);
            break;
        }
        case '(':
        case TK_STRING:
        case '{':
            luaK_exp2nextreg(fs, v);
            funcargs(ls, v, line);
            break;
        default:
            return;
        }
    }
}

void simpleexp(LexState* ls, expdesc* v)
{
    switch (ls->t.token) {
    case TK_FLT:
        init_exp(v, VKFLT, 0);
        v->u.nval = ls->t.seminfo.r;
        break;
    case TK_INT:
        init_exp(v, VKINT, 0);
        v->u.ival = ls->t.seminfo.i;
        break;
    case TK_STRING:
        codestring(ls, v, ls->t.seminfo.ts);
        break;
    case TK_NIL:
        init_exp(v, VNIL, 0);
        break;
    case TK_TRUE:
        init_exp(v, VTRUE, 0);
        break;
    case TK_FALSE:
        init_exp(v, VFALSE, 0);
        break;
    case TK_DOTS: {
        FuncState* fs = ls->fs;
        check_condition(ls, fs->f->is_vararg, "cannot use '...' outside a vararg function");
        init_exp(v, VVARARG, luaK_codeABC(fs, OP_VARARG, 0, 1, 0));
        break;
    }
    case '{':
        constructor(ls, v);
        return;
    case TK_FUNCTION:
        luaX_next(ls);
        body(ls, v, false, ls->linenumber);
        return;
    default:
        suffixedexp(ls, v);
        return;
    }
    luaX_next(ls);
}

UnOpr getunopr(int op)
{
    switch (op) {
    case TK_NOT:
        return OPR_NOT;
    case '-':
        return OPR_MINUS;
    case '~':
        return OPR_BNOT;
    case '#':
        return OPR_LEN;
    default:
        return OPR_NOUNOPR;
    }
}

BinOpr getbinopr(int op)
{
    switch (op) {
    case '+':
        return OPR_ADD;
    case '-':
        return OPR_SUB;
    case '*':
        return OPR_MUL;
    case '%':
        return OPR_MOD;
    case '^':
        return OPR_POW;
    case '/':
        return OPR_DIV;
    case TK_IDIV:
        return OPR_IDIV;
    case '&':
        return OPR_BAND;
    case '|':
        return OPR_BOR;
    case '~':
        return OPR_BXOR;
    case TK_SHL:
        return OPR_SHL;
    case TK_SHR:
        return OPR_SHR;
    case TK_CONCAT:
        return OPR_CONCAT;
    case TK_NE:
        return OPR_NE;
    case TK_EQ:
        return OPR_EQ;
    case '<':
        return OPR_LT;
    case TK_LE:
        return OPR_LE;
    case '>':
        return OPR_GT;
    case TK_GE:
        return OPR_GE;
    case TK_AND:
        return OPR_AND;
    case TK_OR:
        return OPR_OR;
    default:
        return OPR_NOBINOPR;
    }
}

const struct
{
    lu_byte left;
    lu_byte right;
} priority[] = {
    {10, 10}, {10, 10}, {11, 11}, {11, 11}, {14, 13}, {11, 11}, {11, 11}, {6, 6}, {4, 4}, {5, 5}, {7, 7},
    {7, 7},   {9, 8},   {3, 3},   {3, 3},   {3, 3},   {3, 3},   {3, 3},   {3, 3}, {2, 2}, {1, 1},
};
constexpr int UNARY_PRIORITY = 12;

BinOpr subexpr(LexState* ls, expdesc* v, int limit)
{
    enterlevel(ls);
    UnOpr uop = getunopr(ls->t.token);
    if (uop != OPR_NOUNOPR) {
        int line = ls->linenumber;
        luaX_next(ls);
        subexpr(ls, v, UNARY_PRIORITY);
        luaK_prefix(ls->fs, uop, v, line);
    } else
        simpleexp(ls, v);
    BinOpr op = getbinopr(ls->t.token);
    while (op != OPR_NOBINOPR && priority[op].left > limit) {
        expdesc v2;
        int line = ls->linenumber;
        luaX_next(ls);
        luaK_infix(ls->fs, op, v);
        BinOpr nextop = subexpr(ls, &v2, priority[op].right);
        luaK_posfix(ls->fs, op, v, &v2, line);
        op = nextop;
    }
    leavelevel(ls);
    return op;
}

void expr(LexState* ls, expdesc* v)
{
    subexpr(ls, v, 0);
}

void block(LexState* ls)
{
    FuncState* fs = ls->fs;
    BlockCnt bl;
    enterblock(fs, &bl, 0);
    statlist(ls);
    leaveblock(fs);
}

struct LHS_assign
{
    LHS_assign* prev;
    expdesc v;
};

// A local being assigned in a multiple assignment may also be used as a table or index
// of an earlier target: copy it first so the earlier target sees the old value.
void check_conflict(LexState* ls, LHS_assign* lh, expdesc* v)
{
    FuncState* fs = ls->fs;
    int extra = fs->freereg;
    bool conflict = false;
    for (; lh; lh = lh->prev) {
        if (lh->v.k == VINDEXED) {
            if (lh->v.u.ind.vt == v->k && lh->v.u.ind.t == v->u.info) {
                conflict = true;
                lh->v.u.ind.vt = VLOCAL;
                lh->v.u.ind.t = (lu_byte)extra;
            }
            if (v->k == VLOCAL && lh->v.u.ind.idx == v->u.info) {
                conflict = true;
                lh->v.u.ind.idx = (short)extra;
            }
        }
    }
    if (conflict) {
        OpCode op = (v->k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
        luaK_codeABC(fs, op, extra, v->u.info, 0);
        luaK_reserveregs(fs, 1);
    }
}

void assignment(LexState* ls, LHS_assign* lh, int nvars)
{
    expdesc e;
    check_condition(ls, lh->v.k >= VLOCAL && lh->v.k <= VINDEXED, "syntax error");
    if (testnext(ls, ',')) {
        LHS_assign nv;
        nv.prev = lh;
        suffixedexp(ls, &nv.v);
        if (nv.v.k != VINDEXED)
            check_conflict(ls, lh, &nv.v);
        enterlevel(ls);
        assignment(ls, &nv, nvars + 1);
        leavelevel(ls);
    } else {
        checknext(ls, '=');
        int nexps = explist(ls, &e);
        if (nexps != nvars)
            adjust_assign(ls, nvars, nexps, &e);
        else {
            luaK_setoneret(ls->fs, &e);
            luaK_storevar(ls->fs, &lh->v, &e);
            return;
        }
    }
    init_exp(&e, VNONRELOC, ls->fs->freereg - 1);
    luaK_storevar(ls->fs, &lh->v, &e);
}

int cond(LexState* ls)
{
    expdesc v;
    expr(ls, &v);
    if (v.k == VNIL)
        v.k = VFALSE;
    luaK_goiftrue(ls->fs, &v);
    return v.f;
}

void gotostat(LexState* ls, int pc)
{
    int line = ls->linenumber;
    TString* label;
    if (testnext(ls, TK_GOTO))
        label = str_checkname(ls);
    else {
        luaX_next(ls);
        label = luaS_new(ls->L, "break");
    }
    int g = newlabelentry(ls, ls->dyd->gt, label, line, pc);
    findlabel(ls, g);
}

void checkrepeated(FuncState* fs, Labellist& ll, TString* label)
{
    for (int i = fs->bl->firstlabel; i < (int)ll.size(); i++) {
        if (eqshrstr(label, ll[(size_t)i].name)) {
            const char* msg =
                luaO_pushfstring(fs->ls->L, "label '%s' already defined on line %d", getstr(label), ll[(size_t)i].line);
            semerror(fs->ls, msg);
        }
    }
}

void skipnoopstat(LexState* ls)
{
    while (ls->t.token == ';' || ls->t.token == TK_DBCOLON)
        statement(ls);
}

void labelstat(LexState* ls, TString* label, int line)
{
    FuncState* fs = ls->fs;
    Labellist& ll = ls->dyd->label;
    checkrepeated(fs, ll, label);
    checknext(ls, TK_DBCOLON);
    int l = newlabelentry(ls, ll, label, line, luaK_getlabel(fs));
    skipnoopstat(ls);
    if (block_follow(ls, false)) {
        // A label at the end of a block is outside the scope of the block's locals.
        ll[(size_t)l].nactvar = fs->bl->nactvar;
    }
    findgotos(ls, &ll[(size_t)l]);
}

void whilestat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    BlockCnt bl;
    luaX_next(ls);
    int whileinit = luaK_getlabel(fs);
    int condexit = cond(ls);
    enterblock(fs, &bl, 1);
    checknext(ls, TK_DO);
    block(ls);
    luaK_jumpto(fs, whileinit);
    check_match(ls, TK_END, TK_WHILE, line);
    leaveblock(fs);
    luaK_patchtohere(fs, condexit);
}

void repeatstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int repeat_init = luaK_getlabel(fs);
    BlockCnt bl1, bl2;
    enterblock(fs, &bl1, 1);
    enterblock(fs, &bl2, 0);
    luaX_next(ls);
    statlist(ls);
    check_match(ls, TK_UNTIL, TK_REPEAT, line);
    int condexit = cond(ls);
    if (bl2.upval)
        luaK_patchclose(fs, condexit, bl2.nactvar);
    leaveblock(fs);
    luaK_patchlist(fs, condexit, repeat_init);
    leaveblock(fs);
}

int exp1(LexState* ls)
{
    expdesc e;
    expr(ls, &e);
    luaK_exp2nextreg(ls->fs, &e);
    return e.u.info;
}

void forbody(LexState* ls, int base, int line, int nvars, bool isnum)
{
    BlockCnt bl;
    FuncState* fs = ls->fs;
    adjustlocalvars(ls, 3);
    checknext(ls, TK_DO);
    int prep = isnum ? luaK_codeAsBx(fs, OP_FORPREP, base, NO_JUMP) : luaK_jump(fs);
    enterblock(fs, &bl, 0);
    adjustlocalvars(ls, nvars);
    luaK_reserveregs(fs, nvars);
    block(ls);
    leaveblock(fs);
    luaK_patchtohere(fs, prep);
    int endfor;
    if (isnum)
        endfor = luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP);
    else {
        luaK_codeABC(fs, OP_TFORCALL, base, 0, nvars);
        luaK_fixline(fs, line);
        endfor = luaK_codeAsBx(fs, OP_TFORLOOP, base + 2, NO_JUMP);
    }
    luaK_patchlist(fs, endfor, prep + 1);
    luaK_fixline(fs, line);
}

void fornum(LexState* ls, TString* varname, int line)
{
    FuncState* fs = ls->fs;
    int base = fs->freereg;
    new_localvarliteral(ls, "(for index)");
    new_localvarliteral(ls, "(for limit)");
    new_localvarliteral(ls, "(for step)");
    new_localvar(ls, varname);
    checknext(ls, '=');
    exp1(ls);
    checknext(ls, ',');
    exp1(ls);
    if (testnext(ls, ','))
        exp1(ls);
    else {
        luaK_codek(fs, fs->freereg, luaK_intK(fs, 1));
        luaK_reserveregs(fs, 1);
    }
    forbody(ls, base, line, 1, true);
}

void forlist(LexState* ls, TString* indexname)
{
    FuncState* fs = ls->fs;
    expdesc e;
    int nvars = 4;
    int base = fs->freereg;
    new_localvarliteral(ls, "(for generator)");
    new_localvarliteral(ls, "(for state)");
    new_localvarliteral(ls, "(for control)");
    new_localvar(ls, indexname);
    while (testnext(ls, ',')) {
        new_localvar(ls, str_checkname(ls));
        optionaltype(ls);
        nvars++;
    }
    checknext(ls, TK_IN);
    int line = ls->linenumber;
    adjust_assign(ls, 3, explist(ls, &e), &e);
    luaK_checkstack(fs, 3);
    forbody(ls, base, line, nvars - 3, false);
}

void forstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    BlockCnt bl;
    enterblock(fs, &bl, 1);
    luaX_next(ls);
    TString* varname = str_checkname(ls);
    optionaltype(ls);
    switch (ls->t.token) {
    case '=':
        fornum(ls, varname, line);
        break;
    case ',':
    case TK_IN:
        forlist(ls, varname);
        break;
    default:
        luaX_syntaxerror(ls, "'=' or 'in' expected");
    }
    check_match(ls, TK_END, TK_FOR, line);
    leaveblock(fs);
}

void test_then_block(LexState* ls, int* escapelist)
{
    BlockCnt bl;
    FuncState* fs = ls->fs;
    expdesc v;
    int jf;
    luaX_next(ls);
    expr(ls, &v);
    checknext(ls, TK_THEN);
    if (ls->t.token == TK_GOTO || ls->t.token == TK_BREAK) {
        luaK_goiffalse(ls->fs, &v);
        enterblock(fs, &bl, 0);
        gotostat(ls, v.t);
        skipnoopstat(ls);
        if (block_follow(ls, false)) {
            leaveblock(fs);
            return;
        }
        jf = luaK_jump(fs);
    } else {
        luaK_goiftrue(ls->fs, &v);
        enterblock(fs, &bl, 0);
        jf = v.f;
    }
    statlist(ls);
    leaveblock(fs);
    if (ls->t.token == TK_ELSE || ls->t.token == TK_ELSEIF)
        luaK_concat(fs, escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, jf);
}

void ifstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int escapelist = NO_JUMP;
    test_then_block(ls, &escapelist);
    while (ls->t.token == TK_ELSEIF)
        test_then_block(ls, &escapelist);
    if (testnext(ls, TK_ELSE))
        block(ls);
    check_match(ls, TK_END, TK_IF, line);
    luaK_patchtohere(fs, escapelist);
}

void localfunc(LexState* ls)
{
    expdesc b;
    FuncState* fs = ls->fs;
    new_localvar(ls, str_checkname(ls));
    adjustlocalvars(ls, 1);
    body(ls, &b, false, ls->linenumber);
    getlocvar(fs, b.u.info)->startpc = fs->pc;
}

void localstat(LexState* ls)
{
    int nvars = 0;
    int nexps;
    expdesc e;
    do {
        new_localvar(ls, str_checkname(ls));
        optionaltype(ls);
        nvars++;
    } while (testnext(ls, ','));
    if (testnext(ls, '='))
        nexps = explist(ls, &e);
    else {
        e.k = VVOID;
        nexps = 0;
    }
    adjust_assign(ls, nvars, nexps, &e);
    adjustlocalvars(ls, nvars);
}

bool funcname(LexState* ls, expdesc* v)
{
    bool ismethod = false;
    singlevar(ls, v);
    while (ls->t.token == '.')
        fieldsel(ls, v);
    if (ls->t.token == ':') {
        ismethod = true;
        fieldsel(ls, v);
    }
    return ismethod;
}

void funcstat(LexState* ls, int line)
{
    expdesc v, b;
    luaX_next(ls);
    bool ismethod = funcname(ls, &v);
    body(ls, &b, ismethod, line);
    luaK_storevar(ls->fs, &v, &b);
    luaK_fixline(ls->fs, line);
}

void exprstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    LHS_assign v;
    suffixedexp(ls, &v.v);
    if (ls->t.token == '=' || ls->t.token == ',') {
        v.prev = nullptr;
        assignment(ls, &v, 1);
    } else {
        check_condition(ls, v.v.k == VCALL, "syntax error");
        SETARG_C(getinstruction(fs, &v.v), 1);
    }
}

void retstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    expdesc e;
    int first, nret;
    if (block_follow(ls, true) || ls->t.token == ';')
        first = nret = 0;
    else {
        nret = explist(ls, &e);
        if (e.k == VCALL || e.k == VVARARG) {
            luaK_setmultret(fs, &e);
            if (e.k == VCALL && nret == 1) {
                SET_OPCODE(getinstruction(fs, &e), OP_TAILCALL);
            }
            first = fs->nactvar;
            nret = LUA_MULTRET;
        } else {
            if (nret == 1)
                first = luaK_exp2anyreg(fs, &e);
            else {
                luaK_exp2nextreg(fs, &e);
                first = fs->nactvar;
            }
        }
    }
    luaK_ret(fs, first, nret);
    testnext(ls, ';');
}

void statement(LexState* ls)
{
    int line = ls->linenumber;
    enterlevel(ls);
    switch (ls->t.token) {
    case ';':
        luaX_next(ls);
        break;
    case TK_IF:
        ifstat(ls, line);
        break;
    case TK_WHILE:
        whilestat(ls, line);
        break;
    case TK_DO:
        luaX_next(ls);
        block(ls);
        check_match(ls, TK_END, TK_DO, line);
        break;
    case TK_FOR:
        forstat(ls, line);
        break;
    case TK_REPEAT:
        repeatstat(ls, line);
        break;
    case TK_FUNCTION:
        funcstat(ls, line);
        break;
    case TK_LOCAL:
        luaX_next(ls);
        if (testnext(ls, TK_FUNCTION))
            localfunc(ls);
        else
            localstat(ls);
        break;
    case TK_DBCOLON:
        luaX_next(ls);
        labelstat(ls, str_checkname(ls), line);
        break;
    case TK_RETURN:
        luaX_next(ls);
        retstat(ls);
        break;
    case TK_BREAK:
    case TK_GOTO:
        gotostat(ls, luaK_jump(ls->fs));
        break;
    case TK_TYPEDEF:
        typedefstat(ls);
        break;
    case TK_INTERFACE:
        interfacestat(ls, line);
        break;
    default:
        exprstat(ls);
        break;
    }
    ls->fs->freereg = ls->fs->nactvar;
    leavelevel(ls);
}

void mainfunc(LexState* ls, FuncState* fs)
{
    BlockCnt bl;
    expdesc v;
    open_func(ls, fs, &bl);
    fs->f->is_vararg = 1;
    init_exp(&v, VLOCAL, 0);
    newupvalue(fs, ls->envn, &v);
    luaX_next(ls);
    statlist(ls);
    check(ls, TK_EOS);
    close_func(ls);
}

} // namespace

LClosure* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff, Dyndata* dyd, const char* name, int firstchar)
{
    LexState lexstate;
    FuncState funcstate;
    LClosure* cl = luaF_newLclosure(L, 1);
    setclLvalue(L, L->top, cl);
    incr_top(L);
    lexstate.h = luaH_new(L);
    sethvalue(L, L->top, lexstate.h);
    incr_top(L);
    funcstate.f = cl->p = luaF_newproto(L);
    luaC_objbarrier(L, cl, cl->p);
    funcstate.f->source = luaS_new(L, name);
    lexstate.buff = buff;
    lexstate.dyd = dyd;
    dyd->actvar.clear();
    dyd->gt.clear();
    dyd->label.clear();
    luaX_setinput(L, &lexstate, z, funcstate.f->source, firstchar);
    mainfunc(&lexstate, &funcstate);
    L->top--; // pop the scanner table
    return cl;
}
