// Math library in single precision with 32-bit integers.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

constexpr lua_Number kPi = 3.14159265358979323846f;
// rand() yields 0..2^31-1 on the platform; scaling by 2^-31 maps it into [0, 1).
constexpr double kRandScale = 1.0 / 2147483648.0;

// Converts a float to an integer when it lies in the integer range (after 'floor'/'ceil' it is integral).
bool FloatToInteger(lua_Number f, lua_Integer* out)
{
    if (f >= -2147483648.0f && f < 2147483648.0f) {
        *out = static_cast<lua_Integer>(f);
        return true;
    }
    return false;
}

void PushNumInt(lua_State* L, lua_Number d)
{
    lua_Integer n;
    if (FloatToInteger(d, &n))
        lua_pushinteger(L, n);
    else
        lua_pushnumber(L, d);
}

int math_abs(lua_State* L)
{
    if (lua_isinteger(L, 1)) {
        lua_Integer n = lua_tointeger(L, 1);
        if (n < 0)
            n = static_cast<lua_Integer>(0u - static_cast<lua_Unsigned>(n)); // the smallest integer stays itself
        lua_pushinteger(L, n);
    } else
        lua_pushnumber(L, fabsf(luaL_checknumber(L, 1)));
    return 1;
}

template <float (*F)(float)>
int Unary(lua_State* L)
{
    lua_pushnumber(L, F(luaL_checknumber(L, 1)));
    return 1;
}

int math_atan(lua_State* L)
{
    lua_Number y = luaL_checknumber(L, 1);
    lua_Number x = luaL_optnumber(L, 2, 1);
    lua_pushnumber(L, atan2f(y, x));
    return 1;
}

int math_toint(lua_State* L)
{
    int valid;
    lua_Integer n = lua_tointegerx(L, 1, &valid);
    if (valid)
        lua_pushinteger(L, n);
    else {
        luaL_checkany(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int math_floor(lua_State* L)
{
    if (lua_isinteger(L, 1))
        lua_settop(L, 1);
    else
        PushNumInt(L, floorf(luaL_checknumber(L, 1)));
    return 1;
}

int math_ceil(lua_State* L)
{
    if (lua_isinteger(L, 1))
        lua_settop(L, 1);
    else
        PushNumInt(L, ceilf(luaL_checknumber(L, 1)));
    return 1;
}

int math_fmod(lua_State* L)
{
    if (lua_isinteger(L, 1) && lua_isinteger(L, 2)) {
        lua_Integer d = lua_tointeger(L, 2);
        if (static_cast<lua_Unsigned>(d) + 1u <= 1u) { // 0 or -1
            luaL_argcheck(L, d != 0, 2, "zero");
            lua_pushinteger(L, 0); // avoids the overflow of the smallest integer % -1
        } else
            lua_pushinteger(L, lua_tointeger(L, 1) % d);
    } else
        lua_pushnumber(L, fmodf(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

int math_modf(lua_State* L)
{
    if (lua_isinteger(L, 1)) {
        lua_settop(L, 1);
        lua_pushnumber(L, 0);
    } else {
        lua_Number n = luaL_checknumber(L, 1);
        lua_Number ip = (n < 0) ? ceilf(n) : floorf(n);
        PushNumInt(L, ip);
        lua_pushnumber(L, (n == ip) ? 0.0f : (n - ip)); // infinities have no fractional part
    }
    return 2;
}

int math_sqrt(lua_State* L)
{
    lua_pushnumber(L, sqrtf(luaL_checknumber(L, 1)));
    return 1;
}

int math_ult(lua_State* L)
{
    lua_Integer a = luaL_checkinteger(L, 1);
    lua_Integer b = luaL_checkinteger(L, 2);
    lua_pushboolean(L, static_cast<lua_Unsigned>(a) < static_cast<lua_Unsigned>(b));
    return 1;
}

int math_log(lua_State* L)
{
    lua_Number x = luaL_checknumber(L, 1);
    lua_Number res;
    if (lua_isnoneornil(L, 2))
        res = logf(x);
    else {
        lua_Number base = luaL_checknumber(L, 2);
        if (base == 2.0f)
            res = log2f(x);
        else if (base == 10.0f)
            res = log10f(x);
        else
            res = logf(x) / logf(base);
    }
    lua_pushnumber(L, res);
    return 1;
}

int math_exp(lua_State* L)
{
    lua_pushnumber(L, expf(luaL_checknumber(L, 1)));
    return 1;
}

int math_deg(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) * (180.0f / kPi));
    return 1;
}

int math_rad(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) * (kPi / 180.0f));
    return 1;
}

template <int Op>
int MinMax(lua_State* L)
{
    int n = lua_gettop(L);
    int best = 1;
    luaL_argcheck(L, n >= 1, 1, "value expected");
    for (int i = 2; i <= n; i++) {
        bool better = (Op == LUA_OPLT) ? lua_compare(L, i, best, LUA_OPLT) : lua_compare(L, best, i, LUA_OPLT);
        if (better)
            best = i;
    }
    lua_pushvalue(L, best);
    return 1;
}

int math_random(lua_State* L)
{
    double r = static_cast<double>(rand()) * kRandScale;
    lua_Integer low, up;
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, static_cast<lua_Number>(r));
        return 1;
    case 1:
        low = 1;
        up = luaL_checkinteger(L, 1);
        break;
    case 2:
        low = luaL_checkinteger(L, 1);
        up = luaL_checkinteger(L, 2);
        break;
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    luaL_argcheck(L, low <= up, 1, "interval is empty");
    luaL_argcheck(L, low >= 0 || up <= LUA_MAXINTEGER + low, 1, "interval too large");
    r *= static_cast<double>(static_cast<lua_Unsigned>(up - low) + 1u);
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<lua_Unsigned>(r) + static_cast<lua_Unsigned>(low)));
    return 1;
}

int math_randomseed(lua_State* L)
{
    lua_Integer n;
    if (lua_isinteger(L, 1))
        n = lua_tointeger(L, 1); // exact: a float would round seeds above 2^24
    else if (!FloatToInteger(truncf(luaL_checknumber(L, 1)), &n))
        n = 0;
    srand(static_cast<unsigned int>(n));
    (void)rand(); // the first value after seeding is poorly distributed
    return 0;
}

int math_type(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TNUMBER) {
        if (lua_isinteger(L, 1))
            lua_pushliteral(L, "integer");
        else
            lua_pushliteral(L, "float");
    } else {
        luaL_checkany(L, 1);
        lua_pushnil(L);
    }
    return 1;
}

int math_pow(lua_State* L)
{
    lua_pushnumber(L, powf(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

int math_frexp(lua_State* L)
{
    int e;
    lua_pushnumber(L, frexpf(luaL_checknumber(L, 1), &e));
    lua_pushinteger(L, e);
    return 2;
}

int math_ldexp(lua_State* L)
{
    lua_Number x = luaL_checknumber(L, 1);
    int e = static_cast<int>(luaL_checkinteger(L, 2));
    lua_pushnumber(L, ldexpf(x, e));
    return 1;
}

int math_log10(lua_State* L)
{
    lua_pushnumber(L, log10f(luaL_checknumber(L, 1)));
    return 1;
}

const luaL_Reg mathlib[] = {{"abs", math_abs},
                            {"acos", Unary<acosf>},
                            {"asin", Unary<asinf>},
                            {"atan", math_atan},
                            {"ceil", math_ceil},
                            {"cos", Unary<cosf>},
                            {"deg", math_deg},
                            {"exp", math_exp},
                            {"tointeger", math_toint},
                            {"floor", math_floor},
                            {"fmod", math_fmod},
                            {"ult", math_ult},
                            {"log", math_log},
                            {"max", MinMax<LUA_OPLE>},
                            {"min", MinMax<LUA_OPLT>},
                            {"modf", math_modf},
                            {"rad", math_rad},
                            {"random", math_random},
                            {"randomseed", math_randomseed},
                            {"sin", Unary<sinf>},
                            {"sqrt", math_sqrt},
                            {"tan", Unary<tanf>},
                            {"type", math_type},
                            {"atan2", math_atan},
                            {"cosh", Unary<coshf>},
                            {"sinh", Unary<sinhf>},
                            {"tanh", Unary<tanhf>},
                            {"pow", math_pow},
                            {"frexp", math_frexp},
                            {"ldexp", math_ldexp},
                            {"log10", math_log10},
                            {"pi", nullptr},
                            {"huge", nullptr},
                            {"maxinteger", nullptr},
                            {"mininteger", nullptr},
                            {nullptr, nullptr}};

} // namespace

int luaopen_math(lua_State* L)
{
    luaL_newlib(L, mathlib);
    lua_pushnumber(L, kPi);
    lua_setfield(L, -2, "pi");
    lua_pushnumber(L, HUGE_VALF);
    lua_setfield(L, -2, "huge");
    lua_pushinteger(L, LUA_MAXINTEGER);
    lua_setfield(L, -2, "maxinteger");
    lua_pushinteger(L, LUA_MININTEGER);
    lua_setfield(L, -2, "mininteger");
    return 1;
}
