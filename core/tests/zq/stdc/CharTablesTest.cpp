// Tests for the runtime library's character tables.
#include "zq/stdc/CharTables.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace Quarro::StdC;

// The ASCII half must agree with the C library in the "C" locale.
TEST(CharTables, AsciiMatchesCLibrary)
{
    for (int c = 0; c < 128; ++c) {
        char ch = static_cast<char>(c);
        SCOPED_TRACE(c);
        EXPECT_EQ(IsSpace(ch), std::isspace(c) != 0);
        EXPECT_EQ(IsDigit(ch), std::isdigit(c) != 0);
        EXPECT_EQ(IsHexDigit(ch), std::isxdigit(c) != 0);
        EXPECT_EQ(IsAlpha(ch), std::isalpha(c) != 0);
        EXPECT_EQ(IsUpper(ch), std::isupper(c) != 0);
        EXPECT_EQ(IsLower(ch), std::islower(c) != 0);
        EXPECT_EQ(IsPunct(ch), std::ispunct(c) != 0);
        EXPECT_EQ(IsControl(ch), std::iscntrl(c) != 0);
        EXPECT_EQ(ToLower(ch), static_cast<char>(std::tolower(c)));
        EXPECT_EQ(ToUpper(ch), static_cast<char>(std::toupper(c)));
    }
}

TEST(CharTables, Latin1HalfIsClassifiedButNeverFolded)
{
    EXPECT_EQ(gCharClassTable[0xA0], kCharBlank);
    EXPECT_TRUE(IsSpace(static_cast<char>(0xA0)));
    EXPECT_EQ(gCharClassTable[0xAD], kCharControl);
    EXPECT_EQ(gCharClassTable[0x85], kCharControl);
    EXPECT_EQ(gCharClassTable[0xF7], kCharPunct);
    EXPECT_EQ(gCharClassTable[0xD7], kCharUpper);
    EXPECT_EQ(gCharClassTable[0xDF], kCharUpper);
    EXPECT_EQ(gCharClassTable[0xE0], kCharLower);
    EXPECT_EQ(gCharClassTable[0xFF], kCharLower);
    EXPECT_EQ(gCharClassTable['a'], kCharLower | kCharHexDigit);
    EXPECT_EQ(gCharClassTable['7'], kCharDigit | kCharHexDigit);
    for (int c = 0x80; c < 0x100; ++c) {
        EXPECT_EQ(gLowerCaseTable[c], c);
        EXPECT_EQ(gUpperCaseTable[c], c);
        EXPECT_NE(gCharClassTable[c], 0) << c;
    }
    EXPECT_EQ(ToLower(U'\u00C0'), U'\u00C0');
    EXPECT_EQ(ToLower(U'Q'), U'q');
    EXPECT_EQ(ToLower(static_cast<char32_t>(0x141)), static_cast<char32_t>(0x141));
}

TEST(CharTables, UTF8SequenceLengths)
{
    struct Range
    {
        int first, last, length;
    } ranges[] = {{0x00, 0x7F, 1}, {0x80, 0xC1, 0}, {0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}, {0xF5, 0xFF, 0}};
    for (const Range& r : ranges) {
        for (int c = r.first; c <= r.last; ++c) {
            EXPECT_EQ(gUTF8SequenceLength[c], r.length) << c;
        }
    }
}

} // namespace
