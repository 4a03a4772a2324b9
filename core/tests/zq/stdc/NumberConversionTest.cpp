#include "zq/stdc/NumberConversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Quarro::StdC;

namespace {

template <typename T>
std::string ToChars(T value, int base)
{
    char buffer[80];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, base);
    return std::string(buffer, result.ptr);
}

std::string Narrow(const char32_t* text)
{
    std::string out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// Values around every power of ten and of two, plus the extremes.
std::vector<uint64_t> InterestingValues()
{
    std::vector<uint64_t> values = {0, 1, 9, 10, 99, 100, std::numeric_limits<uint64_t>::max()};
    for (uint64_t p = 10; p <= 10000000000000000000ull; p *= 10) {
        values.insert(values.end(), {p - 1, p, p + 1});
        if (p > std::numeric_limits<uint64_t>::max() / 10) {
            break;
        }
    }
    for (int bit = 0; bit < 64; ++bit) {
        uint64_t p = uint64_t{1} << bit;
        values.insert(values.end(), {p - 1, p, p + 1});
    }
    std::mt19937_64 random(128);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(random() >> (random() % 64));
    }
    return values;
}

} // namespace

TEST(IntegerToString, MatchesToCharsInEveryBase)
{
    char text[80];
    char32_t wide[80];
    for (uint64_t v : InterestingValues()) {
        for (int base = 2; base <= 36; ++base) {
            ASSERT_EQ(U64ToString(v, text, base), text);
            ASSERT_EQ(text, ToChars(v, base)) << v << " base " << base;

            auto s64 = static_cast<int64_t>(v);
            I64ToString(s64, text, base);
            ASSERT_EQ(text, base == 10 ? ToChars(s64, 10) : ToChars(v, base)) << s64 << " base " << base;
            ASSERT_EQ(I64ToString(s64, wide, base), wide);
            ASSERT_EQ(Narrow(wide), text);

            auto u32 = static_cast<uint32_t>(v);
            auto s32 = static_cast<int32_t>(u32);
            U32ToString(u32, text, base);
            ASSERT_EQ(text, ToChars(u32, base));
            I32ToString(s32, text, base);
            ASSERT_EQ(text, base == 10 ? ToChars(s32, 10) : ToChars(u32, base)) << s32 << " base " << base;
            I32ToString(s32, wide, base);
            ASSERT_EQ(Narrow(wide), text);
        }
    }
}

TEST(IntegerToString, EdgeValues)
{
    char text[80];
    EXPECT_STREQ(I32ToString(std::numeric_limits<int32_t>::min(), text, 10), "-2147483648");
    EXPECT_STREQ(I32ToString(-1, text, 16), "ffffffff");
    EXPECT_STREQ(I64ToString(std::numeric_limits<int64_t>::min(), text, 10), "-9223372036854775808");
    EXPECT_STREQ(I64ToString(-1, text, 2), std::string(64, '1').c_str());
    EXPECT_STREQ(U64ToString(35, text, 36), "z");
    EXPECT_EQ(I32ToString(5, static_cast<char*>(nullptr), 10), nullptr);
    // Bases that mean nothing give an empty text rather than looping or overrunning.
    EXPECT_STREQ(U32ToString(12, text, 1), "");
    EXPECT_STREQ(U64ToString(12, text, 37), "");
    EXPECT_STREQ(I32ToString(-12, text, 0), "");
}

TEST(DecimalDigitCount, MatchesTheDigitsWritten)
{
    for (uint64_t v : InterestingValues()) {
        ASSERT_EQ(DecimalDigitCount(v), static_cast<int>(ToChars(v, 10).size())) << v;
    }
}

namespace {

struct Parsed
{
    int64_t value;
    long offset; // of the end position
    int error;
};

template <typename Parse>
Parsed ParseWith(const char* text, Parse parse)
{
    errno = 0;
    const char* end = nullptr;
    int64_t value = parse(text, &end);
    return {value, end - text, errno};
}

const char* const kTexts[] = {
    "0",
    "  42",
    "\t-17xyz",
    "+9",
    "-",
    "+",
    "",
    "abc",
    "  ",
    "007",
    "08",
    "0x1A",
    "0X1a",
    "-0x1a",
    "0xfg",
    "1e5",
    "zz",
    "ZZ!",
    "101102",
    "777",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "-18446744073709551615",
    "-18446744073709551616",
    "99999999999999999999999999",
    "-99999999999999999999999999",
    "7fffffffffffffff",
    "8000000000000000",
    "ffffffffffffffff",
    "10000000000000000",
    "3w5e11264sgsf",
    "3w5e11264sgsg",
    "1111111111111111111111111111111111111111111111111111111111111111",
    "11111111111111111111111111111111111111111111111111111111111111111",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "-1",
    "-4294967295",
    "\n\v\f\r 12",
};
const int kBases[] = {0, 2, 8, 10, 16, 36};

} // namespace

TEST(StrtoInt64Core, MatchesStrtollAndStrtoull)
{
    for (const char* text : kTexts) {
        for (int base : kBases) {
            Parsed ours =
                ParseWith(text, [&](const char* t, const char** e) { return StrtoInt64Core(t, e, base, false); });
            Parsed libc = ParseWith(text, [&](const char* t, const char** e) {
                char* end;
                int64_t v = std::strtoll(t, &end, base);
                *e = end;
                return v;
            });
            EXPECT_EQ(ours.value, libc.value) << "\"" << text << "\" base " << base;
            EXPECT_EQ(ours.offset, libc.offset) << "\"" << text << "\" base " << base;
            EXPECT_EQ(ours.error, libc.error) << "\"" << text << "\" base " << base;

            Parsed uours = ParseWith(
                text, [&](const char* t, const char** e) { return static_cast<int64_t>(StrtoU64(t, e, base)); });
            Parsed ulibc = ParseWith(text, [&](const char* t, const char** e) {
                char* end;
                auto v = static_cast<int64_t>(std::strtoull(t, &end, base));
                *e = end;
                return v;
            });
            EXPECT_EQ(uours.value, ulibc.value) << "\"" << text << "\" base " << base;
            EXPECT_EQ(uours.offset, ulibc.offset) << "\"" << text << "\" base " << base;
            EXPECT_EQ(uours.error, ulibc.error) << "\"" << text << "\" base " << base;
        }
    }
}

TEST(StrtoI32, ClampsLikeStrtolOnA32BitLong)
{
    for (const char* text : kTexts) {
        for (int base : kBases) {
            Parsed ours = ParseWith(text, [&](const char* t, const char** e) { return StrtoI32(t, e, base); });
            Parsed reference = ParseWith(text, [&](const char* t, const char** e) {
                char* end;
                long long v = std::strtoll(t, &end, base);
                *e = end;
                if (v > INT32_MAX || v < INT32_MIN) {
                    errno = ERANGE;
                    return static_cast<int64_t>(v > 0 ? INT32_MAX : INT32_MIN);
                }
                return static_cast<int64_t>(v);
            });
            EXPECT_EQ(ours.value, reference.value) << "\"" << text << "\" base " << base;
            EXPECT_EQ(ours.offset, reference.offset) << "\"" << text << "\" base " << base;
            EXPECT_EQ(ours.error, reference.error) << "\"" << text << "\" base " << base;
        }
    }
}

TEST(StrtoInt64Core, PrefixWithoutDigitsReadsNothing)
{
    // Unlike strtoll, which takes the '0' of a bare "0x", no digit after the prefix means no number.
    for (int base : {0, 16}) {
        for (const char* text : {"0x", "0xg", " 0X"}) {
            Parsed r =
                ParseWith(text, [&](const char* t, const char** e) { return StrtoInt64Core(t, e, base, false); });
            EXPECT_EQ(r.value, 0);
            EXPECT_EQ(r.offset, 0) << text << " base " << base;
            EXPECT_EQ(r.error, 0);
        }
    }
    Parsed octal = ParseWith("08", [](const char* t, const char** e) { return StrtoInt64Core(t, e, 0, false); });
    EXPECT_EQ(octal.value, 0);
    EXPECT_EQ(octal.offset, 1);
}

TEST(StrtoInt64Core, BadBaseLeavesErrnoAlone)
{
    for (int base : {1, 37, -2}) {
        Parsed r = ParseWith("  12", [&](const char* t, const char** e) { return StrtoInt64Core(t, e, base, false); });
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(r.offset, 0);
        EXPECT_EQ(r.error, 0) << base;
    }
    EXPECT_EQ(StrtoInt64Core(static_cast<const char*>(nullptr), nullptr, 10, false), 0);
}

TEST(StrtoInt64Core, NonBreakingSpaceIsWhiteSpace)
{
    Parsed r = ParseWith("\xA0 5", [](const char* t, const char** e) { return StrtoInt64Core(t, e, 10, false); });
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(r.offset, 3);
}

TEST(StrtoU32, NegativeOrLargeTextsSaturate)
{
    struct Case
    {
        const char* text;
        uint32_t value;
        int error;
    };
    const Case cases[] = {
        {"4294967295", 0xFFFFFFFFu, 0},
        {"4294967296", 0xFFFFFFFFu, ERANGE},
        {"-1", 0xFFFFFFFFu, ERANGE},
        {"-0", 0, 0},
        {"0x10", 0, 0},
        {"99999999999999999999", 0xFFFFFFFFu, ERANGE},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(StrtoU32(c.text, nullptr, 10), c.value) << c.text;
        EXPECT_EQ(errno, c.error) << c.text;
    }
    errno = 0;
    EXPECT_EQ(StrtoU32("0x10", nullptr, 0), 16u);
    EXPECT_EQ(StrtoU64("-1", nullptr, 10), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(errno, 0);
}

TEST(StrtoInt64Core, WideTextParsesLikeNarrow)
{
    for (const char* text : kTexts) {
        std::u32string wide(text, text + std::char_traits<char>::length(text));
        for (int base : kBases) {
            errno = 0;
            const char* end = nullptr;
            int64_t narrow = StrtoInt64Core(text, &end, base, false);
            int narrowError = errno;
            errno = 0;
            const char32_t* wideEnd = nullptr;
            ASSERT_EQ(StrtoInt64Core(wide.c_str(), &wideEnd, base, false), narrow) << text;
            ASSERT_EQ(wideEnd - wide.c_str(), end - text) << text;
            ASSERT_EQ(errno, narrowError);
            ASSERT_EQ(StrtoI32(wide.c_str(), nullptr, base), StrtoI32(text, nullptr, base));
        }
    }
    // Units above 255 are neither white space nor digits.
    const char32_t* end = nullptr;
    const char32_t text[] = {0x2003, '5', 0};
    EXPECT_EQ(StrtoInt64Core(text, &end, 10, false), 0);
    EXPECT_EQ(end, text);
    const char32_t digits[] = {'4', 0x0130, 0};
    EXPECT_EQ(StrtoI32(digits, &end, 36), 4);
    EXPECT_EQ(end, digits + 1);
}
