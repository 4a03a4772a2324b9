// Platform strings: immutable Unicode text as the platform's string objects hold it, and its UTF-8 form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host::foundation {

// The text is kept as well-formed UTF-8; a missing string (the platform's nil) is an empty
// std::optional. Copies are independent. Safe to share read-only between threads.
class String
{
public:
    String() = default;

    // stringWithUTF8String: the string of terminated UTF-8 text; nothing for a null pointer or
    // for bytes that are not well-formed UTF-8 (overlong forms, surrogates and code points above
    // U+10FFFF are refused, as the platform refuses them).
    static std::optional<String> WithUTF8(const char* text);
    // The same over counted bytes; a zero byte inside is kept as U+0000.
    static std::optional<String> WithUTF8(std::string_view bytes);

    // UTF8String: terminated, valid while the string lives.
    const char* UTF8String() const { return mUTF8.c_str(); }
    const std::string& GetUTF8() const { return mUTF8; }
    // The length as the platform counts it: UTF-16 code units.
    size_t GetLength() const;

    friend bool operator==(const String&, const String&) = default;

private:
    explicit String(std::string utf8) : mUTF8(std::move(utf8)) {}

    std::string mUTF8;
};

// True when the bytes are well-formed UTF-8.
bool IsWellFormedUTF8(std::string_view bytes);

// Outside text made safe to quote in a message shown on a terminal: control characters (C0, DEL
// and the C1 range) and bytes that are not well-formed UTF-8 become "\xHH", one per byte; other
// text is kept. A backslash is kept as it is, so escaping twice changes nothing and a message may
// be escaped where it is made and again where it is shown.
std::string ToPrintable(std::string_view text);

} // namespace host::foundation
