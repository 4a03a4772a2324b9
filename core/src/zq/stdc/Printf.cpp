// The printf engine: directive parsing, argument fetching, the integer, character and string
// conversions, padding, and the buffer writer with its front ends.
//
// Every directive is converted into a stack scratch buffer that keeps kMaxWidth bytes free
// on both sides of the text, so padding is added in place and the directive goes out in one
// write. Strings are the exception: they are written straight from the caller's memory.
#include "zq/stdc/Printf.h"

#include "zq/stdc/UTF.h"

#include "zq/stdc/FloatFormat.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace Quarro::StdC {

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int kMaxWideUnits = 1031;        // longer 16-bit and 32-bit strings make the directive invalid
constexpr size_t kWideWorkBytes = 1032;    // UTF-8 work buffer for wide strings
constexpr size_t kWideChunkUnits = 256;    // at most 4 bytes each, so a chunk always fits the work buffer
constexpr int kMaxReadNumber = 0x7ffffffe; // saturation for widths and precisions in the format

constexpr auto kSpaces = [] {
    std::array<char, kMaxWidth> spaces{};
    spaces.fill(' ');
    return spaces;
}();

// ---------------------------------------------------------------------------------------------
// UTF-8 encoding of wide strings: one name for both unit widths so the directive code is shared.

int UnitsToUtf8(char* pDestination, const char16_t* pSource, size_t capacity, size_t sourceLength)
{
    return UTF16ToUTF8(pDestination, pSource, capacity, sourceLength);
}

int UnitsToUtf8(char* pDestination, const char32_t* pSource, size_t capacity, size_t sourceLength)
{
    return UTF32ToUTF8(pDestination, pSource, capacity, sourceLength);
}

// Units before the terminator, looking at no more than `limit` units.
template <class Unit>
size_t BoundedLength(const Unit* pText, size_t limit)
{
    size_t length = 0;
    while (length < limit && pText[length] != 0) {
        ++length;
    }
    return length;
}

// ---------------------------------------------------------------------------------------------
// Output and arguments

class Output
{
public:
    Output(WriterFunction writer, void* pContext) : mWriter(writer), mpContext(pContext) {}

    // False once the writer refused a write (returned -1).
    bool Write(const char* pText, size_t length)
    {
        if (length == 0) {
            return true;
        }
        mCount += length;
        return mWriter(pText, length, mpContext, kWriterWrite) != -1;
    }

    bool WriteSpaces(size_t count)
    {
        while (count > 0) {
            const size_t chunk = std::min(count, kSpaces.size());
            if (!Write(kSpaces.data(), chunk)) {
                return false;
            }
            count -= chunk;
        }
        return true;
    }

    uint64_t Count() const { return mCount; }

private:
    WriterFunction mWriter;
    void* mpContext;
    uint64_t mCount = 0;
};

// A copy of the caller's list, so helpers can take arguments by reference.
struct Arguments
{
    va_list mList;
};

struct IntegerValue
{
    UInt128 mMagnitude = 0;
    bool mNegative = false;
};

bool IsIntegerConversion(int conversion)
{
    switch (conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'b':
        return true;
    default:
        return false;
    }
}

bool IsFloatConversion(int conversion)
{
    switch (conversion) {
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return true;
    default:
        return false;
    }
}

IntegerValue FetchInteger(const ConversionOptions& spec, Arguments& arguments)
{
    IntegerValue value;
    if (spec.mConversion == 'd' || spec.mConversion == 'i') {
        Int128 v;
        switch (spec.mLength) {
        case kLengthHH:
        case kLengthI8:
            v = static_cast<int8_t>(va_arg(arguments.mList, int));
            break;
        case kLengthH:
        case kLengthI16:
            v = static_cast<int16_t>(va_arg(arguments.mList, int));
            break;
        case kLengthL:
        case kLengthLL:
        case kLengthCapitalL:
        case kLengthI64:
        case kLengthJ:
        case kLengthZ:
        case kLengthT:
            v = va_arg(arguments.mList, long long);
            break;
        case kLengthI128:
            v = va_arg(arguments.mList, Int128);
            break;
        default:
            v = va_arg(arguments.mList, int);
            break;
        }
        value.mNegative = v < 0;
        value.mMagnitude = value.mNegative ? -static_cast<UInt128>(v) : static_cast<UInt128>(v);
        return value;
    }
    switch (spec.mLength) {
    case kLengthHH:
    case kLengthI8:
        value.mMagnitude = static_cast<uint8_t>(va_arg(arguments.mList, unsigned));
        break;
    case kLengthH:
    case kLengthI16:
        value.mMagnitude = static_cast<uint16_t>(va_arg(arguments.mList, unsigned));
        break;
    case kLengthL:
    case kLengthLL:
    case kLengthI64:
    case kLengthJ:
    case kLengthZ:
    case kLengthT:
        value.mMagnitude = va_arg(arguments.mList, unsigned long long);
        break;
    case kLengthI128:
        value.mMagnitude = va_arg(arguments.mList, UInt128);
        break;
    default: // none, 'L' and I32 take 32 bits
        value.mMagnitude = va_arg(arguments.mList, unsigned);
        break;
    }
    return value;
}

// Takes the argument of a directive that is written literally, so the directives after it
// still meet their own arguments.
void SkipArgument(const ConversionOptions& spec, Arguments& arguments)
{
    const int conversion = spec.mConversion;
    if (IsIntegerConversion(conversion)) {
        FetchInteger(spec, arguments);
    } else if (IsFloatConversion(conversion)) {
        static_cast<void>(va_arg(arguments.mList, double));
    } else if (conversion == 'c' || conversion == 'C') {
        static_cast<void>(va_arg(arguments.mList, int));
    } else if (conversion == 's' || conversion == 'S' || conversion == 'n') {
        static_cast<void>(va_arg(arguments.mList, void*));
    }
}

// ---------------------------------------------------------------------------------------------
// Directive parsing

struct Directive
{
    ConversionOptions mSpec;
    const char* mpEnd = nullptr; // one past the directive's last character
    bool mValid = true;
};

int ReadNumber(const char*& p)
{
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min<long long>(value * 10 + (*p - '0'), kMaxReadNumber);
        ++p;
    }
    return static_cast<int>(value);
}

// Applies a flag character; false when `c` is not one.
bool ApplyFlag(char c, ConversionOptions& spec)
{
    switch (c) {
    case '-':
        spec.mJustification = kJustifyLeft; // wins over an earlier or later '0'
        return true;
    case '0':
        if (spec.mJustification != kJustifyLeft) {
            spec.mJustification = kJustifyZero;
        }
        return true;
    case '+':
        spec.mSign = kSignAlways;
        return true;
    case ' ':
        if (spec.mSign != kSignAlways) {
            spec.mSign = kSignSpace;
        }
        return true;
    case '#':
        spec.mAlternate = true;
        return true;
    case '\'':
        spec.mGrouping = true;
        return true;
    default:
        return false;
    }
}

// Parses the directive at `p` (its '%'), taking '*' widths and precisions from `arguments`.
// Reads nothing past the format's terminator.
void ParseDirective(const char* p, Arguments& arguments, Directive& directive)
{
    ConversionOptions& spec = directive.mSpec;
    ++p;
    if (*p == '%') {
        spec.mConversion = '%';
        directive.mpEnd = p + 1;
        return;
    }

    while (ApplyFlag(*p, spec)) {
        ++p;
    }

    if (*p == '*') {
        ++p;
        long long width = va_arg(arguments.mList, int);
        if (width < 0) {
            spec.mJustification = kJustifyLeft;
            width = -width;
        }
        spec.mWidth = static_cast<int>(std::min<long long>(width, kMaxReadNumber));
    } else {
        spec.mWidth = ReadNumber(p);
    }
    if (spec.mWidth > kMaxWidth) {
        directive.mValid = false;
    }

    bool precisionGiven = false;
    if (*p == '.') {
        ++p;
        precisionGiven = true;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(arguments.mList, int);
            spec.mPrecision = std::clamp(precision, 0, kMaxReadNumber);
        } else {
            spec.mPrecision = ReadNumber(p);
        }
    }

    switch (*p) {
    case 'h':
        ++p;
        spec.mLength = kLengthH;
        if (*p == 'h') {
            ++p;
            spec.mLength = kLengthHH;
        }
        break;
    case 'l':
        ++p;
        spec.mLength = kLengthL;
        if (*p == 'l') {
            ++p;
            spec.mLength = kLengthLL;
        }
        break;
    case 'q':
        ++p;
        spec.mLength = kLengthLL;
        break;
    case 'j':
        ++p;
        spec.mLength = kLengthJ;
        break;
    case 'z':
        ++p;
        spec.mLength = kLengthZ;
        break;
    case 't':
        ++p;
        spec.mLength = kLengthT;
        break;
    case 'L':
        ++p;
        spec.mLength = kLengthCapitalL;
        break;
    case 'I':
        ++p;
        // Each test looks one character further only when the one before matched, so the
        // terminator is never passed.
        if (p[0] == '8') {
            p += 1;
            spec.mLength = kLengthI8;
        } else if (p[0] == '1' && p[1] == '6') {
            p += 2;
            spec.mLength = kLengthI16;
        } else if (p[0] == '3' && p[1] == '2') {
            p += 2;
            spec.mLength = kLengthI32;
        } else if (p[0] == '6' && p[1] == '4') {
            p += 2;
            spec.mLength = kLengthI64;
        } else if (p[0] == '1' && p[1] == '2' && p[2] == '8') {
            p += 3;
            spec.mLength = kLengthI128;
        } else {
            directive.mValid = false;
            directive.mpEnd = p;
            return;
        }
        break;
    default:
        break;
    }

    const int conversion = static_cast<unsigned char>(*p);
    if (conversion == 0) {
        // The format ends inside the directive: what there is of it is written as it stands.
        directive.mValid = false;
        directive.mpEnd = p;
        return;
    }
    directive.mpEnd = p + 1;
    spec.mConversion = conversion;

    if (precisionGiven && spec.mPrecision > kMaxPrecision && conversion != 's' && conversion != 'S') {
        directive.mValid = false;
    }

    switch (conversion) {
    case 'c':
    case 'C':
    case 's':
    case 'S':
        if (spec.mJustification == kJustifyZero) {
            spec.mJustification = kJustifyRight;
        }
        switch (spec.mLength) {
        case kLengthNone:
            spec.mLength = (conversion == 's' || conversion == 'c') ? kLengthHH : kLengthWide;
            break;
        case kLengthH:
            spec.mLength = kLengthHH;
            break;
        case kLengthL:
            spec.mLength = kLengthWide;
            break;
        case kLengthHH: // already the 8-bit code
        case kLengthI8:
        case kLengthI16:
        case kLengthI32:
            break;
        default:
            directive.mValid = false;
            break;
        }
        break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'b':
        if (!precisionGiven) {
            spec.mPrecision = 1;
        } else if (spec.mJustification == kJustifyZero) {
            spec.mJustification = kJustifyRight;
        }
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (!precisionGiven) {
            spec.mPrecision = 6;
        } else if (spec.mPrecision == 0 && conversion != 'e' && conversion != 'E' && conversion != 'f' &&
                   conversion != 'F') {
            spec.mPrecision = 1; // at least one significant digit
        }
        break;
    case 'p':
        spec.mConversion = 'x';
        spec.mPrecision = 2;
        spec.mLength = kLengthI64;
        break;
    case 'n':
        break;
    default:
        spec.mConversion = 0;
        directive.mValid = false;
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversions

// Stack space for one converted directive with room for padding on both sides.
struct Scratch
{
    static constexpr size_t kRoom = kMaxWidth;
    static constexpr size_t kBody = kFormatDoubleCapacity;

    char* Body() { return mBuffer + kRoom; }
    char* BodyEnd() { return mBuffer + kRoom + kBody; }

    char mBuffer[kRoom + kBody + kRoom];
};

// Pads [begin, end) to the width in place (a valid width never exceeds the scratch room) and
// writes it in one piece.
bool WritePadded(Output& out, const ConversionOptions& spec, char* pBegin, char* pEnd)
{
    const size_t length = static_cast<size_t>(pEnd - pBegin);
    const size_t width = static_cast<size_t>(spec.mWidth);
    if (length < width) {
        const size_t pad = width - length;
        switch (spec.mJustification) {
        case kJustifyLeft:
            std::memset(pEnd, ' ', pad);
            pEnd += pad;
            break;
        case kJustifyZero: {
            const bool sign = length > 0 && (*pBegin == ' ' || *pBegin == '+' || *pBegin == '-');
            pBegin -= pad;
            std::memset(pBegin, '0', pad);
            if (sign) {
                pBegin[0] = pBegin[pad];
                pBegin[pad] = '0';
            }
            break;
        }
        default:
            pBegin -= pad;
            std::memset(pBegin, ' ', pad);
            break;
        }
    }
    return out.Write(pBegin, static_cast<size_t>(pEnd - pBegin));
}

template <unsigned Base, class T>
char* PutDigits(char* p, T magnitude, const char* pDigitChars, bool grouping, char separator)
{
    int count = 0;
    do {
        if (grouping && count != 0 && count % 3 == 0) {
            *--p = separator;
        }
        *--p = pDigitChars[magnitude % Base];
        magnitude /= Base;
        ++count;
    } while (magnitude != 0);
    return p;
}

template <class T>
char* PutDigitsInBase(char* p, T magnitude, int conversion, bool grouping, char separator)
{
    const char* digitChars = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    switch (conversion) {
    case 'x':
    case 'X':
        return PutDigits<16>(p, magnitude, digitChars, false, separator);
    case 'o':
        return PutDigits<8>(p, magnitude, digitChars, false, separator);
    case 'b':
        return PutDigits<2>(p, magnitude, digitChars, false, separator);
    default:
        return PutDigits<10>(p, magnitude, digitChars, grouping, separator);
    }
}

// Builds the integer's text backwards so that it ends at `pEnd`; returns its start.
char* IntegerText(char* pEnd, const ConversionOptions& spec, const IntegerValue& value)
{
    const int conversion = spec.mConversion;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    const bool prefixed = spec.mAlternate && (conversion == 'x' || conversion == 'X' || conversion == 'b');
    char* p = pEnd;

    if (value.mMagnitude != 0 || spec.mPrecision != 0 || spec.mAlternate) {
        const char separator = static_cast<char>(spec.mGroupSeparator);
        if (value.mMagnitude <= UINT64_MAX) {
            p = PutDigitsInBase(p, static_cast<uint64_t>(value.mMagnitude), conversion, spec.mGrouping, separator);
        } else {
            p = PutDigitsInBase(p, value.mMagnitude, conversion, spec.mGrouping, separator);
        }
    }
    if (conversion == 'o' && spec.mAlternate && (p == pEnd || *p != '0')) {
        *--p = '0';
    }

    long long minimum = spec.mPrecision;
    if (spec.mJustification == kJustifyZero) {
        minimum = spec.mWidth - (isSigned ? 1 : 0) - (prefixed ? 2 : 0);
    }
    while (pEnd - p < minimum) {
        *--p = '0';
    }

    if (prefixed) {
        *--p = static_cast<char>(conversion);
        *--p = '0';
    }
    if (isSigned) {
        if (value.mNegative) {
            *--p = '-';
        } else if (spec.mSign == kSignSpace) {
            *--p = ' ';
        } else if (spec.mSign == kSignAlways) {
            *--p = '+';
        }
    }
    return p;
}

void StoreCount(const ConversionOptions& spec, uint64_t count, Arguments& arguments)
{
    void* pTarget = va_arg(arguments.mList, void*);
    if (pTarget == nullptr) {
        return;
    }
    switch (spec.mLength) {
    case kLengthHH:
    case kLengthI8:
        *static_cast<int8_t*>(pTarget) = static_cast<int8_t>(count);
        break;
    case kLengthH:
    case kLengthI16:
        *static_cast<int16_t*>(pTarget) = static_cast<int16_t>(count);
        break;
    case kLengthL:
    case kLengthLL:
    case kLengthJ:
    case kLengthZ:
    case kLengthT:
    case kLengthI64:
        *static_cast<int64_t*>(pTarget) = static_cast<int64_t>(count);
        break;
    default:
        *static_cast<int32_t*>(pTarget) = static_cast<int32_t>(count);
        break;
    }
}

// Text with space padding written around it; strings never pad with zeros.
bool WriteText(Output& out, const ConversionOptions& spec, const char* pText, size_t length)
{
    const size_t width = static_cast<size_t>(spec.mWidth);
    const size_t pad = length < width ? width - length : 0;
    if (spec.mJustification != kJustifyLeft && !out.WriteSpaces(pad)) {
        return false;
    }
    if (!out.Write(pText, length)) {
        return false;
    }
    return spec.mJustification != kJustifyLeft || out.WriteSpaces(pad);
}

template <class Unit>
bool WriteWideText(Output& out, const ConversionOptions& spec, const Unit* pText, size_t units)
{
    const size_t length = static_cast<size_t>(UnitsToUtf8(nullptr, pText, 0, units));
    const size_t width = static_cast<size_t>(spec.mWidth);
    const size_t pad = length < width ? width - length : 0;
    if (spec.mJustification != kJustifyLeft && !out.WriteSpaces(pad)) {
        return false;
    }
    char work[kWideWorkBytes];
    for (size_t done = 0; done < units;) {
        const size_t chunk = std::min(units - done, kWideChunkUnits);
        const int bytes = UnitsToUtf8(work, pText + done, sizeof work, chunk);
        if (!out.Write(work, static_cast<size_t>(bytes))) {
            return false;
        }
        done += chunk;
    }
    return spec.mJustification != kJustifyLeft || out.WriteSpaces(pad);
}

enum class Outcome
{
    Done,
    Literal, // the conversion cannot be done: write the directive as it stands
    Stopped, // the writer refused a write
};

Outcome AfterWrite(bool written)
{
    return written ? Outcome::Done : Outcome::Stopped;
}

template <class Unit>
Outcome ConvertWideString(Output& out, const ConversionOptions& spec, const Unit* pText)
{
    // Looking one unit past the limit is enough to tell a string too long.
    const size_t limit = std::min<size_t>(static_cast<size_t>(spec.mPrecision), kMaxWideUnits + 1);
    const size_t units = BoundedLength(pText, limit);
    if (units > kMaxWideUnits) {
        return Outcome::Literal;
    }
    return AfterWrite(WriteWideText(out, spec, pText, units));
}

Outcome ConvertString(Output& out, const ConversionOptions& spec, Arguments& arguments)
{
    static constexpr char kNull[] = "(null)";
    const void* pPointer = va_arg(arguments.mList, const void*);
    if (pPointer != nullptr && spec.mLength == kLengthI16) {
        return ConvertWideString(out, spec, static_cast<const char16_t*>(pPointer));
    }
    if (pPointer != nullptr && (spec.mLength == kLengthWide || spec.mLength == kLengthI32)) {
        return ConvertWideString(out, spec, static_cast<const char32_t*>(pPointer));
    }
    const char* pText = pPointer != nullptr ? static_cast<const char*>(pPointer) : kNull;
    return AfterWrite(WriteText(out, spec, pText, BoundedLength(pText, static_cast<size_t>(spec.mPrecision))));
}

Outcome Convert(Output& out, const ConversionOptions& spec, Arguments& arguments)
{
    const int conversion = spec.mConversion;
    if (conversion == '%') {
        return AfterWrite(out.Write("%", 1));
    }
    if (conversion == 's' || conversion == 'S') {
        return ConvertString(out, spec, arguments);
    }

    Scratch scratch;
    char* pBegin = scratch.Body();
    char* pEnd = pBegin;
    if (IsIntegerConversion(conversion)) {
        pEnd = scratch.BodyEnd();
        pBegin = IntegerText(pEnd, spec, FetchInteger(spec, arguments));
    } else if (IsFloatConversion(conversion)) {
        const int length = FormatDouble(pBegin, Scratch::kBody, va_arg(arguments.mList, double), spec);
        if (length < 0) {
            return Outcome::Literal;
        }
        pEnd = pBegin + length;
    } else if (conversion == 'c' || conversion == 'C') {
        *pEnd++ = static_cast<char>(va_arg(arguments.mList, int) & 0xFF);
    } else if (conversion == 'n') {
        StoreCount(spec, out.Count(), arguments);
    } else {
        return Outcome::Literal;
    }
    return AfterWrite(WritePadded(out, spec, pBegin, pEnd));
}

// Returns false when the writer refused a write.
bool Run(Output& out, const char* pFormat, Arguments& arguments)
{
    const char* p = pFormat;
    while (*p != 0) {
        const char* pLiteral = p;
        while (*p != 0 && *p != '%') {
            ++p;
        }
        if (!out.Write(pLiteral, static_cast<size_t>(p - pLiteral))) {
            return false;
        }
        if (*p == 0) {
            break;
        }

        const char* pDirective = p;
        Directive directive;
        ParseDirective(p, arguments, directive);
        p = directive.mpEnd;

        Outcome outcome = Outcome::Literal;
        if (directive.mValid) {
            outcome = Convert(out, directive.mSpec, arguments);
        } else {
            SkipArgument(directive.mSpec, arguments);
        }
        if (outcome == Outcome::Stopped) {
            return false;
        }
        if (outcome == Outcome::Literal && !out.Write(pDirective, static_cast<size_t>(p - pDirective))) {
            return false;
        }
    }
    return true;
}

// The buffer context for `capacity` bytes. One byte stays free for the terminator, so storing
// it never cuts into the last UTF-8 sequence the writer kept whole.
BufferWriterContext MakeContext(char* pBuffer, size_t capacity)
{
    BufferWriterContext context;
    if (pBuffer != nullptr && capacity > 0) {
        context.mpDestination = pBuffer;
        context.mCapacity = capacity - 1;
    }
    return context;
}

void Terminate(char* pBuffer, size_t capacity, const BufferWriterContext& context)
{
    if (pBuffer != nullptr && capacity > 0) {
        pBuffer[std::min(context.mPosition, capacity - 1)] = 0;
    }
}

} // namespace

int VprintfCore(WriterFunction writer, void* pContext, const char* pFormat, va_list arguments)
{
    writer(nullptr, 0, pContext, kWriterBegin);
    bool ok = false;
    Output out(writer, pContext);
    if (pFormat != nullptr) {
        Arguments list;
        va_copy(list.mList, arguments);
        ok = Run(out, pFormat, list);
        va_end(list.mList);
    }
    writer(nullptr, 0, pContext, kWriterEnd);
    if (!ok || out.Count() > static_cast<uint64_t>(INT_MAX)) {
        return -1;
    }
    return static_cast<int>(out.Count());
}

int BufferWriter(const char* pText, size_t length, void* pContext, int operation)
{
    auto& context = *static_cast<BufferWriterContext*>(pContext);
    if (operation != kWriterWrite || length == 0 || context.mOverflow) {
        return 0;
    }
    const size_t room = context.mpDestination != nullptr && context.mCapacity > context.mPosition
                            ? context.mCapacity - context.mPosition
                            : 0;
    size_t copied = length;
    if (length > room) {
        context.mOverflow = true;
        copied = 0;
        while (copied < length) {
            const unsigned char lead = static_cast<unsigned char>(pText[copied]);
            const size_t sequence = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 0;
            if (sequence == 0 || copied + sequence > room) {
                break;
            }
            copied += sequence;
        }
    }
    if (copied > 0) {
        std::memcpy(context.mpDestination + context.mPosition, pText, copied);
        context.mPosition += copied;
    }
    return static_cast<int>(std::min<size_t>(copied, INT_MAX));
}

int Vsnprintf(char* pBuffer, size_t capacity, const char* pFormat, va_list arguments)
{
    BufferWriterContext context = MakeContext(pBuffer, capacity);
    const int result = VprintfCore(BufferWriter, &context, pFormat, arguments);
    Terminate(pBuffer, capacity, context);
    return result;
}

int Snprintf(char* pBuffer, size_t capacity, const char* pFormat, ...)
{
    va_list arguments;
    va_start(arguments, pFormat);
    const int result = Vsnprintf(pBuffer, capacity, pFormat, arguments);
    va_end(arguments);
    return result;
}

int Sprintf(char* pBuffer, const char* pFormat, ...)
{
    va_list arguments;
    va_start(arguments, pFormat);
    const int result = Vsnprintf(pBuffer, 0x7fffffff, pFormat, arguments);
    va_end(arguments);
    return result;
}

} // namespace Quarro::StdC
