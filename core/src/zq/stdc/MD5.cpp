// MD5 message digest (RFC 1321).
#include "zq/stdc/MD5.h"

#include "zq/LittleEndian.h"

#include <bit>
#include <cstring>

namespace Quarro::StdC {

namespace {

// Per-step shift amounts and the sine-derived constants of RFC 1321, section 3.4.
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = zq::LoadLittleEndian<uint32_t>(block + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        uint32_t next = b + std::rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void MD5::Init()
{
    mState[0] = 0x67452301u;
    mState[1] = 0xEFCDAB89u;
    mState[2] = 0x98BADCFEu;
    mState[3] = 0x10325476u;
    mBitCount[0] = mBitCount[1] = 0;
    std::memset(mBuffer, 0, sizeof mBuffer);
}

void MD5::Update(const void* data, int64_t length)
{
    if (length <= 0) {
        return;
    }
    auto* p = static_cast<const uint8_t*>(data);
    auto n = static_cast<uint64_t>(length);
    size_t used = (mBitCount[0] >> 3) & 63;

    // 64-bit bit count kept as two words, carrying from low to high.
    uint32_t oldLow = mBitCount[0];
    mBitCount[0] += static_cast<uint32_t>(n << 3);
    mBitCount[1] += static_cast<uint32_t>(n >> 29) + (mBitCount[0] < oldLow ? 1 : 0);

    if (used > 0) {
        size_t fill = 64 - used;
        if (n < fill) {
            std::memcpy(mBuffer + used, p, n);
            return;
        }
        std::memcpy(mBuffer + used, p, fill);
        Transform(mState, mBuffer);
        p += fill;
        n -= fill;
    }
    for (; n >= 64; n -= 64, p += 64) {
        Transform(mState, p);
    }
    if (n > 0) {
        std::memcpy(mBuffer, p, n);
    }
}

void MD5::Final(uint8_t digest[kDigestSize])
{
    uint8_t lengthBytes[8];
    zq::StoreLittleEndian<uint32_t>(lengthBytes, mBitCount[0]);
    zq::StoreLittleEndian<uint32_t>(lengthBytes + 4, mBitCount[1]);

    // Pad with 0x80 and zeros to 56 bytes modulo 64, then the length.
    static const uint8_t kPadding[64] = {0x80};
    size_t used = (mBitCount[0] >> 3) & 63;
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(kPadding, static_cast<int64_t>(padLength));
    Update(lengthBytes, 8);

    for (int i = 0; i < 4; ++i) {
        zq::StoreLittleEndian<uint32_t>(digest + 4 * i, mState[i]);
    }
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void MD5::Digest(const void* data, int64_t length, uint8_t digest[kDigestSize])
{
    MD5 context;
    context.Init();
    context.Update(data, length);
    context.Final(digest);
}

} // namespace Quarro::StdC
