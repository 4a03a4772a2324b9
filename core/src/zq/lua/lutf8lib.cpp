// UTF-8 library: encoding, decoding, length and offsets of UTF-8 text with 32-bit positions.
#include <climits>
#include <cstdint>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

constexpr uint32_t kMaxUnicode = 0x10FFFF;
// A lead-byte class and any continuation bytes; it holds a zero byte, hence the explicit length.
constexpr char kCharPattern[] = "[\0-\x7F\xC2-\xF4][\x80-\xBF]*";

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

lua_Integer RelativePos(lua_Integer pos, size_t len)
{
    if (pos >= 0)
        return pos;
    if (static_cast<size_t>(-static_cast<int64_t>(pos)) > len)
        return 0;
    return static_cast<lua_Integer>(len) + pos + 1;
}

// Decodes one sequence; returns the position after it, or null for an invalid sequence.
const char* Decode(const char* s, uint32_t* val)
{
    static const uint32_t kLimits[] = {~0u, 0x80, 0x800, 0x10000u};
    unsigned int c = static_cast<unsigned char>(s[0]);
    uint32_t res = 0;
    if (c < 0x80)
        res = c;
    else {
        int count = 0; // continuation bytes read
        for (; c & 0x40; c <<= 1) {
            if (count == 3)
                return nullptr; // longer than four bytes
            unsigned int cc = static_cast<unsigned char>(s[++count]);
            if (!IsContinuation(static_cast<unsigned char>(cc)))
                return nullptr;
            res = (res << 6) | (cc & 0x3F);
        }
        res |= static_cast<uint32_t>(c & 0x7F) << (count * 5);
        if (res > kMaxUnicode || res < kLimits[count])
            return nullptr; // too large or overlong
        s += count;
    }
    if (val)
        *val = res;
    return s + 1;
}

int utflen(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    lua_Integer posi = RelativePos(luaL_optinteger(L, 2, 1), len);
    lua_Integer posj = RelativePos(luaL_optinteger(L, 3, -1), len);
    luaL_argcheck(L, 1 <= posi && --posi <= static_cast<lua_Integer>(len), 2, "initial position out of string");
    luaL_argcheck(L, --posj < static_cast<lua_Integer>(len), 3, "final position out of string");
    lua_Integer n = 0;
    while (posi <= posj) {
        const char* next = Decode(s + posi, nullptr);
        if (next == nullptr) {
            lua_pushnil(L);
            lua_pushinteger(L, posi + 1);
            return 2;
        }
        posi = static_cast<lua_Integer>(next - s);
        n++;
    }
    lua_pushinteger(L, n);
    return 1;
}

int codepoint(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    lua_Integer posi = RelativePos(luaL_optinteger(L, 2, 1), len);
    lua_Integer pose = RelativePos(luaL_optinteger(L, 3, posi), len);
    luaL_argcheck(L, posi >= 1, 2, "out of range");
    luaL_argcheck(L, pose <= static_cast<lua_Integer>(len), 3, "out of range");
    if (posi > pose)
        return 0;
    if (static_cast<int64_t>(pose) - posi >= INT_MAX)
        return luaL_error(L, "string slice too long");
    int n = static_cast<int>(pose - posi) + 1;
    luaL_checkstack(L, n, "string slice too long");
    n = 0;
    const char* se = s + pose;
    for (s += posi - 1; s < se;) {
        uint32_t code;
        s = Decode(s, &code);
        if (s == nullptr)
            return luaL_error(L, "invalid UTF-8 code");
        lua_pushinteger(L, static_cast<lua_Integer>(code));
        n++;
    }
    return n;
}

void PushUtfChar(lua_State* L, int arg)
{
    lua_Integer code = luaL_checkinteger(L, arg);
    luaL_argcheck(L, static_cast<lua_Unsigned>(code) <= kMaxUnicode, arg, "value out of range");
    uint32_t x = static_cast<uint32_t>(code);
    char buff[8];
    int n = 0;
    if (x < 0x80)
        buff[n++] = static_cast<char>(x);
    else {
        // Fill continuation bytes from the end, then the lead byte with its length marker.
        char tmp[8];
        int k = 0;
        uint32_t firstMax = 0x3F;
        do {
            tmp[k++] = static_cast<char>(0x80 | (x & 0x3F));
            x >>= 6;
            firstMax >>= 1;
        } while (x > firstMax);
        buff[n++] = static_cast<char>((~firstMax << 1) | x);
        while (k > 0)
            buff[n++] = tmp[--k];
    }
    lua_pushlstring(L, buff, static_cast<size_t>(n));
}

int utfchar(lua_State* L)
{
    int n = lua_gettop(L);
    if (n == 1)
        PushUtfChar(L, 1);
    else {
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (int i = 1; i <= n; i++) {
            PushUtfChar(L, i);
            luaL_addvalue(&b);
        }
        luaL_pushresult(&b);
    }
    return 1;
}

int byteoffset(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    lua_Integer n = luaL_checkinteger(L, 2);
    lua_Integer posi = (n >= 0) ? 1 : static_cast<lua_Integer>(len) + 1;
    posi = RelativePos(luaL_optinteger(L, 3, posi), len);
    luaL_argcheck(L, 1 <= posi && --posi <= static_cast<lua_Integer>(len), 3, "position out of range");
    auto cont = [&](lua_Integer p) { return IsContinuation(static_cast<unsigned char>(s[p])); };
    if (n == 0) {
        while (posi > 0 && cont(posi)) // find the start of the current character
            posi--;
    } else {
        if (cont(posi))
            return luaL_error(L, "initial position is a continuation byte");
        if (n < 0) {
            while (n < 0 && posi > 0) {
                do {
                    posi--;
                } while (posi > 0 && cont(posi));
                n++;
            }
        } else {
            n--; // the first character is the one at posi
            while (n > 0 && posi < static_cast<lua_Integer>(len)) {
                do {
                    posi++;
                } while (cont(posi)); // the terminating zero stops the scan
                n--;
            }
        }
    }
    if (n == 0)
        lua_pushinteger(L, posi + 1);
    else
        lua_pushnil(L); // no such character
    return 1;
}

int IterStep(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    lua_Integer n = lua_tointeger(L, 2) - 1;
    if (n < 0)
        n = 0; // first iteration
    else if (n < static_cast<lua_Integer>(len)) {
        n++; // skip the current byte and its continuations
        while (IsContinuation(static_cast<unsigned char>(s[n])))
            n++;
    }
    if (n >= static_cast<lua_Integer>(len))
        return 0;
    uint32_t code;
    const char* next = Decode(s + n, &code);
    if (next == nullptr || IsContinuation(static_cast<unsigned char>(*next)))
        return luaL_error(L, "invalid UTF-8 code");
    lua_pushinteger(L, n + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(code));
    return 2;
}

int iter_codes(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_pushcfunction(L, IterStep);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

const luaL_Reg funcs[] = {{"offset", byteoffset}, {"codepoint", codepoint}, {"char", utfchar}, {"len", utflen},
                          {"codes", iter_codes},  {"charpattern", nullptr}, {nullptr, nullptr}};

} // namespace

int luaopen_utf8(lua_State* L)
{
    luaL_newlib(L, funcs);
    lua_pushlstring(L, kCharPattern, sizeof(kCharPattern) - 1);
    lua_setfield(L, -2, "charpattern");
    return 1;
}
