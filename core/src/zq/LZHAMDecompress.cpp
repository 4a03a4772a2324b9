// LZHAM payload decompression: prefix parsing, the codec's stream loop and the Adler-32 check.
#include "zq/LZHAMDecompress.h"

#include "zq/LittleEndian.h"

#include "lzham/LZHAMCodec.h"

#include <cstring>

namespace zq {

bool LZHAMDecompress(const void* payload, size_t payloadLength, void* destination, size_t capacity)
{
    namespace codec = host::lzham;
    if (!payload || payloadLength < 8) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(payload);
    codec::DecompressParams params;
    params.mDictionarySizeLog2 = bytes[0];
    params.mTableUpdateRate = 0;
    params.mFlags = codec::kDecompressComputeAdler32;
    const uint32_t expectedAdler = LoadLittleEndian<uint32_t>(bytes + 4);

    codec::Decompressor* decompressor = codec::DecompressInit(params);
    if (!decompressor) {
        return false;
    }
    const uint8_t* in = bytes + 8;
    size_t inLeft = payloadLength - 8;
    auto* out = static_cast<uint8_t*>(destination);
    size_t outLeft = capacity;
    codec::DecompressStatus status;
    do {
        size_t consumed = inLeft;
        size_t produced = outLeft;
        status = codec::Decompress(decompressor, in, &consumed, out, &produced, true);
        in += consumed;
        inLeft -= consumed;
        out += produced;
        outLeft -= produced;
        if (status == codec::DecompressStatus::NotFinished && consumed == 0 && produced == 0) {
            // A codec that neither reads nor writes would spin here forever.
            status = codec::DecompressStatus::FailedBadCode;
        }
    } while (status == codec::DecompressStatus::NotFinished);
    const uint32_t adler = codec::DecompressDeinit(decompressor);
    return status == codec::DecompressStatus::Success && adler == expectedAdler;
}

bool IsLZHAMAvailable()
{
    return host::lzham::IsAvailable();
}

const char* GetLZHAMUnavailableReason()
{
    return host::lzham::IsAvailable() ? nullptr : host::lzham::GetUnavailableReason();
}

} // namespace zq
