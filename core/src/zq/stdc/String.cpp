// The runtime library's string layer. Every loop stops at the terminator or the given count
// and never reads past either.
#include "zq/stdc/String.h"

#include "zq/stdc/CharTables.h"

#include <cstring>

namespace Quarro::StdC {

namespace {

inline uint8_t Fold(char c)
{
    return gLowerCaseTable[static_cast<uint8_t>(c)];
}

inline int Sign32(char32_t a, char32_t b)
{
    return a < b ? -1 : 1;
}

bool IsDelimiter(char c, const char* delimiters)
{
    if (c == '\0' || delimiters == nullptr) {
        return false;
    }
    for (const char* d = delimiters; *d; ++d) {
        if (*d == c) {
            return true;
        }
    }
    return false;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Length and comparison

size_t Strlen(const char* s)
{
    // The C library's version is word-at-a-time and stays inside the string's pages.
    return std::strlen(s);
}

size_t Strlen(const char32_t* s)
{
    const char32_t* p = s;
    while (*p) {
        ++p;
    }
    return static_cast<size_t>(p - s);
}

int Strcmp(const char* a, const char* b)
{
    auto* pa = reinterpret_cast<const uint8_t*>(a);
    auto* pb = reinterpret_cast<const uint8_t*>(b);
    while (*pa && *pa == *pb) {
        ++pa;
        ++pb;
    }
    return static_cast<int>(*pa) - static_cast<int>(*pb);
}

int Strcmp(const char32_t* a, const char32_t* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 0 : Sign32(*a, *b);
}

int Strncmp(const char* a, const char* b, size_t n)
{
    auto* pa = reinterpret_cast<const uint8_t*>(a);
    auto* pb = reinterpret_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i] || pa[i] == 0) {
            return static_cast<int>(pa[i]) - static_cast<int>(pb[i]);
        }
    }
    return 0;
}

int Strncmp(const char32_t* a, const char32_t* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return Sign32(a[i], b[i]);
        }
        if (a[i] == 0) {
            return 0;
        }
    }
    return 0;
}

int Stricmp(const char* a, const char* b)
{
    return Strnicmp(a, b, SIZE_MAX);
}

int Strnicmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t fa = Fold(a[i]);
        uint8_t fb = Fold(b[i]);
        if (fa != fb || fa == 0) {
            return static_cast<int>(fa) - static_cast<int>(fb);
        }
    }
    return 0;
}

int Stricmp(const char32_t* a, const char32_t* b)
{
    for (;; ++a, ++b) {
        char32_t fa = ToLower(*a);
        char32_t fb = ToLower(*b);
        if (fa != fb) {
            return Sign32(fa, fb);
        }
        if (fa == 0) {
            return 0;
        }
    }
}

bool StrStartsWithNoCase(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix) {
        // A shorter s fails here on its terminator, which folds to 0.
        if (Fold(*s) != Fold(*prefix)) {
            return false;
        }
    }
    return true;
}

int Memcmp(const void* a, const void* b, size_t n)
{
    auto* pa = static_cast<const int8_t*>(a);
    auto* pb = static_cast<const int8_t*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) {
            return pa[i] < pb[i] ? -1 : 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Search

const char* Strchr(const char* s, char c)
{
    for (;; ++s) {
        if (*s == c) {
            return s;
        }
        if (*s == '\0') {
            return nullptr;
        }
    }
}

char* Strchr(char* s, char c)
{
    return const_cast<char*>(Strchr(static_cast<const char*>(s), c));
}

const char32_t* Strchr(const char32_t* s, char32_t c)
{
    for (;; ++s) {
        if (*s == c) {
            return s;
        }
        if (*s == 0) {
            return nullptr;
        }
    }
}

char32_t* Strchr(char32_t* s, char32_t c)
{
    return const_cast<char32_t*>(Strchr(static_cast<const char32_t*>(s), c));
}

const char* Strrchr(const char* s, char c)
{
    const char* last = nullptr;
    for (;; ++s) {
        if (*s == c) {
            last = s;
        }
        if (*s == '\0') {
            return last;
        }
    }
}

char* Strrchr(char* s, char c)
{
    return const_cast<char*>(Strrchr(static_cast<const char*>(s), c));
}

const char* Strstr(const char* s, const char* needle)
{
    return std::strstr(s, needle);
}

char* Strstr(char* s, const char* needle)
{
    return std::strstr(s, needle);
}

const char* Stristr(const char* s, const char* needle)
{
    if (*needle == '\0') {
        return s;
    }
    for (; *s; ++s) {
        // Compares needle against s in place; a mismatch (including s ending) stops early.
        size_t i = 0;
        while (needle[i] && Fold(s[i]) == Fold(needle[i])) {
            ++i;
        }
        if (needle[i] == '\0') {
            return s;
        }
    }
    return nullptr;
}

char* Stristr(char* s, const char* needle)
{
    return const_cast<char*>(Stristr(static_cast<const char*>(s), needle));
}

// ---------------------------------------------------------------------------------------
// Copies

char32_t* Strcpy(char32_t* dest, const char32_t* src)
{
    char32_t* d = dest;
    while ((*d++ = *src++) != 0) {
    }
    return dest;
}

char32_t* Strncpy(char32_t* dest, const char32_t* src, size_t n)
{
    size_t i = 0;
    for (; i < n && src[i] != 0; ++i) {
        dest[i] = src[i];
    }
    for (; i < n; ++i) {
        dest[i] = 0;
    }
    return dest;
}

namespace {

template <class Char>
size_t StrlcpyImpl(Char* dest, const Char* src, size_t capacity)
{
    size_t length = Strlen(src);
    if (capacity > 0) {
        size_t count = length < capacity - 1 ? length : capacity - 1;
        std::memcpy(dest, src, count * sizeof(Char));
        dest[count] = 0;
    }
    return length;
}

} // namespace

size_t Strlcpy(char* dest, const char* src, size_t capacity)
{
    return StrlcpyImpl(dest, src, capacity);
}

size_t Strlcpy(char32_t* dest, const char32_t* src, size_t capacity)
{
    return StrlcpyImpl(dest, src, capacity);
}

char32_t* Strlwr(char32_t* s)
{
    for (char32_t* p = s; *p; ++p) {
        *p = ToLower(*p);
    }
    return s;
}

// ---------------------------------------------------------------------------------------
// Text utilities

const char* GetNextToken(const char* s, const char* delimiters, size_t* tokenLength, uint32_t flags)
{
    if (tokenLength) {
        *tokenLength = 0;
    }
    if (s == nullptr) {
        return nullptr;
    }
    if ((flags & 1u) == 0) {
        while (*s && !IsDelimiter(*s, delimiters)) {
            ++s;
        }
    }
    while (IsDelimiter(*s, delimiters)) {
        ++s;
    }
    if (*s == '\0') {
        return nullptr;
    }
    const char* end = s;
    while (*end && !IsDelimiter(*end, delimiters)) {
        ++end;
    }
    if (tokenLength) {
        *tokenLength = static_cast<size_t>(end - s);
    }
    return s;
}

bool CopyUntil(const char* src, size_t maxLength, char delimiter, char* dest, size_t capacity, size_t* counter)
{
    const bool hasDest = dest != nullptr && capacity > 0;
    if (hasDest) {
        dest[0] = '\0';
    }
    if (src == nullptr || maxLength == 0 || src[0] == '\0') {
        return false;
    }
    size_t written = 0;
    for (size_t i = 0; i < maxLength && src[i] != '\0'; ++i) {
        if (counter) {
            ++*counter;
        }
        if (src[i] == delimiter) {
            break;
        }
        if (hasDest && written < capacity - 1) {
            dest[written++] = src[i];
            dest[written] = '\0';
        }
    }
    return true;
}

bool HexToBytes(const char* text, int length, uint8_t* out)
{
    bool valid = (length & 1) == 0 || length < 0;
    for (int i = 0; i + 1 < length; i += 2) {
        int high = HexValue(text[i]);
        int low = HexValue(text[i + 1]);
        valid = valid && high >= 0 && low >= 0;
        *out++ = static_cast<uint8_t>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
    }
    return valid;
}

bool CopyAvailable(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& dest, uint8_t* destEnd)
{
    size_t available = src < srcEnd ? static_cast<size_t>(srcEnd - src) : 0;
    size_t room = dest < destEnd ? static_cast<size_t>(destEnd - dest) : 0;
    size_t count = available < room ? available : room;
    if (count > 0) {
        std::memcpy(dest, src, count);
    }
    src += count;
    dest += count;
    return true;
}

} // namespace Quarro::StdC
