// The game's translation entry points over the localization service.
#pragma once

#include "core_plus/localization/StringTokens.h"

#include <cstdint>
#include <string>

namespace Pallo::Gameplay::Localization {

using Pallo::Localization::TokenData;
using Pallo::Localization::TokenMap;
using Pallo::Localization::TokenProvider;

// Empties out and translates key; false when the key is missing or there is no service.
bool TranslateString(std::string& out, uint32_t key, TokenProvider* provider = nullptr, uint8_t flags = 0);
// Puts values[i] under positional index i of map (or of a temporary map) and translates.
// The values are not owned; a given map keeps the added entries.
bool TranslateStringWithArgs(std::string& out, uint32_t key, TokenData* const* values, int count, uint8_t flags = 0,
                             TokenMap* map = nullptr);
// Translates in another language: switches to code, translates, switches back (each switch
// reloads the string tables).
bool TranslateForLanguage(std::string& out, uint32_t key, const char32_t* code, TokenProvider* provider = nullptr,
                          uint8_t flags = 0);

} // namespace Pallo::Gameplay::Localization
