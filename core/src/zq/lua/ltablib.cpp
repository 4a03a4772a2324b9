// Table library: list manipulation (insert, remove, move, concat, pack, unpack, sort), metamethod-aware.
#include <climits>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

bool HasMetaField(lua_State* L, int idx, const char* name)
{
    if (luaL_getmetafield(L, idx, name) == LUA_TNIL)
        return false;
    lua_pop(L, 1);
    return true;
}

// Reads and writes honour "__index"/"__newindex" where the value has them; without one, the value must be a
// table and that access is raw.
struct TableAccess
{
    bool metaGet = false;
    bool metaSet = false;

    TableAccess() = default;
    TableAccess(lua_State* L, int arg, bool needGet = true, bool needSet = true)
    {
        metaGet = needGet && HasMetaField(L, arg, "__index");
        metaSet = needSet && HasMetaField(L, arg, "__newindex");
        if ((needGet && !metaGet) || (needSet && !metaSet))
            luaL_checktype(L, arg, LUA_TTABLE);
    }
    int Get(lua_State* L, int idx, lua_Integer n) const
    {
        return metaGet ? lua_geti(L, idx, n) : lua_rawgeti(L, idx, n);
    }
    void Set(lua_State* L, int idx, lua_Integer n) const
    {
        if (metaSet)
            lua_seti(L, idx, n);
        else
            lua_rawseti(L, idx, n);
    }
};

int tinsert(lua_State* L)
{
    TableAccess ta(L, 1);
    lua_Integer e = luaL_len(L, 1) + 1; // first empty slot
    lua_Integer pos;
    switch (lua_gettop(L)) {
    case 2:
        pos = e;
        break;
    case 3: {
        pos = luaL_checkinteger(L, 2);
        luaL_argcheck(L, 1 <= pos && pos <= e, 2, "position out of bounds");
        for (lua_Integer i = e; i > pos; i--) {
            ta.Get(L, 1, i - 1);
            ta.Set(L, 1, i);
        }
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    ta.Set(L, 1, pos);
    return 0;
}

int tremove(lua_State* L)
{
    TableAccess ta(L, 1);
    lua_Integer size = luaL_len(L, 1);
    lua_Integer pos = luaL_optinteger(L, 2, size);
    if (pos != size)
        luaL_argcheck(L, 1 <= pos && pos <= size + 1, 1, "position out of bounds");
    ta.Get(L, 1, pos);
    for (; pos < size; pos++) {
        ta.Get(L, 1, pos + 1);
        ta.Set(L, 1, pos);
    }
    lua_pushnil(L);
    ta.Set(L, 1, pos);
    return 1;
}

int tmove(lua_State* L)
{
    lua_Integer f = luaL_checkinteger(L, 2);
    lua_Integer e = luaL_checkinteger(L, 3);
    lua_Integer t = luaL_checkinteger(L, 4);
    int tt = !lua_isnoneornil(L, 5) ? 5 : 1; // destination table
    if (e >= f) {
        luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
        lua_Integer n = e - f + 1;
        luaL_argcheck(L, t <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
        TableAccess src(L, 1, true, false);
        TableAccess dst(L, tt, false, true);
        if (t > e || t <= f || tt != 1) {
            for (lua_Integer i = 0; i < n; i++) {
                src.Get(L, 1, f + i);
                dst.Set(L, tt, t + i);
            }
        } else {
            for (lua_Integer i = n - 1; i >= 0; i--) { // overlapping, destination after source
                src.Get(L, 1, f + i);
                dst.Set(L, tt, t + i);
            }
        }
    }
    lua_pushvalue(L, tt);
    return 1;
}

void AddField(lua_State* L, luaL_Buffer* b, const TableAccess& ta, lua_Integer i)
{
    ta.Get(L, 1, i);
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1),
                   static_cast<int>(i));
    luaL_addvalue(b);
}

int tconcat(lua_State* L)
{
    TableAccess ta(L, 1);
    lua_Integer last = luaL_len(L, 1);
    size_t lsep;
    const char* sep = luaL_optlstring(L, 2, "", &lsep);
    lua_Integer i = luaL_optinteger(L, 3, 1);
    last = luaL_optinteger(L, 4, last);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; i < last; i++) {
        AddField(L, &b, ta, i);
        luaL_addlstring(&b, sep, lsep);
    }
    if (i == last)
        AddField(L, &b, ta, i);
    luaL_pushresult(&b);
    return 1;
}

int tpack(lua_State* L)
{
    int n = lua_gettop(L);
    lua_createtable(L, n, 1);
    lua_insert(L, 1);
    for (int i = n; i >= 1; i--)
        lua_rawseti(L, 1, i);
    lua_pushinteger(L, n);
    lua_setfield(L, 1, "n");
    return 1;
}

int tunpack(lua_State* L)
{
    lua_Integer i = luaL_optinteger(L, 2, 1);
    lua_Integer e = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
    if (i > e)
        return 0;
    lua_Unsigned n = static_cast<lua_Unsigned>(e) - static_cast<lua_Unsigned>(i);
    if (n >= static_cast<lua_Unsigned>(INT_MAX) || !lua_checkstack(L, static_cast<int>(++n)))
        return luaL_error(L, "too many results to unpack");
    for (; i < e; i++)
        lua_geti(L, 1, i);
    lua_geti(L, 1, e);
    return static_cast<int>(n);
}

// ---- sort: quicksort with a median-of-three pivot ----

struct Sorter
{
    lua_State* L;
    TableAccess ta;

    void Get(lua_Integer i) const { ta.Get(L, 1, i); }
    void Set(lua_Integer i) const { ta.Set(L, 1, i); }

    // Compares the values at stack indices a and b.
    bool Less(int a, int b) const
    {
        if (lua_isnil(L, 2))
            return lua_compare(L, a, b, LUA_OPLT) != 0;
        lua_pushvalue(L, 2);
        lua_pushvalue(L, a - 1);
        lua_pushvalue(L, b - 2);
        lua_call(L, 2, 1);
        bool res = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return res;
    }

    void Swap(lua_Integer i, lua_Integer j) const
    {
        // The caller pushed the old a[i] and then the old a[j].
        Set(i);
        Set(j);
    }

    void Sort(lua_Integer lo, lua_Integer up) const
    {
        while (lo < up) {
            // Order lo and up.
            Get(lo);
            Get(up);
            if (Less(-1, -2))
                Swap(lo, up);
            else
                lua_pop(L, 2);
            if (up - lo == 1)
                break;
            lua_Integer p = lo + (up - lo) / 2;
            Get(p);
            Get(lo);
            if (Less(-2, -1))
                Swap(p, lo);
            else {
                lua_pop(L, 1);
                Get(up);
                if (Less(-1, -2))
                    Swap(p, up);
                else
                    lua_pop(L, 2);
            }
            if (up - lo == 2)
                break;
            Get(p); // pivot
            lua_pushvalue(L, -1);
            Get(up - 1);
            Swap(p, up - 1);
            lua_Integer i = lo, j = up - 1;
            // Invariant: a[lo..i] <= P <= a[j..up]; the pivot sits at up - 1 and on the stack top.
            for (;;) {
                Get(++i);
                while (Less(-1, -2)) {
                    if (i >= up)
                        luaL_error(L, "invalid order function for sorting");
                    lua_pop(L, 1);
                    Get(++i);
                }
                Get(--j);
                while (Less(-3, -1)) {
                    if (j < lo)
                        luaL_error(L, "invalid order function for sorting");
                    lua_pop(L, 1);
                    Get(--j);
                }
                if (j < i) {
                    lua_pop(L, 3); // a[i], a[j] and the pivot copy
                    break;
                }
                Swap(i, j);
            }
            Get(up - 1);
            Get(i);
            Swap(up - 1, i);
            // Recurse into the smaller part, loop over the larger one.
            if (i - lo < up - i) {
                j = lo;
                i = i - 1;
                lo = i + 2;
            } else {
                j = i + 1;
                i = up;
                up = j - 2;
            }
            Sort(j, i);
        }
    }
};

int tsort(lua_State* L)
{
    TableAccess ta(L, 1);
    lua_Integer n = luaL_len(L, 1);
    if (n > 1) {
        luaL_argcheck(L, n < INT_MAX, 1, "array too big");
        luaL_checkstack(L, 50, "");
        if (!lua_isnoneornil(L, 2))
            luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_settop(L, 2);
        Sorter s{L, ta};
        s.Sort(1, n);
    }
    return 0;
}

const luaL_Reg tab_funcs[] = {{"concat", tconcat}, {"insert", tinsert}, {"pack", tpack}, {"unpack", tunpack},
                              {"remove", tremove}, {"move", tmove},     {"sort", tsort}, {nullptr, nullptr}};

} // namespace

int luaopen_table(lua_State* L)
{
    luaL_newlib(L, tab_funcs);
    return 1;
}
