// The locale library: registered locale rows, the current locale and locale-aware formatting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Quarro::Locale {

// Texts are UTF-32, NUL-terminated; lengths and sizes count code points. Bounded outputs
// take a caller-owned buffer and its size (at least 1), cut the text to size - 1 code
// points, terminate it and return the full length, or -1 on failure.
//
// The library keeps process-wide state without locks: registration, locale changes,
// queries and formatting must not run at the same time (the game runs them all on its
// game thread).

enum InfoType : int32_t
{
    LanguageKey = 0,
    CountryKey = 1,
    LocaleName = 2,
    TimeFormat = 3,
    ShortDateFormat = 4,
    LongDateFormat = 5,
    PositiveCurrencyFormat = 6,
    NegativeCurrencyFormat = 7,
    PersonNameFormat = 8,
    DayName = 9,
    ShortDayName = 10,
    MonthName = 11,
    ShortMonthName = 12,
    EnglishDayName = 13,
    EnglishShortDayName = 14,
    EnglishMonthName = 15,
    EnglishShortMonthName = 16,
    NativeLanguageName = 17,
    NativeCountryName = 18,
    EnglishLanguageName = 19,
    EnglishCountryName = 20,
    CurrencySymbol = 21,
    ThousandsSeparator = 22,
    DecimalSeparator = 23,
    NameLanguagePart = 24,
    NameCountryPart = 25,
    AmDesignator = 26,
    PmDesignator = 27,
    LeftRightFlag = 28,
    MeasurementSystem = 29,
    ClockHours = 30,
    CodePage = 31,
    IdeographicScript = 32,
    PluralRule = 33,
    PluralCategory = 34,
};

// ---- Locale table and queries ------------------------------------------------------------

// Registers both rows under their keys; the first registration of a key wins.
void RegisterLocaleData(const char32_t* languageRow, const char32_t* countryRow);
// Removes the entries with the keys of both rows, where present.
void UnregisterLocaleData(const char32_t* languageRow, const char32_t* countryRow);
// Makes a registered locale current; false (nothing changed) when a row is missing. The
// empty name selects "en-us". The last argument has no effect.
bool SetLocale(const char32_t* name, bool applyToCRuntime, int32_t unused);
// Back to "en-us", then forgets the current name and empties both registries.
bool ResetLocale();
bool IsLocaleSupported(const char32_t* name);
std::u32string ResolveLanguageKey(const char32_t* name);
std::u32string GetLocaleKey(const char32_t* text);
std::u32string GetCountryPart(const char32_t* name);
std::u32string ResolveDefaultName(const char32_t* name);
// String information of InfoType 0-27; -1 when unknown. Index is 1-based for the lists.
int32_t GetLocaleString(int32_t type, int32_t index, char32_t* out, int32_t size, const char32_t* name);
// Integer information of InfoType 28-34; false only for another type. A missing row leaves
// the default of the type (or, for PluralCategory with an unknown rule, the output as it was).
bool GetLocaleValue(int32_t type, int32_t count, int32_t* out, const char32_t* name);
// The locale-information row of a name (its parent's row when it has one), or null.
const char32_t* FindLocaleInfoRow(const char32_t* name);
// Copies field n of a row split at separator; false when the row has fewer fields.
bool GetRowField(int32_t n, const char32_t* row, std::u32string& out, char32_t separator = U'^');
std::u32string GetSystemLocaleName();
bool ApplyToCRuntime(const char32_t* name);
int32_t LookUpCountryAlias(const char32_t* alias, char32_t* out, int32_t size);
int32_t LookUpLanguageAlias(const char32_t* alias, char32_t* out, int32_t size);

// The built-in English language row (also registered by the game as that of en-us).
extern const char32_t* const kEnglishLanguageRow;
extern const char32_t* const kUnitedStatesCountryRow;

// ---- Formatting --------------------------------------------------------------------------

struct FormatItem
{
    enum Flag : uint32_t
    {
        Optional = 0x01,
        ZeroPad = 0x02,
        FullName = 0x04,
        DropNext = 0x08,
        DropPrevious = 0x10,
        Suppressed = 0x20,
        Numeric = 0x40,
        At = 0x80,
    };
    enum Type : int32_t
    {
        None = 0,
        Number = 1,
        Whole = 2,
        Fraction = 3,
        Hour12 = 4,
        Hour24 = 5,
        Minute = 6,
        Second = 7,
        DayPeriod = 8,
        Day = 9,
        Month = 10,
        Year = 11,
        Currency = 12,
        DecimalPoint = 13,
        Empty = 14,
    };

    std::u32string text;
    uint32_t flags = 0;
    int32_t type = None;
    int32_t width = -1;
    int32_t precision = -1;
    size_t start = 0; // the directive's '%'
    size_t end = 0;   // the directive's type character
};

bool ParseFormat(std::u32string_view format, FormatItem* items, int32_t& count);
bool ApplyFormatOverride(FormatItem* items, int32_t count, const char32_t* overrideFormat);
int32_t RenderFormat(char32_t* out, int32_t size, std::u32string_view format, FormatItem* items, int32_t count);

int32_t FormatDate(int32_t day, int32_t month, int32_t year, char32_t* out, int32_t size, const char32_t* format,
                   const char32_t* overrideFormat);
int32_t FormatShortDate(int32_t day, int32_t month, int32_t year, char32_t* out, int32_t size,
                        const char32_t* overrideFormat);
int32_t FormatLongDate(int32_t day, int32_t month, int32_t year, char32_t* out, int32_t size,
                       const char32_t* overrideFormat);
int32_t FormatTime(int32_t hour, int32_t minute, int32_t second, char32_t* out, int32_t size,
                   const char32_t* overrideFormat, int32_t clockHours);
int32_t FormatNumber(char32_t* out, int32_t size, const char32_t* overrideFormat, double value);
int32_t FormatCurrencyForLocale(char32_t* out, int32_t size, const char32_t* localeName, const char32_t* symbol,
                                double amount);
int32_t FormatCurrencyWithSymbol(char32_t* out, int32_t size, const char32_t* overrideFormat, const char32_t* symbol,
                                 double amount);
int32_t FormatCurrency(const char32_t* integerText, const char32_t* fractionText, char32_t* out, int32_t size,
                       const char32_t* symbol, const char32_t* overrideFormat, const char32_t* localeName);
int32_t FormatPersonName(const char32_t* first, const char32_t* last, char32_t* out, int32_t size,
                         const char32_t* nameFormat);

// ---- Helpers shared by the library and its callers ---------------------------------------

// Copies text into a bounded output; returns the full length (-1 for a null buffer).
int32_t CopyOut(std::u32string_view text, char32_t* out, int32_t size);
std::u32string FromUtf8(std::string_view text);
std::string ToUtf8(std::u32string_view text);

} // namespace Quarro::Locale
