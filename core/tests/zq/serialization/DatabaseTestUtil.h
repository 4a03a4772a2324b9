// Helpers shared by the database tests: writing to and loading from memory, chunk lookup and log capture.
#pragma once

#include "zq/MemoryStream.h"
#include "zq/debug/Log.h"
#include "zq/serialization/Database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zq::serialization::test {

using Bytes = std::vector<uint8_t>;

inline Bytes WriteToBytes(Database& db, bool compress = false)
{
    SharedByteBuffer buffer;
    bool ok = false;
    {
        MemoryBufferStream stream(buffer);
        ok = db.Write(&stream, compress);
    }
    EXPECT_TRUE(ok);
    return Bytes(buffer->begin(), buffer->end());
}

inline Ref<Database> LoadFromBytes(const Bytes& bytes, bool verify = true)
{
    Ref<MemoryInputStream> stream(new MemoryInputStream(bytes.data(), bytes.size()));
    return Ref<Database>(new Database(stream.Get(), 0, verify));
}

// Offset of the data of the first chunk with `tag`, or 0.
inline size_t FindChunkData(const Bytes& image, uint32_t tag)
{
    size_t offset = ImageHeader::kSize;
    for (;;) {
        const size_t at = offset;
        ChunkView chunk;
        if (ParseChunk(image.data(), image.size(), offset, chunk) != ChunkParseResult::Ok) {
            return 0;
        }
        if (chunk.header.tag == tag) {
            return at + ChunkHeader::kSize;
        }
    }
}

// Recomputes the checksum of the chunk whose data starts at `dataOffset`.
inline void Reseal(Bytes& image, size_t dataOffset)
{
    const uint32_t size = LoadLittleEndian<uint32_t>(image.data() + dataOffset - 8);
    StoreLittleEndian(image.data() + dataOffset - 4, ComputeChunkChecksum(image.data() + dataOffset, size));
}

// Collects what the "serialization" channel logs while it lives.
class LogCapture : public log::ILogListener
{
public:
    LogCapture() { log::AddListener(this); }
    ~LogCapture() override { log::RemoveListener(this); }

    void Write(uint32_t, const char* channelName, uint64_t nameLength, const char* text, uint64_t length) override
    {
        if (std::string(channelName, nameLength) == "serialization") {
            mMessages.emplace_back(text, length);
        }
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& m : mMessages) {
            all += m;
        }
        return all;
    }

    std::vector<std::string> mMessages;
};

} // namespace zq::serialization::test
