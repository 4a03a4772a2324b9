// Platform strings: UTF-8 validation and UTF-16 length.
#include "foundation/String.h"

#include <cstdint>

namespace host::foundation {

namespace {

// Decodes one sequence at bytes[i]; returns its length, or 0 when it is not well formed.
size_t SequenceLength(std::string_view bytes, size_t i, uint32_t& codePoint)
{
    const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    const uint8_t lead = at(i);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - i < length) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const uint8_t b = at(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

bool IsWellFormedUTF8(std::string_view bytes)
{
    uint32_t codePoint = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = SequenceLength(bytes, i, codePoint);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string ToPrintable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    uint32_t codePoint = 0;
    for (size_t i = 0; i < text.size();) {
        size_t n = SequenceLength(text, i, codePoint);
        const bool control = n != 0 && (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F));
        if (n != 0 && !control) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        for (size_t end = i + (n == 0 ? 1 : n); i < end; ++i) {
            const auto byte = static_cast<uint8_t>(text[i]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::optional<String> String::WithUTF8(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    return WithUTF8(std::string_view(text));
}

std::optional<String> String::WithUTF8(std::string_view bytes)
{
    if (!IsWellFormedUTF8(bytes)) {
        return std::nullopt;
    }
    return String(std::string(bytes));
}

size_t String::GetLength() const
{
    size_t units = 0;
    uint32_t codePoint = 0;
    for (size_t i = 0; i < mUTF8.size();) {
        i += SequenceLength(mUTF8, i, codePoint);
        units += codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

} // namespace host::foundation
