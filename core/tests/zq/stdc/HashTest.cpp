// Tests for FNV, the CRCs and MD5 against published vectors and zlib.
#include "zq/stdc/CRC.h"
#include "zq/stdc/FNV.h"
#include "zq/stdc/MD5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using namespace Quarro::StdC;

int64_t Len(const std::string& s)
{
    return static_cast<int64_t>(s.size());
}

// The FNV authors' published test values.
TEST(StdCHash, FNVPublishedValues)
{
    struct Case
    {
        std::string text;
        uint32_t fnv1_32, fnv1a_32;
        uint64_t fnv1_64, fnv1a_64;
    } cases[] = {
        {"", 0x811c9dc5u, 0x811c9dc5u, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull},
        {"a", 0x050c5d7eu, 0xe40c292cu, 0xaf63bd4c8601b7beull, 0xaf63dc4c8601ec8cull},
        {"foobar", 0x31f0b262u, 0xbf9cf968u, 0x340d8765a4dda9c2ull, 0x85944171f73967e8ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FNV1_32(c.text.data(), Len(c.text), kFNV32OffsetBasis), c.fnv1_32);
        EXPECT_EQ(FNV1a_32(c.text.data(), Len(c.text), kFNV32OffsetBasis), c.fnv1a_32);
        EXPECT_EQ(FNV1_64(c.text.data(), Len(c.text), kFNV64OffsetBasis), c.fnv1_64);
        EXPECT_EQ(FNV1a_64(c.text.data(), Len(c.text), kFNV64OffsetBasis), c.fnv1a_64);
        EXPECT_EQ(FNV1String32(c.text.c_str(), kFNV32OffsetBasis, kFNVCaseAsIs), c.fnv1_32);
        EXPECT_EQ(FNV1String64(c.text.c_str(), kFNV64OffsetBasis, kFNVCaseAsIs), c.fnv1_64);
    }
    EXPECT_EQ(FNV1_32("abc", -1, 1234u), 1234u);
}

TEST(StdCHash, FNVChainsOverPieces)
{
    const std::string whole = "tuning/characters/record";
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        uint32_t h32 = FNV1_32(whole.data(), static_cast<int64_t>(cut), kFNV32OffsetBasis);
        h32 = FNV1_32(whole.data() + cut, Len(whole) - static_cast<int64_t>(cut), h32);
        EXPECT_EQ(h32, FNV1_32(whole.data(), Len(whole), kFNV32OffsetBasis));
        uint64_t h64 = FNV1a_64(whole.data(), static_cast<int64_t>(cut), kFNV64OffsetBasis);
        h64 = FNV1a_64(whole.data() + cut, Len(whole) - static_cast<int64_t>(cut), h64);
        EXPECT_EQ(h64, FNV1a_64(whole.data(), Len(whole), kFNV64OffsetBasis));
    }
}

TEST(StdCHash, FNVStringCaseModes)
{
    EXPECT_EQ(FNV1String32("ABC", kFNV32OffsetBasis, kFNVCaseLower), FNV1_32("abc", 3, kFNV32OffsetBasis));
    EXPECT_EQ(FNV1String32("abc", kFNV32OffsetBasis, kFNVCaseUpper), FNV1_32("ABC", 3, kFNV32OffsetBasis));
    EXPECT_EQ(FNV1String64("MiXeD", kFNV64OffsetBasis, kFNVCaseLower), FNV1_64("mixed", 5, kFNV64OffsetBasis));

    // 0xE9 is not folded, but the folding modes sign-extend it.
    const char* e9 = "\xE9";
    uint32_t asIs = FNV1String32(e9, kFNV32OffsetBasis, kFNVCaseAsIs);
    uint32_t folded = FNV1String32(e9, kFNV32OffsetBasis, kFNVCaseLower);
    EXPECT_NE(asIs, folded);
    EXPECT_EQ(asIs, (kFNV32OffsetBasis * kFNV32Prime) ^ 0xE9u);
    EXPECT_EQ(folded, (kFNV32OffsetBasis * kFNV32Prime) ^ 0xFFFFFFE9u);
    EXPECT_EQ(FNV1String64(e9, kFNV64OffsetBasis, kFNVCaseUpper),
              (kFNV64OffsetBasis * kFNV64Prime) ^ 0xFFFFFFFFFFFFFFE9ull);

    EXPECT_EQ(FNV1String32("abc", 77u, 3), 77u) << "unknown mode";
    EXPECT_EQ(FNV1String64("abc", 77u, -1), 77u);
    EXPECT_EQ(FNV1String32("", 77u, kFNVCaseLower), 77u);
}

// The CRC catalogue's check values over "123456789".
TEST(StdCHash, CRCCheckValues)
{
    const std::string check = "123456789";
    EXPECT_EQ(CRC32(check.data(), Len(check), kCRC32Start, true), 0xFC891918u);           // CRC-32/BZIP2
    EXPECT_EQ(CRC64(check.data(), Len(check), kCRC64Start, true), 0x62EC59E3F1A4F00Aull); // CRC-64/WE
    EXPECT_EQ(CRC64(check.data(), Len(check), 0, false), 0x6C40DF5F0B497347ull);          // CRC-64/ECMA-182

    // Empty ranges still apply the finish step.
    EXPECT_EQ(CRC32(check.data(), 0, kCRC32Start, true), 0u);
    EXPECT_EQ(CRC32(check.data(), -5, 0x1234u, false), 0x1234u);
    EXPECT_EQ(CRC64(check.data(), 0, kCRC64Start, true), 0u);
    EXPECT_EQ(CRCUpdate(check.data(), 0, kCRC24Start, true), 0xFF000000u | (~kCRC24Start & 0xFFFFFFu));
}

uint32_t ReverseBits32(uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) {
        r = (r << 1) | ((v >> i) & 1);
    }
    return r;
}

uint8_t ReverseBits8(uint8_t v)
{
    return static_cast<uint8_t>(ReverseBits32(v) >> 24);
}

// CRC-32/BZIP2 is zlib's reflected CRC-32 with every input byte and the result mirrored.
TEST(StdCHash, CRC32AgreesWithZlib)
{
    std::mt19937 rng(99);
    for (size_t length : {1u, 3u, 64u, 1000u, 4099u}) {
        std::vector<uint8_t> data(length);
        for (auto& b : data) {
            b = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> mirrored(length);
        for (size_t i = 0; i < length; ++i) {
            mirrored[i] = ReverseBits8(data[i]);
        }
        uLong zlibCrc = crc32(0L, mirrored.data(), static_cast<uInt>(length));
        uint32_t expected = ReverseBits32(static_cast<uint32_t>(zlibCrc));

        EXPECT_EQ(CRC32(data.data(), static_cast<int64_t>(length), kCRC32Start, true), expected) << length;
        // Chained in two pieces with finish off in between.
        size_t cut = length / 3;
        uint32_t c = CRC32(data.data(), static_cast<int64_t>(cut), kCRC32Start, false);
        c = CRC32(data.data() + cut, static_cast<int64_t>(length - cut), c, true);
        EXPECT_EQ(c, expected);
    }
}

// Bit-at-a-time reference of the reflected CRC-24, independent of the table.
uint32_t BitwiseReflectedCRC24(const std::string& s, uint32_t c)
{
    for (unsigned char b : s) {
        c ^= b;
        for (int i = 0; i < 8; ++i) {
            c = (c & 1) ? (c >> 1) ^ 0xAD85DDu : c >> 1;
        }
    }
    return c;
}

TEST(StdCHash, CRC24MatchesBitwiseReference)
{
    for (const std::string s : {"123456789", "a", "The quick brown fox jumps over the lazy dog"}) {
        uint32_t raw = BitwiseReflectedCRC24(s, kCRC24Start);
        EXPECT_EQ(CRCUpdate(s.data(), Len(s), kCRC24Start, false), raw) << s;
        uint32_t finished = CRCUpdate(s.data(), Len(s), kCRC24Start, true);
        EXPECT_EQ(finished, 0xFF000000u | (~raw & 0xFFFFFFu)) << s;
    }
}

std::string Hex(const uint8_t* digest)
{
    std::string s;
    char buf[3];
    for (int i = 0; i < MD5::kDigestSize; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        s += buf;
    }
    return s;
}

// RFC 1321, appendix A.5.
TEST(StdCHash, MD5RfcTestSuite)
{
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    uint8_t digest[MD5::kDigestSize];
    for (const auto& [text, expected] : suite) {
        MD5::Digest(text.data(), Len(text), digest);
        EXPECT_EQ(Hex(digest), expected) << text;

        // Fed in uneven pieces so the buffer fills across block boundaries.
        for (size_t step : {1u, 7u, 63u, 64u, 65u}) {
            MD5 context;
            context.Init();
            for (size_t at = 0; at < text.size(); at += step) {
                context.Update(text.data() + at, static_cast<int64_t>(std::min(step, text.size() - at)));
            }
            context.Update(text.data(), 0);
            context.Final(digest);
            EXPECT_EQ(Hex(digest), expected) << text << " in pieces of " << step;
        }
    }
}

TEST(StdCHash, MD5FinalClearsContext)
{
    MD5 context;
    context.Init();
    context.Update("secret", 6);
    uint8_t digest[MD5::kDigestSize];
    context.Final(digest);
    EXPECT_EQ(Hex(digest), "5ebe2294ecd0e0f08eab7690d2a6ee69");
    for (uint32_t w : context.mState) {
        EXPECT_EQ(w, 0u);
    }
    EXPECT_EQ(context.mBitCount[0], 0u);
    EXPECT_EQ(context.mBitCount[1], 0u);
    for (uint8_t b : context.mBuffer) {
        EXPECT_EQ(b, 0);
    }
}

} // namespace
