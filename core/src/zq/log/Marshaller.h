// zq::log::Marshaller: the engine's stream-style text writer over a fixed buffer or an engine string.
#pragma once

#include "zq/math/Vector.h"
#include "zq/stdc/basic_string.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zq::log {

// Appends text, numbers, floats (as source literals: 1.5f, 2.f) and vectors ({x=1.5f, y=2.f})
// to a sink. Every line starts with the indentation; the width and the hexadecimal flag
// apply to the next write only.
//
// Invariants:
// - mCount is the number of characters the sink holds; a sink operation that fails stores
//   nothing and adds nothing to it.
// - A write that does not fit is cut and ends with "<...>\n" when at least 7 characters of
//   room remain; below that it is dropped and Write returns false.
// One writer belongs to one thread at a time.
class Marshaller
{
public:
    enum Alignment : int
    {
        kAlignLeft = 0,  // pads after the text
        kAlignRight = 1, // pads before it
    };

    virtual ~Marshaller() = default;
    Marshaller(const Marshaller&) = delete;
    Marshaller& operator=(const Marshaller&) = delete;

    // Writes n bytes of text with the indentation (at a line start) and the padding.
    // False when nothing could be written.
    bool Write(const char* text, size_t n);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    Marshaller& Append(const char* text); // null is written as "(null)"
    Marshaller& Append(std::string_view text);
    Marshaller& Append(const quarrostl::string& text) { return Append(std::string_view(text)); }
    Marshaller& Append(bool value);
    Marshaller& Append(char c); // as is: no indentation, width or padding
    Marshaller& Append(int value);
    Marshaller& Append(unsigned int value);
    Marshaller& Append(float value);
    Marshaller& Append(const math::Vector2& v);
    Marshaller& Append(const math::Vector3& v);
    Marshaller& Append(const math::Vector4& v);

    template <class T>
    Marshaller& operator<<(const T& value)
    {
        return Append(value);
    }

    // printf-style text (the C library's formatting), written with Write.
    Marshaller& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Marshaller& AppendFormatV(const char* format, va_list arguments);

    // The value as "0x" and 16 hexadecimal digits.
    Marshaller& AppendAddress(uint64_t value);

    // Pads the current line with fill up to column (1-based: column - 1 characters) and ends it.
    Marshaller& FillLine(int column, char fill);

    void SetWidth(size_t width) { mnWidth = width; }
    size_t GetWidth() const { return mnWidth; }
    void SetAlignment(int alignment) { mAlignment = alignment; }
    int GetAlignment() const { return mAlignment; }
    void SetFill(char fill) { mFill = fill; }
    char GetFill() const { return mFill; }
    void SetHex(bool hex = true) { mbHex = hex; }
    bool GetHex() const { return mbHex; }
    void SetIndentation(std::string_view indentation) { mIndentation.assign(indentation); }
    const quarrostl::string& GetIndentation() const { return mIndentation; }

    // Characters written so far.
    size_t GetCount() const { return mnCount; }
    // The sink's text (the fixed buffer's or the target string's).
    virtual std::string_view GetText() const = 0;

protected:
    Marshaller() = default;

    // Sink operations. Reserve reports the room left in available and whether needed fits.
    virtual bool Reserve(size_t needed, size_t& available) = 0;
    virtual bool WriteBytes(const char* bytes, size_t length) = 0;
    virtual bool PutChar(char c) = 0;
    virtual void Finish() = 0;

    size_t mnCount = 0;

private:
    bool AtLineStart() const;
    void Emit(const char* text, size_t n);
    void WriteCounted(const char* bytes, size_t length);
    void PutCounted(char c, size_t times);
    void WriteInteger(uint64_t magnitude, bool negative, int hexDigits);
    void WriteFloat(float value);

    bool mbHex = false;
    size_t mnWidth = 0;
    int mAlignment = kAlignLeft;
    char mFill = ' ';
    quarrostl::string mIndentation;
};

// Writes into an engine string that grows as needed; appends after its current text.
class StringMarshaller : public Marshaller
{
public:
    explicit StringMarshaller(quarrostl::string& target) : mpTarget(&target) {}

    std::string_view GetText() const override { return *mpTarget; }

protected:
    bool Reserve(size_t needed, size_t& available) override;
    bool WriteBytes(const char* bytes, size_t length) override;
    bool PutChar(char c) override;
    void Finish() override {}

private:
    quarrostl::string* mpTarget;
};

} // namespace zq::log

namespace zq {

// A writer over a caller's fixed buffer (often a stack buffer of 8000 or 8192 bytes). The
// text is always terminated and never longer than capacity - 1.
class FormatBuffer : public log::Marshaller
{
public:
    FormatBuffer(char* buffer, size_t capacity);

    size_t Length() const { return mnCount; }
    // Starts again at the buffer's start.
    void Clear();
    const char* c_str() const { return mpBuffer; }

    std::string_view GetText() const override { return {mpBuffer, mnCount}; }

protected:
    bool Reserve(size_t needed, size_t& available) override;
    bool WriteBytes(const char* bytes, size_t length) override;
    bool PutChar(char c) override;
    void Finish() override;

private:
    size_t Room() const { return mnCapacity > mnCount + 1 ? mnCapacity - mnCount - 1 : 0; }

    char* mpBuffer;
    size_t mnCapacity;
};

} // namespace zq
