// os library: time and date, environment, files by name and process exit; commands are never run.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

constexpr size_t kDateItemSize = 200;
// Conversions strftime accepts: single letters, then "E" and "O" forms (the '|' marks the longer groups).
constexpr const char* kStrftimeOptions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%"
                                         "||"
                                         "EcECExEXEyEY"
                                         "OdOeOHOIOmOMOSOuOUOVOwOWOy";
constexpr int kMaxDateField = INT32_MAX / 2;

int os_execute(lua_State* L)
{
    int en = errno;
    luaL_optstring(L, 1, nullptr);
    lua_pushnil(L);
    lua_pushstring(L, strerror(en));
    lua_pushinteger(L, en);
    return 3;
}

int os_remove(lua_State* L)
{
    const char* filename = luaL_checkstring(L, 1);
    return luaL_fileresult(L, remove(filename) == 0, filename);
}

int os_rename(lua_State* L)
{
    const char* fromname = luaL_checkstring(L, 1);
    const char* toname = luaL_checkstring(L, 2);
    return luaL_fileresult(L, rename(fromname, toname) == 0, nullptr);
}

int os_tmpname(lua_State* L)
{
    char buff[32];
    strcpy(buff, "/tmp/lua_XXXXXX");
    int fd = mkstemp(buff);
    if (fd == -1)
        return luaL_error(L, "unable to generate a unique filename");
    close(fd);
    lua_pushstring(L, buff);
    return 1;
}

int os_getenv(lua_State* L)
{
    lua_pushstring(L, getenv(luaL_checkstring(L, 1)));
    return 1;
}

int os_clock(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<double>(clock()) * 1e-6));
    return 1;
}

void SetField(lua_State* L, const char* key, int value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

void SetBoolField(lua_State* L, const char* key, int value)
{
    if (value < 0) // unknown
        return;
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

int GetBoolField(lua_State* L, const char* key)
{
    int res = (lua_getfield(L, -1, key) == LUA_TNIL) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return res;
}

int GetField(lua_State* L, const char* key, int d, int delta)
{
    int isnum;
    int t = lua_getfield(L, -1, key);
    lua_Integer res = lua_tointegerx(L, -1, &isnum);
    if (!isnum) {
        if (t != LUA_TNIL)
            return luaL_error(L, "field '%s' is not an integer", key);
        if (d < 0)
            return luaL_error(L, "field '%s' missing in date table", key);
        res = d;
    } else {
        if (!(-kMaxDateField <= res && res <= kMaxDateField))
            return luaL_error(L, "field '%s' out-of-bound", key);
        res -= delta;
    }
    lua_pop(L, 1);
    return static_cast<int>(res);
}

// Fills the date table on the top with the broken-down time.
void SetAllFields(lua_State* L, const struct tm* stm)
{
    SetField(L, "sec", stm->tm_sec);
    SetField(L, "min", stm->tm_min);
    SetField(L, "hour", stm->tm_hour);
    SetField(L, "day", stm->tm_mday);
    SetField(L, "month", stm->tm_mon + 1);
    SetField(L, "year", stm->tm_year + 1900);
    SetField(L, "wday", stm->tm_wday + 1);
    SetField(L, "yday", stm->tm_yday + 1);
    SetBoolField(L, "isdst", stm->tm_isdst);
}

// Copies one conversion of 's' into 'buff' (with its '%'); returns the rest of the format.
const char* CheckConversion(lua_State* L, const char* conv, ptrdiff_t convlen, char* buff)
{
    int oplen = 1;
    for (const char* option = kStrftimeOptions; *option != '\0' && oplen <= convlen; option += oplen) {
        if (*option == '|')
            oplen++;
        else if (memcmp(conv, option, static_cast<size_t>(oplen)) == 0) {
            buff[0] = '%';
            memcpy(buff + 1, conv, static_cast<size_t>(oplen));
            buff[oplen + 1] = '\0';
            return conv + oplen;
        }
    }
    luaL_argerror(L, 1, lua_pushfstring(L, "invalid conversion specifier '%%%s'", conv));
    return conv;
}

time_t CheckTime(lua_State* L, int arg)
{
    return static_cast<time_t>(luaL_checkinteger(L, arg));
}

int os_date(lua_State* L)
{
    size_t slen;
    const char* s = luaL_optlstring(L, 1, "%c", &slen);
    time_t t = lua_isnoneornil(L, 2) ? time(nullptr) : CheckTime(L, 2);
    const char* se = s + slen;
    struct tm tmr;
    struct tm* stm;
    if (*s == '!') {
        stm = gmtime_r(&t, &tmr);
        s++;
    } else
        stm = localtime_r(&t, &tmr);
    if (stm == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    if (strcmp(s, "*t") == 0) {
        lua_createtable(L, 0, 9);
        SetAllFields(L, stm);
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (s < se) {
        if (*s != '%') {
            luaL_addchar(&b, *s++);
            continue;
        }
        char cc[4];
        s = CheckConversion(L, s + 1, se - s - 1, cc);
        char* buff = luaL_prepbuffsize(&b, kDateItemSize);
        size_t reslen = strftime(buff, kDateItemSize, cc, stm);
        luaL_addsize(&b, reslen);
    }
    luaL_pushresult(&b);
    return 1;
}

int os_time(lua_State* L)
{
    time_t t;
    if (lua_isnoneornil(L, 1))
        t = time(nullptr);
    else {
        struct tm ts;
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_settop(L, 1);
        ts.tm_sec = GetField(L, "sec", 0, 0);
        ts.tm_min = GetField(L, "min", 0, 0);
        ts.tm_hour = GetField(L, "hour", 12, 0);
        ts.tm_mday = GetField(L, "day", -1, 0);
        ts.tm_mon = GetField(L, "month", -1, 1);
        ts.tm_year = GetField(L, "year", -1, 1900);
        ts.tm_isdst = GetBoolField(L, "isdst");
        t = mktime(&ts);
        SetAllFields(L, &ts); // the table now holds the normalised date
    }
    if (t != static_cast<time_t>(static_cast<lua_Integer>(t)))
        return luaL_error(L, "time result cannot be represented in this Lua installation");
    if (t == static_cast<time_t>(-1))
        lua_pushnil(L);
    else
        lua_pushinteger(L, static_cast<lua_Integer>(t));
    return 1;
}

int os_difftime(lua_State* L)
{
    time_t t1 = CheckTime(L, 1);
    time_t t2 = CheckTime(L, 2);
    lua_pushnumber(L, static_cast<lua_Number>(difftime(t1, t2)));
    return 1;
}

int os_setlocale(lua_State* L)
{
    static const int cat[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    static const char* const catnames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
    const char* l = luaL_optstring(L, 1, nullptr);
    int op = luaL_checkoption(L, 2, "all", catnames);
    lua_pushstring(L, setlocale(cat[op], l));
    return 1;
}

int os_exit(lua_State* L)
{
    int status;
    if (lua_isboolean(L, 1))
        status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    else
        status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
    if (lua_toboolean(L, 2))
        lua_close(L);
    exit(status);
}

const luaL_Reg syslib[] = {{"clock", os_clock},     {"date", os_date},       {"difftime", os_difftime},
                           {"execute", os_execute}, {"exit", os_exit},       {"getenv", os_getenv},
                           {"remove", os_remove},   {"rename", os_rename},   {"setlocale", os_setlocale},
                           {"time", os_time},       {"tmpname", os_tmpname}, {nullptr, nullptr}};

} // namespace

int luaopen_os(lua_State* L)
{
    luaL_newlib(L, syslib);
    return 1;
}
