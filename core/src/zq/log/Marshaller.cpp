// The text writer's core write, number and vector text, and its two sinks.
#include "zq/log/Marshaller.h"

#include "zq/stdc/NumberConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zq::log {

namespace {

constexpr char kCutMarker[] = "<...>\n";
constexpr size_t kCutMarkerLength = sizeof(kCutMarker) - 1;
// Below this much room a write that does not fit is dropped instead of cut.
constexpr size_t kMinimumCutRoom = 7;

// The float conversion's room: 31 characters and the terminator.
constexpr int kFloatCapacity = 32;
constexpr int kFloatFractionDigits = 4;

} // namespace

// ---------------------------------------------------------------------------
// Core write
// ---------------------------------------------------------------------------

bool Marshaller::AtLineStart() const
{
    const std::string_view text = GetText();
    return text.empty() || text.back() == '\n';
}

void Marshaller::WriteCounted(const char* bytes, size_t length)
{
    if (length > 0 && WriteBytes(bytes, length)) {
        mnCount += length;
    }
}

void Marshaller::PutCounted(char c, size_t times)
{
    char chunk[64];
    std::memset(chunk, c, sizeof(chunk));
    while (times > 0) {
        const size_t n = std::min(times, sizeof(chunk));
        WriteCounted(chunk, n);
        times -= n;
    }
}

void Marshaller::Emit(const char* text, size_t n)
{
    if (AtLineStart()) {
        WriteCounted(mIndentation.data(), mIndentation.size());
    }
    const size_t pad = mnWidth > n ? mnWidth - n : 0;
    if (mAlignment == kAlignRight) {
        PutCounted(mFill, pad);
    }
    WriteCounted(text, n);
    if (mAlignment == kAlignLeft) {
        PutCounted(mFill, pad);
    }
}

bool Marshaller::Write(const char* text, size_t n)
{
    if (!text) {
        text = "";
        n = 0;
    }
    // The indentation is asked for too, so that a write that passes the check never loses
    // its text to the indentation.
    size_t indentation = AtLineStart() ? mIndentation.size() : 0;
    size_t available = 0;
    if (Reserve(std::max(mnWidth, n) + indentation, available)) {
        Emit(text, n);
        Finish();
        mnWidth = 0;
        return true;
    }
    mnWidth = 0; // the padding cannot fit either
    if (available < kMinimumCutRoom) {
        return false;
    }
    // Room for the cut text, keeping the marker and one more character (the line feed a log
    // message adds) inside the buffer. The indentation is left out when it would not fit.
    const size_t room = available >= kCutMarkerLength + 2 ? available - (kCutMarkerLength + 2) : 0;
    if (indentation > room) {
        indentation = 0;
    }
    WriteCounted(mIndentation.data(), indentation);
    WriteCounted(text, std::min(n, room - indentation));
    WriteCounted(kCutMarker, kCutMarkerLength);
    Finish();
    return true;
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

Marshaller& Marshaller::Append(const char* text)
{
    return Append(std::string_view(text ? text : "(null)"));
}

Marshaller& Marshaller::Append(std::string_view text)
{
    Write(text.data(), text.size());
    return *this;
}

Marshaller& Marshaller::Append(bool value)
{
    return Append(std::string_view(value ? "true" : "false"));
}

Marshaller& Marshaller::Append(char c)
{
    if (PutChar(c)) {
        ++mnCount;
    }
    return *this;
}

void Marshaller::WriteInteger(uint64_t magnitude, bool negative, int hexDigits)
{
    char digits[24];
    int count = 0;
    const unsigned base = mbHex ? 16 : 10;
    do {
        digits[count++] = "0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);

    char text[48];
    size_t length = 0;
    if (mbHex) {
        text[length++] = '0';
        text[length++] = 'x';
        int zeros = hexDigits - count;
        if (negative) {
            text[length++] = '-'; // in place of one padding zero
            --zeros;
        }
        for (; zeros > 0; --zeros) {
            text[length++] = '0';
        }
    } else if (negative) {
        text[length++] = '-';
    }
    while (count > 0) {
        text[length++] = digits[--count];
    }
    mbHex = false;
    Write(text, length);
}

Marshaller& Marshaller::Append(int value)
{
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
    WriteInteger(magnitude, negative, 8);
    return *this;
}

Marshaller& Marshaller::Append(unsigned int value)
{
    WriteInteger(value, false, 8);
    return *this;
}

Marshaller& Marshaller::AppendAddress(uint64_t value)
{
    mbHex = true;
    WriteInteger(value, false, 16);
    return *this;
}

void Marshaller::WriteFloat(float value)
{
    char text[kFloatCapacity + 2];
    if (!Quarro::StdC::DoubleToString(text, kFloatCapacity, kFloatFractionDigits, false, double(value))) {
        return;
    }
    size_t length = std::strlen(text);
    if (!std::memchr(text, '.', length)) {
        text[length++] = '.';
    }
    text[length++] = 'f';
    Write(text, length);
}

Marshaller& Marshaller::Append(float value)
{
    WriteFloat(value);
    return *this;
}

Marshaller& Marshaller::Append(const math::Vector2& v)
{
    Write("{x=");
    WriteFloat(v.x);
    Write(", y=");
    WriteFloat(v.y);
    Write("}");
    return *this;
}

Marshaller& Marshaller::Append(const math::Vector3& v)
{
    Write("{x=");
    WriteFloat(v.x);
    Write(", y=");
    WriteFloat(v.y);
    Write(", z=");
    WriteFloat(v.z);
    Write("}");
    return *this;
}

Marshaller& Marshaller::Append(const math::Vector4& v)
{
    Write("{x=");
    WriteFloat(v.x);
    Write(", y=");
    WriteFloat(v.y);
    Write(", z=");
    WriteFloat(v.z);
    Write(", w=");
    WriteFloat(v.w);
    Write("}");
    return *this;
}

Marshaller& Marshaller::AppendFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(format, arguments);
    va_end(arguments);
    return *this;
}

Marshaller& Marshaller::AppendFormatV(const char* format, va_list arguments)
{
    if (!format) {
        return *this;
    }
    char local[2048];
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(local, sizeof(local), format, arguments);
    if (length < 0) {
        va_end(again);
        return *this;
    }
    if (size_t(length) < sizeof(local)) {
        Write(local, size_t(length));
    } else {
        // Too long for the stack buffer: format again into storage of its exact size.
        quarrostl::string text(size_t(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        Write(text.data(), text.size());
    }
    va_end(again);
    return *this;
}

Marshaller& Marshaller::FillLine(int column, char fill)
{
    Write("", 0);
    const std::string_view text = GetText();
    const size_t lineFeed = text.rfind('\n');
    const size_t lineLength = lineFeed == std::string_view::npos ? text.size() : text.size() - lineFeed - 1;
    for (int64_t n = int64_t(column) - 1 - int64_t(lineLength); n > 0; --n) {
        Append(fill);
    }
    Append('\n');
    return *this;
}

// ---------------------------------------------------------------------------
// String sink
// ---------------------------------------------------------------------------

bool StringMarshaller::Reserve(size_t, size_t& available)
{
    available = 0x7fffffff;
    return true;
}

bool StringMarshaller::WriteBytes(const char* bytes, size_t length)
{
    mpTarget->append(bytes, length);
    return true;
}

bool StringMarshaller::PutChar(char c)
{
    mpTarget->push_back(c);
    return true;
}

} // namespace zq::log

namespace zq {

// ---------------------------------------------------------------------------
// Fixed-buffer sink
// ---------------------------------------------------------------------------

FormatBuffer::FormatBuffer(char* buffer, size_t capacity) : mpBuffer(buffer), mnCapacity(buffer ? capacity : 0)
{
    if (mnCapacity > 0) {
        mpBuffer[0] = '\0';
    }
}

void FormatBuffer::Clear()
{
    mnCount = 0;
    Finish();
}

bool FormatBuffer::Reserve(size_t needed, size_t& available)
{
    available = Room();
    return needed <= available;
}

bool FormatBuffer::WriteBytes(const char* bytes, size_t length)
{
    if (length > Room()) {
        return false;
    }
    std::memmove(mpBuffer + mnCount, bytes, length);
    return true;
}

bool FormatBuffer::PutChar(char c)
{
    if (Room() < 1) {
        return false;
    }
    mpBuffer[mnCount] = c;
    mpBuffer[mnCount + 1] = '\0'; // stays terminated between writes
    return true;
}

void FormatBuffer::Finish()
{
    if (mnCapacity > 0) {
        mpBuffer[mnCount] = '\0';
    }
}

} // namespace zq
