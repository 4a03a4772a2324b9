// The runtime library's scanf engine: directive parsing, the integer and float readers and the stores.
#include "zq/stdc/Scanf.h"

#include "zq/Assert.h"
#include "zq/stdc/CharTables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Quarro::StdC {

namespace {

constexpr int kNoWidth = 0x7fffffff;
constexpr int kWidthUsedUp = -2; // returned in place of a character the width does not allow reading

// Length codes as the printf engine numbers them (without 'q'); 9 marks a double float conversion.
enum LengthCode : int
{
    kLengthNone = 0,
    kLengthHH = 1,
    kLengthH = 2,
    kLengthL = 4,
    kLengthLL = 5,
    kLengthJ = 6,
    kLengthZ = 7,
    kLengthT = 8,
    kLengthDouble = 9,
    kLengthLongDouble = 10,
    kLengthWide = 11,
    kLengthI8 = 12,
    kLengthI16 = 13,
    kLengthI32 = 14,
    kLengthI64 = 15,
    kLengthI128 = 16,
};

// Reader results are byte values or negative markers; only bytes have a class.
bool IsSpaceByte(int c)
{
    return c >= 0 && c < 256 && Quarro::StdC::IsSpace(static_cast<char>(c));
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

int FoldAscii(int c)
{
    return c >= 0 && c < 256 ? gLowerCaseTable[static_cast<size_t>(c)] : c;
}

// Value of c as a digit in bases up to 36; 36 for anything that is not a digit.
int DigitValue(int c)
{
    if (IsDigit(c)) {
        return c - '0';
    }
    c = FoldAscii(c);
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    return 36;
}

struct ScanSpec
{
    int width = kNoWidth;
    bool widthGiven = false;
    bool suppress = false;
    int length = kLengthNone;
    int conversion = 0; // 0: invalid directive
    unsigned char set[32] = {};
    int decimalPoint = '.';

    void Add(int c) { set[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); }
    bool Contains(int c) const { return c >= 0 && c < 256 && (set[c >> 3] & (1u << (c & 7))) != 0; }
};

bool IsFloatConversion(int c)
{
    return c == 'a' || c == 'A' || c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G';
}

// Parses the '[' set starting after the '['; returns the position after the closing ']', or null
// when the format ends first.
const char* ParseSet(const char* p, ScanSpec& spec)
{
    bool invert = false;
    if (*p == '^') {
        invert = true;
        ++p;
    }
    // A '-' between two members (the second not the closing ']') adds the range between them; a
    // reversed range is taken literally.
    int previous = -1;
    if (*p == ']') {
        spec.Add(']');
        previous = ']';
        ++p;
    }
    while (*p != '\0' && *p != ']') {
        int c = static_cast<unsigned char>(*p);
        if (c == '-' && previous >= 0 && p[1] != '\0' && p[1] != ']') {
            int last = static_cast<unsigned char>(p[1]);
            for (int member = previous; member <= last; ++member) {
                spec.Add(member);
            }
            if (previous > last) {
                spec.Add('-');
                spec.Add(last);
            }
            previous = last;
            p += 2;
            continue;
        }
        spec.Add(c);
        previous = c;
        ++p;
    }
    if (*p != ']') {
        return nullptr;
    }
    if (invert) {
        for (unsigned char& bits : spec.set) {
            bits = static_cast<unsigned char>(~bits);
        }
    }
    return p + 1;
}

// Parses one directive starting after its '%'. Returns the position after it; spec.conversion stays 0
// for a directive the engine cannot run. Never reads past the format's terminator.
const char* ParseDirective(const char* p, ScanSpec& spec)
{
    if (*p == '*') {
        spec.suppress = true;
        ++p;
    } else if (IsDigit(*p)) {
        int64_t width = 0;
        while (IsDigit(*p)) {
            width = width * 10 + (*p - '0');
            if (width > kNoWidth) {
                width = kNoWidth;
            }
            ++p;
        }
        // A zero width could match nothing; like the C library, read it as no width.
        if (width > 0) {
            spec.width = static_cast<int>(width);
            spec.widthGiven = true;
        }
    }

    switch (*p) {
    case 'h':
        spec.length = p[1] == 'h' ? kLengthHH : kLengthH;
        p += p[1] == 'h' ? 2 : 1;
        break;
    case 'l':
        spec.length = p[1] == 'l' ? kLengthLL : kLengthL;
        p += p[1] == 'l' ? 2 : 1;
        break;
    case 'j':
        spec.length = kLengthJ;
        ++p;
        break;
    case 'z':
        spec.length = kLengthZ;
        ++p;
        break;
    case 't':
        spec.length = kLengthT;
        ++p;
        break;
    case 'L':
        spec.length = kLengthLongDouble;
        ++p;
        break;
    case 'I': {
        ++p;
        static constexpr struct
        {
            const char* text;
            int code;
        } kSized[] = {
            {"8", kLengthI8}, {"16", kLengthI16}, {"32", kLengthI32}, {"64", kLengthI64}, {"128", kLengthI128}};
        bool matched = false;
        for (const auto& sized : kSized) {
            size_t n = std::strlen(sized.text);
            if (std::strncmp(p, sized.text, n) == 0) {
                spec.length = sized.code;
                p += n;
                matched = true;
                break;
            }
        }
        if (!matched) {
            return p;
        }
        break;
    }
    default:
        break;
    }

    int c = static_cast<unsigned char>(*p);
    if (c == '\0') {
        return p;
    }
    ++p;

    switch (c) {
    case 'c':
    case 'C':
    case 's':
    case 'S':
    case '[':
        switch (spec.length) {
        case kLengthNone:
            spec.length = (c == 'C' || c == 'S') ? kLengthWide : kLengthHH;
            break;
        case kLengthH:
            spec.length = kLengthHH;
            break;
        case kLengthL:
            spec.length = kLengthWide;
            break;
        case kLengthI8:
        case kLengthI16:
        case kLengthI32:
            break;
        default:
            return p; // no character storage of that size
        }
        if (c == 's' || c == 'S') {
            std::memset(spec.set, 0xFF, sizeof(spec.set));
            for (int b : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}) {
                spec.set[b >> 3] &= static_cast<unsigned char>(~(1u << (b & 7)));
            }
        } else if (c == '[') {
            p = ParseSet(p, spec);
            if (p == nullptr) {
                return nullptr;
            }
        }
        spec.conversion = c;
        return p;
    case 'p':
        spec.conversion = 'x';
        spec.length = kLengthI64;
        return p;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'b':
    case 'n':
    case '%':
        spec.conversion = c;
        return p;
    default:
        if (IsFloatConversion(c)) {
            if (spec.length == kLengthL) {
                spec.length = kLengthDouble;
            }
            spec.conversion = c;
        }
        return p;
    }
}

// Reads the next character unless width is used up; width counts what is left.
int NextWithin(ScanInput& input, int& left)
{
    if (left <= 0) {
        return kWidthUsedUp;
    }
    --left;
    return input.Get();
}

void GiveBackUnlessUsedUp(ScanInput& input, int c)
{
    if (c != kWidthUsedUp) {
        input.GiveBack(c);
    }
}

// Skips white space; returns the first other character, already counted against width.
int SkipSpaceAndGetFirst(ScanInput& input, int& left)
{
    int c;
    do {
        c = input.Get();
    } while (IsSpaceByte(c));
    --left;
    return c;
}

template <typename T>
void StoreAs(void* target, T value)
{
    std::memcpy(target, &value, sizeof(T));
}

void StoreInteger(void* target, int length, uint64_t value, bool isSigned)
{
    switch (length) {
    case kLengthHH:
    case kLengthI8:
        StoreAs(target, static_cast<uint8_t>(value));
        break;
    case kLengthH:
    case kLengthI16:
        StoreAs(target, static_cast<uint16_t>(value));
        break;
    case kLengthL:
    case kLengthLL:
    case kLengthJ:
    case kLengthZ:
    case kLengthT:
    case kLengthLongDouble:
    case kLengthI64:
        StoreAs(target, value);
        break;
    case kLengthI128: {
        bool extend = isSigned && static_cast<int64_t>(value) < 0;
        unsigned __int128 wide = (static_cast<unsigned __int128>(extend ? ~uint64_t{0} : 0) << 64) | value;
        StoreAs(target, wide);
        break;
    }
    default:
        StoreAs(target, static_cast<uint32_t>(value));
        break;
    }
}

void StoreCount(void* target, int length, int count)
{
    switch (length) {
    case kLengthHH:
    case kLengthI8:
        StoreAs(target, static_cast<int8_t>(count));
        break;
    case kLengthH:
    case kLengthI16:
        StoreAs(target, static_cast<int16_t>(count));
        break;
    case kLengthL:
    case kLengthLL:
    case kLengthJ:
    case kLengthZ:
    case kLengthT:
    case kLengthI64:
        StoreAs(target, static_cast<int64_t>(count));
        break;
    default:
        StoreAs(target, static_cast<int32_t>(count));
        break;
    }
}

int UnitSize(int length)
{
    switch (length) {
    case kLengthI16:
        return 2;
    case kLengthWide:
    case kLengthI32:
        return 4;
    default:
        return 1;
    }
}

void StoreUnit(void* target, int index, int unitSize, uint32_t unit)
{
    auto* bytes = static_cast<unsigned char*>(target) + static_cast<size_t>(index) * unitSize;
    if (unitSize == 1) {
        StoreAs(bytes, static_cast<uint8_t>(unit));
    } else if (unitSize == 2) {
        StoreAs(bytes, static_cast<uint16_t>(unit));
    } else {
        StoreAs(bytes, unit);
    }
}

enum class Conversion
{
    Stored, // something was read (and stored unless suppressed)
    ReadNothing,
    BadText, // invalid UTF-8 for 16-bit or 32-bit storage
};

// Reads characters of the set into target (null when suppressed), terminating the stored text.
// Wide storage decodes each UTF-8 sequence into one unit; width counts characters.
Conversion ReadSet(ScanInput& input, const ScanSpec& spec, void* target)
{
    static constexpr uint32_t kUtf8Offsets[5] = {0, 0, 0x3080u, 0xE2080u, 0x3C82080u};
    int unitSize = UnitSize(spec.length);
    int read = 0;
    int stored = 0;
    bool zeroSeen = false;
    Conversion result = Conversion::Stored;
    while (read < spec.width) {
        int c = input.Get();
        if (!spec.Contains(c)) {
            input.GiveBack(c);
            break;
        }
        ++read;
        uint32_t unit = static_cast<uint32_t>(c);
        if (unitSize > 1 && c >= 0x80) {
            int length = gUTF8SequenceLength[static_cast<size_t>(c)];
            bool valid = length != 0;
            for (int k = 1; valid && k < length; ++k) {
                int next = input.Get();
                if (next < 0x80 || next > 0xBF) {
                    input.GiveBack(next);
                    valid = false;
                    break;
                }
                unit = unit * 64 + static_cast<uint32_t>(next);
            }
            if (!valid) {
                result = Conversion::BadText;
                break;
            }
            unit -= kUtf8Offsets[length];
        }
        if (unit == 0 && unitSize > 1) {
            zeroSeen = true; // an (overlong) zero would end the text anyway; keep the rest out
        }
        if (target != nullptr && !zeroSeen) {
            StoreUnit(target, stored++, unitSize, unit);
        }
    }
    if (read == 0 && result == Conversion::Stored) {
        return Conversion::ReadNothing;
    }
    if (target != nullptr) {
        StoreUnit(target, stored, unitSize, 0);
    }
    return result;
}

Conversion ReadCharacters(ScanInput& input, const ScanSpec& spec, void* target)
{
    int unitSize = UnitSize(spec.length);
    int count = spec.widthGiven ? spec.width : 1;
    int read = 0;
    while (read < count) {
        int c = input.Get();
        if (c < 0) {
            input.GiveBack(c);
            break;
        }
        if (target != nullptr) {
            StoreUnit(target, read, unitSize, static_cast<uint32_t>(c));
        }
        ++read;
    }
    return read > 0 ? Conversion::Stored : Conversion::ReadNothing;
}

Conversion Convert(ScanInput& input, const ScanSpec& spec, void* target)
{
    switch (spec.conversion) {
    case '%': {
        int c;
        do {
            c = input.Get();
        } while (IsSpaceByte(c));
        if (c != '%') {
            input.GiveBack(c);
            return Conversion::ReadNothing;
        }
        return Conversion::Stored;
    }
    case 'c':
    case 'C':
        return ReadCharacters(input, spec, target);
    case 's':
    case 'S': {
        int c;
        do {
            c = input.Get();
        } while (IsSpaceByte(c));
        input.GiveBack(c);
        return ReadSet(input, spec, target);
    }
    case '[':
        return ReadSet(input, spec, target);
    case 'd':
    case 'u':
    case 'i':
    case 'o':
    case 'x':
    case 'X':
    case 'b': {
        int base = spec.conversion == 'i'                               ? 0
                   : spec.conversion == 'o'                             ? 8
                   : spec.conversion == 'b'                             ? 2
                   : (spec.conversion == 'x' || spec.conversion == 'X') ? 16
                                                                        : 10;
        uint64_t value = 0;
        if (!ReadInteger(input, spec.width, base, value)) {
            return Conversion::ReadNothing;
        }
        if (target != nullptr) {
            bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
            StoreInteger(target, spec.length, value, isSigned);
        }
        return Conversion::Stored;
    }
    default: { // the float conversions
        double value = 0;
        if (!ReadDouble(input, spec.width, value)) {
            return Conversion::ReadNothing;
        }
        if (target != nullptr) {
            if (spec.length == kLengthDouble || spec.length == kLengthLongDouble) {
                StoreAs(target, value);
            } else {
                StoreAs(target, static_cast<float>(value));
            }
        }
        return Conversion::Stored;
    }
    }
}

// Matches the rest of a word case-insensitively; false (the mismatch given back) when it differs.
bool MatchWord(ScanInput& input, int& left, const char* rest)
{
    for (; *rest != '\0'; ++rest) {
        int c = NextWithin(input, left);
        if (FoldAscii(c) != *rest) {
            GiveBackUnlessUsedUp(input, c);
            return false;
        }
    }
    return true;
}

bool IsAsciiAlnum(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of the kept significant digits (no trailing zeros) times 10^exponent, correctly rounded.
double DecimalToDouble(const char* digits, int count, int64_t exponent)
{
    // The magnitude is that of the leading digit; beyond these bounds no double is closer than
    // infinity or zero, and strtod needs no text with an absurd exponent.
    int64_t magnitude = exponent + count - 1;
    if (magnitude > 308) {
        return std::numeric_limits<double>::infinity();
    }
    if (magnitude < -324) {
        return 0.0;
    }
    // Exact digits and an exact power of ten round once, so the result is correctly rounded
    // (every power of ten up to 1e22 is exact in a double).
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (count <= 16 && exponent >= -22 && exponent <= 22) {
        uint64_t mantissa = 0;
        for (int i = 0; i < count; ++i) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(digits[i] - '0');
        }
        if (mantissa <= (uint64_t{1} << 53)) {
            auto m = static_cast<double>(mantissa);
            return exponent >= 0 ? m * kPowersOfTen[exponent] : m / kPowersOfTen[-exponent];
        }
    }
    // "<digits>e<exponent>": no point, so the locale's decimal separator cannot interfere.
    char text[48];
    std::memcpy(text, digits, static_cast<size_t>(count));
    char* p = text + count;
    *p++ = 'e';
    if (exponent < 0) {
        *p++ = '-';
        exponent = -exponent;
    }
    char reversed[8];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    } while (exponent != 0);
    while (n > 0) {
        *p++ = reversed[--n];
    }
    *p = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Readers

int StringReader(int operation, int character, void* context)
{
    (void)character;
    auto* reader = static_cast<StringReaderContext*>(context);
    switch (operation) {
    case kReaderGet:
        if (*reader->mpPosition == '\0') {
            reader->mEnd = true;
            return -1;
        }
        return static_cast<unsigned char>(*reader->mpPosition++);
    case kReaderGiveBack:
        if (reader->mEnd) {
            reader->mEnd = false;
        } else {
            --reader->mpPosition;
        }
        return 0;
    case kReaderAtEnd:
        return reader->mEnd ? 1 : 0;
    default:
        return 0;
    }
}

int ScanInput::Get()
{
    int c;
    if (mpString) {
        if (*mpString->mpPosition == '\0') {
            mpString->mEnd = true;
            return -1;
        }
        c = static_cast<unsigned char>(*mpString->mpPosition++);
    } else {
        c = mReader(kReaderGet, 0, mpContext);
    }
    if (c >= 0) {
        ++mConsumed;
    }
    return c;
}

void ScanInput::GiveBack(int character)
{
    if (mpString) {
        if (mpString->mEnd) {
            mpString->mEnd = false;
        } else {
            --mpString->mpPosition;
        }
    } else {
        mReader(kReaderGiveBack, character, mpContext);
    }
    if (character >= 0) {
        --mConsumed;
    }
}

// ---------------------------------------------------------------------------------------------------
// Number readers

bool ReadInteger(ScanInput& input, int width, int base, uint64_t& value)
{
    int left = width;
    int c = SkipSpaceAndGetFirst(input, left);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = NextWithin(input, left);
    }
    bool sawDigit = false;
    if ((base == 0 || base == 16) && c == '0') {
        sawDigit = true;
        c = NextWithin(input, left);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = NextWithin(input, left);
        } else if (base == 0) {
            base = 8;
        }
    } else if (base == 0) {
        base = 10;
    }
    uint64_t accumulator = 0;
    while (c >= 0 && DigitValue(c) < base) {
        accumulator = accumulator * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(c));
        sawDigit = true;
        c = NextWithin(input, left);
    }
    GiveBackUnlessUsedUp(input, c);
    if (!sawDigit) {
        return false;
    }
    value = negative ? uint64_t{0} - accumulator : accumulator;
    return true;
}

bool ReadDouble(ScanInput& input, int width, double& value)
{
    int left = width;
    int c = SkipSpaceAndGetFirst(input, left);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = NextWithin(input, left);
    }
    double sign = negative ? -1.0 : 1.0;

    if (FoldAscii(c) == 'i') {
        if (!MatchWord(input, left, "nf")) {
            return false;
        }
        c = NextWithin(input, left);
        // A partial "infinity" still reads as infinity; only the mismatching character can go back.
        if (FoldAscii(c) == 'i' && MatchWord(input, left, "nity")) {
            c = NextWithin(input, left);
        } else if (FoldAscii(c) == 'i') {
            c = kWidthUsedUp; // MatchWord gave the mismatch back
        }
        GiveBackUnlessUsedUp(input, c);
        value = sign * std::numeric_limits<double>::infinity();
        return true;
    }
    if (FoldAscii(c) == 'n') {
        if (!MatchWord(input, left, "an")) {
            return false;
        }
        c = NextWithin(input, left);
        if (c == '(') {
            c = NextWithin(input, left);
            for (int run = 0; run < 31 && IsAsciiAlnum(c); ++run) {
                c = NextWithin(input, left);
            }
            if (c == ')') {
                c = kWidthUsedUp; // the closing parenthesis ends the word; nothing more is read
            }
        }
        GiveBackUnlessUsedUp(input, c);
        value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
        return true;
    }

    // Up to 24 significant digits are kept; the exponent makes up for the others.
    constexpr int kMaxDigits = 24;
    char digits[kMaxDigits + 1];
    int count = 0;
    int64_t shift = 0;
    bool anyDigit = false;
    while (IsDigit(c)) {
        anyDigit = true;
        if (count == 0 && c == '0') {
            // leading zeros carry no value
        } else if (count < kMaxDigits) {
            digits[count++] = static_cast<char>(c);
        } else {
            ++shift;
        }
        c = NextWithin(input, left);
    }
    if (c == '.') {
        c = NextWithin(input, left);
        while (IsDigit(c)) {
            anyDigit = true;
            if (count == 0 && c == '0') {
                --shift;
            } else if (count < kMaxDigits) {
                digits[count++] = static_cast<char>(c);
                --shift;
            }
            c = NextWithin(input, left);
        }
    }
    if (!anyDigit) {
        GiveBackUnlessUsedUp(input, c);
        return false;
    }
    int64_t exponent = 0;
    if (c == 'e' || c == 'E') {
        c = NextWithin(input, left);
        bool exponentNegative = false;
        if (c == '+' || c == '-') {
            exponentNegative = c == '-';
            c = NextWithin(input, left);
        }
        // Without an exponent digit the 'e' is not part of the number; it stays consumed.
        while (IsDigit(c)) {
            if (exponent < 1000000) { // far past any double; keeps the sum from overflowing
                exponent = exponent * 10 + (c - '0');
            }
            c = NextWithin(input, left);
        }
        if (exponentNegative) {
            exponent = -exponent;
        }
    }
    GiveBackUnlessUsedUp(input, c);

    while (count > 0 && digits[count - 1] == '0') {
        --count;
        ++shift;
    }
    if (count == 0) {
        value = sign * 0.0;
        return true;
    }
    value = sign * DecimalToDouble(digits, count, exponent + shift);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Engine

int VscanfCore(ReaderCallback reader, void* context, const char* format, va_list args)
{
    if (!ZQ_ASSERT(reader != nullptr && format != nullptr)) {
        return -1;
    }
    va_list ap;
    va_copy(ap, args);
    ScanInput input(reader, context);
    reader(kReaderBegin, 1, context);

    int stored = 0;
    bool converted = false;
    bool failed = false;
    const char* p = format;
    while (*p != '\0') {
        int f = static_cast<unsigned char>(*p);
        if (IsSpaceByte(f)) {
            while (IsSpaceByte(static_cast<unsigned char>(*p))) {
                ++p;
            }
            int c;
            do {
                c = input.Get();
            } while (IsSpaceByte(c));
            input.GiveBack(c);
            continue;
        }
        if (f != '%') {
            int c = input.Get();
            if (c != f) {
                input.GiveBack(c);
                break;
            }
            ++p;
            continue;
        }

        ScanSpec spec;
        p = ParseDirective(p + 1, spec);
        if (p == nullptr || spec.conversion == 0) {
            break;
        }
        void* target = nullptr;
        if (!spec.suppress && spec.conversion != '%') {
            target = va_arg(ap, void*);
        }
        if (spec.conversion == 'n') {
            if (target != nullptr) {
                StoreCount(target, spec.length, input.Consumed());
            }
            continue;
        }
        if (input.Failed()) {
            failed = !converted;
            break;
        }
        if (input.AtEnd()) {
            break;
        }
        Conversion result = Convert(input, spec, target);
        if (result == Conversion::BadText) {
            failed = true;
            break;
        }
        if (result == Conversion::ReadNothing) {
            break;
        }
        converted = true;
        if (target != nullptr) {
            ++stored;
        }
    }

    reader(kReaderEnd, 0, context);
    va_end(ap);
    return failed ? -1 : stored;
}

int Sscanf(const char* text, const char* format, ...)
{
    if (!ZQ_ASSERT(text != nullptr && format != nullptr)) {
        return -1;
    }
    StringReaderContext context;
    context.mpPosition = text;
    va_list args;
    va_start(args, format);
    int result = VscanfCore(StringReader, &context, format, args);
    va_end(args);
    return result;
}

} // namespace Quarro::StdC
