// Compressed buffers: header parsing, LZ4/Zstandard/LZHAM (de)compression and the owned/external storage moves.
#include "zq/CompressedBuffer.h"

#include "zq/log/Channel.h"

#include "zq/LZHAMDecompress.h"
#include "zq/LittleEndian.h"

#include "lzham/LZHAMCodec.h"

#include <lz4.h>
#include <lz4hc.h>
// For ZSTD_decompressBound, which the shared library exports.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstring>

namespace zq {

namespace {

constexpr uint64_t kHeaderSize = sizeof(CompressedBufferHeader);
// An LZ4 block cannot expand by more than 255 to 1 (a length byte adds at most 255).
constexpr uint64_t kLZ4MaxRatio = 255;
constexpr int kZstdLevel = 22;
constexpr int kLZHAMLevel = 3;

void WriteHeader(uint8_t* p, CompressionKind kind, uint32_t length)
{
    std::memset(p, 0, kHeaderSize);
    StoreLittleEndian(p, static_cast<uint32_t>(kind));
    StoreLittleEndian<uint32_t>(p + 4, length);
}

// Callers get the result; the log says why a buffer was refused.
void LogDecompressFailure(DecompressResult result)
{
    log::gIOChannel.Warn("%s", GetDecompressResultText(result));
}

} // namespace

const char* GetDecompressResultText(DecompressResult result)
{
    switch (result) {
    case DecompressResult::Ok:
        return "decompressed";
    case DecompressResult::TooShort:
        return "compressed buffer is shorter than its 16-byte header";
    case DecompressResult::UnknownKind:
        return "compressed buffer names an unknown compression kind";
    case DecompressResult::Unsupported:
        return "LZHAM-compressed buffers (kind 3) are not supported on this platform";
    case DecompressResult::Corrupt:
        return "compressed payload is corrupt or does not decode to its stated length";
    }
    return "unknown decompression result";
}

CompressedBuffer::CompressedBuffer() = default;

CompressedBuffer::CompressedBuffer(uint32_t length)
{
    mStorage->resize(length);
}

CompressedBuffer::CompressedBuffer(const void* data, uint32_t length, MemoryMap* owner, bool hasHeader)
    : mpExternalData(static_cast<const uint8_t*>(data)), mExternalLength(data ? length : 0), mHasHeader(hasHeader),
      mStorage(nullptr), mOwner(owner)
{}

CompressedBuffer::CompressedBuffer(const void* source, uint32_t length, CompressionKind kind)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    ByteVector& vector = *mStorage.Get();
    switch (kind) {
    case CompressionKind::LZ4: {
        vector.resize(uint64_t{length} + length / 255 + 32);
        WriteHeader(vector.data(), kind, length);
        const int packed = LZ4_compress_HC(
            reinterpret_cast<const char*>(bytes), reinterpret_cast<char*>(vector.data() + kHeaderSize),
            static_cast<int>(length), static_cast<int>(vector.size() - kHeaderSize), LZ4HC_CLEVEL_DEFAULT);
        if (packed > 0 || length == 0) {
            mHasHeader = true;
            vector.resize(kHeaderSize + static_cast<uint64_t>(packed));
            return;
        }
        break; // beyond LZ4's input limit: keep the bytes plain
    }
    case CompressionKind::Zstd: {
        const size_t bound = ZSTD_compressBound(length);
        vector.resize(bound + kHeaderSize);
        WriteHeader(vector.data(), kind, length);
        // The frame carries its content checksum, so damage to our own buffers is caught on
        // reading; frames without one (from elsewhere) still decode.
        ZSTD_CCtx* context = ZSTD_createCCtx();
        size_t packed = ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kZstdLevel);
        if (!ZSTD_isError(packed)) {
            packed = ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
        }
        if (!ZSTD_isError(packed)) {
            packed = ZSTD_compress2(context, vector.data() + kHeaderSize, bound, bytes, length);
        }
        ZSTD_freeCCtx(context);
        if (!ZSTD_isError(packed)) {
            mHasHeader = true;
            vector.resize(kHeaderSize + packed);
            return;
        }
        break;
    }
    case CompressionKind::LZHAM: {
        const size_t bound = host::lzham::CompressBound(length);
        vector.resize(bound + kHeaderSize);
        WriteHeader(vector.data(), kind, length);
        size_t packed = bound;
        if (host::lzham::Compress2(vector.data() + kHeaderSize, &packed, bytes, length, kLZHAMLevel)) {
            mHasHeader = true;
            vector.resize(kHeaderSize + packed);
        } else {
            vector.clear();
        }
        return;
    }
    default:
        break;
    }
    vector.assign(bytes, bytes + length);
}

const uint8_t* CompressedBuffer::StoredBytes() const
{
    if (mpExternalData) {
        return mpExternalData;
    }
    return mStorage.Get() && !mStorage->empty() ? mStorage->data() : nullptr;
}

uint64_t CompressedBuffer::StoredLength() const
{
    if (mpExternalData) {
        return mExternalLength;
    }
    return mStorage.Get() ? mStorage->size() : 0;
}

bool CompressedBuffer::ReadHeader(CompressedBufferHeader& header) const
{
    if (!mHasHeader || StoredLength() < kHeaderSize) {
        return false;
    }
    const uint8_t* p = StoredBytes();
    header.mKind = LoadLittleEndian<uint32_t>(p);
    header.mUncompressedLength = LoadLittleEndian<uint32_t>(p + 4);
    header.mReserved = uint64_t{LoadLittleEndian<uint32_t>(p + 8)} | uint64_t{LoadLittleEndian<uint32_t>(p + 12)} << 32;
    return true;
}

uint32_t CompressedBuffer::GetSize() const
{
    if (!mHasHeader) {
        return static_cast<uint32_t>(StoredLength());
    }
    CompressedBufferHeader header;
    if (!ReadHeader(header)) {
        return 0;
    }
    if (header.mKind == static_cast<uint32_t>(CompressionKind::None)) {
        return static_cast<uint32_t>(StoredLength() - kHeaderSize);
    }
    return header.mUncompressedLength;
}

uint32_t CompressedBuffer::GetCompressionKind() const
{
    CompressedBufferHeader header;
    return ReadHeader(header) ? header.mKind : 0;
}

const uint8_t* CompressedBuffer::GetData() const
{
    if (!mHasHeader) {
        return StoredBytes();
    }
    CompressedBufferHeader header;
    if (!ReadHeader(header) || header.mKind != static_cast<uint32_t>(CompressionKind::None)) {
        return nullptr;
    }
    return StoredBytes() + kHeaderSize;
}

uint8_t* CompressedBuffer::GetMutableData()
{
    if (mpExternalData && mOwner) {
        return nullptr;
    }
    return const_cast<uint8_t*>(GetData());
}

DecompressResult CompressedBuffer::Check() const
{
    if (!mHasHeader) {
        return DecompressResult::Ok;
    }
    CompressedBufferHeader header;
    if (!ReadHeader(header)) {
        return DecompressResult::TooShort;
    }
    const uint8_t* payload = StoredBytes() + kHeaderSize;
    const uint64_t payloadLength = StoredLength() - kHeaderSize;
    const uint64_t length = header.mUncompressedLength;
    switch (static_cast<CompressionKind>(header.mKind)) {
    case CompressionKind::None:
        return DecompressResult::Ok;
    case CompressionKind::LZ4:
        // Also keeps a damaged header from asking for gigabytes before the decoder runs.
        if (length > payloadLength * kLZ4MaxRatio || (length > 0 && payloadLength == 0)) {
            return DecompressResult::Corrupt;
        }
        return DecompressResult::Ok;
    case CompressionKind::Zstd: {
        const unsigned long long stated = ZSTD_getFrameContentSize(payload, payloadLength);
        if (stated == ZSTD_CONTENTSIZE_ERROR) {
            return DecompressResult::Corrupt;
        }
        if (stated != ZSTD_CONTENTSIZE_UNKNOWN) {
            return stated == length ? DecompressResult::Ok : DecompressResult::Corrupt;
        }
        const unsigned long long bound = ZSTD_decompressBound(payload, payloadLength);
        return bound != ZSTD_CONTENTSIZE_ERROR && length <= bound ? DecompressResult::Ok : DecompressResult::Corrupt;
    }
    case CompressionKind::LZHAM:
        if (!IsLZHAMAvailable()) {
            return DecompressResult::Unsupported;
        }
        return payloadLength < 8 ? DecompressResult::Corrupt : DecompressResult::Ok;
    }
    return DecompressResult::UnknownKind;
}

DecompressResult CompressedBuffer::Decompress(void* destination) const
{
    DecompressResult result = Check();
    if (result == DecompressResult::Ok) {
        result = DecompressChecked(destination);
    }
    if (result != DecompressResult::Ok) {
        // Never leave the caller's bytes looking like content.
        std::memset(destination, 0, GetSize());
        LogDecompressFailure(result);
    }
    return result;
}

DecompressResult CompressedBuffer::DecompressChecked(void* destination) const
{
    const uint8_t* stored = StoredBytes();
    const uint64_t storedLength = StoredLength();
    if (!mHasHeader) {
        if (storedLength) {
            std::memcpy(destination, stored, storedLength);
        }
        return DecompressResult::Ok;
    }
    CompressedBufferHeader header;
    ReadHeader(header);
    const uint8_t* payload = stored + kHeaderSize;
    const uint64_t payloadLength = storedLength - kHeaderSize;
    const uint32_t length = header.mUncompressedLength;
    switch (static_cast<CompressionKind>(header.mKind)) {
    case CompressionKind::None:
        if (payloadLength) {
            std::memcpy(destination, payload, payloadLength);
        }
        return DecompressResult::Ok;
    case CompressionKind::LZ4: {
        if (payloadLength > static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE) || length > uint32_t{INT32_MAX}) {
            return DecompressResult::Corrupt;
        }
        const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(payload), static_cast<char*>(destination),
                                            static_cast<int>(payloadLength), static_cast<int>(length));
        return got >= 0 && static_cast<uint32_t>(got) == length ? DecompressResult::Ok : DecompressResult::Corrupt;
    }
    case CompressionKind::Zstd: {
        const size_t got = ZSTD_decompress(destination, length, payload, payloadLength);
        return !ZSTD_isError(got) && got == length ? DecompressResult::Ok : DecompressResult::Corrupt;
    }
    case CompressionKind::LZHAM:
        return LZHAMDecompress(payload, payloadLength, destination, length) ? DecompressResult::Ok
                                                                            : DecompressResult::Corrupt;
    }
    return DecompressResult::UnknownKind;
}

void CompressedBuffer::InstallVector(const uint8_t* bytes, uint64_t length)
{
    SharedByteBuffer fresh;
    if (length) {
        fresh->assign(bytes, bytes + length);
    }
    mpExternalData = nullptr;
    mExternalLength = 0;
    mOwner = nullptr;
    mStorage = fresh;
}

DecompressResult CompressedBuffer::DecompressInPlace()
{
    if (!mHasHeader || GetCompressionKind() == static_cast<uint32_t>(CompressionKind::None)) {
        return Check();
    }
    const DecompressResult check = Check();
    if (check != DecompressResult::Ok) {
        LogDecompressFailure(check);
        return check;
    }
    SharedByteBuffer fresh;
    fresh->resize(GetSize());
    const DecompressResult result = DecompressChecked(fresh->data());
    if (result != DecompressResult::Ok) {
        LogDecompressFailure(result);
        return result;
    }
    mpExternalData = nullptr;
    mExternalLength = 0;
    mOwner = nullptr;
    mStorage = fresh;
    mHasHeader = false;
    return DecompressResult::Ok;
}

DecompressResult CompressedBuffer::MakeOwned()
{
    const DecompressResult result = DecompressInPlace();
    if (result == DecompressResult::Ok && mpExternalData) {
        InstallVector(mpExternalData, mExternalLength);
    }
    return result;
}

void CompressedBuffer::Resize(uint32_t length)
{
    MakeOwned();
    if (mpExternalData || !mStorage.Get()) {
        // Still compressed (decompression failed) or without a vector: start afresh.
        InstallVector(nullptr, 0);
        mHasHeader = false;
    }
    // A kind-0 header stays in front of the bytes, so the size asked for is the payload's.
    const bool keepsHeader = mHasHeader && StoredLength() >= kHeaderSize;
    mStorage->resize(uint64_t{length} + (keepsHeader ? kHeaderSize : 0));
    if (mHasHeader && !keepsHeader) {
        mHasHeader = false;
    }
}

void CompressedBuffer::Clear()
{
    mpExternalData = nullptr;
    mExternalLength = 0;
    mHasHeader = false;
    mOwner = nullptr;
    mStorage = SharedByteBuffer();
}

void CompressedBuffer::ShareStorage(const SharedByteBuffer& storage, bool hasHeader)
{
    mpExternalData = nullptr;
    mExternalLength = 0;
    mOwner = nullptr;
    mHasHeader = hasHeader;
    mStorage = storage;
}

} // namespace zq
