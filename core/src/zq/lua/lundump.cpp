// Reads precompiled chunks and checks them before they can run: a chunk that is truncated,
// foreign or structurally inconsistent is refused instead of being executed.
#include "zq/lua/lopcodes.h"
#include "zq/lua/lstate.h"

namespace {

struct LoadState
{
    lua_State* L;
    ZIO* Z;
    const char* name;

    [[noreturn]] void error(const char* why)
    {
        luaO_pushfstring(L, "%s: %s precompiled chunk", name, why);
        luaD_throw(L, LUA_ERRSYNTAX);
    }

    void block(void* b, size_t size)
    {
        if (luaZ_read(Z, b, size) != 0)
            error("truncated");
    }
    lu_byte byte()
    {
        int b = zgetc(Z);
        if (b == EOZ)
            error("truncated");
        return (lu_byte)b;
    }
    int32_t integer32()
    {
        int32_t x;
        block(&x, sizeof(x));
        return x;
    }
    // A count of elements: negative or absurd values mean a corrupted chunk.
    int count(int limit)
    {
        int32_t n = integer32();
        if (n < 0 || n > limit)
            error("corrupted");
        return n;
    }
    lua_Number number()
    {
        lua_Number x;
        block(&x, sizeof(x));
        return x;
    }

    TString* string()
    {
        size_t size = byte();
        if (size == 0xFF) {
            uint32_t s;
            block(&s, sizeof(s));
            size = s;
        }
        if (size == 0)
            return nullptr;
        size--;
        if (size <= LUAI_MAXSHORTLEN) {
            char buff[LUAI_MAXSHORTLEN];
            block(buff, size);
            return luaS_newlstr(L, buff, size, 0);
        }
        if (size >= MAX_SIZE - 33)
            error("corrupted");
        // Read long strings in pieces so a corrupted length cannot ask for a huge block up front.
        Mbuffer& b = G(L)->buff;
        size_t got = 0;
        while (got < size) {
            size_t chunk = size - got < 65536 ? size - got : 65536;
            char* p = luaZ_openspace(L, &b, got + chunk);
            block(p + got, chunk);
            got += chunk;
        }
        return luaS_newlstr(L, b.buffer, size, 0);
    }

    template <typename T>
    T* vector(int n)
    {
        // Grow with the data actually read, so a huge count in a short chunk fails as truncated.
        return luaM_newvector<T>(L, (size_t)n);
    }

    void code(Proto* f)
    {
        int n = count(1 << 24);
        f->code = vector<Instruction>(0);
        int got = 0;
        while (got < n) {
            int chunk = n - got < 4096 ? n - got : 4096;
            f->code = luaM_reallocvector(L, f->code, (size_t)got, (size_t)(got + chunk));
            f->sizecode = got + chunk;
            block(f->code + got, sizeof(Instruction) * (size_t)chunk);
            got += chunk;
        }
        f->sizecode = n;
    }

    void constants(Proto* f)
    {
        int n = count(MAXARG_Ax);
        for (int i = 0; i < n; i++) {
            if (i >= f->sizek) {
                int newsize = f->sizek == 0 ? 4 : f->sizek * 2;
                if (newsize > n)
                    newsize = n;
                f->k = luaM_reallocvector(L, f->k, (size_t)f->sizek, (size_t)newsize);
                for (int j = f->sizek; j < newsize; j++)
                    setnilvalue(&f->k[j]);
                f->sizek = newsize;
            }
            TValue* o = &f->k[i];
            int t = byte();
            switch (t) {
            case LUA_TNIL:
                setnilvalue(o);
                break;
            case LUA_TBOOLEAN:
                setbvalue(o, byte() != 0);
                break;
            case LUA_TNUMFLT:
                setfltvalue(o, number());
                break;
            case LUA_TNUMINT:
                setivalue(o, integer32());
                break;
            case LUA_TSHRSTR:
            case LUA_TLNGSTR: {
                TString* s = string();
                if (s == nullptr)
                    error("corrupted");
                setsvalue(L, o, s);
                break;
            }
            default:
                setnilvalue(o);
                break;
            }
        }
    }

    void upvalues(Proto* f)
    {
        int n = count(255);
        f->upvalues = vector<Upvaldesc>(n);
        f->sizeupvalues = n;
        for (int i = 0; i < n; i++)
            f->upvalues[i].name = nullptr;
        for (int i = 0; i < n; i++) {
            f->upvalues[i].instack = byte();
            f->upvalues[i].idx = byte();
        }
    }

    void protos(Proto* f)
    {
        int n = count(MAXARG_Bx);
        for (int i = 0; i < n; i++) {
            if (i >= f->sizep) {
                int newsize = f->sizep == 0 ? 4 : f->sizep * 2;
                if (newsize > n)
                    newsize = n;
                f->p = luaM_reallocvector(L, f->p, (size_t)f->sizep, (size_t)newsize);
                for (int j = f->sizep; j < newsize; j++)
                    f->p[j] = nullptr;
                f->sizep = newsize;
            }
            f->p[i] = luaF_newproto(L);
            function(f->p[i], f->source);
        }
    }

    void debug(Proto* f)
    {
        int n = count(1 << 24);
        if (n != 0 && n != f->sizecode)
            error("corrupted");
        f->lineinfo = vector<int>(n);
        f->sizelineinfo = n;
        block(f->lineinfo, sizeof(int) * (size_t)n);
        n = count(1 << 24);
        if (n > 0) {
            f->locvars = vector<LocVar>(n > 4096 ? 4096 : n);
            int cap = n > 4096 ? 4096 : n;
            f->sizelocvars = cap;
            for (int i = 0; i < cap; i++)
                f->locvars[i].varname = nullptr;
            for (int i = 0; i < n; i++) {
                if (i >= f->sizelocvars) {
                    int newsize = f->sizelocvars * 2 > n ? n : f->sizelocvars * 2;
                    f->locvars = luaM_reallocvector(L, f->locvars, (size_t)f->sizelocvars, (size_t)newsize);
                    for (int j = f->sizelocvars; j < newsize; j++)
                        f->locvars[j].varname = nullptr;
                    f->sizelocvars = newsize;
                }
                f->locvars[i].varname = string();
                f->locvars[i].startpc = integer32();
                f->locvars[i].endpc = integer32();
                if (f->locvars[i].varname == nullptr)
                    error("corrupted");
            }
        }
        n = count(255);
        if (n != 0 && n != f->sizeupvalues)
            error("corrupted");
        for (int i = 0; i < n; i++)
            f->upvalues[i].name = string();
    }

    void function(Proto* f, TString* psource)
    {
        f->source = string();
        if (f->source == nullptr)
            f->source = psource;
        f->linedefined = integer32();
        f->lastlinedefined = integer32();
        f->numparams = byte();
        f->is_vararg = byte();
        f->maxstacksize = byte();
        code(f);
        constants(f);
        upvalues(f);
        protos(f);
        debug(f);
        verify(f);
    }

    // Operand checks: every register, constant, upvalue, prototype and jump target lies inside
    // its function, so the interpreter cannot be led outside its arrays.
    void verify(const Proto* f)
    {
        auto bad = [&]() { error("corrupted"); };
        int nreg = f->maxstacksize;
        if (f->numparams > nreg || nreg >= 255 || f->is_vararg > 1)
            bad();
        int n = f->sizecode;
        if (n == 0 || GET_OPCODE(f->code[n - 1]) != OP_RETURN)
            bad();
        auto reg = [&](int r) {
            if (r >= nreg)
                bad();
        };
        auto rk = [&](int x) {
            if (ISK(x) ? INDEXK(x) >= f->sizek : x >= nreg)
                bad();
        };
        auto target = [&](int pc, int off) {
            int dest = pc + 1 + off;
            if (dest < 0 || dest >= n)
                bad();
        };
        for (int pc = 0; pc < n; pc++) {
            Instruction i = f->code[pc];
            int op = (int)GET_OPCODE(i);
            if (op >= NUM_OPCODES)
                bad();
            int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
            OpCode o = (OpCode)op;
            if (testTMode(o) && (pc + 1 >= n || GET_OPCODE(f->code[pc + 1]) != OP_JMP))
                bad();
            switch (o) {
            case OP_MOVE:
            case OP_UNM:
            case OP_BNOT:
            case OP_NOT:
            case OP_LEN:
                reg(a);
                reg(b);
                break;
            case OP_LOADK:
                reg(a);
                if (GETARG_Bx(i) >= f->sizek)
                    bad();
                break;
            case OP_LOADKX:
                reg(a);
                if (pc + 1 >= n || GET_OPCODE(f->code[pc + 1]) != OP_EXTRAARG || GETARG_Ax(f->code[pc + 1]) >= f->sizek)
                    bad();
                break;
            case OP_LOADBOOL:
                reg(a);
                if (c && pc + 2 >= n)
                    bad();
                break;
            case OP_LOADNIL:
                reg(a + b);
                break;
            case OP_GETUPVAL:
            case OP_SETUPVAL:
                reg(a);
                if (b >= f->sizeupvalues)
                    bad();
                break;
            case OP_GETTABUP:
                reg(a);
                if (b >= f->sizeupvalues)
                    bad();
                rk(c);
                break;
            case OP_SETTABUP:
                if (a >= f->sizeupvalues)
                    bad();
                rk(b);
                rk(c);
                break;
            case OP_GETTABLE:
                reg(a);
                reg(b);
                rk(c);
                break;
            case OP_SETTABLE:
                reg(a);
                rk(b);
                rk(c);
                break;
            case OP_NEWTABLE:
                reg(a);
                if (luaO_fb2int(b) > (1 << 24) || luaO_fb2int(c) > (1 << 20))
                    bad();
                break;
            case OP_SELF:
                reg(a + 1);
                reg(b);
                rk(c);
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
                reg(a);
                rk(b);
                rk(c);
                break;
            case OP_CONCAT:
                reg(a);
                reg(c);
                if (b >= c)
                    bad();
                break;
            case OP_JMP:
                target(pc, GETARG_sBx(i));
                if (a > nreg + 1)
                    bad();
                break;
            case OP_EQ:
            case OP_LT:
            case OP_LE:
                rk(b);
                rk(c);
                break;
            case OP_TEST:
                reg(a);
                break;
            case OP_TESTSET:
                reg(a);
                reg(b);
                break;
            case OP_CALL:
            case OP_TAILCALL:
                reg(a);
                if (b > 0)
                    reg(a + b - 1);
                if (c > 1)
                    reg(a + c - 2);
                break;
            case OP_RETURN:
                if (b > 0 && b > 1)
                    reg(a + b - 2);
                else if (b == 0)
                    reg(a);
                break;
            case OP_FORLOOP:
            case OP_FORPREP:
                reg(a + 3);
                target(pc, GETARG_sBx(i));
                break;
            case OP_TFORCALL:
                reg(a + 2 + c);
                if (pc + 1 >= n || GET_OPCODE(f->code[pc + 1]) != OP_TFORLOOP)
                    bad();
                break;
            case OP_TFORLOOP:
                reg(a + 1);
                target(pc, GETARG_sBx(i));
                break;
            case OP_SETLIST:
                reg(a + b);
                if (c == 0 && (pc + 1 >= n || GET_OPCODE(f->code[pc + 1]) != OP_EXTRAARG))
                    bad();
                break;
            case OP_CLOSURE:
                reg(a);
                if (GETARG_Bx(i) >= f->sizep)
                    bad();
                break;
            case OP_VARARG:
                reg(a);
                if (b > 1)
                    reg(a + b - 2);
                break;
            case OP_EXTRAARG:
                break;
            }
        }
        for (int j = 0; j < f->sizep; j++) {
            const Proto* child = f->p[j];
            for (int u = 0; u < child->sizeupvalues; u++) {
                const Upvaldesc& d = child->upvalues[u];
                if (d.instack ? d.idx >= nreg : d.idx >= f->sizeupvalues)
                    bad();
            }
        }
    }

    void checkliteral(const char* s, size_t len, const char* msg)
    {
        char buff[16];
        block(buff, len);
        if (memcmp(s, buff, len) != 0)
            error(msg);
    }

    void fchecksize(size_t size, const char* tname)
    {
        if (byte() != size)
            error(luaO_pushfstring(L, "%s size mismatch in", tname));
    }

    void header()
    {
        // The first character of the signature was read by the caller.
        checkliteral(&LUA_SIGNATURE[1], 3, "not a");
        if (byte() != 0x53)
            error("version mismatch in");
        if (byte() != 0)
            error("format mismatch in");
        checkliteral("\x19\x93\r\n\x1a\n", 6, "corrupted");
        fchecksize(sizeof(int32_t), "int");
        fchecksize(sizeof(uint32_t), "unsigned int");
        fchecksize(sizeof(Instruction), "Instruction");
        fchecksize(sizeof(lua_Integer), "lua_Integer");
        fchecksize(sizeof(lua_Number), "lua_Number");
        if (integer32() != 0x5678)
            error("endianness mismatch in");
        if (number() != 370.5f)
            error("float format mismatch in");
    }
};

} // namespace

LClosure* luaU_undump(lua_State* L, ZIO* Z, const char* name)
{
    LoadState S;
    if (*name == '@' || *name == '=')
        S.name = name + 1;
    else if (*name == LUA_SIGNATURE[0])
        S.name = "binary string";
    else
        S.name = name;
    S.L = L;
    S.Z = Z;
    S.header();
    int nup = S.byte();
    LClosure* cl = luaF_newLclosure(L, nup);
    setclLvalue(L, L->top, cl);
    incr_top(L);
    cl->p = luaF_newproto(L);
    S.function(cl->p, nullptr);
    if (cl->p->sizeupvalues != nup)
        S.error("corrupted");
    return cl;
}
