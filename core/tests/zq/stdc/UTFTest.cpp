// Tests for UTF-8/16/32 conversion; the C library's iconv is the reference encoder.
#include "zq/stdc/UTF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Quarro::StdC;

// UTF-32 (host order, little-endian here) to UTF-8 through iconv.
std::string IconvUTF8(const std::u32string& text)
{
    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(text.size() * 4 + 1, '\0');
    char* in = reinterpret_cast<char*>(const_cast<char32_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(char32_t);
    char* o = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::u32string RandomText(std::mt19937& rng, size_t length, char32_t maxCodePoint)
{
    std::uniform_int_distribution<uint32_t> pick(1, maxCodePoint);
    std::u32string s;
    while (s.size() < length) {
        char32_t c = pick(rng);
        if (c < 0xD800 || c > 0xDFFF) { // iconv refuses surrogates; we pass them through
            s.push_back(c);
        }
    }
    return s;
}

TEST(StdCUTF, RoundTripsAgreeWithIconv)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // Bias towards each sequence length in turn.
        const char32_t limits[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
        std::u32string text = RandomText(rng, 1 + round % 40, limits[round % 4]);
        std::string expected = IconvUTF8(text);

        std::string utf8(expected.size() + 1, '\x7F');
        ASSERT_EQ(UTF32ToUTF8(utf8.data(), text.c_str(), utf8.size(), text.size()), static_cast<int>(expected.size()));
        EXPECT_EQ(utf8, expected + '\0');

        std::u32string back(text.size() + 1, U'#');
        ASSERT_EQ(UTF8ToUTF32(back.data(), utf8.c_str(), back.size(), expected.size()), static_cast<int>(text.size()));
        EXPECT_EQ(back, text + U'\0');

        if (round % 4 != 3) { // the 16-bit forms hold the basic plane only
            std::u16string wide(text.begin(), text.end());
            std::u16string back16(text.size() + 1, u'#');
            ASSERT_EQ(UTF8ToUTF16(back16.data(), expected.c_str(), back16.size(), SIZE_MAX),
                      static_cast<int>(text.size()));
            EXPECT_EQ(back16, wide + u'\0');
            std::string again(expected.size() + 1, '\x7F');
            ASSERT_EQ(UTF16ToUTF8(again.data(), wide.c_str(), again.size(), SIZE_MAX),
                      static_cast<int>(expected.size()));
            EXPECT_EQ(again, expected + '\0');
        }
    }
}

TEST(StdCUTF, MalformedInputGivesMinusOne)
{
    char16_t out16[8];
    std::memset(out16, 0x55, sizeof out16);
    EXPECT_EQ(UTF8ToUTF16(out16, "\x41\xC3\x28", 8, 3), -1);
    EXPECT_EQ(out16[0], 0x41);
    EXPECT_EQ(out16[1], 0);

    char32_t out32[8];
    struct Case
    {
        const char* bytes;
        size_t length;
        int result;
    } cases[] = {
        {"\xC0\x80", 2, -1},         // 0xC0 cannot lead
        {"\x80", 1, -1},             // a lone continuation byte
        {"\xF5\x80\x80\x80", 4, -1}, // beyond the last lead byte
        {"a\xE2\x82", 3, -1},        // cut short by the source length
        {"a\xE2\x82", SIZE_MAX, -1}, // cut short by the terminator
        {"\xE0\x80\x80", 3, 0},      // overlong: ends without error
        {"ab\xE0\x80\x80z", 6, 2},
        {"a\xF4\x90\x80\x80z", 6, 1}, // 0x110000
        {"\xED\xA0\x80", 3, 1},       // a surrogate passes
        {"ab\0cd", 5, 2},             // the terminator ends it
    };
    for (const Case& c : cases) {
        std::memset(out32, 0x55, sizeof out32);
        EXPECT_EQ(UTF8ToUTF32(out32, c.bytes, 8, c.length), c.result) << c.bytes;
        int stored = c.result < 0 ? 0 : c.result;
        for (int i = 0; i < stored; ++i) {
            EXPECT_NE(out32[i], 0x55555555u);
        }
        if (c.result >= 0) {
            EXPECT_EQ(out32[stored], 0u) << c.bytes;
        }
    }
    EXPECT_EQ(UTF8ToUTF32(out32, "\xED\xA0\x80", 8, 3), 1);
    EXPECT_EQ(out32[0], 0xD800u);
}

// Converts `src` into a buffer of `capacity` units with one guard unit beyond it, and checks
// that the malformed input gives -1 with the stored units of `expected` (as many as fit)
// followed by a terminator, and nothing written past it.
template <class Unit, class Convert>
void ExpectMalformedEndsTerminated(Convert convert, const std::string& src, size_t srcLength,
                                   const std::vector<char32_t>& expected, size_t capacity, const std::string& what)
{
    constexpr Unit kGuard = static_cast<Unit>(0x5A5A5A5A);
    std::vector<Unit> dest(capacity + 1, kGuard);
    EXPECT_EQ(convert(dest.data(), src.c_str(), capacity, srcLength), -1) << what;
    const size_t stored = capacity == 0 ? 0 : std::min(expected.size(), capacity - 1);
    for (size_t i = 0; i < stored; ++i) {
        EXPECT_EQ(dest[i], static_cast<Unit>(expected[i])) << what << ", unit " << i;
    }
    for (size_t i = stored; i <= capacity; ++i) {
        EXPECT_EQ(dest[i], capacity > 0 && i == stored ? Unit(0) : kGuard) << what << ", unit " << i;
    }
}

TEST(StdCUTF, MalformedInputIsTerminatedInEveryCapacity)
{
    // A prefix of three good units (a surrogate passes), then a sequence broken at every
    // point: cut by the source length, by the terminator, or by a byte that cannot continue.
    const std::string prefix = "a\xC3\xA9\xED\xA0\x80";
    const std::vector<char32_t> units = {U'a', 0xE9, 0xD800};
    struct Break
    {
        std::string tail;
        bool toTerminator; // a source length of SIZE_MAX rather than the text's own
    };
    std::vector<Break> breaks = {
        {"\x80", false}, {"\xC0\x80", false}, {"\xF5\x80\x80\x80", false}, {"\xE2(\xA1", true}};
    for (const std::string whole : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            const std::string head = whole.substr(0, cut);
            breaks.push_back({head, false});
            breaks.push_back({head, true});
            breaks.push_back({head + "(", true});
            breaks.push_back({head + "(" + whole.substr(cut + 1), false});
        }
    }
    for (const Break& b : breaks) {
        const std::string src = prefix + b.tail;
        const size_t srcLength = b.toTerminator ? SIZE_MAX : src.size();
        for (size_t capacity = 0; capacity <= units.size() + 2; ++capacity) {
            std::string what;
            for (const unsigned char c : b.tail) {
                what += std::to_string(c) + " ";
            }
            what += "into " + std::to_string(capacity);
            ExpectMalformedEndsTerminated<char32_t>(UTF8ToUTF32, src, srcLength, units, capacity, what);
            ExpectMalformedEndsTerminated<char16_t>(UTF8ToUTF16, src, srcLength, units, capacity, what);
        }
    }
    // The case as reported: one unit converted into a buffer of one, then malformed bytes.
    char32_t one = 0x55;
    EXPECT_EQ(UTF8ToUTF32(&one, "\xED\xA0\x80\xE2(\xA1", 1, SIZE_MAX), -1);
    EXPECT_EQ(one, 0u);
}

TEST(StdCUTF, CapacityLimitsStoresButNotTheCount)
{
    char32_t out32[4] = {9, 9, 9, 9};
    EXPECT_EQ(UTF8ToUTF32(out32, "xyz", 3, 3), 3);
    EXPECT_EQ(std::u32string(out32, 4), std::u32string(U"xy\0\x09", 4));

    EXPECT_EQ(UTF8ToUTF32(nullptr, "x\xC3\xA9z", 0, 4), 3);
    EXPECT_EQ(UTF8ToUTF32(out32, "x\xC3\xA9z", 0, 4), 3);
    EXPECT_EQ(UTF8ToUTF32(nullptr, "\xC3", 10, 1), -1);

    char16_t out16[2] = {7, 7};
    EXPECT_EQ(UTF8ToUTF16(out16, "\xF0\x9F\x98\x80", 2, 4), 1);
    EXPECT_EQ(out16[0], 0xF600) << "low 16 bits of U+1F600";
    EXPECT_EQ(out16[1], 0);

    // A sequence that does not fit is not written in part, nor is anything after it.
    char utf8[5];
    std::memset(utf8, '#', sizeof utf8);
    EXPECT_EQ(UTF32ToUTF8(utf8, U"a\u20ACb", 4, 3), 5);
    EXPECT_EQ(std::string(utf8, 5), std::string("a\0###", 5));
    EXPECT_EQ(UTF32ToUTF8(utf8, U"ab\u20AC", 5, 3), 5);
    EXPECT_EQ(std::string(utf8, 5), std::string("ab\0##", 5));
    EXPECT_EQ(UTF16ToUTF8(nullptr, u"\u00E9\u20AC", 0, SIZE_MAX), 5);
    EXPECT_EQ(UTF16ToUTF8(utf8, u"abc", 1, 3), 3);
    EXPECT_EQ(utf8[0], '\0');
}

TEST(StdCUTF, Utf32OutOfRangeUnits)
{
    char utf8[8] = {};
    const char32_t big[] = {0x200000, 0};
    EXPECT_EQ(UTF32ToUTF8(utf8, big, sizeof utf8, 1), 3);
    EXPECT_STREQ(utf8, "\xEF\xBF\xBD");
    const char32_t beyond[] = {0x110000, 0};
    EXPECT_EQ(UTF32ToUTF8(utf8, beyond, sizeof utf8, 1), 4);
    EXPECT_STREQ(utf8, "\xF4\x90\x80\x80");
}

TEST(StdCUTF, DecodeUTF8CharAndCounts)
{
    struct Case
    {
        const char* text;
        char16_t value;
        size_t consumed;
    } cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9!", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0xF600, 4},
        {"\xC3", 0xC0, 1},       // cut short by the terminator: stops on it
        {"\xF0\x9F", 0xF000, 2}, // likewise
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        const char* next = nullptr;
        EXPECT_EQ(DecodeUTF8Char(c.text, &next), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(next - c.text), c.consumed) << c.text;
    }
    EXPECT_EQ(DecodeUTF8Char("\xE2\x82\xAC"), 0x20AC);

    EXPECT_EQ(UTF8CharSize(0x7F), 1);
    EXPECT_EQ(UTF8CharSize(0x80), 2);
    EXPECT_EQ(UTF8CharSize(0x7FF), 2);
    EXPECT_EQ(UTF8CharSize(0x800), 3);
    EXPECT_EQ(UTF8CharSize(0xFFFF), 3);

    EXPECT_EQ(UTF8CharCount(""), 0u);
    EXPECT_EQ(UTF8CharCount("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(UTF8CharCount("\xFF\x80"), 1u);
}

} // namespace
