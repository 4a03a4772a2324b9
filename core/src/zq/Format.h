// zq::Format: display text from a pattern with numbered placeholders ("{0}", "{1:n0}") and typed arguments.
#pragma once

#include "zq/Arena.h"
#include "zq/Symbol.h"
#include "zq/stdc/basic_string.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace zq::format {

// Formatting settings. The engine sets up one default record ("ENG_US") and only reads it
// afterwards, so formatting may run on any thread.
struct Locale
{
    char32_t mDecimalPoint = U'.';
    char32_t mGroupSeparator = U','; // written as UTF-8; nothing at 0x110000 or above
    int mGroupSize = 3;
    char32_t mFurtherSeparators[3] = {U':', U':', U'.'}; // not read by the formatters here
    bool mbFlag = false;                                 // not read by the formatters here
    quarrostl::string mOrdinalKeyPattern = "ORDINAL_%d"; // a printf format taking one int
    quarrostl::string mName = "ENG_US";
    bool mbEnglishOrdinalFallback = true;

    static const Locale& GetDefault();
};

// A string whose storage comes from an arena and is never freed by the string itself. Growth:
// the larger of twice the capacity and the size needed, at least 8. Always terminated.
class ArenaString
{
public:
    ArenaString(Arena& arena, size_t capacity = 0);
    // The printf-style text of format and arguments.
    ArenaString(Arena& arena, const char* format, ...) __attribute__((format(printf, 3, 4)));

    ArenaString(const ArenaString&) = delete;
    ArenaString& operator=(const ArenaString&) = delete;

    const char* data() const { return mpData; }
    const char* c_str() const { return mpData; }
    size_t size() const { return mnSize; }
    size_t capacity() const { return mnCapacity; }
    std::string_view view() const { return {mpData, mnSize}; }
    operator std::string_view() const { return view(); }

    void Append(std::string_view text);
    void Append(size_t count, char c); // count copies of c
    void Insert(size_t position, size_t count, char c);
    void Insert(size_t position, std::string_view text);
    // Replaces length characters at position (clipped to the end) with text.
    void Replace(size_t position, size_t length, std::string_view text);
    void Reserve(size_t capacity);

private:
    void Grow(size_t needed);

    friend void AppendFormatV(ArenaString& string, const char* format, va_list arguments);

    Arena* mpArena;
    char* mpData;
    size_t mnSize = 0;
    size_t mnCapacity = 0;
};

// Appends printf-style text (the runtime library's printf engine).
void AppendFormat(ArenaString& string, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormatV(ArenaString& string, const char* format, va_list arguments);

// The scratch arena of one Format call: a 4096-byte stack buffer, then 0x4000-byte pages.
class FormatArena : public FixedArena
{
public:
    FormatArena() : FixedArena(mBuffer, sizeof(mBuffer), "Arena", "FormatArena", 0x4000) {}

private:
    alignas(16) char mBuffer[4096];
};

struct Placeholder
{
    int64_t mOffset = -1;   // of '{'; -1 when there is none
    size_t mLength = 0;     // both braces included
    std::string_view mSpec; // the text between ':' and '}'; empty without ':'
};

// The first placeholder for index (its decimal text) at or after start: '{', the index, then
// '}' or ':' spec '}'. Index 1 does not match "{10}".
Placeholder FindPlaceholder(std::string_view text, std::string_view index, size_t start);

// Argument formatters: the text of one argument under spec, in the arena or in the argument.
using ArgumentFormatter = std::string_view (*)(Arena& arena, const Locale& locale, const void* argument,
                                               std::string_view spec);

std::string_view FormatStringArg(Arena&, const Locale&, const void* argument, std::string_view spec); // string_view
std::string_view FormatIntArg(Arena&, const Locale&, const void* argument, std::string_view spec);    // int32_t
std::string_view FormatInt64Arg(Arena&, const Locale&, const void* argument, std::string_view spec);  // int64_t
std::string_view FormatUInt64Arg(Arena&, const Locale&, const void* argument, std::string_view spec); // uint64_t
std::string_view FormatFloat(Arena&, const Locale&, const void* argument, std::string_view spec);     // float
std::string_view FormatBoolArg(Arena&, const Locale&, const void* argument, std::string_view spec);   // bool

// Integers under a spec: 'd' decimal (default), 'x'/'X' hexadecimal, 'o'/'O' ordinal, 'n'
// grouped; a number after the letter is the minimum digit count.
std::string_view FormatInteger(Arena& arena, const Locale& locale, int32_t value, std::string_view spec);
std::string_view FormatInteger64(Arena& arena, const Locale& locale, int64_t value, std::string_view spec);
std::string_view FormatUInteger64(Arena& arena, const Locale& locale, uint64_t value, std::string_view spec);

namespace detail {

struct Argument
{
    ArgumentFormatter mpFormatter;
    const void* mpValue;
};

quarrostl::string FormatArguments(const Locale& locale, std::string_view pattern, const Argument* arguments,
                                  size_t count);

// Each argument type is stored in the form its formatter reads.
inline std::string_view Store(const char* s)
{
    return s ? std::string_view(s) : std::string_view();
}
inline std::string_view Store(std::string_view s)
{
    return s;
}
template <class Traits, class Alloc>
std::string_view Store(const std::basic_string<char, Traits, Alloc>& s)
{
    return s;
}
inline std::string_view Store(Symbol s)
{
    return s.c_str();
}
inline bool Store(bool b)
{
    return b;
}
inline float Store(float f)
{
    return f;
}
inline float Store(double d)
{
    return float(d);
}
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) auto Store(T v)
{
    if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
        return int32_t(v);
    } else if constexpr (std::is_signed_v<T>) {
        return int64_t(v);
    } else if constexpr (sizeof(T) < 4) {
        return int32_t(v);
    } else {
        return uint64_t(v);
    }
}

template <class T>
constexpr ArgumentFormatter FormatterFor()
{
    if constexpr (std::is_same_v<T, std::string_view>) {
        return &FormatStringArg;
    } else if constexpr (std::is_same_v<T, bool>) {
        return &FormatBoolArg;
    } else if constexpr (std::is_same_v<T, float>) {
        return &FormatFloat;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return &FormatIntArg;
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return &FormatInt64Arg;
    } else {
        static_assert(std::is_same_v<T, uint64_t>);
        return &FormatUInt64Arg;
    }
}

template <class... Stored>
quarrostl::string FormatStored(const Locale& locale, std::string_view pattern, const Stored&... stored)
{
    const Argument arguments[] = {{FormatterFor<Stored>(), &stored}..., {nullptr, nullptr}};
    return FormatArguments(locale, pattern, arguments, sizeof...(Stored));
}

} // namespace detail

} // namespace zq::format

namespace zq {

// The pattern with every "{i}" or "{i:spec}" replaced by argument i formatted under the
// locale. Text inserted for one argument is never searched for another's placeholders.
// Arguments: strings (C strings, engine and standard strings, symbols), bool, integers
// (32- and 64-bit, signed and unsigned) and floats.
template <class... Args>
quarrostl::string Format(const format::Locale& locale, std::string_view pattern, const Args&... arguments)
{
    return format::detail::FormatStored(locale, pattern, format::detail::Store(arguments)...);
}

// With the default locale.
template <class... Args>
quarrostl::string Format(std::string_view pattern, const Args&... arguments)
{
    return Format(format::Locale::GetDefault(), pattern, arguments...);
}

} // namespace zq
