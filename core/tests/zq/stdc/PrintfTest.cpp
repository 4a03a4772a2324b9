// Printf engine behaviour the C library does not share: extensions, the library's own float
// digits, invalid directives, truncation into small buffers and the writer protocol.
#include "zq/stdc/Printf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Quarro::StdC;

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// The full output (NUL bytes included), checked against the measured length. The format is
// copied to a heap block of its exact size so that the address sanitizer sees any read past
// its terminator.
std::string Format(const char* pFormat, ...)
{
    const std::vector<char> format(pFormat, pFormat + std::strlen(pFormat) + 1);
    va_list arguments;
    va_start(arguments, pFormat);
    va_list again;
    va_copy(again, arguments);
    const int measured = Vsnprintf(nullptr, 0, format.data(), arguments);
    std::string text;
    if (measured >= 0) {
        std::vector<char> buffer(static_cast<size_t>(measured) + 1);
        const int written = Vsnprintf(buffer.data(), buffer.size(), format.data(), again);
        EXPECT_EQ(written, measured) << pFormat;
        text.assign(buffer.data(), static_cast<size_t>(measured));
    } else {
        text = "<error>";
    }
    va_end(again);
    va_end(arguments);
    return text;
}

TEST(Printf, IntegerDirectives)
{
    EXPECT_EQ(Format("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
    EXPECT_EQ(Format("[%.0d][%.0d][%5.0d]", 0, -5, 0), "[][-5][     ]");
    // '#' keeps a zero's digit and prefixes it.
    EXPECT_EQ(Format("%#x|%#.0x|%#08x|%#b|%#.0u|%#X", 0, 0, 0, 0, 0, 0), "0x0|0x0|0x000000|0b0|0|0X0");
    EXPECT_EQ(Format("%#o|%b|%#b|%#o|%#.4o", 8, 5, 5, 0, 8), "010|101|0b101|0|0010");
    // 'p' is 'x' over 64 bits with two digits at least.
    EXPECT_EQ(Format("%p|%p|%#p|%08p", reinterpret_cast<void*>(0x1f), nullptr, reinterpret_cast<void*>(0x1f),
                     reinterpret_cast<void*>(0x1f)),
              "1f|00|0x1f|0000001f");
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(0x7ffe12345678)), "7ffe12345678");
    // Grouping: base 10 only, between digits only.
    EXPECT_EQ(Format("%'d|%'d|%'d|%'u|%'x", 1234567, -1234, 123, 4294967295u, 0x123456),
              "1,234,567|-1,234|123|4,294,967,295|123456");
    EXPECT_EQ(Format("%'lld|%'12d", LLONG_MIN, 1000), "-9,223,372,036,854,775,808|       1,000");
    // 'L' is 64-bit for 'd' but 32-bit for the unsigned conversions.
    EXPECT_EQ(Format("%Ld|%Lu|%Lx", 0x100000001LL, 0x100000001LL, 0x100000001LL), "4294967297|1|1");
    EXPECT_EQ(Format("%hhd|%I8d|%I16u|%I32x", 300, 200, 70000, -1), "44|-56|4464|ffffffff");
}

TEST(Printf, Int128TakesSixteenBytes)
{
    const Int128 minimum = -static_cast<Int128>(static_cast<UInt128>(1) << 126) * 2;
    EXPECT_EQ(Format("%I128d|%d", static_cast<Int128>(-1), 7), "-1|7");
    EXPECT_EQ(Format("%I128d", minimum), "-170141183460469231731687303715884105728");
    EXPECT_EQ(Format("%I128u", ~static_cast<UInt128>(0)), "340282366920938463463374607431768211455");
    EXPECT_EQ(Format("%I128x|%#I128X", static_cast<UInt128>(1) << 100, static_cast<UInt128>(0xABC) << 64),
              "10000000000000000000000000|0XABC0000000000000000");
    EXPECT_EQ(Format("%'I128u", static_cast<UInt128>(1000000000000000000ULL) * 1000000000000ULL),
              "1,000,000,000,000,000,000,000,000,000,000"); // 10^30
    EXPECT_EQ(Format("%2000I128d|%d", static_cast<Int128>(5), 6), "%2000I128d|6");
}

TEST(Printf, CharacterAndStringDirectives)
{
    EXPECT_EQ(Format("%s|%.3s|%.3s", static_cast<char*>(nullptr), "abcdef", static_cast<char*>(nullptr)),
              "(null)|abc|(nu");
    // Strings and characters never pad with zeros.
    EXPECT_EQ(Format("%05s|%-05s|%05c|%03S", "ab", "ab", 'x', U"w"), "   ab|ab   |    x|  w");
    // A character is the argument's low byte.
    EXPECT_EQ(Format("%c|%lc|%C", 0x141, 0x263A, 'Z'), "A|:|Z");
    EXPECT_EQ(Format("[%c]", 0), std::string("[\0]", 3));

    // Wide text is written as UTF-8; widths count bytes, precisions count units.
    const char32_t wide[] = U"h\u00e9\u20ac\U0001F600";
    const std::string utf8 = "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(Format("%ls", wide), utf8);
    EXPECT_EQ(Format("%S|%I32s", wide, wide), utf8 + "|" + utf8);
    EXPECT_EQ(Format("%I16s|%hS", u"\u00e9t\u00e9", "eight"), "\xC3\xA9t\xC3\xA9|eight");
    EXPECT_EQ(Format("[%6ls][%-4ls][%.2ls]", U"\u00e9", U"\u00e9", U"\u20ac\u20ac\u20ac"),
              "[    \xC3\xA9][\xC3\xA9  ][\xE2\x82\xAC\xE2\x82\xAC]");
    const char32_t beyond[] = {0x200000, 0x10FFFF, 0};
    EXPECT_EQ(Format("%ls", beyond), "\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
    EXPECT_EQ(Format("%ls|%I16s", static_cast<char32_t*>(nullptr), static_cast<char16_t*>(nullptr)), "(null)|(null)");

    // Up to 1031 units are converted in full, even when the UTF-8 outgrows 1032 bytes.
    const std::u32string longest(1031, U'\u20ac');
    std::string expected;
    for (int i = 0; i < 1031; ++i) {
        expected += "\xE2\x82\xAC";
    }
    EXPECT_EQ(Format("%ls", longest.c_str()), expected);
    const std::u16string tooLong(1032, u'x');
    EXPECT_EQ(Format("%I16s|%d", tooLong.c_str(), 4), "%I16s|4");
    EXPECT_EQ(Format("%.3I16s", tooLong.c_str()), "xxx");
    // Other lengths are invalid for strings and characters.
    EXPECT_EQ(Format("%lls|%Lc|%d", "x", 'y', 5), "%lls|%Lc|5");
}

TEST(Printf, FloatDirectivesUseTheLibraryDigits)
{
    EXPECT_EQ(Format("%e|%.1e", 0.0, 999.9), "0.000000e+00|1.0e+03");
    EXPECT_EQ(Format("%g|%g", 0.0001, 0.00001), "0.0001|1e-05");
    EXPECT_EQ(Format("%5.1f|%'.2f|%'.0f", 9.96, 1234.5, -1234567.0), " 10.0|1,234.50|-1,234,567");
    // Rounding by the next digit alone: ties go away from zero.
    EXPECT_EQ(Format("%.0f|%.0f|%.2f|%.1e|%.0e|%.1f", 0.5, 2.5, 0.125, 1250.0, 2.5, 0.25),
              "1|3|0.13|1.3e+03|3e+00|0.3");
    // At most sixteen fraction digits are computed; the rest are zeros.
    EXPECT_EQ(Format("%.20f|%.30e", 0.1, 0.1), "0.10000000000000000000|1.000000000000000000000000000000e-01");
    // Negative values that round to zero lose their sign.
    EXPECT_EQ(Format("%.2f|%f|%e|%g|%+.1f|%.0f", -0.001, -0.0, -0.0, -0.0, -0.04, -0.4),
              "0.00|0.000000|0.000000e+00|0|+0.0|0");
    // 'g' keeps `precision` fraction digits in its fixed form.
    EXPECT_EQ(Format("%g|%g|%g|%#g|%.3g|%.1g", 3.14159265, 123456.7, 0.00012345678, 1.5, 2.0, -0.0004),
              "3.141593|123456.7|0.000123|1.500000|2|0");
    EXPECT_EQ(Format("%#.1g|%#.3g|%G", 1e10, 1e10, 1e-10), "1e+10|1.00e+10|1E-10");
    // 'a' and 'A' are 'g' with an upper-case exponent letter.
    EXPECT_EQ(Format("%a|%a|%A|%.0a|%a|%A", 1.5, 1e10, 1e-10, 2.5, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()),
              "1.5|1E+10|1E-10|2.5|inf|NAN");
    // nan and inf: only the sign bit shows, but padding applies.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Format("%+f|% e|%F|%#e|%-6f|", inf, nan, -inf, inf, inf), "inf|nan|-INF|inf|inf   |");
    EXPECT_EQ(Format("%06f|%05g|%+06E", -inf, nan, -nan), "-00inf|00nan|-00NAN");
    // 'L' still takes a double.
    EXPECT_EQ(Format("%Lf", 1.5), "1.500000");
}

TEST(Printf, ExtremeDoubles)
{
    // Integer digits come from repeated division: the leading ones are right, those below the
    // double's precision are zeros.
    char libc[400];
    std::snprintf(libc, sizeof libc, "%.0f", 1e300);
    const std::string huge = Format("%f", 1e300);
    ASSERT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(huge.substr(0, 15), std::string(libc, 15));
    EXPECT_EQ(huge.find_first_not_of('0', 20), 301u);
    EXPECT_EQ(huge.substr(301), ".000000");

    const std::string largest = Format("%'.0f", DBL_MAX);
    EXPECT_EQ(largest.size(), 309u + 102u);
    EXPECT_EQ(largest.substr(0, 20), "179,769,313,486,231,");
    EXPECT_EQ(Format("%e|%.3e|%g", DBL_MAX, 1e-300, std::numeric_limits<double>::denorm_min()),
              "1.797693e+308|1.000e-300|4.94066e-324");
    EXPECT_EQ(Format("%.1024f", 0.0), "0." + std::string(1024, '0'));
    const std::string longest = Format("%-1024.1024e", -DBL_MAX);
    EXPECT_EQ(longest.size(), 1u + 1u + 1u + 1024u + 5u);
    EXPECT_EQ(longest.substr(0, 8), "-1.79769");
}

TEST(Printf, InvalidDirectivesAreWrittenAsTheyStand)
{
    EXPECT_EQ(Format("%k|%-5y|%d", 3), "%k|%-5y|3");
    // A width above 1024 is invalid; the directive's argument is still taken.
    EXPECT_EQ(Format("%2000d|%d", 1, 2), "%2000d|2");
    EXPECT_EQ(Format("%1024d", 7), std::string(1023, ' ') + "7");
    EXPECT_EQ(Format("%1025s|%s", "a", "b"), "%1025s|b");
    EXPECT_EQ(Format("%99999999999999999999d|%d", 1, 2), "%99999999999999999999d|2");
    EXPECT_EQ(Format("%*d|%d", 5000, 1, 2), "%*d|2");
    EXPECT_EQ(Format("%*d|%d", INT_MIN, 1, 2), "%*d|2");
    // A precision above 1024 is invalid except for strings.
    EXPECT_EQ(Format("%.1024d", 7), std::string(1023, '0') + "7");
    EXPECT_EQ(Format("%.1025d|%.1025f|%.2000c|%d", 1, 1.0, 'c', 2), "%.1025d|%.1025f|%.2000c|2");
    EXPECT_EQ(Format("%.5000s|%.99999999999999999999s", "abc", "def"), "abc|def");
    // Negative '*' values: a width turns to left justification, a precision to 0.
    EXPECT_EQ(Format("[%*d][%.*d][%.*s]", -4, 7, -1, 0, -1, "abc"), "[7   ][][]");
    // '%%' only directly after the '%'.
    EXPECT_EQ(Format("%%|%5%|%-%"), "%|%5%|%-%");
    // A format ending inside a directive is not read past its end.
    const char* const unfinished[] = {"%",   "%-", "%+0 #'", "%5",   "%5.", "%.*", "%l", "%ll",
                                      "%hh", "%I", "%I1",    "%I12", "%I3", "%I6", "%q", "%L"};
    for (const char* tail : unfinished) {
        EXPECT_EQ(Format((std::string("abc") + tail).c_str(), 9), std::string("abc") + tail);
    }
    EXPECT_EQ(Format("%I6d|%I7|%d", 1), "%I6d|%I7|1");

    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(Snprintf(buffer, sizeof buffer, nullptr), -1);
    EXPECT_STREQ(buffer, "");
}

TEST(Printf, CountConversionStoresBySize)
{
    int32_t plain = -1;
    int8_t byte = -1;
    int16_t half = -1;
    int64_t wide[3] = {-1, -1, -1};
    EXPECT_EQ(Format("ab%ncd%hhnef%hn%ln%I64n%zn", &plain, &byte, &half, &wide[0], &wide[1], &wide[2]), "abcdef");
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(byte, 4);
    EXPECT_EQ(half, 6);
    EXPECT_EQ(wide[0], 6);
    EXPECT_EQ(wide[1], 6);
    EXPECT_EQ(wide[2], 6);
    // Only the named size is written.
    uint64_t word = ~0ULL;
    Format("%300d%hhn", 1, &word);
    EXPECT_EQ(word, 0xFFFFFFFFFFFFFF2CULL);
    EXPECT_EQ(Format("a%nb", static_cast<int*>(nullptr)), "ab");
}

// ---------------------------------------------------------------------------------------------
// Buffers

bool EndsInsideUtf8Sequence(const char* pText, size_t length)
{
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = static_cast<unsigned char>(pText[i]);
        const size_t sequence = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + sequence > length) {
            return true;
        }
        i += sequence;
    }
    return false;
}

TEST(PrintfBuffer, TruncationKeepsUtf8SequencesWhole)
{
    char buffer[16];
    EXPECT_EQ(Snprintf(buffer, 4, "abcdef"), 6);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(Snprintf(buffer, 4,
                       "ab\xE2\x82\xAC"
                       "c"),
              6);
    EXPECT_STREQ(buffer, "ab");
    // The terminator's byte is never taken from the text, so a sequence that would exactly fill
    // the buffer is dropped whole rather than cut by the terminator.
    EXPECT_EQ(Snprintf(buffer, 4, "a\xE2\x82\xAC"), 4);
    EXPECT_STREQ(buffer, "a");
    // A four-byte lead ends the kept prefix once a write overflows.
    EXPECT_EQ(Snprintf(buffer, 8,
                       "ab\xF0\x9F\x98\x80"
                       "cdef"),
              10);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(Snprintf(buffer, 8, "ab\xF0\x9F\x98\x80"), 6);
    EXPECT_STREQ(buffer, "ab\xF0\x9F\x98\x80");
    // Later writes store nothing once one has overflowed, even when they would fit.
    EXPECT_EQ(Snprintf(buffer, 6, "%s%s", "abc\xE2\x82\xAC", "d"), 7);
    EXPECT_STREQ(buffer, "abc");
}

TEST(PrintfBuffer, NeverWritesPastTheCapacity)
{
    constexpr size_t kGuard = 32;
    const std::u32string wide = U"\u00e9\u20ac\U0001F600x";
    // Every format takes (text, double, unsigned, 32-bit text) in this order.
    const char* const formats[] = {"%-12s|%08.3f|%#x|%ls", "\xE2\x82\xAC%s\xC3\xA9%.1f%5u%%%ls", "%1020s%f"};
    for (const char* pFormat : formats) {
        const std::string full = Format(pFormat, "left", -3.14159, 0xbeefu, wide.c_str());
        for (size_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
            std::vector<char> buffer(capacity + 2 * kGuard, '#');
            char* pText = buffer.data() + kGuard;
            ASSERT_EQ(Snprintf(pText, capacity, pFormat, "left", -3.14159, 0xbeefu, wide.c_str()),
                      static_cast<int>(full.size()));
            for (size_t i = 0; i < kGuard; ++i) {
                ASSERT_EQ(buffer[i], '#');
                ASSERT_EQ(buffer[kGuard + capacity + i], '#') << pFormat << " capacity " << capacity;
            }
            if (capacity == 0) {
                continue;
            }
            const size_t stored = strnlen(pText, capacity);
            ASSERT_LT(stored, capacity);
            EXPECT_EQ(std::string(pText, stored), full.substr(0, stored));
            EXPECT_FALSE(EndsInsideUtf8Sequence(pText, stored)) << pFormat << " capacity " << capacity;
        }
    }

    // A null buffer or a zero capacity measures.
    char untouched = '#';
    EXPECT_EQ(Snprintf(&untouched, 0, "%d", 12345), 5);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(Snprintf(nullptr, 100, "%s", "measure"), 7);
}

TEST(PrintfBuffer, SprintfTerminatesAfterTheText)
{
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Sprintf(buffer, "%s-%04d", "id", 42), 7);
    EXPECT_STREQ(buffer, "id-0042");
    EXPECT_EQ(buffer[8], '#');
}

// ---------------------------------------------------------------------------------------------
// Writers

struct Recorder
{
    std::vector<std::pair<int, std::string>> mCalls;
    int mFailOnWrite = -1; // index of the write that returns -1
    int mWrites = 0;
};

int Record(const char* pText, size_t length, void* pContext, int operation)
{
    auto& recorder = *static_cast<Recorder*>(pContext);
    recorder.mCalls.emplace_back(operation, pText != nullptr ? std::string(pText, length) : std::string());
    if (operation == kWriterWrite && recorder.mWrites++ == recorder.mFailOnWrite) {
        return -1;
    }
    return 0; // accepted nothing: the engine counts what it asked for regardless
}

int RecordFormat(Recorder& recorder, const char* pFormat, ...)
{
    va_list arguments;
    va_start(arguments, pFormat);
    const int result = VprintfCore(Record, &recorder, pFormat, arguments);
    va_end(arguments);
    return result;
}

TEST(PrintfWriter, LiteralRunsAndDirectivesArriveBetweenBeginAndEnd)
{
    Recorder recorder;
    EXPECT_EQ(RecordFormat(recorder, "hello %5d world%s", 42, "!"), 18);
    const std::vector<std::pair<int, std::string>> expected = {
        {kWriterBegin, ""},       {kWriterWrite, "hello "}, {kWriterWrite, "   42"},
        {kWriterWrite, " world"}, {kWriterWrite, "!"},      {kWriterEnd, ""},
    };
    EXPECT_EQ(recorder.mCalls, expected);
}

TEST(PrintfWriter, FailedWriteStopsTheRun)
{
    Recorder recorder;
    recorder.mFailOnWrite = 1;
    EXPECT_EQ(RecordFormat(recorder, "a%db%dc", 1, 2), -1);
    const std::vector<std::pair<int, std::string>> expected = {
        {kWriterBegin, ""}, {kWriterWrite, "a"}, {kWriterWrite, "1"}, {kWriterEnd, ""}};
    EXPECT_EQ(recorder.mCalls, expected);
}

TEST(PrintfWriter, BufferWriterStoresNothingAfterAnOverflow)
{
    char storage[4] = {};
    BufferWriterContext context;
    context.mpDestination = storage;
    context.mCapacity = sizeof storage;
    EXPECT_EQ(BufferWriter("ab", 2, &context, kWriterWrite), 2);
    EXPECT_EQ(BufferWriter("", 0, &context, kWriterWrite), 0);
    EXPECT_EQ(BufferWriter("xyz", 3, &context, kWriterWrite), 2);
    EXPECT_TRUE(context.mOverflow);
    EXPECT_EQ(BufferWriter("q", 1, &context, kWriterWrite), 0);
    EXPECT_EQ(context.mPosition, 4u);
    EXPECT_EQ(std::string(storage, 4), "abxy");
}

TEST(PrintfConcurrency, ThreadsFormatIndependently)
{
    auto work = [](int seed, bool* pOk) {
        char buffer[64];
        char expected[64];
        for (int i = 0; i < 2000; ++i) {
            const int value = seed * 100000 + i;
            Snprintf(buffer, sizeof buffer, "%s-%08d-%.3f-%#x", "job", value, value / 8.0, value);
            std::snprintf(expected, sizeof expected, "%s-%08d-%.3f-%#x", "job", value, value / 8.0, value);
            if (std::strcmp(buffer, expected) != 0) {
                *pOk = false;
                return;
            }
        }
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(work, t + 1, &ok[t]);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (bool threadOk : ok) {
        EXPECT_TRUE(threadOk);
    }
}

} // namespace
