// Fuzzes compressed-buffer decompression with arbitrary stored bytes, and LZ4 and Zstandard round trips.
#include "zq/CompressedBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<uint32_t>(size);
    // An exact-size copy, so the sanitizer sees any read past the stored bytes.
    std::vector<uint8_t> stored(data, data + size);
    for (const bool header : {true, false}) {
        zq::CompressedBuffer buffer(stored.data(), length, nullptr, header);
        const uint32_t uncompressed = buffer.GetSize();
        if (uncompressed <= (1u << 18)) {
            std::vector<uint8_t> out(uncompressed, 0xA5);
            const zq::DecompressResult result = buffer.Decompress(out.data());
            if (!zq::GetDecompressResultText(result)) {
                std::abort();
            }
            if (result != zq::DecompressResult::Ok) {
                for (const uint8_t b : out) {
                    if (b != 0) {
                        std::abort(); // failures leave zeros, never stale bytes
                    }
                }
            }
            zq::CompressedBuffer inPlace = buffer;
            const zq::DecompressResult again = inPlace.MakeOwned();
            if (again != result) {
                std::abort();
            }
            if (again == zq::DecompressResult::Ok &&
                (inPlace.GetSize() != uncompressed ||
                 (uncompressed && std::memcmp(inPlace.GetData(), out.data(), uncompressed) != 0))) {
                std::abort();
            }
        }
    }

    // Small inputs make a quick round trip even at Zstandard's slowest level.
    if (size <= 128) {
        for (const zq::CompressionKind kind : {zq::CompressionKind::LZ4, zq::CompressionKind::Zstd}) {
            const zq::CompressedBuffer packed(data, length, kind);
            std::vector<uint8_t> out(packed.GetSize());
            if (packed.GetSize() != length || packed.Decompress(out.data()) != zq::DecompressResult::Ok ||
                (size && std::memcmp(out.data(), data, size) != 0)) {
                std::abort();
            }
        }
    }
    return 0;
}
