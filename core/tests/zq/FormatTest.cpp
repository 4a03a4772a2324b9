// Tests of placeholder formatting: placeholder search, integer, float, bool and string arguments, the arena strings.
#include "zq/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string Str(const quarrostl::string& s)
{
    return std::string(s.data(), s.size());
}

TEST(Format, EveryPlaceholderOfAnIndexIsReplaced)
{
    EXPECT_EQ(Str(zq::Format("{0} and {0}", 7)), "7 and 7");
    EXPECT_EQ(Str(zq::Format("{1} before {0}", "a", "b")), "b before a");
    EXPECT_EQ(Str(zq::Format("no placeholders")), "no placeholders");
    EXPECT_EQ(Str(zq::Format("", 1)), "");
    // Inserted text is not searched again for its own index; each later index searches the
    // whole text from the start.
    EXPECT_EQ(Str(zq::Format("{0}", "{0}")), "{0}");
    EXPECT_EQ(Str(zq::Format("{0}|{1}", "{0}{1}", "x")), "{0}x|x");
}

TEST(Format, IndexMatchesWholeNumbersOnly)
{
    EXPECT_EQ(Str(zq::Format("{10}{1}", 0, 1)), "{10}1");
    EXPECT_EQ(Str(zq::Format("{1 and {0}", 5)), "{1 and 5");
    EXPECT_EQ(Str(zq::Format("value {0", 5)), "value {0");
    EXPECT_EQ(Str(zq::Format("{", 5)), "{");
    EXPECT_EQ(Str(zq::Format("{}{0}", 5)), "{}5");

    // Eleven arguments: index 10 is two digits.
    EXPECT_EQ(Str(zq::Format("{10}-{1}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)), "10-1");
}

TEST(Format, FindPlaceholderReportsOffsetLengthAndSpec)
{
    zq::format::Placeholder p = zq::format::FindPlaceholder("ab {2:n3} {2}", "2", 0);
    EXPECT_EQ(p.mOffset, 3);
    EXPECT_EQ(p.mLength, 6u);
    EXPECT_EQ(p.mSpec, "n3");
    p = zq::format::FindPlaceholder("ab {2:n3} {2}", "2", 4);
    EXPECT_EQ(p.mOffset, 10);
    EXPECT_EQ(p.mLength, 3u);
    EXPECT_EQ(p.mSpec, "");
    EXPECT_EQ(zq::format::FindPlaceholder("{2}", "2", 3).mOffset, -1);
    EXPECT_EQ(zq::format::FindPlaceholder("{2}", "2", 99).mOffset, -1);
    EXPECT_EQ(zq::format::FindPlaceholder("{20}", "2", 0).mOffset, -1);
}

TEST(Format, IntegerSpecs)
{
    struct Case
    {
        const char* mPattern;
        int mValue;
        const char* mText;
    };
    const Case cases[] = {
        {"{0:n}", 1234567, "1,234,567"},
        {"{0:n}", -1234, "-1,234"},
        {"{0:n}", 123, "123"},
        {"{0:n}", -123456, "-123,456"},
        {"{0:n}", INT_MIN, "-2,147,483,648"},
        {"{0:d5}", 42, "00042"},
        {"{0:d5}", -42, "-00042"},
        {"{0:d2}", 12345, "12345"},
        {"{0:x4}", 255, "00ff"},
        {"{0:X}", 255, "ff"},
        {"{0:x}", -1, "ffffffff"},
        {"{0:n8}", 1234, "00,001,234"},
        {"{0:N}", 1234, "1234"},
        {"{0}", -7, "-7"},
        {"{0:q}", 77, "77"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(zq::Format(c.mPattern, c.mValue)), c.mText) << c.mPattern << " " << c.mValue;
    }
}

TEST(Format, SixtyFourBitIntegers)
{
    EXPECT_EQ(Str(zq::Format("{0:n}", int64_t(-9223372036854775807LL - 1))), "-9,223,372,036,854,775,808");
    EXPECT_EQ(Str(zq::Format("{0:x}", int64_t(-1))), "ffffffffffffffff");
    EXPECT_EQ(Str(zq::Format("{0}", uint64_t(18446744073709551615ull))), "18446744073709551615");
    EXPECT_EQ(Str(zq::Format("{0:x}", uint64_t(0x8000000000000000ull))), "8000000000000000");
    EXPECT_EQ(Str(zq::Format("{0} {1}", 42u, short(-3))), "42 -3");
}

TEST(Format, EnglishOrdinalsWithoutTexts)
{
    struct Case
    {
        int mValue;
        const char* mText;
    };
    const Case cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},     {4, "4th"}, {11, "11th"},  {12, "12th"},
                          {13, "13th"}, {21, "21st"}, {111, "111st"}, {0, "0th"}, {102, "102nd"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Str(zq::Format("{0:o}", c.mValue)), c.mText) << c.mValue;
        EXPECT_EQ(Str(zq::Format("{0:O}", c.mValue)), c.mText) << c.mValue;
    }

    // Another locale without the English fallback formats the plain number.
    zq::format::Locale german;
    german.mName = "GER_DE";
    EXPECT_EQ(Str(zq::Format(german, "{0:o}", 3)), "3");
    zq::format::Locale noFallback;
    noFallback.mbEnglishOrdinalFallback = false;
    EXPECT_EQ(Str(zq::Format(noFallback, "{0:o}", 3)), "3");
}

TEST(Format, FloatSpecs)
{
    struct Case
    {
        const char* mPattern;
        float mValue;
        const char* mText;
    };
    const Case cases[] = {
        {"{0}", 3.14159f, "3.14"},
        {"{0}", 0.5f, "0.50"},
        {"{0:n1}", 1234.5f, "1,234.5"},
        {"{0:f0}", 2.5f, "3"},
        {"{0:f0}", -2.5f, "-3"},
        {"{0}", -0.004f, "0.00"},
        {"{0}", -1.5f, "-1.50"},
        {"{0:f3}", 0.125f, "0.125"},
        {"{0:n}", 1234567.0f, "1,234,567.00"},
        {"{0:n0}", 1234567.0f, "1,234,567"},
        {"{0:f}", 2.0f, "2.00"},
        {"{0:n2}", -999.999f, "-1,000.00"},
        // beyond int: no overflow, the library's own digits
        {"{0:f0}", 1e20f, "100000002004087720000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(zq::Format(c.mPattern, c.mValue)), c.mText) << c.mPattern << " " << c.mValue;
    }
    EXPECT_EQ(Str(zq::Format("{0}", std::numeric_limits<float>::infinity())), "inf");
    EXPECT_EQ(Str(zq::Format("{0}", std::numeric_limits<float>::quiet_NaN())), "nan");
}

TEST(Format, LocaleSeparatorsAreWrittenAsUtf8)
{
    zq::format::Locale locale;
    locale.mDecimalPoint = U',';
    locale.mGroupSeparator = U'\u00A0'; // no-break space
    EXPECT_EQ(Str(zq::Format(locale, "{0:n1}", 1234.5f)), "1\xC2\xA0"
                                                          "234,5");
    EXPECT_EQ(Str(zq::Format(locale, "{0:n}", 1234567)), "1\xC2\xA0"
                                                         "234\xC2\xA0"
                                                         "567");
    locale.mGroupSeparator = char32_t(0x110000);
    EXPECT_EQ(Str(zq::Format(locale, "{0:n}", 1234567)), "1234567");
    locale.mGroupSize = 0;
    locale.mGroupSeparator = U',';
    EXPECT_EQ(Str(zq::Format(locale, "{0:n}", 1234567)), "1234567");
}

TEST(Format, BoolsAndStringsIgnoreTheSpec)
{
    EXPECT_EQ(Str(zq::Format("{0} {1:x5}", true, false)), "true false");
    const quarrostl::string engine = "engine";
    const std::string standard = "standard";
    EXPECT_EQ(Str(zq::Format("{0}/{1:n}/{2}/{3}", "c", engine, standard, zq::Symbol("symbol"))),
              "c/engine/standard/symbol");
    EXPECT_EQ(Str(zq::Format("[{0}]", static_cast<const char*>(nullptr))), "[]");
}

TEST(Format, LongPatternsAndArgumentsGrowPastTheStackArena)
{
    const std::string big(20000, 'b');
    std::string pattern;
    for (int i = 0; i < 50; ++i) {
        pattern += "{0}:{1:n};";
    }
    const std::string result = Str(zq::Format(pattern, big.c_str(), 1234567));
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        expected += big + ":1,234,567;";
    }
    EXPECT_EQ(result, expected);
}

TEST(FormatArenaString, GrowsAndFormats)
{
    zq::format::FormatArena arena;
    zq::format::ArenaString s(arena);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_STREQ(s.c_str(), "");
    s.Append(3, 'a');
    EXPECT_EQ(s.capacity(), 8u); // at least 8
    s.Append("bcdefgh");
    EXPECT_EQ(s.view(), "aaabcdefgh");
    EXPECT_EQ(s.capacity(), 16u); // twice the old capacity
    s.Insert(1, 2, '-');
    EXPECT_EQ(s.view(), "a--aabcdefgh");
    s.Replace(0, 3, "");
    EXPECT_EQ(s.view(), "aabcdefgh");
    s.Replace(7, 100, "XYZ"); // clipped to the end
    EXPECT_EQ(s.view(), "aabcdefXYZ");

    zq::format::AppendFormat(s, "<%d:%s>", 12, "x");
    EXPECT_EQ(s.view(), "aabcdefXYZ<12:x>");
    const std::string longText(5000, 'z');
    zq::format::AppendFormat(s, "%s", longText.c_str());
    EXPECT_EQ(s.size(), 16u + 5000u);
    EXPECT_EQ(std::strlen(s.c_str()), s.size());

    zq::format::ArenaString made(arena, "ORDINAL_%d", 3);
    EXPECT_STREQ(made.c_str(), "ORDINAL_3");
    zq::format::ArenaString empty(arena, "%s", "");
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(Format, DefaultLocale)
{
    const zq::format::Locale& locale = zq::format::Locale::GetDefault();
    EXPECT_EQ(locale.mName, "ENG_US");
    EXPECT_EQ(locale.mOrdinalKeyPattern, "ORDINAL_%d");
    EXPECT_EQ(locale.mDecimalPoint, U'.');
    EXPECT_EQ(locale.mGroupSeparator, U',');
    EXPECT_EQ(locale.mGroupSize, 3);
    EXPECT_TRUE(locale.mbEnglishOrdinalFallback);
}

} // namespace
