// The LZHAM stand-in: no codec on Linux, so starting, decompressing and compressing all fail cleanly.
#include "lzham/LZHAMCodec.h"

namespace host::lzham {

Decompressor* DecompressInit(const DecompressParams&)
{
    return nullptr;
}

DecompressStatus Decompress(Decompressor*, const uint8_t*, size_t* inSize, uint8_t*, size_t* outSize, bool)
{
    if (inSize) {
        *inSize = 0;
    }
    if (outSize) {
        *outSize = 0;
    }
    return DecompressStatus::FailedUnsupported;
}

uint32_t DecompressDeinit(Decompressor*)
{
    return 0;
}

size_t CompressBound(size_t sourceLength)
{
    // Generous enough for a real codec, so callers size buffers the same way either way.
    return sourceLength + sourceLength / 8 + 128;
}

bool Compress2(uint8_t*, size_t* destinationLength, const uint8_t*, size_t, int)
{
    if (destinationLength) {
        *destinationLength = 0;
    }
    return false;
}

bool IsAvailable()
{
    return false;
}

const char* GetUnavailableReason()
{
    return "LZHAM is not available on this platform: kind-3 (LZHAM) compressed buffers cannot be read or made";
}

} // namespace host::lzham
