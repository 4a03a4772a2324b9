// Fuzzes the string library's binary packing, format and pattern matching with arbitrary formats and data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

lua_State* StringState()
{
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_requiref(s, "string", luaopen_string, 1);
        lua_pop(s, 1);
        return s;
    }();
    return L;
}

// Each quantifier can multiply the matcher's backtracking by the subject's length, and an
// unanchored search tries every start: keep (subject length + 1) ^ (quantifiers + 1) under a
// budget that every input finishes well inside the target's time-out.
bool PatternIsCheap(const char* p, size_t n, size_t subjectLen)
{
    int quantifiers = 0;
    for (size_t i = 0; i < n; i++)
        if (p[i] == '*' || p[i] == '+' || p[i] == '-' || p[i] == '?')
            quantifiers++;
    if (quantifiers > 3)
        return false;
    const double kBudget = 1e7;
    double work = 1;
    for (int i = 0; i <= quantifiers; i++)
        work *= static_cast<double>(subjectLen + 1);
    return work <= kBudget;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    static const char* const kFunctions[] = {"pack", "unpack", "packsize", "format", "find", "match", "gsub", "gmatch"};
    const char* name = kFunctions[data[0] % 8];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    size_t restLen = size - 1;
    // First string up to a zero byte, the rest is the second.
    const char* zero = static_cast<const char*>(memchr(rest, 0, restLen));
    size_t firstLen = zero ? static_cast<size_t>(zero - rest) : restLen;
    const char* second = zero ? zero + 1 : rest + restLen;
    size_t secondLen = restLen - firstLen - (zero ? 1 : 0);
    bool isPattern = data[0] % 8 >= 4;
    if (isPattern && !PatternIsCheap(rest, firstLen, secondLen))
        return 0;

    lua_State* L = StringState();
    lua_getglobal(L, "string");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    int nargs;
    if (isPattern) {
        lua_pushlstring(L, second, secondLen); // subject
        lua_pushlstring(L, rest, firstLen);    // pattern
        lua_pushliteral(L, "<%1%0>");
        nargs = 3;
    } else if (strcmp(name, "pack") == 0 || strcmp(name, "format") == 0) {
        lua_pushlstring(L, rest, firstLen);
        // Values of several kinds for the items to consume.
        lua_pushinteger(L, static_cast<lua_Integer>(secondLen) - 7);
        lua_pushlstring(L, second, secondLen);
        lua_pushnumber(L, static_cast<lua_Number>(secondLen) * 0.37f);
        lua_pushinteger(L, LUA_MININTEGER);
        nargs = 5;
    } else {
        lua_pushlstring(L, rest, firstLen);
        lua_pushlstring(L, second, secondLen);
        nargs = 2;
    }
    if (lua_pcall(L, nargs, 2, 0) == LUA_OK && strcmp(name, "gmatch") == 0 && lua_isfunction(L, -2)) {
        lua_pop(L, 1);
        for (int i = 0; i < 64; i++) { // drain the iterator a little
            lua_pushvalue(L, -1);
            if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    // The VM collects only when its host asks, as the script context does once a frame.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
