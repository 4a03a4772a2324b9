// Tests of platform strings (UTF-8 in, UTF-8 out, UTF-16 length) and dates.
#include "foundation/Date.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

namespace host::foundation {
namespace {

TEST(FoundationString, WellFormedUTF8IsKeptAndCountedInUTF16Units)
{
    struct Case
    {
        std::string bytes;
        size_t length;
    };
    const Case cases[] = {
        {"", 0},
        {"plain", 5},
        {"caf\xC3\xA9", 4},          // U+00E9
        {"\xE2\x82\xAC", 1},         // U+20AC
        {"\xF0\x9F\x98\x80", 2},     // U+1F600: a surrogate pair
        {"\xF4\x8F\xBF\xBF", 2},     // U+10FFFF
        {std::string("a\0b", 3), 3}, // a zero byte is a character
    };
    for (const Case& c : cases) {
        std::optional<String> s = String::WithUTF8(std::string_view(c.bytes));
        ASSERT_TRUE(s.has_value()) << c.bytes;
        EXPECT_EQ(s->GetUTF8(), c.bytes);
        EXPECT_EQ(s->GetLength(), c.length) << c.bytes;
    }
    EXPECT_STREQ(String::WithUTF8("caf\xC3\xA9")->UTF8String(), "caf\xC3\xA9");
}

TEST(FoundationString, MalformedUTF8AndNullGiveNoString)
{
    EXPECT_FALSE(String::WithUTF8(static_cast<const char*>(nullptr)).has_value());
    for (const char* bytes : {
             "\x80",             // continuation without a lead
             "\xC3",             // cut short
             "\xC0\xAF",         // overlong '/'
             "\xE0\x80\xAF",     // overlong '/'
             "\xED\xA0\x80",     // U+D800, a surrogate
             "\xF4\x90\x80\x80", // above U+10FFFF
             "\xFF",
             "ok\xE2\x82", // cut short at the end
         }) {
        EXPECT_FALSE(String::WithUTF8(bytes).has_value()) << bytes;
        EXPECT_FALSE(IsWellFormedUTF8(bytes));
    }
}

TEST(FoundationString, ToPrintableEscapesControlsAndMalformedBytesOnly)
{
    struct Case
    {
        std::string text;
        std::string printable;
    };
    const Case cases[] = {
        {"plain /path: \\ \"x\"", "plain /path: \\ \"x\""}, // a backslash is kept
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
        {std::string("a\0b\n\t\x7f", 6), "a\\x00b\\x0a\\x09\\x7f"},
        {"\xC2\x9B"
         "2J",
         "\\xc2\\x9b2J"}, // U+009B, the one-byte terminal escape (C1)
        {"\xFF\xC3 ok \xE2\x82", "\\xff\\xc3 ok \\xe2\\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToPrintable(c.text), c.printable) << c.printable;
        // Escaping where a message is made and again where it is shown changes nothing.
        EXPECT_EQ(ToPrintable(ToPrintable(c.text)), c.printable);
    }
}

TEST(FoundationDate, KeepsTheIntervalSince1970)
{
    EXPECT_EQ(Date().GetTimeIntervalSince1970(), 0.0);
    EXPECT_EQ(Date::WithTimeIntervalSince1970(1.5e9).GetTimeIntervalSince1970(), 1.5e9);
    EXPECT_EQ(Date::WithTimeIntervalSince1970(-86400.25).GetTimeIntervalSince1970(), -86400.25);
    EXPECT_EQ(Date::WithTimeIntervalSince1970(0), Date());
}

} // namespace
} // namespace host::foundation
