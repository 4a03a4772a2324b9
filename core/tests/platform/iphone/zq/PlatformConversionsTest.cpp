// Tests of the conversions between engine values and the platform's strings, dates and fonts.
#include "zq/PlatformConversions.h"

#include "coretext/Font.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

using host::foundation::String;
using Quarro::StdC::DateTime;

TEST(PlatformConversions, StringsRoundTripTheirUTF8)
{
    const zq::String text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    std::optional<String> platform = ToNSString(text);
    ASSERT_TRUE(platform.has_value());
    EXPECT_EQ(platform->GetLength(), 7u);
    EXPECT_EQ(ToString(platform), text);
    EXPECT_EQ(ToString(*platform), text);

    // The platform string is made from the terminated text.
    EXPECT_EQ(ToString(ToNSString(zq::String("ab\0cd", 5))), "ab");
    // Text that is not UTF-8 makes no string, which converts back to an empty one.
    EXPECT_FALSE(ToNSString(zq::String("bad \xC3")).has_value());
    EXPECT_EQ(ToString(ToNSString(zq::String("bad \xC3"))), "");
}

TEST(PlatformConversions, RangesAreCopiedBeforeConversion)
{
    const char buffer[] = "left|right";
    std::optional<String> left = ToNSString(StringRange(buffer, buffer + 4));
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->GetUTF8(), "left");
    EXPECT_EQ(ToNSString(StringRange())->GetUTF8(), "");
}

TEST(PlatformConversions, MissingOrEmptyPlatformStringsGiveEmptyEngineStrings)
{
    EXPECT_EQ(ToString(std::optional<String>()), "");
    EXPECT_EQ(ToString(String()), "");
    EXPECT_EQ(ToString(*String::WithUTF8("")), "");
}

TEST(PlatformConversions, DatesCountWholeSecondsSince1970)
{
    EXPECT_EQ(ToNSDate(DateTime::FromUnixTime(0)).GetTimeIntervalSince1970(), 0.0);
    EXPECT_EQ(ToNSDate(DateTime::FromUnixTime(1234567890, 999999999)).GetTimeIntervalSince1970(), 1234567890.0);
    DateTime moonLanding;
    moonLanding.Set(1969, 7, 20, 20, 17, 40, 500);
    EXPECT_EQ(ToNSDate(moonLanding).GetTimeIntervalSince1970(), -14182940.0);
    DateTime y2038;
    y2038.Set(2038, 1, 19, 3, 14, 8, 0);
    EXPECT_EQ(ToNSDate(y2038).GetTimeIntervalSince1970(), 2147483648.0);
}

class PlatformFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::shared_ptr<host::coretext::Font> probe = host::coretext::Font::CreateWithName("DejaVuSans", 12);
        if (!probe || probe->GetPostScriptName() != "DejaVuSans") {
            GTEST_SKIP() << "DejaVu fonts are not installed";
        }
    }
};

// The second request for a name makes the font from the remembered PostScript name.
TEST_F(PlatformFonts, ANameIsResolvedOnce)
{
    const zq::String name = "DejaVu Sans Bold";
    EXPECT_FALSE(FindCachedPostScriptName(name).has_value());
    std::shared_ptr<host::coretext::Font> first = CreateCTFontWithName(name, 18.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRequestedName(), "DejaVu Sans Bold");
    EXPECT_EQ(first->GetPostScriptName(), "DejaVuSans-Bold");
    EXPECT_EQ(first->GetSize(), 18.0);
    EXPECT_EQ(FindCachedPostScriptName(name), zq::String("DejaVuSans-Bold"));

    std::shared_ptr<host::coretext::Font> second = CreateCTFontWithName(name, 9.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first); // the caller owns a new font each time
    EXPECT_EQ(second->GetRequestedName(), "DejaVuSans-Bold");
    EXPECT_EQ(second->GetPostScriptName(), "DejaVuSans-Bold");
    EXPECT_EQ(second->GetSize(), 9.0);
}

// A name the system lacks is remembered as the substitute it got.
TEST_F(PlatformFonts, SubstitutesAreRememberedUnderTheRequestedName)
{
    const zq::String name = "Helvetica";
    std::shared_ptr<host::coretext::Font> font = CreateCTFontWithName(name, 12.0f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(FindCachedPostScriptName(name), zq::String(font->GetPostScriptName().c_str()));
    EXPECT_EQ(CreateCTFontWithName(name, 12.0f)->GetPostScriptName(), font->GetPostScriptName());
}

TEST(PlatformFontMaps, FontMapStartsWithOneEmptyBucket)
{
    CTFontCache& fonts = GetCTFontCache();
    EXPECT_TRUE(fonts.empty());
    EXPECT_EQ(fonts.bucket_count(), 1u);
    EXPECT_EQ(fonts.max_load_factor(), 1.0f);
    EXPECT_EQ(fonts.get_growth_factor(), 2.0f);
}

} // namespace
} // namespace zq
