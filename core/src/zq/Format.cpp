// Placeholder formatting: finding placeholders, the argument formatters and the arena strings they write into.
#include "zq/Format.h"

#include "zq/stdc/FloatFormat.h"
#include "zq/stdc/Printf.h"
#include "zq/stdc/UTF.h"
#include "zq/text/TextManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zq::format {

namespace {

constexpr size_t kPatternCapacity = 1025;
constexpr size_t kMinimumCapacity = 8;
constexpr size_t kFormatRetryLimit = 1000000;

// UTF-8 of c into out (4 bytes of room); 0 bytes for values beyond Unicode.
size_t EncodeUtf8(char32_t c, char* out)
{
    return c < 0x110000 ? static_cast<size_t>(Quarro::StdC::EncodeUTF8Char(c, out)) : 0;
}

// The number after a spec's letter, read as the platform's strtod does and truncated; 0 when
// there is none. Out-of-range values are clamped so that they cannot overflow the conversion.
int SpecNumber(std::string_view spec)
{
    if (spec.size() < 2) {
        return 0;
    }
    char text[64];
    const size_t n = std::min(spec.size() - 1, sizeof(text) - 1);
    std::memcpy(text, spec.data() + 1, n);
    text[n] = '\0';
    const double value = std::strtod(text, nullptr);
    if (!(value > -1e6)) {
        return value != value ? 0 : -1000000;
    }
    return value < 1e6 ? int(value) : 1000000;
}

// Inserts the group separator into the digits [first, end) of text, every group digits from
// the end leftwards, never in front of the first digit.
void InsertGroupSeparators(ArenaString& text, size_t first, size_t end, const Locale& locale)
{
    if (locale.mGroupSize <= 0) {
        return;
    }
    char separator[4];
    const size_t separatorLength = EncodeUtf8(locale.mGroupSeparator, separator);
    if (separatorLength == 0) {
        return;
    }
    const size_t group = size_t(locale.mGroupSize);
    for (size_t position = end; position >= first + group + 1; position -= group) {
        text.Insert(position - group, std::string_view(separator, separatorLength));
    }
}

const char* OrdinalSuffix(uint64_t magnitude)
{
    if (magnitude >= 11 && magnitude <= 19) {
        return "th";
    }
    switch (magnitude % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

// The shared body of the integer formatters. bits is the argument's width, for the
// hexadecimal form of negative values.
std::string_view FormatIntegerBits(Arena& arena, const Locale& locale, bool negative, uint64_t magnitude, int bits,
                                   std::string_view spec)
{
    char letter = 'd';
    int minimumDigits = 0;
    if (!spec.empty()) {
        letter = spec[0];
        minimumDigits = SpecNumber(spec);
    }

    auto* text = arena.New<ArenaString>(arena, 32);
    if (letter == 'o' || letter == 'O') {
        // The key takes an int, as the pattern's %d expects.
        const int keyValue = int(negative ? -int64_t(magnitude) : int64_t(magnitude));
        ArenaString key(arena, 32);
        AppendFormat(key, locale.mOrdinalKeyPattern.c_str(), keyValue);
        const char* localised = ITextManager::GetInstance()->GetString(key.c_str());
        if (localised && *localised) {
            return localised;
        }
        if (locale.mbEnglishOrdinalFallback && locale.mName.starts_with("ENG_US")) {
            AppendFormat(*text, "%s%llu%s", negative ? "-" : "", static_cast<unsigned long long>(magnitude),
                         OrdinalSuffix(magnitude));
            return *text;
        }
        letter = 'd';
    }

    if (letter == 'x' || letter == 'X') {
        uint64_t bitsValue = negative ? uint64_t(0) - magnitude : magnitude;
        if (bits == 32) {
            bitsValue &= 0xFFFFFFFFu;
        }
        AppendFormat(*text, "%llx", static_cast<unsigned long long>(bitsValue));
        negative = false;
    } else {
        AppendFormat(*text, "%s%llu", negative ? "-" : "", static_cast<unsigned long long>(magnitude));
    }

    const size_t digitsStart = negative ? 1 : 0;
    const size_t digits = text->size() - digitsStart;
    if (minimumDigits > 0 && digits < size_t(minimumDigits)) {
        text->Insert(digitsStart, size_t(minimumDigits) - digits, '0');
    }
    if (letter == 'n') {
        InsertGroupSeparators(*text, digitsStart, text->size(), locale);
    }
    return *text;
}

} // namespace

// ---------------------------------------------------------------------------
// Locale
// ---------------------------------------------------------------------------

const Locale& Locale::GetDefault()
{
    static const Locale* locale = new Locale();
    return *locale;
}

// ---------------------------------------------------------------------------
// Arena strings
// ---------------------------------------------------------------------------

ArenaString::ArenaString(Arena& arena, size_t capacity) : mpArena(&arena), mpData(const_cast<char*>(""))
{
    if (capacity > 0) {
        Reserve(capacity);
    }
}

ArenaString::ArenaString(Arena& arena, const char* format, ...) : ArenaString(arena)
{
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(*this, format, arguments);
    va_end(arguments);
}

void ArenaString::Reserve(size_t capacity)
{
    if (capacity <= mnCapacity) {
        return;
    }
    // One more byte for the terminator.
    auto* data = static_cast<char*>(mpArena->Allocate(capacity + 1, 1));
    std::memcpy(data, mpData, mnSize);
    data[mnSize] = '\0';
    mpData = data;
    mnCapacity = capacity;
}

void ArenaString::Grow(size_t needed)
{
    if (needed > mnCapacity) {
        Reserve(std::max({mnCapacity * 2, needed, kMinimumCapacity}));
    }
}

void ArenaString::Append(std::string_view text)
{
    Replace(mnSize, 0, text);
}

void ArenaString::Append(size_t count, char c)
{
    Insert(mnSize, count, c);
}

void ArenaString::Insert(size_t position, size_t count, char c)
{
    if (count == 0) {
        return;
    }
    position = std::min(position, mnSize);
    Grow(mnSize + count);
    std::memmove(mpData + position + count, mpData + position, mnSize - position);
    std::memset(mpData + position, c, count);
    mnSize += count;
    mpData[mnSize] = '\0';
}

void ArenaString::Insert(size_t position, std::string_view text)
{
    Replace(position, 0, text);
}

void ArenaString::Replace(size_t position, size_t length, std::string_view text)
{
    position = std::min(position, mnSize);
    length = std::min(length, mnSize - position);
    if (length == 0 && text.empty()) {
        return; // an unallocated string keeps its constant empty text
    }
    const size_t newSize = mnSize - length + text.size();
    if (newSize > mnCapacity) {
        // Build into new storage, so that text may point into this string.
        const size_t capacity = std::max({mnCapacity * 2, newSize, kMinimumCapacity});
        auto* data = static_cast<char*>(mpArena->Allocate(capacity + 1, 1));
        std::memcpy(data, mpData, position);
        if (!text.empty()) {
            std::memcpy(data + position, text.data(), text.size());
        }
        std::memcpy(data + position + text.size(), mpData + position + length, mnSize - position - length);
        mpData = data;
        mnCapacity = capacity;
    } else {
        // The tail moves first; text never points into this string's spare capacity.
        std::memmove(mpData + position + text.size(), mpData + position + length, mnSize - position - length);
        if (!text.empty()) {
            std::memmove(mpData + position, text.data(), text.size());
        }
    }
    mnSize = newSize;
    mpData[mnSize] = '\0';
}

void AppendFormat(ArenaString& string, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(string, format, arguments);
    va_end(arguments);
}

void AppendFormatV(ArenaString& string, const char* format, va_list arguments)
{
    if (!format) {
        return;
    }
    va_list again;
    va_copy(again, arguments);
    const size_t spare = string.mnCapacity - string.mnSize;
    const int length = Quarro::StdC::Vsnprintf(string.mnCapacity > 0 ? string.mpData + string.mnSize : nullptr,
                                               string.mnCapacity > 0 ? spare + 1 : 0, format, arguments);
    if (length == 0) {
        // Nothing to add.
    } else if (length > 0) {
        if (size_t(length) > spare) {
            string.Grow(string.mnSize + size_t(length));
            Quarro::StdC::Vsnprintf(string.mpData + string.mnSize, size_t(length) + 1, format, again);
        }
        string.mnSize += size_t(length);
        string.mpData[string.mnSize] = '\0';
    } else {
        // A failed run: retry with doubled room until it fits or the room reaches the limit.
        for (size_t capacity = std::max(string.mnCapacity * 2, kMinimumCapacity); capacity < kFormatRetryLimit;
             capacity *= 2) {
            string.Reserve(capacity);
            va_list attempt;
            va_copy(attempt, again);
            const int retried = Quarro::StdC::Vsnprintf(string.mpData + string.mnSize,
                                                        string.mnCapacity - string.mnSize + 1, format, attempt);
            va_end(attempt);
            if (retried >= 0 && size_t(retried) <= string.mnCapacity - string.mnSize) {
                string.mnSize += size_t(retried);
                break;
            }
        }
        string.mpData[string.mnSize] = '\0';
    }
    va_end(again);
}

// ---------------------------------------------------------------------------
// Placeholders
// ---------------------------------------------------------------------------

Placeholder FindPlaceholder(std::string_view text, std::string_view index, size_t start)
{
    Placeholder result;
    while (start < text.size()) {
        const size_t open = text.find('{', start);
        if (open == std::string_view::npos || open + 1 >= text.size()) {
            return result;
        }
        const size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            return result;
        }
        const std::string_view content = text.substr(open + 1, close - open - 1);
        if (content.starts_with(index) && (content.size() == index.size() || content[index.size()] == ':')) {
            result.mOffset = int64_t(open);
            result.mLength = close - open + 1;
            if (content.size() > index.size()) {
                result.mSpec = content.substr(index.size() + 1);
            }
            return result;
        }
        start = open + 1;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Argument formatters
// ---------------------------------------------------------------------------

std::string_view FormatStringArg(Arena&, const Locale&, const void* argument, std::string_view)
{
    return *static_cast<const std::string_view*>(argument);
}

std::string_view FormatBoolArg(Arena&, const Locale&, const void* argument, std::string_view)
{
    return *static_cast<const bool*>(argument) ? "true" : "false";
}

std::string_view FormatInteger(Arena& arena, const Locale& locale, int32_t value, std::string_view spec)
{
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
    return FormatIntegerBits(arena, locale, negative, magnitude, 32, spec);
}

std::string_view FormatInteger64(Arena& arena, const Locale& locale, int64_t value, std::string_view spec)
{
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    return FormatIntegerBits(arena, locale, negative, magnitude, 64, spec);
}

std::string_view FormatUInteger64(Arena& arena, const Locale& locale, uint64_t value, std::string_view spec)
{
    return FormatIntegerBits(arena, locale, false, value, 64, spec);
}

std::string_view FormatIntArg(Arena& arena, const Locale& locale, const void* argument, std::string_view spec)
{
    return FormatInteger(arena, locale, *static_cast<const int32_t*>(argument), spec);
}

std::string_view FormatInt64Arg(Arena& arena, const Locale& locale, const void* argument, std::string_view spec)
{
    return FormatInteger64(arena, locale, *static_cast<const int64_t*>(argument), spec);
}

std::string_view FormatUInt64Arg(Arena& arena, const Locale& locale, const void* argument, std::string_view spec)
{
    return FormatUInteger64(arena, locale, *static_cast<const uint64_t*>(argument), spec);
}

std::string_view FormatFloat(Arena& arena, const Locale& locale, const void* argument, std::string_view spec)
{
    const double value = double(*static_cast<const float*>(argument));
    char letter = 'f';
    int fractionDigits = 2;
    if (!spec.empty()) {
        letter = spec[0];
        if (spec.size() > 1) {
            fractionDigits = std::clamp(SpecNumber(spec), 0, Quarro::StdC::kMaxFloatPrecision);
            if (fractionDigits == 0 && std::isfinite(value) && std::fabs(value) < 2147483647.0) {
                const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
                return FormatInteger(arena, locale, int32_t(rounded), spec);
            }
        }
    }

    auto* text = arena.New<ArenaString>(arena, 32);
    Quarro::StdC::DecimalDigits digits;
    if (!Quarro::StdC::FixedDigits(value, fractionDigits, digits)) {
        text->Append(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
        return *text;
    }
    if (digits.mNegative) {
        text->Append("-");
    }
    const size_t integerStart = text->size();
    const int integerDigits = std::max(digits.mDecimalPosition, 0);
    if (integerDigits > 0) {
        text->Append(std::string_view(digits.mDigits, size_t(integerDigits)));
    } else {
        text->Append("0");
    }
    const size_t integerEnd = text->size();
    if (fractionDigits > 0) {
        char point[4];
        text->Append(std::string_view(point, EncodeUtf8(locale.mDecimalPoint, point)));
        text->Append(std::string_view(digits.mDigits + integerDigits, size_t(digits.mCount - integerDigits)));
    }
    if (letter == 'n') {
        InsertGroupSeparators(*text, integerStart, integerEnd, locale);
    }
    return *text;
}

// ---------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------

namespace detail {

quarrostl::string FormatArguments(const Locale& locale, std::string_view pattern, const Argument* arguments,
                                  size_t count)
{
    FormatArena arena;
    ArenaString text(arena, kPatternCapacity);
    text.Append(pattern);
    char index[24];
    for (size_t i = 0; i < count; ++i) {
        const int indexLength = Quarro::StdC::Snprintf(index, sizeof(index), "%zu", i);
        const std::string_view indexText(index, size_t(indexLength));
        size_t start = 0;
        for (;;) {
            const Placeholder found = FindPlaceholder(text, indexText, start);
            if (found.mOffset < 0) {
                break;
            }
            const std::string_view replacement =
                arguments[i].mpFormatter(arena, locale, arguments[i].mpValue, found.mSpec);
            text.Replace(size_t(found.mOffset), found.mLength, replacement);
            start = size_t(found.mOffset) + replacement.size();
        }
    }
    return text.size() > 0 ? quarrostl::string(text.data(), text.size()) : quarrostl::string();
}

} // namespace detail

} // namespace zq::format
