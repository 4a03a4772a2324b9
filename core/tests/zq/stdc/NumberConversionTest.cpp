#include "zq/stdc/NumberConversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

namespace {

std::string Fixed(double x, int precision, bool exponentAllowed, int capacity = 2048)
{
    std::string text(static_cast<size_t>(capacity > 0 ? capacity : 1), '#');
    char* result = DoubleToString(text.data(), capacity, precision, exponentAllowed, x);
    if (result == nullptr) {
        return "null:" + std::string(text.c_str());
    }
    EXPECT_EQ(result, text.data());
    return text.c_str();
}

// printf's fixed text with trailing fraction zeros and a bare point removed.
std::string TrimmedPrintf(const char* format, int precision, double x)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, precision, x);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    return s == "-0" ? "0" : s;
}

} // namespace

TEST(DoubleToString, ShortestFixedText)
{
    struct Case
    {
        double value;
        int precision;
        bool exponent;
        const char* text;
    };
    const Case cases[] = {
        {1.5, 4, false, "1.5"},
        {2, 4, false, "2"},
        {0.125, 4, false, "0.125"},
        {-0.00001, 4, false, "0"},
        {-0.0, 4, false, "0"},
        {0, 0, true, "0"},
        {123456, 4, true, "1.2346e+5"},
        {0.00001, 4, true, "1e-5"},
        {0.0001, 4, true, "0.0001"},
        {1234, 4, true, "1234"},
        {12345, 4, true, "1.2345e+4"},
        {-2.5e-10, 3, true, "-2.5e-10"},
        {1e300, 2, true, "1e+300"},
        {1.7976931348623157e308, 3, true, "1.798e+308"},
        {2.2250738585072014e-308, 4, true, "2.2251e-308"},
        {5e-324, 2, true, "4.94e-324"},
        {0.5, 0, false, "1"},
        {0.4, 0, false, "0"},
        {-0.75, 1, false, "-0.8"},
        {9.96, 1, false, "10"},
        {std::numeric_limits<double>::infinity(), 4, true, "inf"},
        {-std::numeric_limits<double>::infinity(), 4, false, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 4, true, "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixed(c.value, c.precision, c.exponent), c.text) << c.value << " precision " << c.precision;
    }
}

TEST(DoubleToString, MatchesPrintfOnExactBinaryFractions)
{
    // m / 2^k has at most k fraction digits, all exact in double arithmetic: no rounding question arises.
    std::mt19937_64 random(1128);
    for (int i = 0; i < 20000; ++i) {
        int k = static_cast<int>(random() % 11);
        double value = std::ldexp(static_cast<double>(static_cast<int64_t>(random() % (1ull << 41)) - (1ll << 40)), -k);
        int precision = k + static_cast<int>(random() % (17 - k));
        ASSERT_EQ(Fixed(value, precision, false), TrimmedPrintf("%.*f", precision, value)) << value;
    }
}

TEST(DoubleToString, MatchesPrintfOnEverydayValues)
{
    const double values[] = {3.14159265358979, 2.718281828, 0.1,  0.2,   0.3,  1.1, 123.456,   99.5,
                             0.001234,         65535.9,     1e13, 0.999, 1e-5, 42,  1.0 / 3.0, 2.0 / 3.0};
    for (double v : values) {
        for (int precision = 0; precision <= 8; ++precision) {
            EXPECT_EQ(Fixed(v, precision, false), TrimmedPrintf("%.*f", precision, v)) << v << " " << precision;
            EXPECT_EQ(Fixed(-v, precision, false), TrimmedPrintf("%.*f", precision, -v)) << v << " " << precision;
        }
    }
}

TEST(DoubleToString, LargestValuesKeepEveryIntegerDigit)
{
    std::string text = Fixed(std::numeric_limits<double>::max(), 2, false);
    ASSERT_EQ(text.size(), 309u);
    EXPECT_EQ(text.substr(0, 15), "179769313486231");
    EXPECT_EQ(Fixed(-std::numeric_limits<double>::max(), 0, false).size(), 310u);
    EXPECT_EQ(Fixed(std::numeric_limits<double>::denorm_min(), 16, false), "0");
}

TEST(DoubleToString, CutTextIsTerminatedAndReported)
{
    EXPECT_EQ(Fixed(1234, 4, false, 3), "null:12");
    EXPECT_EQ(Fixed(1234, 4, false, 4), "null:123");
    EXPECT_EQ(Fixed(1234, 4, false, 5), "1234");
    EXPECT_EQ(Fixed(1000.5, 1, false, 4), "null:100");  // a cut in the integer part keeps its zeros
    EXPECT_EQ(Fixed(10.0625, 4, false, 5), "null:10."); // a cut in the fraction drops them
    EXPECT_EQ(Fixed(3.05, 2, false, 4), "null:3.");
    EXPECT_EQ(Fixed(1234, 4, false, 1), "null:");
    EXPECT_EQ(Fixed(123456, 4, true, 10), "1.2346e+5");
    EXPECT_EQ(Fixed(123456, 4, true, 9), "null:1.234");
    EXPECT_EQ(Fixed(123456, 4, true, 3), "null:");

    char untouched[4] = "abc";
    EXPECT_EQ(DoubleToString(untouched, 0, 4, false, 1.5), nullptr);
    EXPECT_EQ(DoubleToString(untouched, -1, 4, false, 1.5), nullptr);
    EXPECT_STREQ(untouched, "abc");
}

TEST(DoubleToString, WideOutputMatchesNarrow)
{
    const double values[] = {0, -1.5, 123456, 0.00001, 1e-300, std::numeric_limits<double>::infinity()};
    for (double v : values) {
        for (bool exponent : {false, true}) {
            char32_t wide[64];
            ASSERT_EQ(DoubleToString(wide, 64, 4, exponent, v), wide);
            EXPECT_EQ(Narrow(wide), Fixed(v, 4, exponent));
        }
    }
    char32_t cut[3];
    EXPECT_EQ(DoubleToString(cut, 3, 4, false, 1234.0), nullptr);
    EXPECT_EQ(Narrow(cut), "12");
}
