// Lexer: tokens, numerals, strings with escapes, long brackets and comments.
#include <clocale>

#include "zq/lua/llex.h"
#include "zq/lua/lparser.h"

namespace {

const char* const luaX_tokens[] = {
    "and",  "break",   "do",        "else",  "elseif", "end",      "false",     "for",    "function", "goto",
    "if",   "in",      "interface", "local", "nil",    "not",      "or",        "repeat", "return",   "then",
    "true", "typedef", "until",     "while", "//",     "..",       "...",       "==",     ">=",       "<=",
    "~=",   "<<",      ">>",        "::",    "<eof>",  "<number>", "<integer>", "<name>", "<string>"};

// ASCII-only character classes.
inline bool lislalpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool lisdigit(int c)
{
    return c >= '0' && c <= '9';
}
inline bool lislalnum(int c)
{
    return lislalpha(c) || lisdigit(c);
}
inline bool lisspace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool lisxdigit(int c)
{
    return lisdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool currIsNewline(LexState* ls)
{
    return ls->current == '\n' || ls->current == '\r';
}

inline void next(LexState* ls)
{
    ls->current = zgetc(ls->z);
}

[[noreturn]] void lexerror(LexState* ls, const char* msg, int token);

void save(LexState* ls, int c)
{
    Mbuffer* b = ls->buff;
    if (b->n + 1 > b->buffsize) {
        if (b->buffsize >= MAX_SIZE / 2)
            lexerror(ls, "lexical element too long", 0);
        size_t newsize = b->buffsize * 2;
        if (newsize < LUA_MINBUFFER)
            newsize = LUA_MINBUFFER;
        b->buffer = static_cast<char*>(luaM_realloc_(ls->L, b->buffer, b->buffsize, newsize));
        b->buffsize = (uint32_t)newsize;
    }
    b->buffer[b->n++] = (char)c;
}

inline void save_and_next(LexState* ls)
{
    save(ls, ls->current);
    next(ls);
}

const char* txtToken(LexState* ls, int token)
{
    switch (token) {
    case TK_NAME:
    case TK_STRING:
    case TK_FLT:
    case TK_INT:
        save(ls, '\0');
        return luaO_pushfstring(ls->L, "'%s'", ls->buff->buffer);
    default:
        return luaX_token2str(ls, token);
    }
}

void lexerror(LexState* ls, const char* msg, int token)
{
    msg = luaG_addinfo(ls->L, msg, ls->source, ls->linenumber);
    if (token)
        luaO_pushfstring(ls->L, "%s near %s", msg, txtToken(ls, token));
    luaD_throw(ls->L, LUA_ERRSYNTAX);
}

void inclinenumber(LexState* ls)
{
    int old = ls->current;
    next(ls);
    if (currIsNewline(ls) && ls->current != old)
        next(ls);
    if (++ls->linenumber >= INT32_MAX)
        lexerror(ls, "chunk has too many lines", 0);
}

bool check_next1(LexState* ls, int c)
{
    if (ls->current == c) {
        next(ls);
        return true;
    }
    return false;
}

bool check_next2(LexState* ls, const char* set)
{
    if (ls->current == set[0] || ls->current == set[1]) {
        save_and_next(ls);
        return true;
    }
    return false;
}

void trydecpoint(LexState* ls, TValue* o)
{
    char old = ls->decpoint;
    const char* dp = localeconv()->decimal_point;
    ls->decpoint = dp && dp[0] ? dp[0] : '.';
    for (uint32_t i = 0; i < ls->buff->n; i++) {
        if (ls->buff->buffer[i] == old)
            ls->buff->buffer[i] = ls->decpoint;
    }
    if (luaO_str2num(ls->buff->buffer, o) == 0) {
        for (uint32_t i = 0; i < ls->buff->n; i++) {
            if (ls->buff->buffer[i] == ls->decpoint)
                ls->buff->buffer[i] = '.';
        }
        lexerror(ls, "malformed number", TK_FLT);
    }
}

int read_numeral(LexState* ls, SemInfo* seminfo)
{
    TValue obj;
    const char* expo = "Ee";
    int first = ls->current;
    save_and_next(ls);
    if (first == '0' && check_next2(ls, "xX"))
        expo = "Pp";
    for (;;) {
        if (check_next2(ls, expo))
            check_next2(ls, "-+");
        if (lisxdigit(ls->current))
            save_and_next(ls);
        else if (ls->current == '.')
            save_and_next(ls);
        else
            break;
    }
    save(ls, '\0');
    for (uint32_t i = 0; i < ls->buff->n; i++) {
        if (ls->buff->buffer[i] == '.')
            ls->buff->buffer[i] = ls->decpoint;
    }
    if (luaO_str2num(ls->buff->buffer, &obj) == 0)
        trydecpoint(ls, &obj);
    if (ttisinteger(&obj)) {
        seminfo->i = ivalue(&obj);
        return TK_INT;
    }
    seminfo->r = fltvalue(&obj);
    return TK_FLT;
}

// Reads '[=*[' or ']=*]'; returns the number of '=' or -1 when the sequence is not well formed.
int skip_sep(LexState* ls)
{
    int count = 0;
    int s = ls->current;
    save_and_next(ls);
    while (ls->current == '=') {
        save_and_next(ls);
        count++;
    }
    return ls->current == s ? count : (-count) - 1;
}

void read_long_string(LexState* ls, SemInfo* seminfo, int sep)
{
    int line = ls->linenumber;
    save_and_next(ls);
    if (currIsNewline(ls))
        inclinenumber(ls);
    for (;;) {
        switch (ls->current) {
        case EOZ: {
            const char* what = seminfo ? "string" : "comment";
            const char* msg = luaO_pushfstring(ls->L, "unfinished long %s (starting at line %d)", what, line);
            lexerror(ls, msg, TK_EOS);
        }
        case ']':
            if (skip_sep(ls) == sep) {
                save_and_next(ls);
                goto endloop;
            }
            break;
        case '\n':
        case '\r':
            save(ls, '\n');
            inclinenumber(ls);
            if (!seminfo)
                luaZ_resetbuffer(ls->buff);
            break;
        default:
            if (seminfo)
                save_and_next(ls);
            else
                next(ls);
        }
    }
endloop:
    if (seminfo)
        seminfo->ts = luaX_newstring(ls, ls->buff->buffer + (2 + sep), ls->buff->n - 2 * (2 + (size_t)sep));
}

void esccheck(LexState* ls, bool c, const char* msg)
{
    if (!c) {
        if (ls->current != EOZ)
            save_and_next(ls);
        lexerror(ls, msg, TK_STRING);
    }
}

int gethexa(LexState* ls)
{
    save_and_next(ls);
    esccheck(ls, lisxdigit(ls->current), "hexadecimal digit expected");
    return luaO_hexavalue(ls->current);
}

int readhexaesc(LexState* ls)
{
    int r = gethexa(ls);
    r = (r << 4) + gethexa(ls);
    ls->buff->n -= 2;
    return r;
}

unsigned long readutf8esc(LexState* ls)
{
    int i = 4;
    save_and_next(ls);
    esccheck(ls, ls->current == '{', "missing '{'");
    unsigned long r = (unsigned long)gethexa(ls);
    while (save_and_next(ls), lisxdigit(ls->current)) {
        i++;
        r = (r << 4) + (unsigned long)luaO_hexavalue(ls->current);
        esccheck(ls, r <= 0x10FFFF, "UTF-8 value too large");
    }
    esccheck(ls, ls->current == '}', "missing '}'");
    next(ls);
    ls->buff->n -= (uint32_t)i;
    return r;
}

void utf8esc(LexState* ls)
{
    char buff[UTF8BUFFSZ];
    int n = luaO_utf8esc(buff, readutf8esc(ls));
    for (; n > 0; n--)
        save(ls, buff[UTF8BUFFSZ - n]);
}

int readdecesc(LexState* ls)
{
    int i, r = 0;
    for (i = 0; i < 3 && lisdigit(ls->current); i++) {
        r = 10 * r + ls->current - '0';
        save_and_next(ls);
    }
    esccheck(ls, r <= UCHAR_MAX, "decimal escape too large");
    ls->buff->n -= (uint32_t)i;
    return r;
}

void read_string(LexState* ls, int del, SemInfo* seminfo)
{
    save_and_next(ls);
    while (ls->current != del) {
        switch (ls->current) {
        case EOZ:
            lexerror(ls, "unfinished string", TK_EOS);
        case '\n':
        case '\r':
            lexerror(ls, "unfinished string", TK_STRING);
        case '\\': {
            int c;
            save_and_next(ls);
            switch (ls->current) {
            case 'a':
                c = '\a';
                goto read_save;
            case 'b':
                c = '\b';
                goto read_save;
            case 'f':
                c = '\f';
                goto read_save;
            case 'n':
                c = '\n';
                goto read_save;
            case 'r':
                c = '\r';
                goto read_save;
            case 't':
                c = '\t';
                goto read_save;
            case 'v':
                c = '\v';
                goto read_save;
            case 'x':
                c = readhexaesc(ls);
                goto read_save;
            case 'u':
                utf8esc(ls);
                goto no_save;
            case '\n':
            case '\r':
                inclinenumber(ls);
                c = '\n';
                goto only_save;
            case '\\':
            case '\"':
            case '\'':
                c = ls->current;
                goto read_save;
            case EOZ:
                goto no_save;
            case 'z': {
                ls->buff->n--;
                next(ls);
                while (lisspace(ls->current)) {
                    if (currIsNewline(ls))
                        inclinenumber(ls);
                    else
                        next(ls);
                }
                goto no_save;
            }
            default: {
                esccheck(ls, lisdigit(ls->current), "invalid escape sequence");
                c = readdecesc(ls);
                goto only_save;
            }
            }
        read_save:
            next(ls);
        only_save:
            ls->buff->n--;
            save(ls, c);
        no_save:
            break;
        }
        default:
            save_and_next(ls);
        }
    }
    save_and_next(ls);
    seminfo->ts = luaX_newstring(ls, ls->buff->buffer + 1, ls->buff->n - 2);
}

int llex(LexState* ls, SemInfo* seminfo)
{
    luaZ_resetbuffer(ls->buff);
    for (;;) {
        switch (ls->current) {
        case '\n':
        case '\r':
            inclinenumber(ls);
            break;
        case ' ':
        case '\f':
        case '\t':
        case '\v':
            next(ls);
            break;
        case '-': {
            next(ls);
            if (ls->current != '-')
                return '-';
            next(ls);
            if (ls->current == '[') {
                int sep = skip_sep(ls);
                luaZ_resetbuffer(ls->buff);
                if (sep >= 0) {
                    read_long_string(ls, nullptr, sep);
                    luaZ_resetbuffer(ls->buff);
                    break;
                }
            }
            while (!currIsNewline(ls) && ls->current != EOZ)
                next(ls);
            break;
        }
        case '[': {
            int sep = skip_sep(ls);
            if (sep >= 0) {
                read_long_string(ls, seminfo, sep);
                return TK_STRING;
            }
            if (sep != -1)
                lexerror(ls, "invalid long string delimiter", TK_STRING);
            return '[';
        }
        case '=':
            next(ls);
            return check_next1(ls, '=') ? (int)TK_EQ : (int)'=';
        case '<':
            next(ls);
            if (check_next1(ls, '='))
                return TK_LE;
            if (check_next1(ls, '<'))
                return TK_SHL;
            return '<';
        case '>':
            next(ls);
            if (check_next1(ls, '='))
                return TK_GE;
            if (check_next1(ls, '>'))
                return TK_SHR;
            return '>';
        case '/':
            next(ls);
            return check_next1(ls, '/') ? (int)TK_IDIV : (int)'/';
        case '~':
            next(ls);
            return check_next1(ls, '=') ? (int)TK_NE : (int)'~';
        case ':':
            next(ls);
            return check_next1(ls, ':') ? (int)TK_DBCOLON : (int)':';
        case '"':
        case '\'':
            read_string(ls, ls->current, seminfo);
            return TK_STRING;
        case '.':
            save_and_next(ls);
            if (check_next1(ls, '.')) {
                if (check_next1(ls, '.'))
                    return TK_DOTS;
                return TK_CONCAT;
            }
            if (!lisdigit(ls->current))
                return '.';
            return read_numeral(ls, seminfo);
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
            return read_numeral(ls, seminfo);
        case EOZ:
            return TK_EOS;
        default: {
            if (lislalpha(ls->current)) {
                do {
                    save_and_next(ls);
                } while (lislalnum(ls->current));
                TString* ts = luaX_newstring(ls, ls->buff->buffer, ls->buff->n);
                seminfo->ts = ts;
                if (ts->tt == LUA_TSHRSTR && ts->extra > 0)
                    return ts->extra - 1 + FIRST_RESERVED;
                return TK_NAME;
            }
            int c = ls->current;
            next(ls);
            return c;
        }
        }
    }
}

} // namespace

void luaX_init(lua_State* L)
{
    TString* e = luaS_newliteral(L, "_ENV");
    luaC_fix(L, e);
    for (int i = 0; i < NUM_RESERVED; i++) {
        TString* ts = luaS_new(L, luaX_tokens[i]);
        luaC_fix(L, ts);
        ts->extra = (lu_byte)(i + 1);
    }
}

const char* luaX_token2str(LexState* ls, int token)
{
    if (token < FIRST_RESERVED) {
        return luaO_pushfstring(ls->L, "'%c'", token);
    }
    const char* s = luaX_tokens[token - FIRST_RESERVED];
    if (token < TK_EOS)
        return luaO_pushfstring(ls->L, "'%s'", s);
    return s;
}

void luaX_syntaxerror(LexState* ls, const char* msg)
{
    lexerror(ls, msg, ls->t.token);
}

TString* luaX_newstring(LexState* ls, const char* str, size_t l)
{
    lua_State* L = ls->L;
    TString* ts = luaS_newlstr(L, str, l, 0);
    setsvalue(L, L->top++, ts); // anchor while the table may grow
    TValue* o = luaH_set(L, ls->h, L->top - 1);
    if (ttisnil(o))
        setbvalue(o, 1);
    else {
        // Reuse the copy already anchored in the scanner table.
        Node* n = reinterpret_cast<Node*>(o);
        ts = tsvalue(gkey(n));
    }
    L->top--;
    return ts;
}

void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TString* source, int firstchar)
{
    ls->t.token = 0;
    ls->decpoint = '.';
    ls->L = L;
    ls->current = firstchar;
    ls->lookahead.token = TK_EOS;
    ls->z = z;
    ls->fs = nullptr;
    ls->linenumber = 1;
    ls->lastline = 1;
    ls->source = source;
    ls->envn = luaS_newliteral(L, "_ENV");
    luaZ_openspace(L, ls->buff, LUA_MINBUFFER);
}

void luaX_next(LexState* ls)
{
    ls->lastline = ls->linenumber;
    if (ls->lookahead.token != TK_EOS) {
        ls->t = ls->lookahead;
        ls->lookahead.token = TK_EOS;
    } else
        ls->t.token = llex(ls, &ls->t.seminfo);
}

int luaX_lookahead(LexState* ls)
{
    ls->lookahead.token = llex(ls, &ls->lookahead.seminfo);
    return ls->lookahead.token;
}
