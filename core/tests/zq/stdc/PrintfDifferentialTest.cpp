// Runs generated tables of directives through our engine and the C library's snprintf and compares them.
//
// Where our engine is meant to differ (float digits made by double arithmetic and rounded by
// one digit, 'g' keeping `precision` fraction digits, signless negative zero, nan/inf without
// sign modes, the "0x" of a zero with '#'), the expected text is still taken from the C library,
// asked for the digits our rules call for. Values whose digits our arithmetic cannot be expected
// to match (near a rounding tie, beyond double accuracy) are left to the hand-picked tests;
// each table checks that it compared nearly all of its cases.
//
// Every case is also formatted into small buffers between guard bytes.
#include "zq/stdc/Printf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Quarro::StdC::Snprintf;

template <class... A>
std::string Ours(const std::string& format, A... arguments)
{
    const int length = Snprintf(nullptr, 0, format.c_str(), arguments...);
    if (length < 0) {
        return "<error>";
    }
    std::string text(static_cast<size_t>(length), '\0');
    Snprintf(text.data(), text.size() + 1, format.c_str(), arguments...);
    return text;
}

template <class... A>
std::string Libc(const std::string& format, A... arguments)
{
    const int length = std::snprintf(nullptr, 0, format.c_str(), arguments...);
    if (length < 0) {
        return "<error>";
    }
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), arguments...);
    return text;
}

// Formats into buffers of a few capacities with guard bytes on both sides: nothing outside the
// capacity changes, the result is always the full length, and the stored text is a terminated
// prefix of the full text.
template <class... A>
void ExpectBoundedWrites(const std::string& format, const std::string& full, A... arguments)
{
    constexpr size_t kGuard = 16;
    constexpr char kFill = '\x5A';
    const size_t capacities[] = {0, 1, 2, full.size() / 2, full.size(), full.size() + 1};
    for (size_t capacity : capacities) {
        std::vector<char> buffer(capacity + 2 * kGuard, kFill);
        char* pText = buffer.data() + kGuard;
        const int result = Snprintf(pText, capacity, format.c_str(), arguments...);
        ASSERT_EQ(result, static_cast<int>(full.size())) << format << " capacity " << capacity;
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(buffer[i], kFill) << format << " capacity " << capacity;
            ASSERT_EQ(buffer[kGuard + capacity + i], kFill) << format << " capacity " << capacity;
        }
        if (capacity > 0) {
            const size_t stored = strnlen(pText, capacity);
            ASSERT_LT(stored, capacity) << format << " capacity " << capacity;
            ASSERT_EQ(std::string(pText, stored), full.substr(0, stored)) << format << " capacity " << capacity;
        } else {
            ASSERT_EQ(pText[0], kFill);
        }
    }
}

struct Tally
{
    int mCompared = 0;
    int mSkipped = 0;
};

template <class... A>
void Compare(Tally& tally, const std::string& ours, const std::optional<std::string>& expected, A... arguments)
{
    if (!expected) {
        ++tally.mSkipped;
        return;
    }
    ++tally.mCompared;
    const std::string text = Ours(ours, arguments...);
    EXPECT_EQ(text, *expected) << "format \"" << ours << "\"";
    ExpectBoundedWrites(ours, text, arguments...);
}

// ---------------------------------------------------------------------------------------------
// Integers

const char* const kIntegerFlags[] = {"", "-", "+", " ", "#", "0", "-0", "0-", "+0", " 0", "#0", "-#", "+ ", "#+-"};
const char* const kWidths[] = {"", "1", "6", "13"};
const char* const kIntegerPrecisions[] = {"", ".0", ".1", ".4", ".12"};
const char kIntegerConversions[] = {'d', 'i', 'u', 'o', 'x', 'X', 'b'};
const int kIntValues[] = {0, 1, -1, 7, 42, -42, 255, 1000, 65535, 1234567, INT_MAX, INT_MIN};
const long long kLongValues[] = {0, 1, -1, 1234567890123LL, -9876543210LL, LLONG_MAX, LLONG_MIN};

bool HasFlag(const std::string& flags, char flag)
{
    return flags.find(flag) != std::string::npos;
}

// With '#' a zero keeps its digit under precision 0, and 'x', 'X' and 'b' prefix it, where the
// C library writes neither (left to the hand-picked tests). Zero means zero after narrowing, so it
// is read off the C library's text.
template <class T>
std::optional<std::string> ExpectedInteger(const std::string& format, const std::string& flags,
                                           const std::string& precision, char conversion, T value)
{
    std::string text = Libc(format, value);
    const bool zero = text.find_first_of("123456789abcdefABCDEF") == std::string::npos;
    if (zero && HasFlag(flags, '#') &&
        (conversion == 'x' || conversion == 'X' || conversion == 'b' || (precision == ".0" && conversion != 'o'))) {
        return std::nullopt;
    }
    return text;
}

TEST(PrintfDifferential, IntegersMatchTheCLibrary)
{
    Tally tally;
    for (const char* flags : kIntegerFlags) {
        for (const char* width : kWidths) {
            for (const char* precision : kIntegerPrecisions) {
                for (char conversion : kIntegerConversions) {
                    const std::string format = std::string("%") + flags + width + precision + conversion;
                    for (int value : kIntValues) {
                        Compare(tally, format, ExpectedInteger(format, flags, precision, conversion, value), value);
                    }
                }
            }
        }
    }
    EXPECT_GT(tally.mCompared, 22000);
    EXPECT_LT(tally.mSkipped, tally.mCompared / 50);
}

// Our length modifiers beside the C modifier that takes the same argument.
struct LengthPair
{
    const char* mOurs;
    const char* mLibc;
    bool mWide; // the argument is a long long
    bool mSignedOnly;
    bool mUnsignedOnly;
};

const LengthPair kLengths[] = {
    {"", "", false, false, false},     {"hh", "hh", false, false, false},
    {"h", "h", false, false, false},   {"I8", "hh", false, false, false},
    {"I16", "h", false, false, false}, {"I32", "", false, false, false},
    {"l", "l", true, false, false},    {"ll", "ll", true, false, false},
    {"q", "ll", true, false, false},   {"j", "j", true, false, false},
    {"z", "z", true, false, false},    {"t", "t", true, false, false},
    {"I64", "ll", true, false, false}, {"L", "ll", true, true, false},
    {"L", "", false, false, true}, // 'L' takes 32 bits for the unsigned conversions
};

TEST(PrintfDifferential, LengthModifiersTakeTheirArgumentWidth)
{
    Tally tally;
    const char* const flagsList[] = {"", "-", "+", "#", "0"};
    const char* const widths[] = {"", "24"};
    const char* const precisions[] = {"", ".3"};
    for (const LengthPair& length : kLengths) {
        for (char conversion : kIntegerConversions) {
            const bool isSigned = conversion == 'd' || conversion == 'i';
            if ((length.mSignedOnly && !isSigned) || (length.mUnsignedOnly && isSigned)) {
                continue;
            }
            for (const char* flags : flagsList) {
                for (const char* width : widths) {
                    for (const char* precision : precisions) {
                        const std::string spec = std::string("%") + flags + width + precision;
                        const std::string ours = spec + length.mOurs + conversion;
                        const std::string libc = spec + length.mLibc + conversion;
                        if (length.mWide) {
                            for (long long value : kLongValues) {
                                Compare(tally, ours, ExpectedInteger(libc, flags, precision, conversion, value), value);
                            }
                        } else {
                            for (int value : kIntValues) {
                                Compare(tally, ours, ExpectedInteger(libc, flags, precision, conversion, value), value);
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(tally.mCompared, 15000);
    EXPECT_LT(tally.mSkipped, tally.mCompared / 50);
}

// ---------------------------------------------------------------------------------------------
// Characters, strings and literal text

TEST(PrintfDifferential, CharactersAndStringsMatchTheCLibrary)
{
    Tally tally;
    const char* const flagsList[] = {"", "-", "+", " ", "#"};
    const char* const precisions[] = {"", ".0", ".2", ".10"};
    const char* const strings[] = {"", "a", "hello", "hello, world", "0123456789abcdef"};
    const wchar_t* const wideStrings[] = {L"", L"a", L"wide", L"wide text here"};
    const int characters[] = {'a', 'Z', ' ', '%', '~'};
    for (const char* flags : flagsList) {
        for (const char* width : kWidths) {
            for (const char* precision : precisions) {
                const std::string spec = std::string("%") + flags + width + precision;
                for (const char* text : strings) {
                    Compare(tally, spec + "s", Libc(spec + "s", text), text);
                    Compare(tally, spec + "hs", Libc(spec + "s", text), text);
                    Compare(tally, spec + "I8s", Libc(spec + "s", text), text);
                }
                // 32-bit text: 'S', "ls" and I32 take what the C library's %ls takes.
                for (const wchar_t* text : wideStrings) {
                    Compare(tally, spec + "S", Libc(spec + "ls", text), text);
                    Compare(tally, spec + "ls", Libc(spec + "ls", text), text);
                    Compare(tally, spec + "I32s", Libc(spec + "ls", text), text);
                }
                for (int character : characters) {
                    Compare(tally, spec + "c", Libc(spec + "c", character), character);
                    Compare(tally, spec + "C", Libc(spec + "c", character), character);
                }
            }
        }
    }

    const char* const literals[] = {"", "plain text", "100%% sure", "%%%%", "a%%b%%c", "tab\there"};
    for (const char* literal : literals) {
        Compare(tally, literal, Libc(literal, 0), 0);
    }
    const std::string mixed = "%s=%d (%5.2f%%) [%-6x] %c%c";
    Compare(tally, mixed, Libc(mixed, "name", -17, 12.5, 0xbeef, 'o', 'k'), "name", -17, 12.5, 0xbeef, 'o', 'k');
    EXPECT_EQ(tally.mSkipped, 0);
}

// ---------------------------------------------------------------------------------------------
// Floating point

const char* const kFloatFlags[] = {"", "-", "+", " ", "#", "0", "+0", "-#", " 0"};
const char* const kFloatWidths[] = {"", "1", "10", "24"};
const int kFloatPrecisions[] = {-1, 0, 1, 3, 6, 10}; // -1: none given
const char kFloatConversions[] = {'e', 'E', 'f', 'F', 'g', 'G', 'a', 'A'};

std::vector<double> FloatValues()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {0.0,
            -0.0,
            1.0,
            -1.0,
            0.5,
            1.5,
            -2.25,
            0.1,
            0.3,
            2.0 / 3.0,
            3.141592653589793,
            -2.718281828459045,
            9.999999,
            99.99,
            100.0,
            1234567.0,
            123456.789,
            -98765.4321,
            1e-5,
            -0.000123456,
            1.23456789e-10,
            6.02214076e23,
            -1.602176634e-19,
            1e15,
            1e300,
            -1e-300,
            DBL_MAX,
            DBL_MIN,
            std::numeric_limits<double>::denorm_min(),
            -3e-8,
            inf,
            -inf,
            nan,
            -nan};
}

// The decimal expansion of |value| from the C library (exact in glibc) beyond `digits` places,
// as a fraction of one unit in the last kept place.
double TailFraction(const char* pDigits, size_t kept)
{
    std::string tail = "0.";
    for (size_t i = kept; i < kept + 15 && pDigits[i] != 0; ++i) {
        tail += pDigits[i];
    }
    return std::atof(tail.c_str());
}

// Our digits come from double arithmetic: each step may be off by a few units in the 16th
// significant place, more after the hundreds of steps that huge and tiny values take. They
// match the exact digits unless the value is that close to a rounding tie.
bool ClearOfTie(double tail, int roundingPlace, int steps)
{
    const double error = std::pow(10.0, roundingPlace) * (steps + 20) * 2.3e-16;
    return std::fabs(tail - 0.5) > 10.0 * error;
}

// Whether `count` significant digits of ours match the C library's.
bool SignificantDigitsAgree(double value, int count)
{
    if (value == 0.0) {
        return true;
    }
    char text[512];
    std::snprintf(text, sizeof text, "%.*e", count + 24, std::fabs(value));
    std::string digits(1, text[0]);
    const char* p = text + 2;
    while (*p != 'e') {
        digits += *p++;
    }
    const int exponent = std::atoi(p + 1);
    return ClearOfTie(TailFraction(digits.c_str(), static_cast<size_t>(count)), count + 1, std::abs(exponent));
}

// Whether `fractionCount` fixed fraction digits of ours match the C library's: only below 2^46,
// where dividing by 10 still yields exact integer digits, and within sixteen fraction digits.
bool FixedDigitsAgree(double value, int fractionCount)
{
    if (std::fabs(value) >= 7e13 || fractionCount > 16) {
        return false;
    }
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", fractionCount + 24, std::fabs(value));
    const char* pFraction = std::strchr(text, '.') + 1;
    return ClearOfTie(TailFraction(pFraction, static_cast<size_t>(fractionCount)), fractionCount + 1, 0);
}

bool AllZeroDigits(const std::string& text)
{
    for (char c : text) {
        if (c == 'e' || c == 'E') {
            break;
        }
        if (c >= '1' && c <= '9') {
            return false;
        }
    }
    return true;
}

std::string Format(const std::string& flags, const char* width, int precision, char conversion)
{
    std::string format = "%" + flags + width;
    if (precision >= 0) {
        format += "." + std::to_string(precision);
    }
    return format + conversion;
}

std::string WithoutFlags(std::string flags, const char* drop)
{
    std::string kept;
    for (char c : flags) {
        if (std::strchr(drop, c) == nullptr) {
            kept += c;
        }
    }
    return kept;
}

// What our engine writes for a float directive, from C library output, or nothing when the
// digits are not expected to match.
std::optional<std::string> ExpectedFloat(const std::string& flags, const char* width, int precision, char conversion,
                                         double value)
{
    const bool upper = conversion == 'E' || conversion == 'F' || conversion == 'G' || conversion == 'A';
    if (!std::isfinite(value)) {
        // Sign modes do not apply; zero padding does (left to the hand-picked tests).
        if (HasFlag(flags, '0') && !HasFlag(flags, '-')) {
            return std::nullopt;
        }
        return Libc(Format(WithoutFlags(flags, "+ "), width, precision, upper ? 'F' : 'f'), value);
    }

    const bool alternate = HasFlag(flags, '#');
    // A negative value whose digits all round to zero is written without its sign.
    auto libcSignless = [&](const std::string& format) {
        const std::string text = Libc(format, value);
        return std::signbit(value) && AllZeroDigits(text) ? Libc(format, std::fabs(value)) : text;
    };

    const int given = precision < 0 ? 6 : precision;
    switch (conversion) {
    case 'e':
    case 'E':
        if (!SignificantDigitsAgree(value, given + 1)) {
            return std::nullopt;
        }
        return libcSignless(Format(flags, width, precision, conversion));
    case 'f':
    case 'F':
        if (!FixedDigitsAgree(value, given)) {
            return std::nullopt;
        }
        return libcSignless(Format(flags, width, precision, conversion));
    default:
        break;
    }

    // 'g', 'G', 'a', 'A': the 'e' form as the C library's %g / %G; 'a' writes 'E' like 'G'.
    const int significant = given == 0 ? 1 : given;
    if (!SignificantDigitsAgree(value, significant)) {
        return std::nullopt;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", significant - 1, std::fabs(value));
    const int position = value == 0.0 ? 0 : std::atoi(std::strchr(text, 'e') + 1) + 1;
    if (position < -3 || position > significant) {
        if (alternate && significant == 1) {
            return std::nullopt; // no fraction digit, so no point (the C library writes "1.e+10")
        }
        return Libc(Format(flags, width, precision, conversion == 'g' ? 'g' : 'G'), value);
    }
    // The 'f' form keeps `significant` fraction digits; without '#' trailing zeros go, which is
    // what the C library prints when asked for only the digits that remain.
    if (!FixedDigitsAgree(value, significant)) {
        return std::nullopt;
    }
    int fractionCount = significant;
    if (!alternate) {
        std::snprintf(text, sizeof text, "%.*f", significant, std::fabs(value));
        const std::string fixed = text;
        while (fractionCount > 0 && fixed[fixed.size() - static_cast<size_t>(significant - fractionCount) - 1] == '0') {
            --fractionCount;
        }
    }
    return libcSignless(Format(flags, width, fractionCount, 'f'));
}

TEST(PrintfDifferential, FloatsMatchTheCLibraryWhereTheirDigitsAgree)
{
    Tally tally;
    const std::vector<double> values = FloatValues();
    for (const char* flags : kFloatFlags) {
        for (const char* width : kFloatWidths) {
            for (int precision : kFloatPrecisions) {
                for (char conversion : kFloatConversions) {
                    const std::string format = Format(flags, width, precision, conversion);
                    for (double value : values) {
                        Compare(tally, format, ExpectedFloat(flags, width, precision, conversion, value), value);
                    }
                }
            }
        }
    }
    // Skipped: 'f' beyond 2^46, nan and inf with zero padding, ties and 10-digit precisions.
    EXPECT_GT(tally.mCompared, 50000);
    EXPECT_LT(tally.mSkipped, tally.mCompared / 6);
}

} // namespace
