// MD5 message digest (RFC 1321), incremental and one-shot.
#pragma once

#include <cstdint>

namespace Quarro::StdC {

// The context: Init, then Update any number of times, then Final. Final clears the whole
// context to zeros so no message state lingers in memory. Not synchronised; one context
// per thread.
struct MD5
{
    static constexpr int kDigestSize = 16;

    uint32_t mState[4];
    uint32_t mBitCount[2]; // message length in bits: low word, high word
    uint8_t mBuffer[64];

    void Init();
    // A length of 0 or less adds nothing.
    void Update(const void* data, int64_t length);
    void Final(uint8_t digest[kDigestSize]);

    static void Digest(const void* data, int64_t length, uint8_t digest[kDigestSize]);
};

} // namespace Quarro::StdC
