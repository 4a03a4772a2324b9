// Tests for the runtime library's string layer, against the C library where it agrees.
#include "zq/stdc/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using namespace Quarro::StdC;

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// A heap copy of exactly strlen+1 bytes, so the address sanitizer sees any read past it.
std::unique_ptr<char[]> Exact(const std::string& s)
{
    auto p = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

TEST(StdCString, LengthAndComparisonAgreeWithCLibrary)
{
    const std::vector<std::string> words = {"",          "a",      "ab",     "abc",      "abcdefgh",
                                            "abcdefghi", "ABCDEF", "abcdeg", "abc\xff",  "abc\x01",
                                            "Hello",     "hELLO",  "hellO!", "\xe0\xc0", "zzzzzzzzzzzzzzzzz"};
    for (const auto& a : words) {
        auto pa = Exact(a);
        EXPECT_EQ(Strlen(pa.get()), a.size());
        for (const auto& b : words) {
            auto pb = Exact(b);
            SCOPED_TRACE(a + " / " + b);
            int r = Strcmp(pa.get(), pb.get());
            EXPECT_EQ(Sign(r), Sign(std::strcmp(a.c_str(), b.c_str())));
            EXPECT_EQ(Sign(Stricmp(pa.get(), pb.get())), Sign(strcasecmp(a.c_str(), b.c_str())));
            for (size_t n : {0u, 1u, 3u, 8u, 100u}) {
                EXPECT_EQ(Sign(Strncmp(pa.get(), pb.get(), n)), Sign(std::strncmp(a.c_str(), b.c_str(), n)));
                EXPECT_EQ(Sign(Strnicmp(pa.get(), pb.get(), n)), Sign(strncasecmp(a.c_str(), b.c_str(), n)));
            }
        }
    }
}

TEST(StdCString, ComparisonResultsAreExact)
{
    // 8-bit: difference of the bytes taken unsigned (folded for the no-case forms).
    EXPECT_EQ(Strcmp("a\xff", "a\x01"), 0xFF - 0x01);
    EXPECT_EQ(Strcmp("ab", "abc"), -'c');
    EXPECT_EQ(Strncmp("abX", "abY", 2), 0);
    EXPECT_EQ(Stricmp("a", "B"), 'a' - 'b');
    EXPECT_EQ(Stricmp("HeLLo", "hello"), 0);
    EXPECT_NE(Stricmp("\xC0", "\xE0"), 0) << "Latin-1 letters are not folded";
    EXPECT_EQ(Strnicmp("abcX", "ABCY", 3), 0);

    // 32-bit: -1 or 1, units compared unsigned.
    EXPECT_EQ(Strcmp(U"abc", U"abd"), -1);
    EXPECT_EQ(Strcmp(U"abd", U"abc"), 1);
    EXPECT_EQ(Strcmp(U"\U0010FFFF", U"a"), 1);
    const char32_t high[] = {0xFFFFFFFFu, 0};
    EXPECT_EQ(Strcmp(high, U"a"), 1);
    EXPECT_EQ(Strncmp(U"abc", U"abd", 2), 0);
    EXPECT_EQ(Strncmp(U"abc", U"abd", 0), 0);
    EXPECT_EQ(Strncmp(U"ab", U"abc", 5), -1);
    EXPECT_EQ(Stricmp(U"HeLLo\u0416", U"hello\u0416"), 0);
    EXPECT_EQ(Stricmp(U"\u0416", U"\u0436"), -1) << "units above 255 are not folded";
    EXPECT_EQ(Stricmp(U"B", U"a"), 1);

    EXPECT_TRUE(StrStartsWithNoCase("Hello world", "hELLO"));
    EXPECT_TRUE(StrStartsWithNoCase("x", ""));
    EXPECT_TRUE(StrStartsWithNoCase("", ""));
    EXPECT_FALSE(StrStartsWithNoCase("He", "Hello"));
    EXPECT_FALSE(StrStartsWithNoCase("Help", "Hello"));
}

TEST(StdCString, MemcmpComparesSignedBytes)
{
    const unsigned char a[] = {1, 2, 0x80};
    const unsigned char b[] = {1, 2, 0x01};
    EXPECT_EQ(Memcmp(a, b, 3), -1);
    EXPECT_EQ(Memcmp(b, a, 3), 1);
    EXPECT_EQ(Memcmp(a, b, 2), 0);
    EXPECT_EQ(Memcmp(a, b, 0), 0);
    const char big[] = {0x7F};
    const char small[] = {0x10};
    EXPECT_EQ(Memcmp(big, small, 1), 1);
}

TEST(StdCString, Search)
{
    auto s = Exact("path/to/file.txt");
    const char* p = s.get();
    EXPECT_EQ(Strchr(p, '/'), p + 4);
    EXPECT_EQ(Strchr(p, '\0'), p + 16);
    EXPECT_EQ(Strchr(p, 'z'), nullptr);
    EXPECT_EQ(Strrchr(p, '/'), p + 7);
    EXPECT_EQ(Strrchr(p, '\0'), p + 16);
    EXPECT_EQ(Strrchr(p, 'z'), nullptr);
    EXPECT_EQ(Strstr(p, "to"), p + 5);
    EXPECT_EQ(Strstr(p, ""), p);
    EXPECT_EQ(Strstr(p, "txtx"), nullptr);
    EXPECT_EQ(Stristr(p, "FILE.TXT"), p + 8);
    EXPECT_EQ(Stristr(p, ""), p);
    EXPECT_EQ(Stristr(p, "TXTX"), nullptr) << "a needle running past the end must not match";
    EXPECT_EQ(Stristr(p, "Q"), nullptr);

    const char32_t* w = U"a\u0416b";
    EXPECT_EQ(Strchr(w, U'\u0416'), w + 1);
    EXPECT_EQ(Strchr(w, U'\0'), w + 3);
    EXPECT_EQ(Strchr(w, U'z'), nullptr);
}

TEST(StdCString, Copies)
{
    char32_t buf[8];
    EXPECT_EQ(Strcpy(buf, U"abc"), buf);
    EXPECT_EQ(Strcmp(buf, U"abc"), 0);

    for (auto& c : buf) {
        c = U'#';
    }
    Strncpy(buf, U"ab", 5);
    EXPECT_EQ(std::u32string(buf, 6), std::u32string(U"ab\0\0\0#", 6)) << "zero-filled to n, nothing past it";
    Strncpy(buf, U"wxyz", 3);
    EXPECT_EQ(std::u32string(buf, 4), std::u32string(U"wxy\0", 4)) << "a long source is left unterminated";

    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(Strlcpy(small, "hello", 0), 5u);
    EXPECT_EQ(small[0], '#') << "capacity 0 writes nothing";
    EXPECT_EQ(Strlcpy(small, "hello", 4), 5u);
    EXPECT_STREQ(small, "hel");
    EXPECT_EQ(Strlcpy(small, "hi", 4), 2u);
    EXPECT_STREQ(small, "hi");
    EXPECT_EQ(Strlcpy(buf, U"0123456789", 8), 10u);
    EXPECT_EQ(Strcmp(buf, U"0123456"), 0);

    char32_t mixed[] = U"ABC\u00C0\u0416xyz";
    EXPECT_EQ(Strlwr(mixed), mixed);
    EXPECT_EQ(Strcmp(mixed, U"abc\u00C0\u0416xyz"), 0);
}

TEST(StdCString, GetNextToken)
{
    const char* text = "  ab cd";
    size_t length = 99;
    const char* token = GetNextToken(text, " ", &length, 1);
    ASSERT_EQ(token, text + 2);
    EXPECT_EQ(length, 2u);
    token = GetNextToken(token, " ", &length, 0);
    ASSERT_EQ(token, text + 5);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(GetNextToken(token, " ", &length, 0), nullptr);
    EXPECT_EQ(length, 0u);

    EXPECT_EQ(GetNextToken(" ,, ", ", ", &length, 1), nullptr);
    EXPECT_EQ(GetNextToken(nullptr, " ", &length, 1), nullptr);
    EXPECT_EQ(length, 0u);
    const char* csv = "x,y;;z";
    token = GetNextToken(csv + 2, ",;", &length, 0);
    EXPECT_EQ(token, csv + 5);
    EXPECT_EQ(length, 1u);
}

TEST(StdCString, CopyUntil)
{
    struct Case
    {
        const char* src;
        size_t max;
        size_t capacity;
        bool result;
        const char* copied;
        size_t counted;
    } cases[] = {
        {"key=value", 100, 16, true, "key", 4}, // the delimiter is counted
        {"key", 100, 16, true, "key", 3},       // the terminator is not
        {"keyword=1", 100, 4, true, "key", 8},  // cut to capacity-1, reading goes on
        {"key=value", 2, 16, true, "ke", 2},    // the maximum stops the read
        {"=x", 100, 16, true, "", 1},           {"", 100, 16, false, "", 0},
        {"abc", 0, 16, false, "", 0},           {nullptr, 100, 16, false, "", 0},
    };
    for (const Case& c : cases) {
        char dest[16];
        std::memset(dest, '#', sizeof dest);
        size_t counter = 0;
        EXPECT_EQ(CopyUntil(c.src, c.max, '=', dest, c.capacity, &counter), c.result) << (c.src ? c.src : "null");
        EXPECT_STREQ(dest, c.copied);
        EXPECT_EQ(counter, c.counted);
    }
    EXPECT_TRUE(CopyUntil("a=b", 10, '=', nullptr, 0, nullptr));
}

TEST(StdCString, HexToBytes)
{
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_TRUE(HexToBytes("DeadBEef", 8, out));
    EXPECT_EQ(out[0], 0xDE);
    EXPECT_EQ(out[3], 0xEF);

    out[0] = 0xAA;
    EXPECT_FALSE(HexToBytes("0g", 2, out));
    EXPECT_EQ(out[0], 0x00);
    EXPECT_FALSE(HexToBytes("g1", 2, out));
    EXPECT_EQ(out[0], 0x01);

    out[0] = out[1] = 0xAA;
    EXPECT_TRUE(HexToBytes("12", 0, out));
    EXPECT_TRUE(HexToBytes("12", -3, out));
    EXPECT_EQ(out[0], 0xAA);

    auto odd = Exact("123");
    EXPECT_FALSE(HexToBytes(odd.get(), 3, out));
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0xAA) << "the unpaired character writes nothing";
}

TEST(StdCString, CopyAvailable)
{
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    uint8_t dest[3] = {};
    const uint8_t* s = src;
    uint8_t* d = dest;
    EXPECT_TRUE(CopyAvailable(s, src + 5, d, dest + 3));
    EXPECT_EQ(s, src + 3);
    EXPECT_EQ(d, dest + 3);
    EXPECT_EQ(dest[2], 3);
    EXPECT_TRUE(CopyAvailable(s, src + 5, d, dest + 3));
    EXPECT_EQ(s, src + 3) << "a full destination copies nothing";
}

} // namespace
