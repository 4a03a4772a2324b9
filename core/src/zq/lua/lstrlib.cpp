// String library: byte/char access, case mapping, patterns, "format" and binary packing for 32-bit numbers.
#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"

namespace {

// Largest string the library builds: lengths must stay representable as a 32-bit lua_Integer.
constexpr size_t kMaxStrSize = static_cast<size_t>(LUA_MAXINTEGER);

// Turns a possibly negative string position into an absolute one (0 when before the start).
lua_Integer RelativePos(lua_Integer pos, size_t len)
{
    if (pos >= 0)
        return pos;
    if (static_cast<size_t>(-static_cast<int64_t>(pos)) > len)
        return 0;
    return static_cast<lua_Integer>(len) + pos + 1;
}

int str_len(lua_State* L)
{
    size_t l;
    luaL_checklstring(L, 1, &l);
    lua_pushinteger(L, static_cast<lua_Integer>(l));
    return 1;
}

int str_sub(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    lua_Integer start = RelativePos(luaL_checkinteger(L, 2), l);
    lua_Integer end = RelativePos(luaL_optinteger(L, 3, -1), l);
    if (start < 1)
        start = 1;
    if (end > static_cast<lua_Integer>(l))
        end = static_cast<lua_Integer>(l);
    if (start <= end)
        lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start) + 1);
    else
        lua_pushliteral(L, "");
    return 1;
}

int str_reverse(lua_State* L)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_checklstring(L, 1, &l);
    char* p = luaL_buffinitsize(L, &b, l);
    for (size_t i = 0; i < l; i++)
        p[i] = s[l - i - 1];
    luaL_pushresultsize(&b, l);
    return 1;
}

template <typename Map>
int MapChars(lua_State* L, Map map)
{
    size_t l;
    luaL_Buffer b;
    const char* s = luaL_checklstring(L, 1, &l);
    char* p = luaL_buffinitsize(L, &b, l);
    for (size_t i = 0; i < l; i++)
        p[i] = static_cast<char>(map(static_cast<unsigned char>(s[i])));
    luaL_pushresultsize(&b, l);
    return 1;
}

int str_lower(lua_State* L)
{
    return MapChars(L, [](int c) { return tolower(c); });
}

int str_upper(lua_State* L)
{
    return MapChars(L, [](int c) { return toupper(c); });
}

int str_rep(lua_State* L)
{
    size_t l, lsep;
    const char* s = luaL_checklstring(L, 1, &l);
    lua_Integer n = luaL_checkinteger(L, 2);
    const char* sep = luaL_optlstring(L, 3, "", &lsep);
    if (n <= 0 || l + lsep == 0) { // nothing to build (skips a long loop over empty pieces)
        lua_pushliteral(L, "");
        return 1;
    }
    if (l + lsep < l || l + lsep > kMaxStrSize / static_cast<size_t>(n))
        return luaL_error(L, "resulting string too large");
    size_t total = static_cast<size_t>(n) * l + static_cast<size_t>(n - 1) * lsep;
    luaL_Buffer b;
    char* p = luaL_buffinitsize(L, &b, total);
    while (n-- > 1) {
        memcpy(p, s, l);
        p += l;
        if (lsep > 0) {
            memcpy(p, sep, lsep);
            p += lsep;
        }
    }
    memcpy(p, s, l);
    luaL_pushresultsize(&b, total);
    return 1;
}

int str_byte(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    lua_Integer first = RelativePos(luaL_optinteger(L, 2, 1), l);
    lua_Integer last = RelativePos(luaL_optinteger(L, 3, first), l);
    if (first < 1)
        first = 1;
    if (last > static_cast<lua_Integer>(l))
        last = static_cast<lua_Integer>(l);
    if (first > last)
        return 0;
    if (static_cast<int64_t>(last) - first >= INT_MAX)
        return luaL_error(L, "string slice too long");
    int n = static_cast<int>(last - first) + 1;
    luaL_checkstack(L, n, "string slice too long");
    for (int i = 0; i < n; i++)
        lua_pushinteger(L, static_cast<unsigned char>(s[first + i - 1]));
    return n;
}

int str_char(lua_State* L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    char* p = luaL_buffinitsize(L, &b, static_cast<size_t>(n));
    for (int i = 1; i <= n; i++) {
        lua_Integer c = luaL_checkinteger(L, i);
        luaL_argcheck(L, static_cast<lua_Unsigned>(c) <= UCHAR_MAX, i, "value out of range");
        p[i - 1] = static_cast<char>(static_cast<unsigned char>(c));
    }
    luaL_pushresultsize(&b, static_cast<size_t>(n));
    return 1;
}

int DumpWriter(lua_State*, const void* p, size_t sz, void* ud)
{
    luaL_addlstring(static_cast<luaL_Buffer*>(ud), static_cast<const char*>(p), sz);
    return 0;
}

int str_dump(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    int strip = lua_toboolean(L, 2);
    lua_settop(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (lua_dump(L, DumpWriter, &b, strip) != 0)
        return luaL_error(L, "unable to dump given function");
    luaL_pushresult(&b);
    return 1;
}

// ---- pattern matching ----

constexpr int kMaxCaptures = 32;
constexpr int kMaxMatchDepth = 200;
constexpr char kEsc = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;

struct MatchState
{
    const char* srcInit;
    const char* srcEnd;
    const char* patEnd;
    lua_State* L;
    int depth; // remaining recursion budget
    int level; // captures opened so far
    struct
    {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

const char* DoMatch(MatchState* ms, const char* s, const char* p);

int CheckCaptureIndex(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

int OpenCaptureToClose(MatchState* ms)
{
    for (int level = ms->level - 1; level >= 0; level--)
        if (ms->capture[level].len == kCapUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the end of the single-character class starting at p.
const char* ClassEnd(MatchState* ms, const char* p)
{
    char c = *p++;
    if (c == kEsc) {
        if (p == ms->patEnd)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (*p == '^')
            p++;
        do {
            if (p == ms->patEnd)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            c = *p++;
            if (c == kEsc && p < ms->patEnd)
                p++;
        } while (*p != ']');
        return p + 1;
    }
    return p;
}

bool MatchClass(int c, int cl)
{
    bool res;
    switch (tolower(cl)) {
    case 'a':
        res = isalpha(c);
        break;
    case 'c':
        res = iscntrl(c);
        break;
    case 'd':
        res = isdigit(c);
        break;
    case 'g':
        res = isgraph(c);
        break;
    case 'l':
        res = islower(c);
        break;
    case 'p':
        res = ispunct(c);
        break;
    case 's':
        res = isspace(c);
        break;
    case 'u':
        res = isupper(c);
        break;
    case 'w':
        res = isalnum(c);
        break;
    case 'x':
        res = isxdigit(c);
        break;
    case 'z':
        res = (c == 0);
        break; // deprecated, kept for old scripts
    default:
        return cl == c;
    }
    return isupper(cl) ? !res : res;
}

// p points at '[', ec at the closing ']'.
bool MatchBracketClass(int c, const char* p, const char* ec)
{
    bool found = true;
    if (*(p + 1) == '^') {
        found = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEsc) {
            p++;
            if (MatchClass(c, static_cast<unsigned char>(*p)))
                return found;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return found;
        } else if (static_cast<unsigned char>(*p) == c)
            return found;
    }
    return !found;
}

bool SingleMatch(MatchState* ms, const char* s, const char* p, const char* ep)
{
    if (s >= ms->srcEnd)
        return false;
    int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.':
        return true;
    case kEsc:
        return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[':
        return MatchBracketClass(c, p, ep - 1);
    default:
        return static_cast<unsigned char>(*p) == c;
    }
}

const char* MatchBalance(MatchState* ms, const char* s, const char* p)
{
    if (p >= ms->patEnd - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->srcEnd || *s != *p)
        return nullptr;
    char open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < ms->srcEnd) {
        if (*s == close) {
            if (--depth == 0)
                return s + 1;
        } else if (*s == open)
            depth++;
    }
    return nullptr;
}

const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (SingleMatch(ms, s + i, p, ep))
        i++;
    while (i >= 0) {
        const char* res = DoMatch(ms, s + i, ep + 1);
        if (res)
            return res;
        i--;
    }
    return nullptr;
}

const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        const char* res = DoMatch(ms, s, ep + 1);
        if (res != nullptr)
            return res;
        if (SingleMatch(ms, s, p, ep))
            s++;
        else
            return nullptr;
    }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what)
{
    if (ms->level >= kMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level++;
    const char* res = DoMatch(ms, s, p);
    if (res == nullptr)
        ms->level--;
    return res;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p)
{
    int l = OpenCaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = DoMatch(ms, s, p);
    if (res == nullptr)
        ms->capture[l].len = kCapUnfinished;
    return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l)
{
    l = CheckCaptureIndex(ms, l);
    size_t len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->srcEnd - s) >= len && memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

const char* DoMatch(MatchState* ms, const char* s, const char* p)
{
    if (ms->depth-- == 0)
        luaL_error(ms->L, "pattern too complex");
    while (p != ms->patEnd) {
        switch (*p) {
        case '(':
            s = (*(p + 1) == ')') ? StartCapture(ms, s, p + 2, kCapPosition)
                                  : StartCapture(ms, s, p + 1, kCapUnfinished);
            goto done;
        case ')':
            s = EndCapture(ms, s, p + 1);
            goto done;
        case '$':
            if (p + 1 != ms->patEnd)
                break; // an ordinary '$' in the middle of the pattern
            s = (s == ms->srcEnd) ? s : nullptr;
            goto done;
        case kEsc:
            switch (*(p + 1)) {
            case 'b':
                s = MatchBalance(ms, s, p + 2);
                if (s != nullptr) {
                    p += 4;
                    continue;
                }
                goto done;
            case 'f': {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = ClassEnd(ms, p);
                int prev = (s == ms->srcInit) ? '\0' : static_cast<unsigned char>(*(s - 1));
                int cur = (s < ms->srcEnd) ? static_cast<unsigned char>(*s) : '\0';
                if (!MatchBracketClass(prev, p, ep - 1) && MatchBracketClass(cur, p, ep - 1)) {
                    p = ep;
                    continue;
                }
                s = nullptr;
                goto done;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                s = MatchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                if (s != nullptr) {
                    p += 2;
                    continue;
                }
                goto done;
            default:
                break;
            }
            break;
        default:
            break;
        }
        // A single-character class, possibly followed by a repetition suffix.
        const char* ep = ClassEnd(ms, p);
        if (!SingleMatch(ms, s, p, ep)) {
            if (*ep == '*' || *ep == '?' || *ep == '-') {
                p = ep + 1; // the class may match zero times
                continue;
            }
            s = nullptr;
        } else {
            switch (*ep) {
            case '?': {
                const char* res = DoMatch(ms, s + 1, ep + 1);
                if (res != nullptr)
                    s = res;
                else {
                    p = ep + 1;
                    continue;
                }
                break;
            }
            case '+':
                s = MaxExpand(ms, s + 1, p, ep);
                break;
            case '*':
                s = MaxExpand(ms, s, p, ep);
                break;
            case '-':
                s = MinExpand(ms, s, p, ep);
                break;
            default:
                s++;
                p = ep;
                continue;
            }
        }
        goto done;
    }
done:
    ms->depth++;
    return s;
}

const char* FindPlain(const char* s, size_t ls, const char* p, size_t lp)
{
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    const char* last = s + (ls - lp);
    for (; s <= last; s++) {
        const void* hit = memchr(s, *p, static_cast<size_t>(last - s) + 1);
        if (hit == nullptr)
            return nullptr;
        s = static_cast<const char*>(hit);
        if (memcmp(s + 1, p + 1, lp - 1) == 0)
            return s;
    }
    return nullptr;
}

void PushOneCapture(MatchState* ms, int i, const char* s, const char* e)
{
    if (i >= ms->level) {
        if (i != 0)
            luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        lua_pushlstring(ms->L, s, static_cast<size_t>(e - s)); // the whole match
        return;
    }
    ptrdiff_t l = ms->capture[i].len;
    if (l == kCapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (l == kCapPosition)
        lua_pushinteger(ms->L, static_cast<lua_Integer>(ms->capture[i].init - ms->srcInit) + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

int PushCaptures(MatchState* ms, const char* s, const char* e)
{
    int n = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; i++)
        PushOneCapture(ms, i, s, e);
    return n;
}

bool HasSpecials(const char* p, size_t l)
{
    size_t upto = 0;
    do {
        if (strpbrk(p + upto, kSpecials))
            return true;
        upto += strlen(p + upto) + 1; // look past embedded zeros
    } while (upto <= l);
    return false;
}

void InitMatch(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    ms->L = L;
    ms->depth = kMaxMatchDepth;
    ms->srcInit = s;
    ms->srcEnd = s + ls;
    ms->patEnd = p + lp;
    ms->level = 0;
}

void ResetMatch(MatchState* ms)
{
    ms->level = 0;
    ms->depth = kMaxMatchDepth;
}

int FindOrMatch(lua_State* L, bool find)
{
    size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    lua_Integer init = RelativePos(luaL_optinteger(L, 3, 1), ls);
    if (init < 1)
        init = 1;
    if (init > static_cast<lua_Integer>(ls) + 1) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || !HasSpecials(p, lp))) {
        const char* hit = FindPlain(s + init - 1, ls - static_cast<size_t>(init) + 1, p, lp);
        if (hit != nullptr) {
            lua_pushinteger(L, static_cast<lua_Integer>(hit - s) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(hit - s + static_cast<ptrdiff_t>(lp)));
            return 2;
        }
    } else {
        MatchState ms;
        const char* s1 = s + init - 1;
        bool anchor = (*p == '^');
        if (anchor) {
            p++;
            lp--;
        }
        InitMatch(&ms, L, s, ls, p, lp);
        do {
            ResetMatch(&ms);
            const char* e = DoMatch(&ms, s1, p);
            if (e != nullptr) {
                if (find) {
                    lua_pushinteger(L, static_cast<lua_Integer>(s1 - s) + 1);
                    lua_pushinteger(L, static_cast<lua_Integer>(e - s));
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, e);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int str_find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int str_match(lua_State* L)
{
    return FindOrMatch(L, false);
}

int GmatchStep(lua_State* L)
{
    size_t ls, lp;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    MatchState ms;
    InitMatch(&ms, L, s, ls, p, lp);
    for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= ms.srcEnd; src++) {
        ResetMatch(&ms);
        const char* e = DoMatch(&ms, src, p);
        if (e != nullptr) {
            lua_Integer next = static_cast<lua_Integer>(e - s);
            if (e == src)
                next++; // an empty match must still advance
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int str_gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchStep, 3);
    return 1;
}

void AddReplacementString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    size_t l;
    lua_State* L = ms->L;
    const char* news = lua_tolstring(L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != kEsc) {
            luaL_addchar(b, news[i]);
            continue;
        }
        i++;
        if (!isdigit(static_cast<unsigned char>(news[i]))) {
            if (news[i] != kEsc)
                luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
            luaL_addchar(b, news[i]);
        } else if (news[i] == '0')
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        else {
            PushOneCapture(ms, news[i] - '1', s, e);
            luaL_tolstring(L, -1, nullptr);
            lua_remove(L, -2);
            luaL_addvalue(b);
        }
    }
}

void AddReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int tr)
{
    lua_State* L = ms->L;
    switch (tr) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        AddReplacementString(ms, b, s, e);
        return;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s)); // keep the original text
    } else if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
}

int str_gsub(lua_State* L)
{
    size_t srcl, lp;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    int tr = lua_type(L, 3);
    lua_Integer maxRepl = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    bool anchor = (*p == '^');
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    MatchState ms;
    InitMatch(&ms, L, src, srcl, p, lp);
    lua_Integer n = 0;
    while (n < maxRepl) {
        ResetMatch(&ms);
        const char* e = DoMatch(&ms, src, p);
        if (e != nullptr) {
            n++;
            AddReplacement(&ms, &b, src, e, tr);
        }
        if (e != nullptr && e > src)
            src = e;
        else if (src < ms.srcEnd)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

// ---- format ----

constexpr const char* kFormatFlags = "-+ #0";
constexpr size_t kMaxItem = 120 + FLT_MAX_10_EXP; // 158: the widest "%99.99f" of a float
constexpr size_t kMaxFormat = 32;

void AddQuoted(lua_State* L, luaL_Buffer* b, int arg)
{
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    luaL_addchar(b, '"');
    while (l--) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\' || c == '\n') {
            luaL_addchar(b, '\\');
            luaL_addchar(b, static_cast<char>(c));
        } else if (c == '\0' || iscntrl(c)) {
            char buff[10];
            if (!isdigit(static_cast<unsigned char>(*(s + 1))))
                snprintf(buff, sizeof buff, "\\%d", static_cast<int>(c));
            else
                snprintf(buff, sizeof buff, "\\%03d", static_cast<int>(c));
            luaL_addstring(b, buff);
        } else
            luaL_addchar(b, static_cast<char>(c));
        s++;
    }
    luaL_addchar(b, '"');
}

// Copies one conversion spec ("%-5.2f" minus the '%') into form; returns the conversion character's position.
const char* ScanFormat(lua_State* L, const char* strfrmt, char* form)
{
    const char* p = strfrmt;
    while (*p != '\0' && strchr(kFormatFlags, *p) != nullptr)
        p++;
    if (static_cast<size_t>(p - strfrmt) > strlen(kFormatFlags))
        luaL_error(L, "invalid format (repeated flags)");
    if (isdigit(static_cast<unsigned char>(*p)))
        p++;
    if (isdigit(static_cast<unsigned char>(*p)))
        p++;
    if (*p == '.') {
        p++;
        if (isdigit(static_cast<unsigned char>(*p)))
            p++;
        if (isdigit(static_cast<unsigned char>(*p)))
            p++;
    }
    if (isdigit(static_cast<unsigned char>(*p)))
        luaL_error(L, "invalid format (width or precision too long)");
    *(form++) = '%';
    memcpy(form, strfrmt, static_cast<size_t>(p - strfrmt) + 1);
    form += (p - strfrmt) + 1;
    *form = '\0';
    return p;
}

int str_format(lua_State* L)
{
    int top = lua_gettop(L);
    int arg = 1;
    size_t sfl;
    const char* strfrmt = luaL_checklstring(L, arg, &sfl);
    const char* strfrmtEnd = strfrmt + sfl;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (strfrmt < strfrmtEnd) {
        if (*strfrmt != '%') {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        if (*++strfrmt == '%') {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        char form[kMaxFormat];
        char* buff = luaL_prepbuffsize(&b, kMaxItem);
        int nb = 0;
        if (++arg > top)
            luaL_argerror(L, arg, "no value");
        strfrmt = ScanFormat(L, strfrmt, form);
        switch (*strfrmt++) {
        case 'c':
            nb = snprintf(buff, kMaxItem, form, static_cast<int>(luaL_checkinteger(L, arg)));
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            lua_Integer n = luaL_checkinteger(L, arg);
            nb = snprintf(buff, kMaxItem, form, static_cast<LUAI_UACINT>(n));
            break;
        }
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            double n = static_cast<double>(luaL_checknumber(L, arg));
            nb = snprintf(buff, kMaxItem, form, n);
            break;
        }
        case 'q':
            AddQuoted(L, &b, arg);
            break;
        case 's': {
            size_t l;
            const char* s = luaL_tolstring(L, arg, &l);
            if (form[2] == '\0')
                luaL_addvalue(&b); // a plain "%s" keeps the whole value, zeros included
            else {
                luaL_argcheck(L, l == strlen(s), arg, "string contains zeros");
                if (strchr(form, '.') == nullptr && l >= 100)
                    luaL_addvalue(&b); // too long for the item buffer; no precision to apply
                else {
                    nb = snprintf(buff, kMaxItem, form, s);
                    lua_pop(L, 1);
                }
            }
            break;
        }
        default:
            return luaL_error(L, "invalid option '%%%c' to 'format'", *(strfrmt - 1));
        }
        if (nb < 0 || static_cast<size_t>(nb) >= kMaxItem)
            return luaL_error(L, "invalid conversion '%s' to 'format'", form);
        luaL_addsize(&b, static_cast<size_t>(nb));
    }
    luaL_pushresult(&b);
    return 1;
}

// ---- pack / unpack ----

constexpr int kMaxIntSize = 16;
constexpr int kByteBits = 8;
constexpr int kByteMask = 0xFF;
constexpr int kIntSize = static_cast<int>(sizeof(lua_Integer));
constexpr int kSizeTSize = 4; // the configured size of "T" and of "s" length prefixes
constexpr int kNativeMaxAlign = 8;
constexpr size_t kMaxPackSize = static_cast<size_t>(LUA_MAXINTEGER);

enum class KOption
{
    Int,
    Uint,
    Float,
    Double,
    Char,
    String,
    Zstr,
    Padding,
    PaddAlign,
    Nop
};

struct PackHeader
{
    lua_State* L;
    bool little;
    int maxAlign;
};

bool IsDigit(int c)
{
    return '0' <= c && c <= '9';
}

int GetNum(const char** fmt, int df)
{
    if (!IsDigit(**fmt))
        return df;
    int a = 0;
    do {
        a = a * 10 + (*((*fmt)++) - '0');
    } while (IsDigit(**fmt) && a <= (static_cast<int>(kMaxPackSize) - 9) / 10);
    return a;
}

int GetNumLimit(PackHeader* h, const char** fmt, int df)
{
    int sz = GetNum(fmt, df);
    if (sz > kMaxIntSize || sz <= 0)
        luaL_error(h->L, "integral size (%d) out of limits [1,%d]", sz, kMaxIntSize);
    return sz;
}

KOption GetOption(PackHeader* h, const char** fmt, int* size)
{
    int opt = *((*fmt)++);
    *size = 0;
    switch (opt) {
    case 'b':
        *size = 1;
        return KOption::Int;
    case 'B':
        *size = 1;
        return KOption::Uint;
    case 'h':
        *size = 2;
        return KOption::Int;
    case 'H':
        *size = 2;
        return KOption::Uint;
    case 'l':
        *size = 8;
        return KOption::Int;
    case 'L':
        *size = 8;
        return KOption::Uint;
    case 'j':
        *size = kIntSize;
        return KOption::Int;
    case 'J':
        *size = kIntSize;
        return KOption::Uint;
    case 'T':
        *size = kSizeTSize;
        return KOption::Uint;
    case 'f':
        *size = 4;
        return KOption::Float;
    case 'n':
        *size = static_cast<int>(sizeof(lua_Number));
        return KOption::Float;
    case 'd':
        *size = 8;
        return KOption::Double;
    case 'i':
        *size = GetNumLimit(h, fmt, 4);
        return KOption::Int;
    case 'I':
        *size = GetNumLimit(h, fmt, 4);
        return KOption::Uint;
    case 's':
        *size = GetNumLimit(h, fmt, kSizeTSize);
        return KOption::String;
    case 'c':
        *size = GetNum(fmt, -1);
        if (*size == -1)
            luaL_error(h->L, "missing size for format option 'c'");
        return KOption::Char;
    case 'z':
        return KOption::Zstr;
    case 'x':
        *size = 1;
        return KOption::Padding;
    case 'X':
        return KOption::PaddAlign;
    case ' ':
        break;
    case '<':
        h->little = true;
        break;
    case '>':
        h->little = false;
        break;
    case '=':
        h->little = true;
        break; // native order is little-endian
    case '!':
        h->maxAlign = GetNumLimit(h, fmt, kNativeMaxAlign);
        break;
    default:
        luaL_error(h->L, "invalid format option '%c'", opt);
    }
    return KOption::Nop;
}

// Reads the next option and the padding needed before it for the current position.
KOption GetDetails(PackHeader* h, size_t totalSize, const char** fmt, int* psize, int* ntoalign)
{
    KOption opt = GetOption(h, fmt, psize);
    int align = *psize;
    if (opt == KOption::PaddAlign) {
        if (**fmt == '\0' || GetOption(h, fmt, &align) == KOption::Char || align == 0)
            luaL_argerror(h->L, 1, "invalid next option for option 'X'");
    }
    if (align <= 1 || opt == KOption::Char)
        *ntoalign = 0;
    else {
        if (align > h->maxAlign)
            align = h->maxAlign;
        if ((align & (align - 1)) != 0)
            luaL_argerror(h->L, 1, "format asks for alignment not power of 2");
        *ntoalign = (align - static_cast<int>(totalSize & static_cast<size_t>(align - 1))) & (align - 1);
    }
    return opt;
}

void PackInt(luaL_Buffer* b, lua_Unsigned n, bool little, int size, bool negative)
{
    char* buff = luaL_prepbuffsize(b, static_cast<size_t>(size));
    buff[little ? 0 : size - 1] = static_cast<char>(n & kByteMask);
    for (int i = 1; i < size; i++) {
        n = (i < kIntSize) ? (n >> kByteBits) : 0;
        unsigned char byte = (i < kIntSize) ? static_cast<unsigned char>(n & kByteMask) : (negative ? 0xFF : 0);
        buff[little ? i : size - 1 - i] = static_cast<char>(byte);
    }
    luaL_addsize(b, static_cast<size_t>(size));
}

void CopyWithEndian(char* dest, const char* src, int size, bool little)
{
    if (little) // the native order
        memcpy(dest, src, static_cast<size_t>(size));
    else
        for (int i = 0; i < size; i++)
            dest[i] = src[size - 1 - i];
}

int str_pack(lua_State* L)
{
    PackHeader h{L, true, 1};
    const char* fmt = luaL_checkstring(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int arg = 1;
    size_t totalSize = 0;
    lua_pushnil(L); // mark to separate arguments from the buffer's box
    while (*fmt != '\0') {
        int size, ntoalign;
        KOption opt = GetDetails(&h, totalSize, &fmt, &size, &ntoalign);
        totalSize += static_cast<size_t>(ntoalign + size);
        while (ntoalign-- > 0)
            luaL_addchar(&b, '\0');
        arg++;
        switch (opt) {
        case KOption::Int: {
            lua_Integer n = luaL_checkinteger(L, arg);
            if (size < kIntSize) {
                lua_Integer lim = static_cast<lua_Integer>(1) << ((size * kByteBits) - 1);
                luaL_argcheck(L, -lim <= n && n < lim, arg, "integer overflow");
            }
            PackInt(&b, static_cast<lua_Unsigned>(n), h.little, size, n < 0);
            break;
        }
        case KOption::Uint: {
            lua_Integer n = luaL_checkinteger(L, arg);
            if (size < kIntSize)
                luaL_argcheck(L, static_cast<lua_Unsigned>(n) < (static_cast<lua_Unsigned>(1) << (size * kByteBits)),
                              arg, "unsigned overflow");
            PackInt(&b, static_cast<lua_Unsigned>(n), h.little, size, false);
            break;
        }
        case KOption::Float: {
            float f = static_cast<float>(luaL_checknumber(L, arg));
            char* buff = luaL_prepbuffsize(&b, sizeof f);
            CopyWithEndian(buff, reinterpret_cast<const char*>(&f), sizeof f, h.little);
            luaL_addsize(&b, sizeof f);
            break;
        }
        case KOption::Double: {
            double d = static_cast<double>(luaL_checknumber(L, arg));
            char* buff = luaL_prepbuffsize(&b, sizeof d);
            CopyWithEndian(buff, reinterpret_cast<const char*>(&d), sizeof d, h.little);
            luaL_addsize(&b, sizeof d);
            break;
        }
        case KOption::Char: {
            size_t len;
            const char* s = luaL_checklstring(L, arg, &len);
            luaL_argcheck(L, len == static_cast<size_t>(size), arg, "wrong length");
            luaL_addlstring(&b, s, static_cast<size_t>(size));
            break;
        }
        case KOption::String: {
            size_t len;
            const char* s = luaL_checklstring(L, arg, &len);
            luaL_argcheck(L, size >= 8 || len < (static_cast<uint64_t>(1) << (size * kByteBits)), arg,
                          "string length does not fit in given size");
            PackInt(&b, static_cast<lua_Unsigned>(len), h.little, size, false);
            luaL_addlstring(&b, s, len);
            totalSize += len;
            break;
        }
        case KOption::Zstr: {
            size_t len;
            const char* s = luaL_checklstring(L, arg, &len);
            luaL_argcheck(L, strlen(s) == len, arg, "string contains zeros");
            luaL_addlstring(&b, s, len);
            luaL_addchar(&b, '\0');
            totalSize += len + 1;
            break;
        }
        case KOption::Padding:
            luaL_addchar(&b, '\0');
            arg--;
            break;
        case KOption::PaddAlign:
        case KOption::Nop:
            arg--;
            break;
        }
    }
    luaL_pushresult(&b);
    return 1;
}

int str_packsize(lua_State* L)
{
    PackHeader h{L, true, 1};
    const char* fmt = luaL_checkstring(L, 1);
    size_t totalSize = 0;
    while (*fmt != '\0') {
        int size, ntoalign;
        KOption opt = GetDetails(&h, totalSize, &fmt, &size, &ntoalign);
        size += ntoalign;
        luaL_argcheck(L, totalSize <= kMaxPackSize - static_cast<size_t>(size), 1, "format result too large");
        totalSize += static_cast<size_t>(size);
        luaL_argcheck(L, opt != KOption::String && opt != KOption::Zstr, 1, "variable-length format");
    }
    lua_pushinteger(L, static_cast<lua_Integer>(totalSize));
    return 1;
}

lua_Integer UnpackInt(lua_State* L, const char* str, bool little, int size, bool isSigned)
{
    lua_Unsigned res = 0;
    int limit = (size <= kIntSize) ? size : kIntSize;
    for (int i = limit - 1; i >= 0; i--) {
        res <<= kByteBits;
        res |= static_cast<lua_Unsigned>(static_cast<unsigned char>(str[little ? i : size - 1 - i]));
    }
    if (size < kIntSize) {
        if (isSigned) {
            lua_Unsigned mask = static_cast<lua_Unsigned>(1) << (size * kByteBits - 1);
            res = ((res ^ mask) - mask); // sign-extend
        }
    } else if (size > kIntSize) {
        int fill = (!isSigned || static_cast<lua_Integer>(res) >= 0) ? 0 : kByteMask;
        for (int i = limit; i < size; i++)
            if (static_cast<unsigned char>(str[little ? i : size - 1 - i]) != fill)
                luaL_error(L, "%d-byte integer does not fit into Lua Integer", size);
    }
    return static_cast<lua_Integer>(res);
}

int str_unpack(lua_State* L)
{
    PackHeader h{L, true, 1};
    const char* fmt = luaL_checkstring(L, 1);
    size_t ld;
    const char* data = luaL_checklstring(L, 2, &ld);
    size_t pos = static_cast<size_t>(RelativePos(luaL_optinteger(L, 3, 1), ld)) - 1;
    luaL_argcheck(L, pos <= ld, 3, "initial position out of string");
    int n = 0;
    while (*fmt != '\0') {
        int size, ntoalign;
        KOption opt = GetDetails(&h, pos, &fmt, &size, &ntoalign);
        if (static_cast<size_t>(ntoalign) + static_cast<size_t>(size) > ld - pos)
            luaL_argerror(L, 2, "data string too short");
        pos += static_cast<size_t>(ntoalign);
        luaL_checkstack(L, 2, "too many results");
        n++;
        switch (opt) {
        case KOption::Int:
        case KOption::Uint:
            lua_pushinteger(L, UnpackInt(L, data + pos, h.little, size, opt == KOption::Int));
            break;
        case KOption::Float: {
            float f;
            CopyWithEndian(reinterpret_cast<char*>(&f), data + pos, sizeof f, h.little);
            lua_pushnumber(L, static_cast<lua_Number>(f));
            break;
        }
        case KOption::Double: {
            double d;
            CopyWithEndian(reinterpret_cast<char*>(&d), data + pos, sizeof d, h.little);
            lua_pushnumber(L, static_cast<lua_Number>(d));
            break;
        }
        case KOption::Char:
            lua_pushlstring(L, data + pos, static_cast<size_t>(size));
            break;
        case KOption::String: {
            size_t len = static_cast<lua_Unsigned>(UnpackInt(L, data + pos, h.little, size, false));
            luaL_argcheck(L, len <= ld - pos - static_cast<size_t>(size), 2, "data string too short");
            lua_pushlstring(L, data + pos + size, len);
            pos += len;
            break;
        }
        case KOption::Zstr: {
            size_t len = strnlen(data + pos, ld - pos);
            luaL_argcheck(L, pos + len < ld, 2, "unfinished string for format 'z'");
            lua_pushlstring(L, data + pos, len);
            pos += len + 1;
            break;
        }
        case KOption::PaddAlign:
        case KOption::Padding:
        case KOption::Nop:
            n--;
            break;
        }
        pos += static_cast<size_t>(size);
    }
    lua_pushinteger(L, static_cast<lua_Integer>(pos) + 1);
    return n + 1;
}

const luaL_Reg strlib[] = {{"byte", str_byte},         {"char", str_char},     {"dump", str_dump},
                           {"find", str_find},         {"format", str_format}, {"gmatch", str_gmatch},
                           {"gsub", str_gsub},         {"len", str_len},       {"lower", str_lower},
                           {"match", str_match},       {"rep", str_rep},       {"reverse", str_reverse},
                           {"sub", str_sub},           {"upper", str_upper},   {"pack", str_pack},
                           {"packsize", str_packsize}, {"unpack", str_unpack}, {nullptr, nullptr}};

void CreateStringMetatable(lua_State* L)
{
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "");
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

} // namespace

int luaopen_string(lua_State* L)
{
    luaL_newlib(L, strlib);
    CreateStringMetatable(L);
    return 1;
}
