// The game's fixed locale table.
#pragma once

namespace Pallo::Localization {

struct LocaleTableRow
{
    const char32_t* mCode; // lower case, such as "en-us"
    const char32_t* mLanguageRow;
    const char32_t* mCountryRow;
};

inline constexpr int kLocaleCount = 24;
extern const LocaleTableRow kLocaleTable[kLocaleCount];

} // namespace Pallo::Localization
