// Built-in tables of the locale library (private to it and its tests).
#pragma once

#include "locale/Locale.h"

namespace Quarro::Locale {

inline constexpr int kLocaleInfoRowCount = 74;
inline constexpr int kCountryAliasRowCount = 35;
inline constexpr int kLanguageAliasRowCount = 22;

extern const char32_t* const kLocaleInfoTable[kLocaleInfoRowCount];
extern const char32_t* const kCountryAliasTable[kCountryAliasRowCount];
extern const char32_t* const kLanguageAliasTable[kLanguageAliasRowCount];

} // namespace Quarro::Locale
