// Conversion between UTF-8, 16-bit and 32-bit text, bounded by both the source length and
// the source terminator.
#include "zq/stdc/UTF.h"

#include "zq/stdc/CharTables.h"

#include <cstdint>

namespace Quarro::StdC {

namespace {

// Indexed by sequence length: the marker bits that value = value * 64 + byte accumulates,
// and the range a decoded value of that length must fall in.
constexpr uint32_t kMarkerOffset[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
constexpr uint32_t kMinValue[5] = {0, 0, 0x80, 0x800, 0x10000};
constexpr uint32_t kEndValue[5] = {0, 0x80, 0x800, 0x10000, 0x110000};

template <class Unit>
int FromUTF8(Unit* dest, const char* src, size_t capacity, size_t srcLength)
{
    auto* s = reinterpret_cast<const uint8_t*>(src);
    const bool store = dest != nullptr && capacity > 0;
    size_t count = 0;
    size_t i = 0;
    bool malformed = false;
    while (i < srcLength) {
        uint8_t lead = s[i];
        if (lead == 0) {
            break;
        }
        uint32_t value = lead;
        size_t length = 1;
        if (lead >= 0x80) {
            length = gUTF8SequenceLength[lead];
            if (length == 0 || length > srcLength - i) {
                malformed = true;
                break;
            }
            // Continuation bytes are checked one by one, so a terminator stops the read.
            for (size_t k = 1; k < length && !malformed; ++k) {
                uint8_t next = s[i + k];
                if (next < 0x80 || next > 0xBF) {
                    malformed = true;
                } else {
                    value = value * 64 + next;
                }
            }
            if (malformed) {
                break;
            }
            value -= kMarkerOffset[length];
            if (value < kMinValue[length] || value >= kEndValue[length]) {
                break;
            }
        }
        ++count;
        if (store && count < capacity) {
            dest[count - 1] = static_cast<Unit>(value);
        }
        i += length;
    }
    // On every way out the terminator follows the last stored unit, a full buffer included.
    if (store) {
        dest[count < capacity ? count : capacity - 1] = 0;
    }
    return malformed ? -1 : static_cast<int>(count);
}

template <class Unit>
int ToUTF8(char* dest, const Unit* src, size_t capacity, size_t srcLength)
{
    const bool store = dest != nullptr && capacity > 0;
    size_t total = 0;
    size_t written = 0;
    for (size_t i = 0; i < srcLength && src[i] != 0; ++i) {
        uint32_t c = static_cast<uint32_t>(src[i]);
        if (c >= 0x200000) {
            c = 0xFFFD;
        }
        size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        total += length;
        // Once one sequence fails to fit, written stops moving and total only grows.
        if (!store || total >= capacity || written + length != total) {
            continue;
        }
        EncodeUTF8Char(c, dest + written);
        written = total;
    }
    if (store) {
        dest[written] = '\0';
    }
    return static_cast<int>(total);
}

} // namespace

int UTF8ToUTF16(char16_t* dest, const char* src, size_t capacity, size_t srcLength)
{
    return FromUTF8(dest, src, capacity, srcLength);
}

int UTF8ToUTF32(char32_t* dest, const char* src, size_t capacity, size_t srcLength)
{
    return FromUTF8(dest, src, capacity, srcLength);
}

int UTF16ToUTF8(char* dest, const char16_t* src, size_t capacity, size_t srcLength)
{
    return ToUTF8(dest, src, capacity, srcLength);
}

int UTF32ToUTF8(char* dest, const char32_t* src, size_t capacity, size_t srcLength)
{
    return ToUTF8(dest, src, capacity, srcLength);
}

char16_t DecodeUTF8Char(const char* s, const char** next)
{
    auto* p = reinterpret_cast<const uint8_t*>(s);
    uint8_t lead = p[0];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    // Trailing bytes as far as the terminator; the rest read as 0.
    uint32_t b[4] = {lead, 0, 0, 0};
    size_t used = 1;
    while (lead != 0 && used < length && p[used] != 0) {
        b[used] = p[used];
        ++used;
    }
    uint32_t value;
    switch (length) {
    case 1:
        value = lead;
        break;
    case 2:
        value = ((lead & 0x1F) << 6) | (b[1] & 0x3F);
        break;
    case 3:
        value = (lead << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
        break;
    default:
        value = (b[1] << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F);
        break;
    }
    if (next) {
        *next = s + (lead == 0 ? 1 : used);
    }
    return static_cast<char16_t>(value);
}

int EncodeUTF8Char(char32_t c, char* out)
{
    auto* d = reinterpret_cast<uint8_t*>(out);
    if (c < 0x80) {
        d[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        d[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        d[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        d[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        d[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        d[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    d[0] = static_cast<uint8_t>(0xF0 | ((c >> 18) & 0x07));
    d[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    d[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    d[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

int UTF8CharSize(char16_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

size_t UTF8CharCount(const char* s)
{
    size_t count = 0;
    for (auto* p = reinterpret_cast<const uint8_t*>(s); *p; ++p) {
        if (*p < 0x80 || *p > 0xBF) {
            ++count;
        }
    }
    return count;
}

} // namespace Quarro::StdC
