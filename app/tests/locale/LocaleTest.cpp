// The locale library's registries, current locale and queries over the game's 24 locales.
#include "locale/Locale.h"

#include "GameLocales.h"
#include "core_plus/localization/LocaleRows.h"

#include <gtest/gtest.h>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <string>

namespace {

namespace L = Quarro::Locale;
using Pallo::Localization::kLocaleTable;

std::string Str(int32_t type, int32_t index = 0, const char32_t* name = nullptr)
{
    char32_t buffer[256];
    const int32_t length = L::GetLocaleString(type, index, buffer, 256, name);
    return length < 0 ? std::string("<-1>") : L::ToUtf8(buffer);
}

int32_t Value(int32_t type, int32_t count = 0, const char32_t* name = nullptr)
{
    int32_t value = -99;
    EXPECT_TRUE(L::GetLocaleValue(type, count, &value, name));
    return value;
}

class LocaleTest : public GameLocalesTest
{
};

TEST_F(LocaleTest, RowKeysAndNameParts)
{
    struct Case
    {
        const char32_t* text;
        const char32_t* key;
        const char32_t* country;
    };
    const Case cases[] = {
        {U"en", U"en", U"en"},
        {U"EN-US", U"en-us", U"US"},
        {U"en^English^", U"en", U"En"},
        {U"zh-cn^Chinese", U"zh-cn", U"cn"},
        {U"e", U"", U""},
        {U"ab-1x", U"ab-1x", U"1x"},
        {U"ab-1x^", U"", U"1x"},
        {U"ab-", U"", U"ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L::GetLocaleKey(c.text), c.key) << L::ToUtf8(c.text);
        EXPECT_EQ(L::GetCountryPart(c.text), c.country) << L::ToUtf8(c.text);
    }
    EXPECT_EQ(L::ResolveDefaultName(U""), U"en-us");
}

// Every one of the game's locales selects, with the flags of its rows.
TEST_F(LocaleTest, AllGameLocalesSelectWithTheirFlags)
{
    struct Expected
    {
        const char32_t* code;
        const char* languageKey;
        int clock, measurement, leftRight, plural, ideographic;
    };
    const Expected expected[] = {
        {U"en-us", "en", 12, 1, 2, 2, 0}, {U"zh-cn", "zh-cn", 24, 2, 2, 1, 1}, {U"zh-tw", "zh-tw", 24, 2, 2, 1, 1},
        {U"cs-cz", "cs", 24, 2, 2, 5, 0}, {U"da-dk", "da", 24, 2, 2, 2, 0},    {U"nl-nl", "nl", 24, 2, 2, 2, 0},
        {U"fi-fi", "fi", 24, 2, 2, 2, 0}, {U"fr-fr", "fr", 24, 2, 2, 3, 0},    {U"de-de", "de-de", 24, 2, 2, 2, 0},
        {U"el-gr", "el", 24, 2, 2, 2, 0}, {U"hu-hu", "hu", 24, 2, 1, 2, 0},    {U"it-it", "it", 24, 2, 2, 2, 0},
        {U"ja-jp", "ja", 12, 2, 1, 1, 1}, {U"ko-kr", "ko", 12, 2, 2, 1, 1},    {U"no-no", "no", 24, 2, 2, 2, 0},
        {U"pl-pl", "pl", 24, 2, 2, 6, 0}, {U"pt-pt", "pt-pt", 24, 2, 2, 2, 0}, {U"pt-br", "pt-br", 24, 2, 2, 3, 0},
        {U"ru-ru", "ru", 24, 2, 2, 4, 0}, {U"es-es", "es-es", 24, 2, 2, 2, 0}, {U"es-mx", "es-es", 24, 2, 2, 2, 0},
        {U"sv-se", "sv", 24, 2, 2, 2, 0}, {U"th-th", "th", 24, 2, 1, 1, 0},    {U"tr-tr", "tr-tr", 24, 2, 2, 1, 0},
    };
    ASSERT_EQ(std::size(expected), std::size(kLocaleTable));
    for (const Expected& e : expected) {
        SCOPED_TRACE(L::ToUtf8(e.code));
        ASSERT_TRUE(L::SetLocale(e.code, false, 0));
        EXPECT_TRUE(L::IsLocaleSupported(e.code));
        EXPECT_EQ(Str(L::LanguageKey), e.languageKey);
        EXPECT_EQ(Str(L::CountryKey), L::ToUtf8(std::u32string(e.code).substr(3)));
        EXPECT_EQ(Str(L::LocaleName), L::ToUtf8(e.code));
        EXPECT_EQ(Value(L::ClockHours), e.clock);
        EXPECT_EQ(Value(L::MeasurementSystem), e.measurement);
        EXPECT_EQ(Value(L::LeftRightFlag), e.leftRight);
        EXPECT_EQ(Value(L::PluralRule), e.plural);
        EXPECT_EQ(Value(L::IdeographicScript), e.ideographic);
        EXPECT_GT(Value(L::CodePage), 0);
        EXPECT_EQ(L::GetSystemLocaleName(), L::GetLocaleKey(L::FindLocaleInfoRow(e.code)));
        EXPECT_EQ(Str(L::EnglishMonthName, 12), "December");
    }
}

// Month and day names of the game's rows are ICU's stand-alone names.
TEST_F(LocaleTest, NamesAgreeWithIcu)
{
    for (const auto& row : kLocaleTable) {
        const std::string code = L::ToUtf8(row.mCode);
        if (code == "en-us") {
            continue; // the built-in English row abbreviates in its own way ("Thur.", "Sept.")
        }
        SCOPED_TRACE(code);
        ASSERT_TRUE(L::SetLocale(row.mCode, false, 0));
        const std::string icuName = code == "no-no" ? "nb_NO" : code.substr(0, 2) + "_" + code.substr(3);
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(icu::Locale(icuName.c_str()), status);
        ASSERT_TRUE(U_SUCCESS(status));
        int32_t count = 0;
        const icu::UnicodeString* months =
            symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
        const icu::UnicodeString* days =
            symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
        for (int m = 1; m <= 12; ++m) {
            std::string expected;
            months[m - 1].toUTF8String(expected);
            EXPECT_EQ(Str(L::MonthName, m), expected);
        }
        for (int d = 1; d <= 7; ++d) {
            std::string expected;
            days[d == 7 ? 1 : d + 1].toUTF8String(expected); // ICU counts from Sunday = 1
            EXPECT_EQ(Str(L::DayName, d), expected);
        }
    }
}

TEST_F(LocaleTest, ListAndDesignatorQueries)
{
    ASSERT_TRUE(L::SetLocale(U"en-us", false, 0));
    char32_t small[4];
    EXPECT_EQ(L::GetLocaleString(L::MonthName, 12, small, 4, nullptr), 8);
    EXPECT_EQ(std::u32string(small), U"Dec"); // cut to size - 1
    EXPECT_EQ(Str(L::MonthName, 13), "<-1>");
    EXPECT_EQ(Str(L::DayName, 0), "<-1>");
    EXPECT_EQ(Str(L::ShortDayName, 4), "Thur.");
    EXPECT_EQ(Str(L::AmDesignator), "AM");
    EXPECT_EQ(Str(L::PmDesignator), "PM");
    EXPECT_EQ(Str(L::NameLanguagePart), "en");
    EXPECT_EQ(Str(L::NameCountryPart), "us");
    EXPECT_EQ(Str(99), "<-1>");
    int32_t untouched = 7;
    EXPECT_FALSE(L::GetLocaleValue(27, 0, &untouched, nullptr));
    EXPECT_EQ(untouched, 7);

    ASSERT_TRUE(L::SetLocale(U"cs-cz", false, 0));
    EXPECT_EQ(Str(L::AmDesignator), "<-1>");
    EXPECT_EQ(Str(L::ThousandsSeparator), "\u00A0");
    // A name other than the current one reads the registered rows of its parts.
    EXPECT_EQ(Str(L::CurrencySymbol, 0, U"fr-fr"), "€");
    EXPECT_EQ(Str(L::LanguageKey, 0, U"fr-fr"), "fr");
    EXPECT_EQ(Str(L::PersonNameFormat, 0, U"ja-jp"), "%l %f");
    EXPECT_EQ(Str(L::CurrencySymbol, 0, U"xx-yy"), "<-1>");
    EXPECT_EQ(Value(L::ClockHours, 0, U"ko-kr"), 12);
}

TEST_F(LocaleTest, PluralCategories)
{
    struct Case
    {
        const char32_t* locale;
        int count;
        int category;
    };
    const Case cases[] = {
        {U"ru-ru", 1, 4},   {U"ru-ru", 3, 5},   {U"ru-ru", 11, 2}, {U"ru-ru", 21, 4},
        {U"ru-ru", 112, 2}, {U"ru-ru", 122, 5}, {U"en-us", 1, 1},  {U"en-us", 0, 2},
        {U"fr-fr", 0, 1},   {U"fr-fr", 2, 2},   {U"ja-jp", 5, 1},  {U"cs-cz", 3, 3},
        {U"cs-cz", 5, 2},   {U"pl-pl", 1, 1},   {U"pl-pl", 22, 5}, {U"pl-pl", 12, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(L::SetLocale(c.locale, false, 0));
        EXPECT_EQ(Value(L::PluralCategory, c.count), c.category) << L::ToUtf8(c.locale) << " " << c.count;
    }
}

TEST_F(LocaleTest, SelectionRules)
{
    // Only the es-es language row and the mx country row: es-mx still resolves.
    L::ResetLocale();
    L::RegisterLocaleData(L::kEnglishLanguageRow, L::kUnitedStatesCountryRow);
    L::RegisterLocaleData(kLocaleTable[19].mLanguageRow, nullptr);
    L::RegisterLocaleData(nullptr, kLocaleTable[20].mCountryRow);
    ASSERT_TRUE(L::SetLocale(U"es-mx", false, 0));
    EXPECT_EQ(Str(L::LanguageKey), "es-es");
    EXPECT_EQ(Str(L::CountryKey), "mx");

    EXPECT_FALSE(L::SetLocale(U"EN-US", false, 0)); // exact names; keys are lower case
    EXPECT_EQ(Str(L::LocaleName), "es-mx");

    // The first registration of a key wins.
    L::RegisterLocaleData(U"en^Other^", nullptr);
    ASSERT_TRUE(L::SetLocale(U"en-us", false, 0));
    EXPECT_EQ(Str(L::EnglishLanguageName), "English");

    EXPECT_TRUE(L::SetLocale(U"", false, 0));
    EXPECT_EQ(Str(L::LocaleName), "en-us");
}

TEST_F(LocaleTest, SupportedNamesAndInformationRows)
{
    EXPECT_TRUE(L::IsLocaleSupported(U"fr"));
    EXPECT_FALSE(L::IsLocaleSupported(U"en")); // no country row "en"
    EXPECT_FALSE(L::IsLocaleSupported(U"xx-yy"));
    EXPECT_EQ(L::GetLocaleKey(L::FindLocaleInfoRow(U"en-au")), U"en-gb");
    EXPECT_EQ(L::GetLocaleKey(L::FindLocaleInfoRow(U"en")), U"en-us");
    EXPECT_EQ(L::GetLocaleKey(L::FindLocaleInfoRow(U"es-mx")), U"es-es");
    EXPECT_EQ(L::FindLocaleInfoRow(U"xx-yy"), nullptr);
    EXPECT_EQ(L::FindLocaleInfoRow(U"x"), nullptr);
    ASSERT_TRUE(L::SetLocale(U"ru-ru", false, 0));
    EXPECT_EQ(Value(L::CodePage), 1250); // the first of the two ru-ru rows
    EXPECT_EQ(Value(L::CodePage, 0, U"zh-hk"), 950);
    EXPECT_EQ(Value(L::CodePage, 0, U"hi-in"), -1);
}

// A locale without an information row is refused before anything changes, so the previous
// locale stays whole.
TEST_F(LocaleTest, FailedSwitchKeepsThePreviousLocaleWhole)
{
    ASSERT_TRUE(L::SetLocale(U"de-de", false, 0));
    L::RegisterLocaleData(U"xq^Nowhere^Nowhere^a,b,c,d,e,f,g^^^^0^%f %l^^2^", U"zz^Zed^Zed^R^M^12^^^^^^^^^^^");
    EXPECT_FALSE(L::SetLocale(U"xq-zz", false, 0));
    EXPECT_EQ(Str(L::LocaleName), "de-de");
    EXPECT_EQ(Str(L::LanguageKey), "de-de");
    EXPECT_EQ(Str(L::CountryKey), "de");
    EXPECT_EQ(Value(L::ClockHours), 24);
}

TEST_F(LocaleTest, ResetForgetsEverything)
{
    L::ResetLocale();
    for (int type = 0; type <= 27; ++type) {
        EXPECT_EQ(Str(type, 1), "<-1>") << type;
    }
    EXPECT_TRUE(L::ResetLocale());
    EXPECT_FALSE(L::SetLocale(U"fr-fr", false, 0));
}

TEST_F(LocaleTest, AliasTables)
{
    char32_t code[8];
    EXPECT_EQ(L::LookUpCountryAlias(U"England", code, 8), 3);
    EXPECT_EQ(std::u32string(code), U"gbr");
    EXPECT_EQ(L::LookUpLanguageAlias(U"AMERICAN", code, 8), 3);
    EXPECT_EQ(std::u32string(code), U"enu");
    // Only the first 31 code points of a row's aliases count.
    EXPECT_EQ(L::LookUpCountryAlias(U"great britain", code, 8), -1);
    EXPECT_EQ(L::LookUpCountryAlias(U"atlantis", code, 8), -1);
}

TEST_F(LocaleTest, RowFields)
{
    std::u32string field;
    EXPECT_TRUE(L::GetRowField(2, U"a^b^c", field));
    EXPECT_EQ(field, U"c");
    EXPECT_TRUE(L::GetRowField(1, U"a,,c", field, U','));
    EXPECT_EQ(field, U"");
    EXPECT_FALSE(L::GetRowField(3, U"a^b^c", field));
}

} // namespace
