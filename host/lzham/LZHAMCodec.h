// The LZHAM codec kit's calls as the engine makes them; this platform has no codec, so each one fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::lzham {

// Statuses of a stream decompressor. Every status from Success on is final.
enum class DecompressStatus : int
{
    NotFinished = 0,
    HasMoreOutput,
    NeedsMoreInput,
    Success,
    FailedInitializing,
    FailedDestinationBufferTooSmall,
    FailedExpectedMoreRawBytes,
    FailedBadCode,
    FailedAdler32,
    FailedBadRawBlock,
    FailedBadCompBlock,
    FailedBadZlibHeader,
    FailedNeedSeedBytes,
    FailedBadSeedBytes,
    FailedBadSyncBlock,
    FailedInvalidParameter,
    FailedUnsupported, // no codec on this platform
};

enum DecompressFlags : uint32_t
{
    kDecompressComputeAdler32 = 1u << 2,
};

// The 40-byte parameter block of a stream decompressor.
struct DecompressParams
{
    uint32_t mStructSize = sizeof(DecompressParams);
    uint32_t mDictionarySizeLog2 = 15;
    uint32_t mTableUpdateRate = 0;
    uint32_t mFlags = 0;
    uint32_t mSeedByteCount = 0;
    uint32_t mReserved = 0;
    const void* mpSeedBytes = nullptr;
    uint32_t mTableMaxUpdateInterval = 0;
    uint32_t mTableUpdateIntervalSlowRate = 0;
};
static_assert(sizeof(DecompressParams) == 40);

class Decompressor;

// Null when no decompressor can be started; GetUnavailableReason says why.
Decompressor* DecompressInit(const DecompressParams& params);
// Consumes up to *inSize bytes and produces up to *outSize, updating both to what was
// consumed and produced. `noMoreInput` says the input given is all there is.
DecompressStatus Decompress(Decompressor* decompressor, const uint8_t* in, size_t* inSize, uint8_t* out,
                            size_t* outSize, bool noMoreInput);
// Ends the stream; returns the Adler-32 of everything produced.
uint32_t DecompressDeinit(Decompressor* decompressor);

// The largest compressed size of `sourceLength` bytes.
size_t CompressBound(size_t sourceLength);
// zlib-compatible one-shot compression at `level`; false when nothing was produced.
bool Compress2(uint8_t* destination, size_t* destinationLength, const uint8_t* source, size_t sourceLength, int level);

// Whether a real codec is present (never on this platform).
bool IsAvailable();
// Why the codec's calls fail.
const char* GetUnavailableReason();

} // namespace host::lzham
