// bit32 library: bitwise operations on 32-bit unsigned values, results pushed as (possibly negative) integers.
#include <cstdint>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

constexpr int kBits = 32;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

uint32_t CheckUnsigned(lua_State* L, int arg)
{
    return static_cast<uint32_t>(luaL_checkinteger(L, arg));
}

void PushUnsigned(lua_State* L, uint32_t v)
{
    lua_pushinteger(L, static_cast<lua_Integer>(v));
}

// ANDs all arguments (all ones for none).
uint32_t AndAll(lua_State* L)
{
    int n = lua_gettop(L);
    uint32_t r = kAllOnes;
    for (int i = 1; i <= n; i++)
        r &= CheckUnsigned(L, i);
    return r;
}

int b_and(lua_State* L)
{
    PushUnsigned(L, AndAll(L));
    return 1;
}

int b_test(lua_State* L)
{
    lua_pushboolean(L, AndAll(L) != 0);
    return 1;
}

int b_or(lua_State* L)
{
    int n = lua_gettop(L);
    uint32_t r = 0;
    for (int i = 1; i <= n; i++)
        r |= CheckUnsigned(L, i);
    PushUnsigned(L, r);
    return 1;
}

int b_xor(lua_State* L)
{
    int n = lua_gettop(L);
    uint32_t r = 0;
    for (int i = 1; i <= n; i++)
        r ^= CheckUnsigned(L, i);
    PushUnsigned(L, r);
    return 1;
}

int b_not(lua_State* L)
{
    PushUnsigned(L, ~CheckUnsigned(L, 1));
    return 1;
}

// Shifts left for positive counts, right (logically) for negative ones; 32 or more places give 0.
int ShiftBy(lua_State* L, uint32_t r, lua_Integer i)
{
    if (i < 0) {
        i = -i;
        r = (i >= kBits) ? 0 : (r >> i);
    } else
        r = (i >= kBits) ? 0 : (r << i);
    PushUnsigned(L, r);
    return 1;
}

lua_Integer CheckShift(lua_State* L, int arg)
{
    lua_Integer i = luaL_checkinteger(L, arg);
    return (i == LUA_MININTEGER) ? -kBits : i; // negating the smallest integer would overflow
}

int b_lshift(lua_State* L)
{
    return ShiftBy(L, CheckUnsigned(L, 1), CheckShift(L, 2));
}

int b_rshift(lua_State* L)
{
    return ShiftBy(L, CheckUnsigned(L, 1), -CheckShift(L, 2));
}

int b_arshift(lua_State* L)
{
    uint32_t r = CheckUnsigned(L, 1);
    lua_Integer i = CheckShift(L, 2);
    if (i < 0 || !(r & 0x80000000u))
        return ShiftBy(L, r, -i);
    // Arithmetic shift of a negative value: fill with ones.
    if (i >= kBits)
        r = kAllOnes;
    else
        r = (r >> i) | ~(kAllOnes >> i);
    PushUnsigned(L, r);
    return 1;
}

int Rotate(lua_State* L, lua_Integer d)
{
    uint32_t r = CheckUnsigned(L, 1);
    int i = static_cast<int>(static_cast<uint32_t>(d) & (kBits - 1));
    if (i != 0)
        r = (r << i) | (r >> (kBits - i));
    PushUnsigned(L, r);
    return 1;
}

int b_lrot(lua_State* L)
{
    return Rotate(L, luaL_checkinteger(L, 2));
}

int b_rrot(lua_State* L)
{
    return Rotate(L, static_cast<lua_Integer>(0u - static_cast<uint32_t>(luaL_checkinteger(L, 2))));
}

// Reads the field position and width arguments of extract/replace.
int FieldArgs(lua_State* L, int farg, int* width)
{
    lua_Integer f = luaL_checkinteger(L, farg);
    lua_Integer w = luaL_optinteger(L, farg + 1, 1);
    luaL_argcheck(L, 0 <= f, farg, "field cannot be negative");
    luaL_argcheck(L, 0 < w, farg + 1, "width must be positive");
    if (static_cast<int64_t>(f) + w > kBits)
        luaL_error(L, "trying to access non-existent bits");
    *width = static_cast<int>(w);
    return static_cast<int>(f);
}

uint32_t FieldMask(int width)
{
    return width >= kBits ? kAllOnes : ((1u << width) - 1u);
}

int b_extract(lua_State* L)
{
    uint32_t r = CheckUnsigned(L, 1);
    int w;
    int f = FieldArgs(L, 2, &w);
    PushUnsigned(L, (r >> f) & FieldMask(w));
    return 1;
}

int b_replace(lua_State* L)
{
    uint32_t r = CheckUnsigned(L, 1);
    uint32_t v = CheckUnsigned(L, 2);
    int w;
    int f = FieldArgs(L, 3, &w);
    uint32_t m = FieldMask(w);
    r = (r & ~(m << f)) | ((v & m) << f);
    PushUnsigned(L, r);
    return 1;
}

const luaL_Reg bitlib[] = {{"arshift", b_arshift}, {"band", b_and},        {"bnot", b_not},        {"bor", b_or},
                           {"bxor", b_xor},        {"btest", b_test},      {"extract", b_extract}, {"lrotate", b_lrot},
                           {"lshift", b_lshift},   {"replace", b_replace}, {"rrotate", b_rrot},    {"rshift", b_rshift},
                           {nullptr, nullptr}};

} // namespace

int luaopen_bit32(lua_State* L)
{
    luaL_newlib(L, bitlib);
    return 1;
}
