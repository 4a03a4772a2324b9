// Number and text conversion: integer formatting through a two-digit table, checked integer parsing,
// short fixed and exponent text of doubles.
#include "zq/stdc/NumberConversion.h"

#include "zq/Assert.h"
#include "zq/stdc/CharTables.h"
#include "zq/stdc/FloatFormat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Quarro::StdC {

namespace {

constexpr char kDecimalPairs[] = "00010203040506070809"
                                 "10111213141516171819"
                                 "20212223242526272829"
                                 "30313233343536373839"
                                 "40414243444546474849"
                                 "50515253545556575859"
                                 "60616263646566676869"
                                 "70717273747576777879"
                                 "80818283848586878889"
                                 "90919293949596979899";

// Wide units above 255 are neither white space nor letters.
template <typename CharT>
bool IsSpaceUnit(CharT c)
{
    auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c));
    return u < 256 && IsSpace(static_cast<char>(u));
}

// Value of c as a digit: letters give their upper-case code minus 55 ('A' and 'a' 10, 'Z' 35; Latin-1
// letters land above 36), anything else 99. A value at or above the base ends a number.
template <typename CharT>
uint32_t DigitValue(CharT c)
{
    auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c));
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u < 256 && IsAlpha(static_cast<char>(u))) {
        return static_cast<uint32_t>(static_cast<uint8_t>(ToUpper(static_cast<char>(u)))) - 55;
    }
    return 99;
}

template <typename CharT>
CharT* WriteUnsigned(uint64_t value, CharT* output, int base)
{
    if (!ZQ_ASSERT(base >= 2 && base <= 36)) {
        *output = 0;
        return output;
    }
    if (base == 10) {
        int count = DecimalDigitCount(value);
        CharT* p = output + count;
        *p = 0;
        while (value >= 100) {
            auto pair = static_cast<size_t>(value % 100) * 2;
            value /= 100;
            *--p = static_cast<CharT>(kDecimalPairs[pair + 1]);
            *--p = static_cast<CharT>(kDecimalPairs[pair]);
        }
        if (value >= 10) {
            auto pair = static_cast<size_t>(value) * 2;
            *--p = static_cast<CharT>(kDecimalPairs[pair + 1]);
            *--p = static_cast<CharT>(kDecimalPairs[pair]);
        } else {
            *--p = static_cast<CharT>('0' + value);
        }
        return output;
    }
    CharT* p = output;
    do {
        auto digit = static_cast<uint32_t>(value % static_cast<uint64_t>(base));
        value /= static_cast<uint64_t>(base);
        *p++ = static_cast<CharT>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    } while (value != 0);
    *p = 0;
    for (CharT *left = output, *right = p - 1; left < right; ++left, --right) {
        CharT t = *left;
        *left = *right;
        *right = t;
    }
    return output;
}

template <typename CharT>
CharT* WriteSigned(int64_t value, uint64_t bitsForOtherBases, CharT* output, int base)
{
    if (output == nullptr) {
        return nullptr;
    }
    if (base == 10 && value < 0) {
        *output = '-';
        // Negating in unsigned arithmetic keeps the most negative value exact.
        WriteUnsigned(uint64_t{0} - static_cast<uint64_t>(value), output + 1, base);
        return output;
    }
    return WriteUnsigned(base == 10 ? static_cast<uint64_t>(value) : bitsForOtherBases, output, base);
}

template <typename CharT>
int64_t ParseInteger(const CharT* text, const CharT** end, int base, bool isUnsigned)
{
    const CharT* p = text;
    auto noDigits = [&]() -> int64_t {
        if (end != nullptr) {
            *end = text;
        }
        return 0;
    };
    if (text == nullptr) {
        return noDigits();
    }
    while (IsSpaceUnit(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (base < 0 || base == 1 || base > 36) {
        return noDigits();
    }
    if (base == 0) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        } else {
            base = p[0] == '0' ? 8 : 10; // the '0' is then read as a digit
        }
    } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }

    const auto ubase = static_cast<uint64_t>(base);
    const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / ubase;
    const uint64_t cutlimit = std::numeric_limits<uint64_t>::max() % ubase;
    uint64_t accumulator = 0;
    bool overflow = false;
    bool anyDigit = false;
    for (uint32_t digit; (digit = DigitValue(*p)) < static_cast<uint32_t>(base); ++p) {
        anyDigit = true;
        if (overflow || accumulator > cutoff || (accumulator == cutoff && digit > cutlimit)) {
            overflow = true; // the rest of the digits is still consumed
            continue;
        }
        accumulator = accumulator * ubase + digit;
    }
    if (!anyDigit) {
        return noDigits();
    }
    if (end != nullptr) {
        *end = p;
    }

    constexpr uint64_t kSignedLimit = uint64_t{1} << 63;
    if (overflow) {
        errno = ERANGE;
        if (isUnsigned) {
            return static_cast<int64_t>(std::numeric_limits<uint64_t>::max());
        }
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    if (!isUnsigned) {
        if (negative && accumulator > kSignedLimit) {
            errno = ERANGE;
            return std::numeric_limits<int64_t>::min();
        }
        if (!negative && accumulator >= kSignedLimit) {
            errno = ERANGE;
            return std::numeric_limits<int64_t>::max();
        }
    }
    return static_cast<int64_t>(negative ? uint64_t{0} - accumulator : accumulator);
}

template <typename CharT>
int32_t ParseInt32(const CharT* text, const CharT** end, int base)
{
    int64_t value = ParseInteger(text, end, base, false);
    if (value > std::numeric_limits<int32_t>::max()) {
        errno = ERANGE;
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        errno = ERANGE;
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Integers to text

char* I32ToString(int32_t value, char* output, int base)
{
    return WriteSigned(value, static_cast<uint32_t>(value), output, base);
}

char32_t* I32ToString(int32_t value, char32_t* output, int base)
{
    return WriteSigned(value, static_cast<uint32_t>(value), output, base);
}

char* U32ToString(uint32_t value, char* output, int base)
{
    return output == nullptr ? nullptr : WriteUnsigned(value, output, base);
}

char* I64ToString(int64_t value, char* output, int base)
{
    return WriteSigned(value, static_cast<uint64_t>(value), output, base);
}

char32_t* I64ToString(int64_t value, char32_t* output, int base)
{
    return WriteSigned(value, static_cast<uint64_t>(value), output, base);
}

char* U64ToString(uint64_t value, char* output, int base)
{
    return output == nullptr ? nullptr : WriteUnsigned(value, output, base);
}

int DecimalDigitCount(uint64_t value)
{
    constexpr uint64_t kTwelveDigits = 1000000000000ull;
    if (value >= kTwelveDigits) {
        return 12 + DecimalDigitCount(value / kTwelveDigits);
    }
    int count = 1;
    for (uint64_t bound = 10; count < 12 && value >= bound; bound *= 10) {
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Text to integers

int64_t StrtoInt64Core(const char* text, const char** end, int base, bool isUnsigned)
{
    return ParseInteger(text, end, base, isUnsigned);
}

int64_t StrtoInt64Core(const char32_t* text, const char32_t** end, int base, bool isUnsigned)
{
    return ParseInteger(text, end, base, isUnsigned);
}

int32_t StrtoI32(const char* text, const char** end, int base)
{
    return ParseInt32(text, end, base);
}

int32_t StrtoI32(const char32_t* text, const char32_t** end, int base)
{
    return ParseInt32(text, end, base);
}

uint32_t StrtoU32(const char* text, const char** end, int base)
{
    auto value = static_cast<uint64_t>(ParseInteger(text, end, base, true));
    if (value > std::numeric_limits<uint32_t>::max()) {
        errno = ERANGE;
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

uint64_t StrtoU64(const char* text, const char** end, int base)
{
    return static_cast<uint64_t>(ParseInteger(text, end, base, true));
}

// ---------------------------------------------------------------------------------------------------
// Doubles to text

namespace {

// Longest full text: a sign, 309 integer digits and a carry, the point, kMaxFloatPrecision fraction
// digits and an exponent part.
constexpr int kMaxDoubleText = 2 + 310 + 1 + kMaxFloatPrecision + 8;

template <typename CharT>
struct DoubleText
{
    CharT text[kMaxDoubleText];
    int length = 0;

    void Put(char c) { text[length++] = static_cast<CharT>(c); }
    void PutAll(const char* s)
    {
        for (; *s != '\0'; ++s) {
            Put(*s);
        }
    }
};

// The fixed text of x with at most precision fraction digits, trailing zeros (and a bare point) left out.
template <typename CharT>
void FixedText(double x, int precision, DoubleText<CharT>& out)
{
    if (std::isnan(x)) {
        out.PutAll("nan");
        return;
    }
    if (std::isinf(x)) {
        out.PutAll(x < 0 ? "-inf" : "inf");
        return;
    }
    DecimalDigits digits;
    FixedDigits(x, precision, digits);
    if (digits.mNegative) {
        out.Put('-');
    }
    int integerCount = digits.mDecimalPosition;
    if (integerCount <= 0) {
        out.Put('0');
        integerCount = 0;
    }
    for (int i = 0; i < integerCount; ++i) {
        out.Put(digits.mDigits[i]);
    }
    int last = digits.mCount; // one past the last non-zero fraction digit
    while (last > integerCount && digits.mDigits[last - 1] == '0') {
        --last;
    }
    if (precision > 0 && last > integerCount) {
        out.Put('.');
        for (int i = integerCount; i < last; ++i) {
            out.Put(digits.mDigits[i]);
        }
    }
}

// Copies the text into output when it fits with its terminator. Otherwise keeps capacity - 1
// characters, drops trailing zeros when the cut falls in the fraction, and reports false.
template <typename CharT>
bool CopyBounded(const DoubleText<CharT>& text, CharT* output, int capacity)
{
    if (text.length < capacity) {
        std::copy(text.text, text.text + text.length, output);
        output[text.length] = 0;
        return true;
    }
    int kept = capacity - 1;
    std::copy(text.text, text.text + kept, output);
    if (std::find(output, output + kept, static_cast<CharT>('.')) != output + kept) {
        while (kept > 0 && output[kept - 1] == '0') {
            --kept;
        }
    }
    output[kept] = 0;
    return false;
}

// x divided by 10^exponent without overflowing the power for subnormal x.
double ScaleByPowerOfTen(double x, int exponent)
{
    if (exponent >= 0) {
        return x / std::pow(10.0, exponent);
    }
    if (exponent < -300) {
        x *= 1e300;
        exponent += 300;
    }
    return x * std::pow(10.0, -exponent);
}

template <typename CharT>
CharT* WriteDouble(CharT* output, int capacity, int precision, bool exponentAllowed, double x)
{
    if (output == nullptr || capacity <= 0) {
        return nullptr;
    }
    // The fixed digits take at most kMaxFloatPrecision fraction digits; past the 16th they are all '0'
    // and dropped here, so the clamp changes no text.
    precision = std::clamp(precision, 0, kMaxFloatPrecision);

    int exponent = 0;
    bool exponentForm = false;
    if (exponentAllowed && std::isfinite(x) && x != 0.0) {
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
        exponentForm = exponent >= precision || exponent < -4;
    }

    DoubleText<CharT> text;
    if (!exponentForm) {
        FixedText(x, precision, text);
        return CopyBounded(text, output, capacity) ? output : nullptr;
    }

    char exponentText[16] = {'e', exponent < 0 ? '-' : '+'};
    U32ToString(static_cast<uint32_t>(std::abs(exponent)), exponentText + 2, 10);
    auto exponentLength = static_cast<int>(std::strlen(exponentText));
    FixedText(ScaleByPowerOfTen(x, exponent), precision, text);
    int mantissaCapacity = capacity - exponentLength;
    if (mantissaCapacity <= 0) {
        output[0] = 0;
        return nullptr;
    }
    if (!CopyBounded(text, output, mantissaCapacity)) {
        return nullptr; // the cut mantissa stays, without an exponent
    }
    std::copy(exponentText, exponentText + exponentLength, output + text.length);
    output[text.length + exponentLength] = 0;
    return output;
}

} // namespace

char* DoubleToString(char* output, int capacity, int precision, bool exponentAllowed, double value)
{
    return WriteDouble(output, capacity, precision, exponentAllowed, value);
}

char32_t* DoubleToString(char32_t* output, int capacity, int precision, bool exponentAllowed, double value)
{
    return WriteDouble(output, capacity, precision, exponentAllowed, value);
}

} // namespace Quarro::StdC
