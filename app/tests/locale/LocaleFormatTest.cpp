// Locale formatting: the directive language, and dates, times, numbers and currencies against ICU.
#include "locale/Locale.h"

#include "GameLocales.h"
#include "core_plus/localization/LocaleRows.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace {

namespace L = Quarro::Locale;
using Pallo::Localization::kLocaleTable;

class LocaleFormatTest : public GameLocalesTest
{
protected:
    static std::string Out(int32_t length, const char32_t* buffer)
    {
        return length < 0 ? std::string("<-1>") : L::ToUtf8(buffer);
    }
};

std::string Time(int h, int m, int s, int clock, const char32_t* override = nullptr)
{
    char32_t b[64];
    return L::ToUtf8(std::u32string(b, std::max(0, L::FormatTime(h, m, s, b, 64, override, clock))));
}

std::string Date(int d, int m, int y, const char32_t* format)
{
    char32_t b[64];
    const int32_t n = L::FormatDate(d, m, y, b, 64, format, nullptr);
    return n < 0 ? "<-1>" : L::ToUtf8(b);
}

std::string Number(double value, const char32_t* override = nullptr)
{
    char32_t b[64];
    const int32_t n = L::FormatNumber(b, 64, override, value);
    return n < 0 ? "<-1>" : L::ToUtf8(b);
}

std::string Money(double value, const char32_t* override, const char32_t* symbol)
{
    char32_t b[64];
    const int32_t n = L::FormatCurrencyWithSymbol(b, 64, override, symbol, value);
    return n < 0 ? "<-1>" : L::ToUtf8(b);
}

TEST_F(LocaleFormatTest, TimesInTwelveAndTwentyFourHourClocks)
{
    struct Case
    {
        const char32_t* locale;
        int h, m, s, clock;
        const char* expected;
    };
    const Case cases[] = {
        {U"en-us", 0, 5, 0, 12, "12:05:00 AM"}, // the seconds item is not optional
        {U"en-us", 0, 5, -1, 12, "12:05 AM"},   // seconds and the ':' before them vanish
        {U"en-us", 13, 7, 9, 12, "1:07:09 PM"},
        {U"en-us", 13, 7, 9, 24, "13:07:09"}, // the period and the blank before it vanish
        {U"en-us", 24, 0, 0, 12, "12:00:00 AM"},
        {U"en-us", 12, 30, 0, 12, "12:30:00 PM"},
        {U"de-de", 13, 7, 9, 24, "13:07:09"},
        {U"de-de", 9, 5, 3, 12, "09:05:03 AM"}, // 'H' under a 12-hour clock
        {U"ja-jp", 13, 7, 9, 12, "1:07:09"},
        {U"zh-tw", 13, 7, 9, 12, "PM"}, // prefix only: the row puts the period first
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(L::SetLocale(c.locale, false, 0));
        const std::string text = Time(c.h, c.m, c.s, c.clock);
        if (std::u32string(c.locale) == U"zh-tw") {
            EXPECT_EQ(text.rfind("下午", 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.expected) << L::ToUtf8(c.locale) << " " << c.h << ":" << c.m << ":" << c.s;
        }
    }
    // An optional seconds item drops at zero; an optional minutes item then drops too.
    ASSERT_TRUE(L::SetLocale(U"en-us", false, 0));
    EXPECT_EQ(Time(9, 0, 0, 24, U"%?02M%?02S"), "9");
    EXPECT_EQ(Time(9, 0, 5, 24, U"%?02M%?02S"), "9:00:05");
}

TEST_F(LocaleFormatTest, DatesAndDirectives)
{
    char32_t b[64];
    EXPECT_EQ(Out(L::FormatShortDate(5, 3, 2024, b, 64, nullptr), b), "03/05/24");
    EXPECT_EQ(Out(L::FormatLongDate(5, 3, 2024, b, 64, nullptr), b), "March 5, 2024");
    struct Case
    {
        const char32_t* format;
        int d, m, y;
        const char* expected;
    };
    const Case cases[] = {
        {U"%d", 8, 1, 2024, "*****"}, // seven day names only
        {U"%+d %m", 1, 9, 2024, "Monday Sept."},
        {U"%y/%02y/%4y", 1, 1, 2024, "2024/24/2024"},
        {U"[%-#d]", 1, 1, 2024, "[]"},
        {U"a%-<#d|b", 1, 1, 2024, "|b"},
        {U"a%->#d|%#m", 1, 7, 2024, "a7"},
        {U"100%%%", 1, 1, 2024, "100"},
        {U"%#d%", 1, 1, 2024, "<-1>"}, // a directive without a type fails
        {U"%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d%#d", 1, 1, 2024, "1111111111111111%#d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Date(c.d, c.m, c.y, c.format), c.expected) << L::ToUtf8(c.format);
    }
    // The output is cut to the buffer and the full length returned.
    char32_t small[4];
    EXPECT_EQ(L::FormatLongDate(5, 3, 2024, small, 4, nullptr), 13);
    EXPECT_EQ(std::u32string(small), U"Mar");
}

TEST_F(LocaleFormatTest, OverridesAddButNeverRemoveSuppression)
{
    L::FormatItem items[16];
    int32_t count = 16;
    ASSERT_TRUE(L::ParseFormat(U"%<-#d %2m", items, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].flags, L::FormatItem::DropPrevious | L::FormatItem::Suppressed | L::FormatItem::Numeric);
    EXPECT_EQ(items[1].width, 2);
    EXPECT_TRUE(L::ApplyFormatOverride(items, count, U"%#d%04.3m"));
    EXPECT_EQ(items[0].flags, L::FormatItem::Numeric | L::FormatItem::DropPrevious | L::FormatItem::Suppressed);
    EXPECT_EQ(items[1].width, 4);
    EXPECT_EQ(items[1].precision, 3);
    EXPECT_EQ(items[1].flags, L::FormatItem::ZeroPad);
    EXPECT_TRUE(L::ApplyFormatOverride(items, count, U"%#")); // unreadable: no change
    EXPECT_EQ(items[1].width, 4);
}

TEST_F(LocaleFormatTest, NumbersAndCurrencies)
{
    EXPECT_EQ(Number(1234.5), "1,234.5");
    EXPECT_EQ(Number(2.0), "2");
    EXPECT_EQ(Number(0.125), "0.12"); // two fraction digits, cut, not rounded
    EXPECT_EQ(Number(-1234567), "-1,234,567");
    EXPECT_EQ(Number(1234.5, U"%W"), "1,234.5"); // W drops a sign, here there is none
    EXPECT_EQ(Money(1234, nullptr, nullptr), "$1,234.00");
    EXPECT_EQ(Money(1234, U"%-F%-p", U"\u00A7"), "\u00A71,234");
    EXPECT_EQ(Money(-5.5, nullptr, nullptr), "-$5.50");
    char32_t b[64];
    EXPECT_EQ(Out(L::FormatCurrencyForLocale(b, 64, U"fr-fr", nullptr, 1234), b), "1,234.00\u00A0$")
        << "a named locale's format with the current locale's separators";
    ASSERT_TRUE(L::SetLocale(U"fr-fr", false, 0));
    EXPECT_EQ(Money(1234, nullptr, nullptr), "1\u00A0234,00\u00A0€");
    EXPECT_EQ(L::FormatNumber(nullptr, 0, nullptr, 1.0), -1);
    ASSERT_TRUE(L::SetLocale(U"hu-hu", false, 0));
    EXPECT_EQ(Number(1234567), "1234567"); // empty thousands separator
}

TEST_F(LocaleFormatTest, PersonNames)
{
    char32_t b[64];
    EXPECT_EQ(Out(L::FormatPersonName(U"Ann", U"", b, 64, nullptr), b), "Ann");
    EXPECT_EQ(Out(L::FormatPersonName(U"", U"Lee", b, 64, nullptr), b), "Lee");
    EXPECT_EQ(Out(L::FormatPersonName(U"Ann", U"Lee", b, 64, nullptr), b), "Ann Lee");
    EXPECT_EQ(Out(L::FormatPersonName(U"A%l", U"Lee", b, 64, nullptr), b), "A%l Lee");
    ASSERT_TRUE(L::SetLocale(U"ja-jp", false, 0));
    EXPECT_EQ(Out(L::FormatPersonName(U"Ann", U"Lee", b, 64, nullptr), b), "Lee Ann");
    EXPECT_EQ(Out(L::FormatPersonName(U"Ann", U"Lee", b, 64, U"%l, %f"), b), "Lee, Ann");
}

// Where the game's rows and ICU's data say the same, our text equals ICU's for
// 5 March 2024, 13:07:09, 1,234,567.25 and -1,234.5. The rows that differ (listed in the
// change notes) keep the game's own formats.
TEST_F(LocaleFormatTest, AgreesWithIcuWhereTheRowsAgree)
{
    struct Case
    {
        const char* locale;
        const char* kinds; // s short date, l long date, t time, n numbers, c currency
    };
    const Case cases[] = {
        {"en-us", "lnc"}, {"zh-cn", "ltn"}, {"zh-tw", "sn"},    {"cs-cz", "tn"}, {"da-dk", "slt"}, {"nl-nl", "ltn"},
        {"fi-fi", "st"},  {"fr-fr", "slt"}, {"de-de", "sltnc"}, {"el-gr", "nc"}, {"hu-hu", "lt"},  {"it-it", "sln"},
        {"ja-jp", "sln"}, {"ko-kr", "ln"},  {"no-no", "sl"},    {"pl-pl", "t"},  {"pt-pt", "lt"},  {"pt-br", "tnc"},
        {"ru-ru", "stn"}, {"es-es", "t"},   {"es-mx", "stnc"},  {"sv-se", "st"}, {"th-th", "tnc"}, {"tr-tr", "st"},
    };
    UErrorCode status = U_ZERO_ERROR;
    for (const Case& c : cases) {
        const std::string code = c.locale;
        SCOPED_TRACE(code);
        ASSERT_TRUE(L::SetLocale(L::FromUtf8(code).c_str(), false, 0));
        const std::string icuName = code == "no-no" ? "nb_NO" : code.substr(0, 2) + "_" + code.substr(3);
        const icu::Locale locale(icuName.c_str());
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
        ASSERT_TRUE(U_SUCCESS(status));
        calendar->set(2024, 2, 5, 13, 7, 9);
        const UDate when = calendar->getTime(status);
        auto icuText = [](icu::Format* format, const icu::Formattable& value) {
            icu::UnicodeString text;
            UErrorCode error = U_ZERO_ERROR;
            icu::FieldPosition position;
            format->format(value, text, position, error);
            std::string out;
            text.toUTF8String(out);
            return out;
        };
        auto dateFormat = [&](icu::DateFormat* format) {
            format->setTimeZone(*icu::TimeZone::getGMT());
            return std::unique_ptr<icu::DateFormat>(format);
        };
        char32_t b[128];
        for (const char* kind = c.kinds; *kind; ++kind) {
            switch (*kind) {
            case 's': {
                auto f = dateFormat(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
                L::FormatShortDate(5, 3, 2024, b, 128, nullptr);
                EXPECT_EQ(L::ToUtf8(b), icuText(f.get(), icu::Formattable(when, icu::Formattable::kIsDate)));
                break;
            }
            case 'l': {
                auto f = dateFormat(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
                L::FormatLongDate(5, 3, 2024, b, 128, nullptr);
                EXPECT_EQ(L::ToUtf8(b), icuText(f.get(), icu::Formattable(when, icu::Formattable::kIsDate)));
                break;
            }
            case 't': {
                auto f = dateFormat(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
                int32_t clock = 24;
                L::GetLocaleValue(L::ClockHours, 0, &clock, nullptr);
                L::FormatTime(13, 7, 9, b, 128, nullptr, clock);
                EXPECT_EQ(L::ToUtf8(b), icuText(f.get(), icu::Formattable(when, icu::Formattable::kIsDate)));
                break;
            }
            case 'n':
                for (double value : {1234567.25, -1234.5}) {
                    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(locale, status));
                    L::FormatNumber(b, 128, nullptr, value);
                    EXPECT_EQ(L::ToUtf8(b), icuText(f.get(), icu::Formattable(value)));
                }
                break;
            case 'c':
                for (double value : {1234.5, -1234.5}) {
                    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createCurrencyInstance(locale, status));
                    L::FormatCurrencyForLocale(b, 128, nullptr, nullptr, value);
                    EXPECT_EQ(L::ToUtf8(b), icuText(f.get(), icu::Formattable(value)));
                }
                break;
            }
        }
    }
}

} // namespace
