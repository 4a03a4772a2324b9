#include "zq/stdc/Scanf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using Quarro::StdC::Sscanf;

namespace {

// Six 64-byte slots passed as the pointer arguments, pre-filled so that a missing or extra store shows.
struct Slots
{
    unsigned char bytes[6][64];

    Slots() { std::memset(bytes, 0xCD, sizeof(bytes)); }
    bool operator==(const Slots& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }

    template <typename T>
    T As(int slot) const
    {
        T value;
        std::memcpy(&value, bytes[slot], sizeof(T));
        return value;
    }
    std::string Text(int slot) const { return reinterpret_cast<const char*>(bytes[slot]); }
};

struct ScanResult
{
    int count;
    Slots slots;
};

ScanResult OursOn(const char* input, const char* format)
{
    ScanResult r;
    auto& b = r.slots.bytes;
    r.count = Sscanf(input, format, b[0], b[1], b[2], b[3], b[4], b[5]);
    return r;
}

ScanResult LibcOn(const char* input, const char* format)
{
    ScanResult r;
    auto& b = r.slots.bytes;
    r.count = std::sscanf(input, format, b[0], b[1], b[2], b[3], b[4], b[5]);
    return r;
}

void ExpectSameAsLibc(const char* input, const char* format)
{
    ScanResult ours = OursOn(input, format);
    ScanResult libc = LibcOn(input, format);
    EXPECT_EQ(ours.count, libc.count) << "format \"" << format << "\" input \"" << input << "\"";
    EXPECT_TRUE(ours.slots == libc.slots) << "format \"" << format << "\" input \"" << input << "\"";
}

struct Case
{
    const char* format;
    const char* input;
};

} // namespace

// Integers, including inputs that end early and widths that cut numbers.
TEST(Sscanf, IntegersMatchTheCLibrary)
{
    const Case cases[] = {
        {"%d", "12"},
        {"%d", "-12"},
        {"%d", "+7"},
        {"%d", " \t\n 42xyz"},
        {"%d", "abc"},
        {"%d", "-"},
        {"%d", "+-1"},
        {"%d", "4294967297"},
        {"%d %s", "12 abc"},
        {"%d%d", "1"},
        {"%d%d", "1 "},
        {"%d,%d", "1,2"},
        {"%d,%d", "1;2"},
        {"%i", "0x1f"},
        {"%i", "017"},
        {"%i%d", "08"},
        {"%i", "-0x10"},
        {"%i", "+017"},
        {"%i%n", "0x"},
        {"%i%n%s", "0xg"},
        {"%x", "1F"},
        {"%x", "0X1f"},
        {"%X", "ff"},
        {"%x%s", "fg"},
        {"%o", "777"},
        {"%o%s", "0x1"},
        {"%o%d", "78"},
        {"%u", "-5"},
        {"%u", "4294967295"},
        {"%3d%d", "12345"},
        {"%2x%d", "0x1f"},
        {"%2i%d", "0x1f"},
        {"%1i%s", "0x1f"},
        {"%1d%1d%1d", "-12"},
        {"%2d%d", "-12"},
        {"%5d", "  -1234567"},
        {"%0d%d", "12345"},
        {"%hhd", "300"},
        {"%hhu", "-1"},
        {"%hd", "70000"},
        {"%hu", "65535"},
        {"%ld", "-9223372036854775808"},
        {"%lld", "123456789012345"},
        {"%llx", "ffffffffffffffff"},
        {"%lu", "18446744073709551615"},
        {"%jd", "-3"},
        {"%zu", "42"},
        {"%td", "-7"},
        {"%Ld", "-1"},
        {"%p", "0x1234abcd5678"},
        {"%d%n", "  42  "},
        {"%n%d", "7"},
        {"%d %n%d", "1   2"},
        {"%hhn%hn%ln%zn", "x"},
        {"%*d%d", "1 2"},
        {"%*x%n", "ff"},
    };
    for (const Case& c : cases) {
        ExpectSameAsLibc(c.input, c.format);
    }
}

TEST(Sscanf, LiteralsAndPercentMatchTheCLibrary)
{
    const Case cases[] = {
        {"x%d", "x5"},     {"x%d", "y5"},       {"a b%n", "a\t\n b"},  {"a b%n", "ab"},      {"%d x%d", "5x6"},
        {"%dx%d", "5 x6"}, {"%d%%%d", "5%6"},   {"%d %% %d", "5 % 6"}, {"%%%d", " %5"},      {"%%", "%"},
        {"%d%%", "5"},     {"%d%n %n", "5   "}, {"%dabc%n", "5ab"},    {"%d\n%d", "1    2"},
    };
    for (const Case& c : cases) {
        ExpectSameAsLibc(c.input, c.format);
    }
}

TEST(Sscanf, CharactersAndSetsMatchTheCLibrary)
{
    const Case cases[] = {
        {"%c", " "},
        {"%c%c", "ab"},
        {"%5c", "abc"},
        {"%3c%s", "abcdef"},
        {"%s", "  hello world"},
        {"%s%n", "ab\tcd"},
        {"%3s%s", "abcdef"},
        {"%s%s", "one"},
        {"%[a-c]", "abcd"},
        {"%[^,],%s", "ab,cd"},
        {"%[]a]", "]a]b"},
        {"%[^]a]", "xy]"},
        {"%[a-]%s", "a-b"},
        {"%[-a]%s", "-a-b"},
        {"%[a-c-e]%s", "abcde-d"},
        {"%[z-a]%s", "a-zb"},
        {"%[]-a]%s", "]^_`ab"},
        {"%2[a-z]%s", "abcd"},
        {"%[0-9]", "abc"},
        {"%[^\n]%n", "line one\nline two"},
        {"%ls", "wide text"},
        {"%lc%lc", "xy"},
        {"%l[a-z]%d", "abc1"},
        {"%*s %s", "ab cd"},
        {"%*[a-z]%d", "abc12"},
        {"%*c%c", "xy"},
        {"%f,%d", "inf,5"},
    };
    for (const Case& c : cases) {
        ExpectSameAsLibc(c.input, c.format);
    }
}

TEST(Sscanf, FloatsMatchTheCLibrary)
{
    const char* inputs[] = {
        "1.5e3",
        "  -0.25",
        "1e10",
        "3.14159",
        "0.1",
        "0.3",
        "2.675",
        "123.456e-7",
        "1e11",
        "1e12",
        "1e-6",
        "1e-7",
        "0.000001",
        "123456789012345678",
        "9007199254740993",
        "9007199254740995",
        "4503599627370497.5",
        "1e-320",
        "1234567e-310",
        "100e-308",
        "1e308",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9e-324",
        "2.4e-324",
        "2.5e-324",
        "1e400",
        "-1e400",
        "1e-400",
        "1e-99999999999",
        "1e99999999999",
        "0e999999",
        "-0",
        "-0.0e5",
        "inf",
        "-INF",
        "Infinity",
        "+infinityx",
        "nan",
        "-nan",
        "NaN",
        "1ex",
        "1e+x",
        "1E-",
        "100ergs",
        ".5",
        "5.",
        ".",
        "-.e1",
        "+.",
        "e5",
        "00000000000000000000000000001.5",
        "0.0000000000000000000000000000000000012345",
        "123456789.123456789e-3",
        "3.4028235e38",
        "3.4028236e38",
        "1e-45",
        "1.17549435e-38",
    };
    for (const char* input : inputs) {
        ExpectSameAsLibc(input, "%lf%n%s");
        ExpectSameAsLibc(input, "%f%n%s");
    }
    const Case widths[] = {
        {"%3lf%lf", "1.5e3"}, {"%2f%s", "1e5"},       {"%4lf%s", "-1.5e3"},
        {"%1lf%s", "-5"},     {"%3lf%s", "infinity"}, {"%2lf%s", "1e-5"},
        {"%5le%n", "  1.25"}, {"%lg%lG%la", "1 2 3"}, {"%e%g%a%E%G%A", "1 2 3 4 5 6"},
    };
    for (const Case& c : widths) {
        ExpectSameAsLibc(c.input, c.format);
    }
}

TEST(Sscanf, RandomDoublesMatchStrtod)
{
    std::mt19937_64 random(20261217);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        double value;
        uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value)) {
            continue;
        }
        // Full precision and short forms: both hit the exact fast path and the strtod path.
        int precision = 1 + static_cast<int>(random() % 17);
        std::snprintf(text, sizeof(text), i % 3 == 0 ? "%.*e" : "%.*g", precision, value);
        ExpectSameAsLibc(text, "%lf");
        std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(random() % 12),
                      static_cast<double>(static_cast<int64_t>(random() % 2000000001) - 1000000000) / 1e6);
        ExpectSameAsLibc(text, "%lf%n");
        // Exact mantissas (up to 2^53, 16 digits) with exponents around the exact powers of ten
        // (1e22 is the last): the edges of the single-rounding path.
        const uint64_t mantissa = random() % (i % 2 ? (uint64_t{1} << 53) + 1 : 10000000000000000ull);
        std::snprintf(text, sizeof(text), "%llue%d", static_cast<unsigned long long>(mantissa),
                      static_cast<int>(random() % 51) - 25);
        ExpectSameAsLibc(text, "%lf");
    }
}

// Where the engine and the C library part ways, the engine's own results.
TEST(Sscanf, EmptyInputStoresNothingButIsNoError)
{
    int value = -1;
    char text[8] = "x";
    EXPECT_EQ(Sscanf("", "%d", &value), 0);
    EXPECT_EQ(Sscanf("   ", "%d", &value), 0);
    EXPECT_EQ(Sscanf("", "%s", text), 0);
    EXPECT_EQ(Sscanf("", "%%"), 0);
    EXPECT_EQ(Sscanf("", ""), 0);
    EXPECT_EQ(value, -1);
    EXPECT_STREQ(text, "x");
}

TEST(Sscanf, ExtensionsStoreSizedAndBinaryValues)
{
    unsigned b = 0;
    char rest[8] = {};
    EXPECT_EQ(Sscanf("1012", "%b%s", &b, rest), 2);
    EXPECT_EQ(b, 5u);
    EXPECT_STREQ(rest, "2");

    int8_t i8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    EXPECT_EQ(Sscanf("300 -40000 -7 -9223372036854775808", "%I8d %I16d %I32d %I64d", &i8, &i16, &i32, &i64), 4);
    EXPECT_EQ(i8, 44);
    EXPECT_EQ(i16, static_cast<int16_t>(-40000));
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());

    __int128 wide = 0;
    unsigned __int128 uwide = 0;
    EXPECT_EQ(Sscanf("-2 ffffffffffffffff", "%I128d %I128x", &wide, &uwide), 2);
    EXPECT_TRUE(wide == -2);
    EXPECT_TRUE(uwide == 0xFFFFFFFFFFFFFFFFull);

    // An 'I' without a valid size ends the scan at that directive.
    int first = 0, second = -1;
    EXPECT_EQ(Sscanf("1 2", "%d %I7d", &first, &second), 1);
    EXPECT_EQ(second, -1);
}

TEST(Sscanf, LongDoubleLengthStoresADouble)
{
    // 'L' stores a double, as wide as the device's long double; the C library here writes 80 bits.
    double values[2] = {0, -1};
    EXPECT_EQ(Sscanf("12.5", "%LE", values), 1);
    EXPECT_EQ(values[0], 12.5);
    EXPECT_EQ(values[1], -1);
}

TEST(Sscanf, WidthCannotFollowSuppression)
{
    int value = -1;
    EXPECT_EQ(Sscanf("12345", "%*3d%d", &value), 0);
    EXPECT_EQ(value, -1);
}

TEST(Sscanf, IntegersBeyond64BitsWrap)
{
    int32_t narrow = 0;
    int64_t wide = 0;
    EXPECT_EQ(Sscanf("99999999999999999999 99999999999999999999", "%d %lld", &narrow, &wide), 2);
    constexpr uint64_t kWrapped = 7766279631452241919ull; // 99999999999999999999 mod 2^64
    EXPECT_EQ(narrow, static_cast<int32_t>(static_cast<uint32_t>(kWrapped)));
    EXPECT_EQ(wide, static_cast<int64_t>(kWrapped));
}

TEST(Sscanf, FloatWordsAndPrefixesFollowTheEngine)
{
    double value = 0;
    int consumed = -1;
    char rest[16] = {};

    // No hexadecimal floats: "0x1f" reads as 0 and leaves "x1f".
    EXPECT_EQ(Sscanf("0x1f", "%lf%n%s", &value, &consumed, rest), 2);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(consumed, 1);
    EXPECT_STREQ(rest, "x1f");

    // A parenthesised NaN payload belongs to the word.
    EXPECT_EQ(Sscanf("-nan(abc1)x", "%lf%n%s", &value, &consumed, rest), 2);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(std::signbit(value));
    EXPECT_EQ(consumed, 10);
    EXPECT_STREQ(rest, "x");
    EXPECT_EQ(Sscanf("nan(abc", "%lf%n", &value, &consumed), 1);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(consumed, 7);

    // A partial "infinity" reads as infinity; only the mismatch goes back.
    EXPECT_EQ(Sscanf("infinx", "%lf%n%s", &value, &consumed, rest), 2);
    EXPECT_EQ(value, std::numeric_limits<double>::infinity());
    EXPECT_EQ(consumed, 5);
    EXPECT_STREQ(rest, "x");
    EXPECT_EQ(Sscanf("ix", "%lf", &value), 0);
}

TEST(Sscanf, FloatsKeep24SignificantDigits)
{
    // 2^53 + 1 is halfway between two doubles; the digit that tips it upward is past the 24th.
    double value = 0;
    EXPECT_EQ(Sscanf("9007199254740993.00000000000000000001", "%lf", &value), 1);
    EXPECT_EQ(value, 9007199254740992.0);
    EXPECT_EQ(std::strtod("9007199254740993.00000000000000000001", nullptr), 9007199254740994.0);

    // Digits past the 24th still count for the magnitude.
    EXPECT_EQ(Sscanf("1234567890123456789012345678", "%lf", &value), 1);
    EXPECT_EQ(value, 1234567890123456789012340000.0);
}

TEST(Sscanf, WideTextIsDecodedFromUtf8)
{
    char32_t text32[8] = {};
    char16_t text16[8] = {};
    EXPECT_EQ(Sscanf("h\xC3\xA9llo \xF0\x9F\x98\x80", "%S %I16s", text32, text16), 2);
    EXPECT_EQ(std::u32string(text32), U"h\u00E9llo");
    EXPECT_EQ(text16[0], 0xF600); // a code point above 0xFFFF keeps its low 16 bits
    EXPECT_EQ(text16[1], 0);

    // Width counts characters, not bytes.
    char32_t cut[4] = {};
    char rest[8] = {};
    EXPECT_EQ(Sscanf("\xC3\xA9\xC3\xA8z", "%2l[^z]%s", cut, rest), 2);
    EXPECT_EQ(std::u32string(cut), U"\u00E9\u00E8");
    EXPECT_STREQ(rest, "z");

    // 'C' stores byte values without decoding.
    char32_t units[3] = {};
    EXPECT_EQ(Sscanf("\xC3\xA9", "%2C", units), 1);
    EXPECT_EQ(units[0], 0xC3u);
    EXPECT_EQ(units[1], 0xA9u);
    EXPECT_EQ(units[2], 0u);
}

TEST(Sscanf, InvalidUtf8InWideTextFails)
{
    const char* inputs[] = {"a\xC3\x28", "a\x80", "a\xC3", "a\xF5\x80\x80\x80"};
    for (const char* input : inputs) {
        char32_t text[8];
        std::fill(std::begin(text), std::end(text), U'?');
        EXPECT_EQ(Sscanf(input, "%S", text), -1) << input;
        EXPECT_EQ(text[0], U'a');
        EXPECT_EQ(text[1], 0u) << "text stays terminated";
    }
    // An overlong zero ends the stored text; reading goes on.
    char32_t text[8];
    int consumed = 0;
    EXPECT_EQ(Sscanf("\xE0\x80\x80xy", "%S%n", text, &consumed), 1);
    EXPECT_EQ(text[0], 0u);
    EXPECT_EQ(consumed, 5);
}

TEST(Sscanf, UnfinishedDirectivesEndTheScan)
{
    int value = -1;
    char text[8] = "?";
    const char* formats[] = {"%", "%l", "%5", "%I", "%I12", "%[abc", "%[", "%k", "%hhs", "%lls"};
    for (const char* format : formats) {
        EXPECT_EQ(Sscanf("abc", format, text), 0) << format;
    }
    EXPECT_STREQ(text, "?");
    EXPECT_EQ(Sscanf("5 x", "%d %", &value), 1);
    EXPECT_EQ(value, 5);
}

TEST(Sscanf, NullArgumentsAreRefused)
{
    int value = 0;
    EXPECT_EQ(Sscanf(nullptr, "%d", &value), -1);
    EXPECT_EQ(Sscanf("1", nullptr), -1);
    // A null destination is read past and not counted.
    EXPECT_EQ(Sscanf("1 2", "%d %d", static_cast<int*>(nullptr), &value), 1);
    EXPECT_EQ(value, 2);
}

namespace {

// A reader over a string that can be told to fail after a number of characters.
struct FailingReader
{
    Quarro::StdC::StringReaderContext text;
    int failAfter = 0;
    int delivered = 0;
    int begins = 0;
    int ends = 0;

    static int Callback(int operation, int character, void* context)
    {
        auto* self = static_cast<FailingReader*>(context);
        switch (operation) {
        case Quarro::StdC::kReaderBegin:
            ++self->begins;
            return 0;
        case Quarro::StdC::kReaderEnd:
            ++self->ends;
            return 0;
        case Quarro::StdC::kReaderGet:
            if (self->delivered >= self->failAfter) {
                return -1;
            }
            ++self->delivered;
            return Quarro::StdC::StringReader(operation, character, &self->text);
        case Quarro::StdC::kReaderGiveBack:
            if (character >= 0) {
                --self->delivered;
            }
            return Quarro::StdC::StringReader(operation, character, &self->text);
        case Quarro::StdC::kReaderError:
            return self->delivered >= self->failAfter ? 1 : 0;
        default:
            return Quarro::StdC::StringReader(operation, character, &self->text);
        }
    }
};

int ScanWith(FailingReader& reader, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = Quarro::StdC::VscanfCore(&FailingReader::Callback, &reader, format, args);
    va_end(args);
    return result;
}

} // namespace

TEST(VscanfCore, ReaderErrorBeforeAnyConversionGivesMinusOne)
{
    FailingReader reader;
    reader.text.mpPosition = "12 34";
    reader.failAfter = 0;
    int a = -1, b = -1;
    EXPECT_EQ(ScanWith(reader, "%d %d", &a, &b), -1);
    EXPECT_EQ(reader.begins, 1);
    EXPECT_EQ(reader.ends, 1);

    FailingReader later;
    later.text.mpPosition = "12 34";
    later.failAfter = 3;
    EXPECT_EQ(ScanWith(later, "%d %d", &a, &b), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, -1);
}

TEST(StringReader, EndCanBeGivenBack)
{
    using namespace Quarro::StdC;
    StringReaderContext context;
    context.mpPosition = "a";
    EXPECT_EQ(StringReader(kReaderGet, 0, &context), 'a');
    EXPECT_EQ(StringReader(kReaderAtEnd, 0, &context), 0);
    EXPECT_EQ(StringReader(kReaderGet, 0, &context), -1);
    EXPECT_EQ(StringReader(kReaderAtEnd, 0, &context), 1);
    EXPECT_EQ(StringReader(kReaderGet, 0, &context), -1);
    StringReader(kReaderGiveBack, -1, &context);
    EXPECT_EQ(StringReader(kReaderAtEnd, 0, &context), 0);
    StringReader(kReaderGiveBack, 'a', &context);
    EXPECT_EQ(StringReader(kReaderGet, 0, &context), 'a');
    EXPECT_EQ(StringReader(kReaderError, 0, &context), 0);
}
