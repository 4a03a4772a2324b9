// Object utilities: numerals, number text, formatted messages, chunk ids and constant-folding arithmetic.
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zq/lua/lparser.h"
#include "zq/lua/lstate.h"

const TValue luaO_nilobject_ = {{nullptr}, LUA_TNIL};

int luaO_int2fb(unsigned int x)
{
    int e = 0;
    if (x < 8)
        return (int)x;
    while (x >= (8 << 4)) {
        x = (x + 0xf) >> 4;
        e += 4;
    }
    while (x >= (8 << 1)) {
        x = (x + 1) >> 1;
        e++;
    }
    return ((e + 1) << 3) | ((int)x - 8);
}

int luaO_fb2int(int x)
{
    if (x < 8)
        return x;
    // Only a damaged chunk can hold an exponent this large: saturate instead of overflowing.
    int e = (x >> 3) - 1;
    if (e > 27)
        return INT32_MAX;
    return ((x & 7) + 8) << e;
}

int luaO_ceillog2(unsigned int x)
{
    // ceil(log2(x)) for x >= 1: the bit width of x - 1.
    return (int)std::bit_width(x - 1);
}

namespace {

lua_Integer intarith(lua_State* L, int op, lua_Integer v1, lua_Integer v2)
{
    switch (op) {
    case LUA_OPADD:
        return intop_add(v1, v2);
    case LUA_OPSUB:
        return intop_sub(v1, v2);
    case LUA_OPMUL:
        return intop_mul(v1, v2);
    case LUA_OPMOD:
        return luaV_mod(L, v1, v2);
    case LUA_OPIDIV:
        return luaV_div(L, v1, v2);
    case LUA_OPBAND:
        return (lua_Integer)((lua_Unsigned)v1 & (lua_Unsigned)v2);
    case LUA_OPBOR:
        return (lua_Integer)((lua_Unsigned)v1 | (lua_Unsigned)v2);
    case LUA_OPBXOR:
        return (lua_Integer)((lua_Unsigned)v1 ^ (lua_Unsigned)v2);
    case LUA_OPSHL:
        return luaV_shiftl(v1, v2);
    case LUA_OPSHR:
        return luaV_shiftl(v1, intop_sub(0, v2));
    case LUA_OPUNM:
        return intop_sub(0, v1);
    case LUA_OPBNOT:
        return (lua_Integer)(~(lua_Unsigned)0 ^ (lua_Unsigned)v1);
    default:
        return 0;
    }
}

lua_Number numarith(int op, lua_Number v1, lua_Number v2)
{
    switch (op) {
    case LUA_OPADD:
        return v1 + v2;
    case LUA_OPSUB:
        return v1 - v2;
    case LUA_OPMUL:
        return v1 * v2;
    case LUA_OPDIV:
        return v1 / v2;
    case LUA_OPPOW:
        return powf(v1, v2);
    case LUA_OPIDIV:
        return floorf(v1 / v2);
    case LUA_OPUNM:
        return -v1;
    case LUA_OPMOD:
        return luaV_modf(v1, v2);
    default:
        return 0;
    }
}

} // namespace

void luaO_arith(lua_State* L, int op, const TValue* p1, const TValue* p2, TValue* res)
{
    switch (op) {
    case LUA_OPBAND:
    case LUA_OPBOR:
    case LUA_OPBXOR:
    case LUA_OPSHL:
    case LUA_OPSHR:
    case LUA_OPBNOT: {
        lua_Integer i1, i2;
        if (tointeger(p1, &i1) && tointeger(p2, &i2)) {
            setivalue(res, intarith(L, op, i1, i2));
            return;
        }
        break;
    }
    case LUA_OPDIV:
    case LUA_OPPOW: {
        lua_Number n1, n2;
        if (tonumber(p1, &n1) && tonumber(p2, &n2)) {
            setfltvalue(res, numarith(op, n1, n2));
            return;
        }
        break;
    }
    default: {
        lua_Number n1, n2;
        if (ttisinteger(p1) && ttisinteger(p2)) {
            setivalue(res, intarith(L, op, ivalue(p1), ivalue(p2)));
            return;
        }
        if (tonumber(p1, &n1) && tonumber(p2, &n2)) {
            setfltvalue(res, numarith(op, n1, n2));
            return;
        }
        break;
    }
    }
    // Only reachable with non-numeric operands: fall back to the metamethod.
    luaT_trybinTM(L, p1, p2, res, (TMS)((op - LUA_OPADD) + TM_ADD));
}

int luaO_hexavalue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | ('A' ^ 'a')) - 'a' + 10;
}

namespace {

inline bool isspace_(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isdigit_(int c)
{
    return c >= '0' && c <= '9';
}
inline bool isxdigit_(int c)
{
    return isdigit_(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const char* l_str2int(const char* s, lua_Integer* result)
{
    lua_Unsigned a = 0;
    bool empty = true;
    while (isspace_((unsigned char)*s))
        s++;
    bool neg = false;
    if (*s == '-') {
        s++;
        neg = true;
    } else if (*s == '+')
        s++;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        for (; isxdigit_((unsigned char)*s); s++) {
            a = a * 16 + (lua_Unsigned)luaO_hexavalue(*s);
            empty = false;
        }
    } else {
        for (; isdigit_((unsigned char)*s); s++) {
            a = a * 10 + (lua_Unsigned)(*s - '0');
            empty = false;
        }
    }
    while (isspace_((unsigned char)*s))
        s++;
    if (empty || *s != '\0')
        return nullptr;
    *result = (lua_Integer)(neg ? 0u - a : a);
    return s;
}

const char* l_str2d(const char* s, lua_Number* result)
{
    if (strpbrk(s, "nN"))
        return nullptr; // reject 'inf' and 'nan'
    char* endptr;
    *result = strtof(s, &endptr);
    if (endptr == s)
        return nullptr;
    while (isspace_((unsigned char)*endptr))
        endptr++;
    return *endptr == '\0' ? endptr : nullptr;
}

} // namespace

size_t luaO_str2num(const char* s, TValue* o)
{
    lua_Integer i;
    lua_Number n;
    const char* e;
    if ((e = l_str2int(s, &i)) != nullptr)
        setivalue(o, i);
    else if ((e = l_str2d(s, &n)) != nullptr)
        setfltvalue(o, n);
    else
        return 0;
    return (size_t)(e - s) + 1;
}

int luaO_utf8esc(char* buff, unsigned long x)
{
    int n = 1;
    if (x < 0x80)
        buff[UTF8BUFFSZ - 1] = (char)x;
    else {
        unsigned int mfb = 0x3f;
        do {
            buff[UTF8BUFFSZ - (n++)] = (char)(0x80 | (x & 0x3f));
            x >>= 6;
            mfb >>= 1;
        } while (x > mfb);
        buff[UTF8BUFFSZ - n] = (char)((~mfb << 1) | x);
    }
    return n;
}

int luaO_num2buff(const TValue* obj, char* buff)
{
    int len;
    if (ttisinteger(obj)) {
        // Decimal digits by hand: the same text as LUA_INTEGER_FMT without a trip through
        // the C library's format parser, which dominated number-to-string conversion.
        lua_Integer i = ivalue(obj);
        lua_Unsigned u = i < 0 ? 0u - (lua_Unsigned)i : (lua_Unsigned)i;
        char digits[16];
        int n = 0;
        do {
            digits[n++] = (char)('0' + u % 10);
            u /= 10;
        } while (u != 0);
        len = 0;
        if (i < 0)
            buff[len++] = '-';
        while (n > 0)
            buff[len++] = digits[--n];
        buff[len] = '\0';
    } else {
        len = snprintf(buff, 50, LUAI_NUMFFORMAT, (double)fltvalue(obj));
        if (buff[strspn(buff, "-0123456789")] == '\0') {
            // Looks like an integer: mark it as a float.
            const char* dp = localeconv()->decimal_point;
            buff[len++] = dp && dp[0] ? dp[0] : '.';
            buff[len++] = '0';
            buff[len] = '\0';
        }
    }
    return len;
}

void luaO_tostring(lua_State* L, StkId obj)
{
    char buff[64];
    int len = luaO_num2buff(obj, buff);
    setsvalue(L, obj, luaS_newlstr(L, buff, (size_t)len));
}

namespace {

void pushstr(lua_State* L, const char* str, size_t l)
{
    setsvalue(L, L->top, luaS_newlstr(L, str, l));
    luaD_checkstack(L, 1);
    L->top++;
}

} // namespace

const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp)
{
    int n = 0;
    const char* e;
    while ((e = strchr(fmt, '%')) != nullptr) {
        pushstr(L, fmt, (size_t)(e - fmt));
        switch (*(e + 1)) {
        case 's': {
            const char* s = va_arg(argp, char*);
            if (s == nullptr)
                s = "(null)";
            pushstr(L, s, strlen(s));
            break;
        }
        case 'c': {
            int c = va_arg(argp, int);
            if (c >= 32 && c < 127) {
                char buff = (char)c;
                pushstr(L, &buff, 1);
            } else
                luaO_pushfstring(L, "<\\%d>", (unsigned char)c);
            break;
        }
        case 'd':
        case 'I': {
            setivalue(L->top, (lua_Integer)va_arg(argp, int));
            luaD_checkstack(L, 1);
            L->top++;
            luaO_tostring(L, L->top - 1);
            break;
        }
        case 'f': {
            setfltvalue(L->top, (lua_Number)va_arg(argp, double));
            luaD_checkstack(L, 1);
            L->top++;
            luaO_tostring(L, L->top - 1);
            break;
        }
        case 'p': {
            char buff[4 * sizeof(void*) + 8];
            int l = snprintf(buff, sizeof(buff), "%p", va_arg(argp, void*));
            pushstr(L, buff, (size_t)l);
            break;
        }
        case 'U': {
            char buff[UTF8BUFFSZ];
            int l = luaO_utf8esc(buff, (unsigned long)va_arg(argp, long));
            pushstr(L, buff + UTF8BUFFSZ - l, (size_t)l);
            break;
        }
        case '%':
            pushstr(L, "%", 1);
            break;
        default:
            luaG_runerror(L, "invalid option '%%%c' to 'lua_pushfstring'", *(e + 1));
        }
        n += 2;
        fmt = e + 2;
    }
    luaD_checkstack(L, 1);
    pushstr(L, fmt, strlen(fmt));
    if (n > 0)
        luaV_concat(L, n + 1);
    return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    const char* msg = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return msg;
}

void luaO_chunkid(char* out, const char* source, size_t bufflen)
{
    const char RETS[] = "...";
    const char PRE[] = "[string \"";
    const char POS[] = "\"]";
    size_t l = strlen(source);
    if (*source == '=') {
        if (l <= bufflen)
            memcpy(out, source + 1, l);
        else {
            memcpy(out, source + 1, bufflen - 1);
            out[bufflen - 1] = '\0';
        }
    } else if (*source == '@') {
        if (l <= bufflen)
            memcpy(out, source + 1, l);
        else {
            memcpy(out, RETS, 3);
            bufflen -= 3;
            memcpy(out + 3, source + 1 + l - bufflen, bufflen);
        }
    } else {
        const char* nl = strchr(source, '\n');
        memcpy(out, PRE, sizeof(PRE) - 1);
        out += sizeof(PRE) - 1;
        bufflen -= sizeof(PRE) + sizeof(RETS) + sizeof(POS) - 3 + 1;
        if (l < bufflen && nl == nullptr) {
            memcpy(out, source, l);
            out += l;
        } else {
            if (nl != nullptr)
                l = (size_t)(nl - source);
            if (l > bufflen)
                l = bufflen;
            memcpy(out, source, l);
            out += l;
            memcpy(out, RETS, 3);
            out += 3;
        }
        memcpy(out, POS, sizeof(POS));
    }
}
