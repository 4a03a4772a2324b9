// Game data files under "/published/flatbuffers/", unwrapped from the published-file container.
#pragma once

#include "zq/IInputStream.h"
#include "zq/RefCounted.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Pallo {

// One opened data file. Made only by Open and handed out in a shared pointer; the last
// reference closes the file. It keeps no bytes: every vector it yields is the caller's.
// One thread reads a container at a time.
class FlatBufferFileContainer
{
public:
    // Opens path through the virtual file system; empty for a missing or empty file.
    static std::shared_ptr<FlatBufferFileContainer> Open(const std::string& path);
    // Replaces bytes with the file's unwrapped content (see PublishedFile::ReadContainer).
    static void ReadAll(const std::shared_ptr<FlatBufferFileContainer>& container, zq::ByteVector& bytes);

    zq::IInputStream* GetStream() const { return mStream.Get(); }

private:
    explicit FlatBufferFileContainer(zq::Ref<zq::IInputStream> stream) : mStream(std::move(stream)) {}

    zq::Ref<zq::IInputStream> mStream;
};

// The published-file container: the magic "01EC", the unwrapped length (32-bit little
// endian), then one LZ4 block enciphered with the published-file key.
namespace PublishedFile {

inline constexpr uint32_t kMagic = 0x43453130; // "01EC" read little-endian
inline constexpr size_t kHeaderSize = 8;

// The rest of the container's stream, unwrapped; empty for null. Reading consumes the
// stream, so a second read gives an empty vector.
zq::ByteVector ReadContainer(const std::shared_ptr<FlatBufferFileContainer>& container);
// The unwrapped buffer when bytes are a container (empty when it does not unpack, when it
// is shorter than its header or when no published-file key is configured); otherwise a copy.
zq::ByteVector UnpackContainer(const zq::ByteVector& bytes);
// Decompresses one LZ4 block into exactly declaredLength bytes (the tail stays zero when
// the block is shorter). Empty when the block is malformed, decompresses to nothing, would
// exceed declaredLength, or declares more than an LZ4 block of this size can hold.
zq::ByteVector DecompressPayload(const uint8_t* payload, size_t payloadLength, uint32_t declaredLength,
                                 int* result = nullptr);

} // namespace PublishedFile

} // namespace Pallo
