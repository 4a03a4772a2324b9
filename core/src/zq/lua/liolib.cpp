// io library: file handles over C streams, default input/output files and line iterators; no processes.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

constexpr const char* kFileHandle = "FILE*";
constexpr const char* kIoInput = "_IO_input";
constexpr const char* kIoOutput = "_IO_output";
constexpr size_t kReadChunk = 8192; // bytes per read of "a"; default buffer of "setvbuf"
constexpr int kMaxNumeralLen = 200; // longest numeral "n" reads
constexpr int kMaxLineArgs = 250;   // formats a 'lines' iterator can hold

// A file handle; a null 'closef' marks a closed file.
struct LStream
{
    FILE* f;
    lua_CFunction closef;
};

LStream* ToStream(lua_State* L)
{
    return static_cast<LStream*>(luaL_checkudata(L, 1, kFileHandle));
}

bool IsClosed(const LStream* p)
{
    return p->closef == nullptr;
}

int io_type(lua_State* L)
{
    luaL_checkany(L, 1);
    auto* p = static_cast<LStream*>(luaL_testudata(L, 1, kFileHandle));
    if (p == nullptr)
        lua_pushnil(L);
    else if (IsClosed(p))
        lua_pushliteral(L, "closed file");
    else
        lua_pushliteral(L, "file");
    return 1;
}

int f_tostring(lua_State* L)
{
    LStream* p = ToStream(L);
    if (IsClosed(p))
        lua_pushliteral(L, "file (closed)");
    else
        lua_pushfstring(L, "file (%p)", static_cast<void*>(p->f));
    return 1;
}

FILE* ToFile(lua_State* L)
{
    LStream* p = ToStream(L);
    if (IsClosed(p))
        luaL_error(L, "attempt to use a closed file");
    return p->f;
}

// A new handle starts closed, so a failure before the stream opens leaves nothing for "__gc" to do.
LStream* NewPreFile(lua_State* L)
{
    auto* p = static_cast<LStream*>(lua_newuserdata(L, sizeof(LStream)));
    p->f = nullptr;
    p->closef = nullptr;
    luaL_setmetatable(L, kFileHandle);
    return p;
}

int io_fclose(lua_State* L)
{
    LStream* p = ToStream(L);
    int res = fclose(p->f);
    return luaL_fileresult(L, res == 0, nullptr);
}

int io_noclose(lua_State* L)
{
    LStream* p = ToStream(L);
    p->closef = &io_noclose; // standard files stay usable
    lua_pushnil(L);
    lua_pushliteral(L, "cannot close standard file");
    return 2;
}

LStream* NewFile(lua_State* L)
{
    LStream* p = NewPreFile(L);
    p->closef = &io_fclose;
    return p;
}

int AuxClose(lua_State* L)
{
    LStream* p = ToStream(L);
    lua_CFunction cf = p->closef;
    p->closef = nullptr;
    return cf(L);
}

int io_close(lua_State* L)
{
    if (lua_isnone(L, 1))
        lua_getfield(L, LUA_REGISTRYINDEX, kIoOutput);
    ToFile(L);
    return AuxClose(L);
}

int f_gc(lua_State* L)
{
    LStream* p = ToStream(L);
    if (!IsClosed(p) && p->f != nullptr)
        AuxClose(L);
    return 0;
}

bool CheckMode(const char* mode)
{
    if (*mode == '\0' || strchr("rwa", *mode++) == nullptr)
        return false;
    if (*mode == '+')
        mode++;
    if (*mode == 'b')
        mode++;
    return *mode == '\0';
}

int io_open(lua_State* L)
{
    const char* filename = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    LStream* p = NewFile(L);
    luaL_argcheck(L, CheckMode(mode), 2, "invalid mode");
    p->f = fopen(filename, mode);
    return (p->f == nullptr) ? luaL_fileresult(L, false, filename) : 1;
}

void OpenCheckFile(lua_State* L, const char* fname, const char* mode)
{
    LStream* p = NewFile(L);
    p->f = fopen(fname, mode);
    if (p->f == nullptr)
        luaL_error(L, "cannot open file '%s' (%s)", fname, strerror(errno));
}

int io_popen(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_optstring(L, 2, "r");
    NewPreFile(L);
    return luaL_error(L, "'popen' not supported");
}

int io_tmpfile(lua_State* L)
{
    LStream* p = NewFile(L);
    p->f = tmpfile();
    return (p->f == nullptr) ? luaL_fileresult(L, false, nullptr) : 1;
}

FILE* GetIoFile(lua_State* L, const char* findex)
{
    lua_getfield(L, LUA_REGISTRYINDEX, findex);
    auto* p = static_cast<LStream*>(lua_touserdata(L, -1));
    if (IsClosed(p))
        luaL_error(L, "standard %s file is closed", findex + strlen("_IO_"));
    return p->f;
}

int SelectIoFile(lua_State* L, const char* f, const char* mode)
{
    if (!lua_isnoneornil(L, 1)) {
        const char* filename = lua_tostring(L, 1);
        if (filename)
            OpenCheckFile(L, filename, mode);
        else {
            ToFile(L); // must be an open file
            lua_pushvalue(L, 1);
        }
        lua_setfield(L, LUA_REGISTRYINDEX, f);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, f);
    return 1;
}

int io_input(lua_State* L)
{
    return SelectIoFile(L, kIoInput, "r");
}

int io_output(lua_State* L)
{
    return SelectIoFile(L, kIoOutput, "w");
}

int ReadLineStep(lua_State* L);

void AuxLines(lua_State* L, bool toclose)
{
    int n = lua_gettop(L) - 1; // formats
    luaL_argcheck(L, n <= kMaxLineArgs, kMaxLineArgs + 2, "too many arguments");
    lua_pushinteger(L, n);
    lua_pushboolean(L, toclose);
    lua_rotate(L, 2, 2); // file, n, toclose, formats...
    lua_pushcclosure(L, ReadLineStep, 3 + n);
}

int f_lines(lua_State* L)
{
    ToFile(L);
    AuxLines(L, false);
    return 1;
}

int io_lines(lua_State* L)
{
    if (lua_isnone(L, 1))
        lua_pushnil(L);
    bool toclose;
    if (lua_isnil(L, 1)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kIoInput);
        lua_replace(L, 1);
        ToFile(L);
        toclose = false;
    } else {
        const char* filename = luaL_checkstring(L, 1);
        OpenCheckFile(L, filename, "r");
        lua_replace(L, 1);
        toclose = true;
    }
    AuxLines(L, toclose);
    return 1;
}

// ---- reading ----

struct NumeralReader
{
    FILE* f;
    int c; // look-ahead character
    int n; // characters kept
    char buff[kMaxNumeralLen + 1];

    // Keeps the look-ahead and reads the next one; false when the numeral is too long.
    bool Next()
    {
        if (n >= kMaxNumeralLen) {
            buff[0] = '\0'; // invalidate
            return false;
        }
        buff[n++] = static_cast<char>(c);
        c = getc(f);
        return true;
    }
    bool Accept(char a, char b) { return (c == a || c == b) && Next(); }
    int Digits(bool hex)
    {
        int count = 0;
        while ((hex ? isxdigit(c) : isdigit(c)) && Next())
            count++;
        return count;
    }
};

bool ReadNumber(lua_State* L, FILE* f)
{
    NumeralReader rn{f, 0, 0, {}};
    char decp = localeconv()->decimal_point[0];
    int count = 0;
    bool hex = false;
    do {
        rn.c = getc(f);
    } while (isspace(rn.c));
    rn.Accept('-', '+');
    if (rn.Accept('0', '0')) {
        if (rn.Accept('x', 'X'))
            hex = true;
        else
            count = 1; // the leading zero is a digit
    }
    count += rn.Digits(hex);
    if (rn.Accept(decp, decp))
        count += rn.Digits(hex);
    if (count > 0 && (hex ? rn.Accept('p', 'P') : rn.Accept('e', 'E'))) {
        rn.Accept('-', '+');
        rn.Digits(false);
    }
    ungetc(rn.c, f);
    rn.buff[rn.n] = '\0';
    if (lua_stringtonumber(L, rn.buff) != 0)
        return true;
    lua_pushnil(L);
    return false;
}

bool TestEof(lua_State* L, FILE* f)
{
    int c = getc(f);
    ungetc(c, f);
    lua_pushliteral(L, "");
    return c != EOF;
}

bool ReadLine(lua_State* L, FILE* f, bool chop)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int c = '\0';
    while (c != EOF && c != '\n') {
        char* buff = luaL_prepbuffsize(&b, kReadChunk);
        size_t i = 0;
        while (i < kReadChunk && (c = getc(f)) != EOF && c != '\n')
            buff[i++] = static_cast<char>(c);
        luaL_addsize(&b, i);
    }
    if (!chop && c == '\n')
        luaL_addchar(&b, static_cast<char>(c));
    luaL_pushresult(&b);
    return c == '\n' || lua_rawlen(L, -1) > 0;
}

void ReadAll(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t nr;
    do {
        char* p = luaL_prepbuffsize(&b, kReadChunk);
        nr = fread(p, 1, kReadChunk, f);
        luaL_addsize(&b, nr);
    } while (nr == kReadChunk);
    luaL_pushresult(&b);
}

// Reads in chunks, so that a large count on a short file does not reserve the whole count up front.
bool ReadChars(lua_State* L, FILE* f, size_t n)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t total = 0;
    while (total < n) {
        size_t want = (n - total < kReadChunk) ? n - total : kReadChunk;
        char* p = luaL_prepbuffsize(&b, want);
        size_t nr = fread(p, 1, want, f);
        luaL_addsize(&b, nr);
        total += nr;
        if (nr < want)
            break;
    }
    luaL_pushresult(&b);
    return total > 0;
}

int DoRead(lua_State* L, FILE* f, int first)
{
    int nargs = lua_gettop(L) - 1;
    bool success;
    int n;
    clearerr(f);
    if (nargs == 0) {
        success = ReadLine(L, f, true);
        n = first + 1;
    } else {
        luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
        success = true;
        for (n = first; nargs-- && success; n++) {
            if (lua_type(L, n) == LUA_TNUMBER) {
                size_t l = static_cast<size_t>(luaL_checkinteger(L, n));
                success = (l == 0) ? TestEof(L, f) : ReadChars(L, f, l);
            } else {
                const char* p = luaL_checkstring(L, n);
                if (*p == '*')
                    p++; // the old format style
                switch (*p) {
                case 'n':
                    success = ReadNumber(L, f);
                    break;
                case 'l':
                    success = ReadLine(L, f, true);
                    break;
                case 'L':
                    success = ReadLine(L, f, false);
                    break;
                case 'a':
                    ReadAll(L, f);
                    success = true;
                    break;
                default:
                    return luaL_argerror(L, n, "invalid format");
                }
            }
        }
    }
    if (ferror(f))
        return luaL_fileresult(L, false, nullptr);
    if (!success) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return n - first;
}

int io_read(lua_State* L)
{
    return DoRead(L, GetIoFile(L, kIoInput), 1);
}

int f_read(lua_State* L)
{
    return DoRead(L, ToFile(L), 2);
}

int ReadLineStep(lua_State* L)
{
    auto* p = static_cast<LStream*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    if (IsClosed(p))
        return luaL_error(L, "file is already closed");
    lua_settop(L, 1);
    luaL_checkstack(L, n, "too many arguments");
    for (int i = 1; i <= n; i++)
        lua_pushvalue(L, lua_upvalueindex(3 + i));
    n = DoRead(L, p->f, 2);
    if (lua_toboolean(L, -n))
        return n;
    if (n > 1) // an error: message and code follow the nil
        return luaL_error(L, "%s", lua_tostring(L, -n + 1));
    if (lua_toboolean(L, lua_upvalueindex(3))) {
        lua_settop(L, 0);
        lua_pushvalue(L, lua_upvalueindex(1));
        AuxClose(L);
    }
    return 0;
}

// ---- writing and positioning ----

int DoWrite(lua_State* L, FILE* f, int arg)
{
    int nargs = lua_gettop(L) - arg;
    bool status = true;
    for (; nargs--; arg++) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            int len = lua_isinteger(L, arg)
                          ? fprintf(f, LUA_INTEGER_FMT, static_cast<LUAI_UACINT>(lua_tointeger(L, arg)))
                          : fprintf(f, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumber(L, arg)));
            status = status && len > 0;
        } else {
            size_t l;
            const char* s = luaL_checklstring(L, arg, &l);
            status = status && fwrite(s, 1, l, f) == l;
        }
    }
    if (status)
        return 1; // the file is already on the top
    return luaL_fileresult(L, false, nullptr);
}

int io_write(lua_State* L)
{
    return DoWrite(L, GetIoFile(L, kIoOutput), 1);
}

int f_write(lua_State* L)
{
    FILE* f = ToFile(L);
    lua_pushvalue(L, 1); // the result
    return DoWrite(L, f, 2);
}

int f_seek(lua_State* L)
{
    static const int mode[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    static const char* const modenames[] = {"set", "cur", "end", nullptr};
    FILE* f = ToFile(L);
    int op = luaL_checkoption(L, 2, "cur", modenames);
    lua_Integer offset = luaL_optinteger(L, 3, 0);
    if (fseek(f, static_cast<long>(offset), mode[op]) != 0)
        return luaL_fileresult(L, false, nullptr);
    lua_pushinteger(L, static_cast<lua_Integer>(ftell(f)));
    return 1;
}

int f_setvbuf(lua_State* L)
{
    static const int mode[] = {_IONBF, _IOFBF, _IOLBF};
    static const char* const modenames[] = {"no", "full", "line", nullptr};
    FILE* f = ToFile(L);
    int op = luaL_checkoption(L, 2, nullptr, modenames);
    lua_Integer sz = luaL_optinteger(L, 3, static_cast<lua_Integer>(kReadChunk));
    int res = setvbuf(f, nullptr, mode[op], static_cast<size_t>(sz));
    return luaL_fileresult(L, res == 0, nullptr);
}

int io_flush(lua_State* L)
{
    return luaL_fileresult(L, fflush(GetIoFile(L, kIoOutput)) == 0, nullptr);
}

int f_flush(lua_State* L)
{
    return luaL_fileresult(L, fflush(ToFile(L)) == 0, nullptr);
}

const luaL_Reg iolib[] = {{"close", io_close},     {"flush", io_flush},   {"input", io_input}, {"lines", io_lines},
                          {"open", io_open},       {"output", io_output}, {"popen", io_popen}, {"read", io_read},
                          {"tmpfile", io_tmpfile}, {"type", io_type},     {"write", io_write}, {nullptr, nullptr}};

const luaL_Reg flib[] = {{"close", io_close},        {"flush", f_flush},     {"lines", f_lines}, {"read", f_read},
                         {"seek", f_seek},           {"setvbuf", f_setvbuf}, {"write", f_write}, {"__gc", f_gc},
                         {"__tostring", f_tostring}, {nullptr, nullptr}};

void CreateMeta(lua_State* L)
{
    luaL_newmetatable(L, kFileHandle);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index"); // methods live in the metatable
    luaL_setfuncs(L, flib, 0);
    lua_pop(L, 1);
}

void CreateStdFile(lua_State* L, FILE* f, const char* k, const char* fname)
{
    LStream* p = NewPreFile(L);
    p->f = f;
    p->closef = &io_noclose;
    if (k != nullptr) {
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, k);
    }
    lua_setfield(L, -2, fname);
}

} // namespace

int luaopen_io(lua_State* L)
{
    luaL_newlib(L, iolib);
    CreateMeta(L);
    CreateStdFile(L, stdin, kIoInput, "stdin");
    CreateStdFile(L, stdout, kIoOutput, "stdout");
    CreateStdFile(L, stderr, nullptr, "stderr");
    return 1;
}
