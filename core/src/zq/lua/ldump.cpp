// Writes precompiled chunks: 4-byte sizes and 32-bit numbers throughout.
#include "zq/lua/lstate.h"

namespace {

struct DumpState
{
    lua_State* L;
    lua_Writer writer;
    void* data;
    int strip;
    int status;

    void block(const void* b, size_t size)
    {
        if (status == 0 && size > 0)
            status = writer(L, b, size, data);
    }
    void byte(int y)
    {
        lu_byte x = (lu_byte)y;
        block(&x, 1);
    }
    void integer32(int32_t x) { block(&x, sizeof(x)); }
    void number(lua_Number x) { block(&x, sizeof(x)); }
    void size(uint32_t x) { block(&x, sizeof(x)); }

    void string(const TString* s)
    {
        if (s == nullptr) {
            byte(0);
            return;
        }
        size_t sz = tsslen(s) + 1;
        if (sz < 0xFF)
            byte((int)sz);
        else {
            byte(0xFF);
            size((uint32_t)sz);
        }
        block(getstr(s), sz - 1);
    }

    void function(const Proto* f, TString* psource)
    {
        if (strip || f->source == psource)
            string(nullptr);
        else
            string(f->source);
        integer32(f->linedefined);
        integer32(f->lastlinedefined);
        byte(f->numparams);
        byte(f->is_vararg);
        byte(f->maxstacksize);
        integer32(f->sizecode);
        block(f->code, sizeof(Instruction) * (size_t)f->sizecode);
        integer32(f->sizek);
        for (int i = 0; i < f->sizek; i++) {
            const TValue* o = &f->k[i];
            byte(ttype(o));
            switch (ttype(o)) {
            case LUA_TBOOLEAN:
                byte(bvalue(o));
                break;
            case LUA_TNUMFLT:
                number(fltvalue(o));
                break;
            case LUA_TNUMINT:
                integer32(ivalue(o));
                break;
            case LUA_TSHRSTR:
            case LUA_TLNGSTR:
                string(tsvalue(o));
                break;
            default:
                break;
            }
        }
        integer32(f->sizeupvalues);
        for (int i = 0; i < f->sizeupvalues; i++) {
            byte(f->upvalues[i].instack);
            byte(f->upvalues[i].idx);
        }
        integer32(f->sizep);
        for (int i = 0; i < f->sizep; i++)
            function(f->p[i], f->source);
        int n = strip ? 0 : f->sizelineinfo;
        integer32(n);
        block(f->lineinfo, sizeof(int) * (size_t)n);
        n = strip ? 0 : f->sizelocvars;
        integer32(n);
        for (int i = 0; i < n; i++) {
            string(f->locvars[i].varname);
            integer32(f->locvars[i].startpc);
            integer32(f->locvars[i].endpc);
        }
        n = strip ? 0 : f->sizeupvalues;
        integer32(n);
        for (int i = 0; i < n; i++)
            string(f->upvalues[i].name);
    }

    void header()
    {
        block(LUA_SIGNATURE, 4);
        byte(0x53);
        byte(0);
        block("\x19\x93\r\n\x1a\n", 6);
        byte(sizeof(int32_t));
        byte(sizeof(uint32_t));
        byte(sizeof(Instruction));
        byte(sizeof(lua_Integer));
        byte(sizeof(lua_Number));
        integer32(0x5678);
        number(370.5f);
    }
};

} // namespace

int luaU_dump(lua_State* L, const Proto* f, lua_Writer w, void* data, int strip)
{
    DumpState D{L, w, data, strip, 0};
    D.header();
    D.byte(f->sizeupvalues);
    D.function(f, nullptr);
    return D.status;
}
