// Bytes viewed in place or owned, optionally behind a 16-byte header saying how they are compressed.
#pragma once

#include "zq/MemoryMap.h"
#include "zq/MemoryStream.h"
#include "zq/RefCounted.h"

#include <cstdint>

namespace zq {

enum class CompressionKind : uint32_t
{
    None = 0,  // the bytes themselves
    LZ4 = 1,   // one LZ4 block
    Zstd = 2,  // one Zstandard frame
    LZHAM = 3, // dictionary-size logarithm, Adler-32, raw LZHAM stream
};

// Stored little-endian in front of the payload when a buffer's header flag is set.
struct CompressedBufferHeader
{
    uint32_t mKind;               // CompressionKind; other values have no readable content
    uint32_t mUncompressedLength; // unused for kind 0 (written as 0xFFFFFFFF there)
    uint64_t mReserved;           // 0
};
static_assert(sizeof(CompressedBufferHeader) == 16);

// What a decompression came to.
enum class DecompressResult
{
    Ok,
    TooShort,    // the header flag is set but the bytes cannot hold the header
    UnknownKind, // the header names no known compression
    Unsupported, // the kind is known but this platform has no codec for it (LZHAM)
    Corrupt,     // the payload does not decode to exactly the stated length
};
// A sentence for logs and error reports.
const char* GetDecompressResultText(DecompressResult result);

// A buffer either views external bytes (kept alive by an optional owner, usually the
// memory map of a database image) or owns a byte vector through a SharedByteBuffer; copies
// share that vector, so a buffer and its copies belong to one thread at a time. Reading
// an external buffer over an immutable map is safe from any thread.
//
// Invariants:
// - The stored bytes are the external data when set, otherwise the vector's bytes.
// - With the header flag, the stored bytes begin with a CompressedBufferHeader. Stored
//   bytes too short for it (damaged input) read as empty: size 0, no data, TooShort.
// - Compressed content is never handed out in place: GetData is null for kinds above 0.
//
// Payloads come from files and the network, so decompression checks them: a failed
// decompression zero-fills the destination and says why, and the stated length is
// checked against what the payload can hold before anything is allocated for it.
class CompressedBuffer
{
public:
    // Empty, owning an empty vector of its own.
    CompressedBuffer();
    // Owns `length` zero bytes; no header.
    explicit CompressedBuffer(uint32_t length);
    // Views external bytes without copying; retains `owner` when one is given.
    CompressedBuffer(const void* data, uint32_t length, MemoryMap* owner, bool hasHeader);
    // Owns a copy of `source` compressed by `kind` behind a header. Kind 0 or an unknown
    // kind stores the plain bytes without a header; so does a compressor that fails
    // (LZ4 and Zstandard), keeping the bytes. An LZHAM failure leaves the buffer empty.
    CompressedBuffer(const void* source, uint32_t length, CompressionKind kind);
    // Copies share the owned vector and the owner.
    CompressedBuffer(const CompressedBuffer&) = default;
    CompressedBuffer& operator=(const CompressedBuffer&) = default;
    ~CompressedBuffer() = default;

    // The uncompressed length.
    uint32_t GetSize() const;
    // The header's kind, or 0 without a header.
    uint32_t GetCompressionKind() const;
    // The uncompressed bytes in place; null for compressed kinds and an empty owned vector.
    const uint8_t* GetData() const;
    // As GetData, and null also for external bytes held by an owner.
    uint8_t* GetMutableData();

    // Writes GetSize() uncompressed bytes to `destination`, which has room for them. On
    // failure the destination is zero-filled.
    DecompressResult Decompress(void* destination) const;
    // Replaces compressed bytes by an owned, headerless, uncompressed copy. A kind-0 buffer
    // keeps its header. On failure the buffer is left as it was.
    DecompressResult DecompressInPlace();
    // DecompressInPlace, then copies external bytes into a vector of its own; afterwards
    // the buffer owns writable bytes (unless decompression failed).
    DecompressResult MakeOwned();
    // MakeOwned, then makes the uncompressed size `length`; new bytes are zero. Copies
    // sharing the vector see the change.
    void Resize(uint32_t length);
    // No bytes, no owner, no header. Copies that shared the vector keep it.
    void Clear();
    // Drops external bytes and owner and shares `storage`'s vector (in-memory database items).
    void ShareStorage(const SharedByteBuffer& storage, bool hasHeader);

    bool HasHeader() const { return mHasHeader; }
    bool IsExternal() const { return mpExternalData != nullptr; }
    const SharedByteBuffer& GetStorage() const { return mStorage; }
    const Ref<MemoryMap>& GetOwner() const { return mOwner; }

private:
    const uint8_t* StoredBytes() const;
    uint64_t StoredLength() const;
    bool ReadHeader(CompressedBufferHeader& header) const;
    // Whether the payload can be decompressed at all, checked before allocating for it.
    DecompressResult Check() const;
    DecompressResult DecompressChecked(void* destination) const;
    void InstallVector(const uint8_t* bytes, uint64_t length);

    const uint8_t* mpExternalData = nullptr;
    uint32_t mExternalLength = 0;
    bool mHasHeader = false;
    SharedByteBuffer mStorage;
    Ref<MemoryMap> mOwner;
};

} // namespace zq
