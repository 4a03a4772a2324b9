// Non-owning byte ranges and the engine string type that path and stream code return.
#pragma once

#include "zq/stdc/basic_string.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace zq {

// zq::String, the engine string, comes from zq/stdc/basic_string.h.

// A view of bytes [mpBegin, mpEnd). Never owns and never changes what it views.
struct StringRange
{
    const char* mpBegin = nullptr;
    const char* mpEnd = nullptr;

    constexpr StringRange() = default;
    constexpr StringRange(const char* begin, const char* end) : mpBegin(begin), mpEnd(end) {}
    // A null pointer views nothing.
    StringRange(const char* text) : mpBegin(text), mpEnd(text ? text + std::strlen(text) : text) {}
    StringRange(const String& s) : mpBegin(s.data()), mpEnd(s.data() + s.size()) {}
    constexpr StringRange(std::string_view s) : mpBegin(s.data()), mpEnd(s.data() + s.size()) {}

    constexpr size_t size() const { return static_cast<size_t>(mpEnd - mpBegin); }
    constexpr bool empty() const { return mpBegin == mpEnd; }
    constexpr const char* begin() const { return mpBegin; }
    constexpr const char* end() const { return mpEnd; }
    constexpr char operator[](size_t i) const { return mpBegin[i]; }
    constexpr std::string_view View() const { return std::string_view(mpBegin, size()); }
    String ToString() const { return String(mpBegin, size()); }

    friend constexpr bool operator==(StringRange a, StringRange b) { return a.View() == b.View(); }
};

} // namespace zq
