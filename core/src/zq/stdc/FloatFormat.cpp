// Decimal digits of doubles and the printf text of the floating-point conversions.
#include "zq/stdc/FloatFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quarro::StdC {

namespace {

// 0.01f widened to double: lifts a quotient fraction such as 0.29999 to the digit it stands for.
constexpr double kDigitBias = 0.009999999776482582;
constexpr int kMaxIntegerDigits = 320; // the largest double has 309
constexpr int kMaxFractionDigits = 16; // beyond this double arithmetic only invents digits

// Writes the decimal digits of `integer` (a whole number >= 1), most significant first.
int IntegerDigits(double integer, char* pOut)
{
    char reversed[kMaxIntegerDigits];
    int count = 0;
    while (integer != 0.0 && count < kMaxIntegerDigits) {
        const double quotient = integer / 10.0;
        const double whole = std::floor(quotient);
        const int digit = static_cast<int>((quotient - whole + kDigitBias) * 10.0);
        reversed[count++] = static_cast<char>('0' + std::min(digit, 9));
        integer = whole;
    }
    for (int i = 0; i < count; ++i) {
        pOut[i] = reversed[count - 1 - i];
    }
    return count;
}

// Takes the next fraction digit off `fraction`.
int NextFractionDigit(double& fraction)
{
    const double scaled = fraction * 10.0;
    const int digit = std::min(static_cast<int>(scaled), 9);
    fraction = scaled - digit;
    return digit;
}

// Adds one to the last of `count` digits. True when the carry ran out of the first digit
// (all digits are then '0').
bool AddOneToLast(char* pDigits, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        if (pDigits[i] != '9') {
            ++pDigits[i];
            return false;
        }
        pDigits[i] = '0';
    }
    return true;
}

bool AllZeros(const char* pDigits, int count)
{
    for (int i = 0; i < count; ++i) {
        if (pDigits[i] != '0') {
            return false;
        }
    }
    return true;
}

// Bounded text assembly; a write past the end marks the result unusable.
class TextBuilder
{
public:
    TextBuilder(char* pBuffer, size_t capacity) : mpBuffer(pBuffer), mCapacity(capacity) {}

    void Put(char c)
    {
        if (mLength < mCapacity) {
            mpBuffer[mLength] = c;
        } else {
            mOverflow = true;
        }
        ++mLength;
    }
    void Put(const char* pText, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            Put(pText[i]);
        }
    }
    // Integer digits with a separator after every third digit from the right.
    void PutGrouped(const char* pDigits, int count, bool grouping, char separator)
    {
        for (int i = 0; i < count; ++i) {
            if (grouping && i > 0 && (count - i) % 3 == 0) {
                Put(separator);
            }
            Put(pDigits[i]);
        }
    }
    size_t Length() const { return mLength; }
    bool Overflow() const { return mOverflow; }

private:
    char* mpBuffer;
    size_t mCapacity;
    size_t mLength = 0;
    bool mOverflow = false;
};

bool IsUpper(int conversion)
{
    return conversion == 'E' || conversion == 'F' || conversion == 'G' || conversion == 'A';
}

char SignCharacter(bool negative, int signMode)
{
    if (negative) {
        return '-';
    }
    if (signMode == kSignAlways) {
        return '+';
    }
    if (signMode == kSignSpace) {
        return ' ';
    }
    return 0;
}

// The 'e' form: first digit, optional point and the other digits, letter, signed exponent
// of at least two digits.
void PutExponentForm(TextBuilder& text, const char* pDigits, int count, bool point, char decimalPoint, char letter,
                     int exponent)
{
    text.Put(pDigits[0]);
    if (point) {
        text.Put(decimalPoint);
    }
    text.Put(pDigits + 1, static_cast<size_t>(count - 1));
    text.Put(letter);
    text.Put(exponent < 0 ? '-' : '+');
    char reversed[8];
    int n = 0;
    int magnitude = exponent < 0 ? -exponent : exponent;
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 2) {
        reversed[n++] = '0';
    }
    while (n > 0) {
        text.Put(reversed[--n]);
    }
}

// The 'f' form from fixed digits; fraction digits beyond `fractionCount` are not written.
void PutFixedForm(TextBuilder& text, const DecimalDigits& digits, int fractionCount, bool forcePoint,
                  const ConversionOptions& spec)
{
    const int integerCount = digits.mDecimalPosition;
    if (integerCount == 0) {
        text.Put('0');
    } else {
        text.PutGrouped(digits.mDigits, integerCount, spec.mGrouping, static_cast<char>(spec.mGroupSeparator));
    }
    if (fractionCount > 0 || forcePoint) {
        text.Put(static_cast<char>(spec.mDecimalPoint));
    }
    text.Put(digits.mDigits + integerCount, static_cast<size_t>(fractionCount));
}

int StripTrailingZeros(const char* pFraction, int count)
{
    while (count > 0 && pFraction[count - 1] == '0') {
        --count;
    }
    return count;
}

} // namespace

bool FixedDigits(double value, int fractionCount, DecimalDigits& out)
{
    if (!std::isfinite(value) || fractionCount < 0 || fractionCount > kMaxFloatPrecision) {
        return false;
    }
    out.mNegative = std::signbit(value);
    const double magnitude = std::fabs(value);
    double integer = 0.0;
    double fraction = std::modf(magnitude, &integer);

    char* digits = out.mDigits;
    int integerCount = magnitude >= 1.0 ? IntegerDigits(integer, digits) : 0;
    int count = integerCount;
    const int generate = std::min(fractionCount, kMaxFractionDigits);
    for (int i = 0; i < generate && fraction != 0.0; ++i) {
        digits[count++] = static_cast<char>('0' + NextFractionDigit(fraction));
    }

    if (fraction != 0.0 && NextFractionDigit(fraction) > 4) {
        if (AddOneToLast(digits, count)) {
            std::memmove(digits + 1, digits, static_cast<size_t>(count));
            digits[0] = '1';
            ++count;
            ++integerCount;
        }
    } else if (out.mNegative && AllZeros(digits, count)) {
        out.mNegative = false;
    }

    const int total = integerCount + fractionCount;
    std::fill(digits + count, digits + total, '0');
    out.mCount = total;
    out.mDecimalPosition = integerCount;
    return true;
}

bool SignificantDigits(double value, int count, DecimalDigits& out)
{
    if (!std::isfinite(value) || count < 1 || count > kMaxFloatPrecision + 1) {
        return false;
    }
    out.mNegative = std::signbit(value);
    const double magnitude = std::fabs(value);
    double integer = 0.0;
    double fraction = std::modf(magnitude, &integer);

    char* digits = out.mDigits;
    int kept = 0;
    int position = 0;
    if (magnitude >= 1.0) {
        kept = IntegerDigits(integer, digits);
        position = kept;
        if (kept > count) {
            // Rounded by the next integer digit alone; the fraction no longer matters.
            if (digits[count] > '4' && AddOneToLast(digits, count)) {
                digits[0] = '1';
                ++position;
            }
            out.mCount = count;
            out.mDecimalPosition = position;
            return true;
        }
    }

    while (kept < count && fraction != 0.0) {
        const int digit = NextFractionDigit(fraction);
        if (kept == 0 && digit == 0) {
            --position; // a leading zero below 1 is not a significant digit
            continue;
        }
        digits[kept++] = static_cast<char>('0' + digit);
    }

    if (fraction != 0.0 && NextFractionDigit(fraction) > 4) {
        if (AddOneToLast(digits, kept)) {
            // Only reached with all `count` digits kept: the new leading '1' pushes out the last '0'.
            digits[0] = '1';
            ++position;
        }
    } else if (out.mNegative && AllZeros(digits, kept)) {
        out.mNegative = false;
    }

    std::fill(digits + kept, digits + count, '0');
    out.mCount = count;
    out.mDecimalPosition = position;
    return true;
}

int FormatDouble(char* pBuffer, size_t capacity, double value, const ConversionOptions& spec)
{
    const int conversion = spec.mConversion;
    const int precision = spec.mPrecision;
    if (precision < 0 || precision > kMaxFloatPrecision) {
        return -1;
    }
    const bool upper = IsUpper(conversion);
    const char decimalPoint = static_cast<char>(spec.mDecimalPoint);

    TextBuilder text(pBuffer, capacity);
    if (!std::isfinite(value)) {
        // Sign modes and '#' do not apply; only a set sign bit shows.
        if (std::signbit(value)) {
            text.Put('-');
        }
        text.Put(std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
    } else {
        DecimalDigits digits;
        // The sign is only known once the digits are made: a value rounding to zero loses it.
        auto putSign = [&] {
            if (const char sign = SignCharacter(digits.mNegative, spec.mSign); sign != 0) {
                text.Put(sign);
            }
        };
        switch (conversion) {
        case 'e':
        case 'E': {
            SignificantDigits(value, precision + 1, digits);
            putSign();
            const int exponent = value == 0.0 ? 0 : digits.mDecimalPosition - 1;
            PutExponentForm(text, digits.mDigits, digits.mCount, digits.mCount > 1 || spec.mAlternate, decimalPoint,
                            static_cast<char>(conversion), exponent);
            break;
        }
        case 'f':
        case 'F':
            FixedDigits(value, precision, digits);
            putSign();
            PutFixedForm(text, digits, precision, spec.mAlternate && precision == 0, spec);
            break;
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const int significant = precision == 0 ? 1 : precision;
            SignificantDigits(value, significant, digits);
            const int position = digits.mDecimalPosition;
            if (position < -3 || position > significant) {
                putSign();
                int kept = digits.mCount;
                if (!spec.mAlternate) {
                    kept = 1 + StripTrailingZeros(digits.mDigits + 1, kept - 1);
                }
                PutExponentForm(text, digits.mDigits, kept, kept > 1, decimalPoint, conversion == 'g' ? 'e' : 'E',
                                position - 1);
            } else {
                FixedDigits(value, significant, digits);
                putSign();
                int fractionCount = significant;
                if (!spec.mAlternate) {
                    fractionCount = StripTrailingZeros(digits.mDigits + digits.mDecimalPosition, fractionCount);
                }
                PutFixedForm(text, digits, fractionCount, false, spec);
            }
            break;
        }
        default:
            return -1;
        }
    }

    if (text.Overflow()) {
        return -1;
    }
    size_t length = text.Length();
    const size_t width = spec.mWidth > 0 ? static_cast<size_t>(spec.mWidth) : 0;
    if (spec.mJustification == kJustifyRight && length < width) {
        if (width > capacity) {
            return -1;
        }
        const size_t pad = width - length;
        std::memmove(pBuffer + pad, pBuffer, length);
        std::memset(pBuffer, ' ', pad);
        length = width;
    }
    return static_cast<int>(length);
}

} // namespace Quarro::StdC
