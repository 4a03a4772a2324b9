// Table-driven CRCs; the tables are computed at compile time from their polynomials.
#include "zq/stdc/CRC.h"

#include <array>

namespace Quarro::StdC {

namespace {

constexpr uint32_t kCRC24ReflectedPoly = 0xAD85DDu;
constexpr uint32_t kCRC32Poly = 0x04C11DB7u;
constexpr uint64_t kCRC64Poly = 0x42F0E1EBA9EA3693ull; // ECMA-182

constexpr std::array<uint32_t, 256> MakeReflectedTable24()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) ? (c >> 1) ^ kCRC24ReflectedPoly : c >> 1;
        }
        t[i] = c;
    }
    return t;
}

template <class Word>
constexpr std::array<Word, 256> MakeMsbFirstTable(Word poly)
{
    constexpr int kTopShift = sizeof(Word) * 8 - 1;
    std::array<Word, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        Word c = static_cast<Word>(i) << (kTopShift - 7);
        for (int bit = 0; bit < 8; ++bit) {
            c = ((c >> kTopShift) & 1) ? static_cast<Word>((c << 1) ^ poly) : static_cast<Word>(c << 1);
        }
        t[i] = c;
    }
    return t;
}

constexpr auto kTable24 = MakeReflectedTable24();
constexpr auto kTable32 = MakeMsbFirstTable<uint32_t>(kCRC32Poly);
constexpr auto kTable64 = MakeMsbFirstTable<uint64_t>(kCRC64Poly);

static_assert(kTable32[1] == kCRC32Poly);
static_assert(kTable64[1] == kCRC64Poly);
static_assert(kCRC64Poly == 4823603603198064275ull);

} // namespace

uint32_t CRCUpdate(const void* data, int64_t length, uint32_t start, bool finish)
{
    uint32_t c = start;
    auto* p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < length; ++i) {
        c = kTable24[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    return finish ? (~c & 0xFFFFFFu) | 0xFF000000u : c;
}

uint32_t CRC32(const void* data, int64_t length, uint32_t start, bool finish)
{
    uint32_t c = start;
    auto* p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < length; ++i) {
        c = kTable32[(c >> 24) ^ p[i]] ^ (c << 8);
    }
    return finish ? c ^ 0xFFFFFFFFu : c;
}

uint64_t CRC64(const void* data, int64_t length, uint64_t start, bool finish)
{
    uint64_t c = start;
    auto* p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < length; ++i) {
        c = kTable64[(c >> 56) ^ p[i]] ^ (c << 8);
    }
    return finish ? ~c : c;
}

} // namespace Quarro::StdC
