// The locale library's process-wide state (private to the library).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Quarro::Locale {

// Registries: key -> private copy of the row, ordered by code point.
using Registry = std::map<std::u32string, std::u32string>;

struct State
{
    Registry languages;
    Registry countries;
    std::u32string name; // empty when no locale is set
    std::u32string languageKey;
    std::u32string countryKey;
    std::u32string language[11]; // cached fields 1-6 and 8 of the language row
    std::u32string country[17];  // cached fields 1, 2 and 6-14 of the country row
    int32_t leftRight = 0;
    int32_t measurement = 0;
    int32_t clockHours = 0;
    int32_t codePage = 0;
    int32_t ideographic = 0;
    int32_t pluralRule = 0;
    std::u32string languageRow;
    std::u32string countryRow;
    const char32_t* infoRow = nullptr;     // built-in row of the current locale
    const char32_t* cRuntimeRow = nullptr; // row last applied to the C library
};

State& GetState();

} // namespace Quarro::Locale
