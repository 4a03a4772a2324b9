// Chunk checksums, chunk encoding and parsing, and the value-type table of serialization databases.
#include "zq/serialization/DatabaseFormat.h"

#include "zq/stdc/FNV.h"

#include <cstring>

namespace zq::serialization {

namespace {

struct PrimitiveTypeInfo
{
    const char* name;
    uint32_t size;
    uint32_t alignment;
};

// POD and InlineStruct sizes come from elsewhere; their entries are placeholders.
constexpr PrimitiveTypeInfo kPrimitiveTypes[reflect::kPrimitiveTypeCount] = {
    {"PrimitiveTypeUnknown", 0, 0},   {"PrimitiveTypeInt8", 1, 1},         {"PrimitiveTypeUint8", 1, 1},
    {"PrimitiveTypeInt16", 2, 2},     {"PrimitiveTypeUint16", 2, 2},       {"PrimitiveTypeInt32", 4, 4},
    {"PrimitiveTypeUint32", 4, 4},    {"PrimitiveTypeInt64", 8, 4},        {"PrimitiveTypeUint64", 8, 4},
    {"PrimitiveTypeBoolean", 1, 1},   {"PrimitiveTypeFloat", 4, 4},        {"PrimitiveTypeDouble", 8, 4},
    {"PrimitiveTypeChar", 2, 2},      {"PrimitiveTypeString", 2, 2},       {"PrimitiveTypePOD", 0, 0},
    {"PrimitiveTypeReference", 4, 4}, {"PrimitiveTypeInlineStruct", 0, 0}, {"PrimitiveTypeArray", 4, 4},
    {"PrimitiveTypeEnum", 4, 4},      {"PrimitiveTypeBitField", 4, 4},     {"PrimitiveTypeSymbol", 2, 2},
    {"PrimitiveTypeCData", 2, 2},     {"PrimitiveTypeBulkItem", 4, 4},     {"PrimitiveTypeCString", 2, 2},
    {"PrimitiveTypeFloat2", 8, 4},    {"PrimitiveTypeFloat3", 12, 4},      {"PrimitiveTypeFloat4", 16, 4},
};

} // namespace

uint32_t ComputeChunkChecksum(const void* data, size_t size)
{
    return ComputeChunkChecksum(data, size, Quarro::StdC::kFNV32OffsetBasis);
}

uint32_t ComputeChunkChecksum(const void* data, size_t size, uint32_t start)
{
    return Quarro::StdC::FNV1_32(data, static_cast<int64_t>(size), start);
}

void AppendChunk(ByteVector& image, uint32_t tag, const void* data, uint32_t size)
{
    const size_t start = image.size();
    // Resizing zero-fills, which also writes the padding.
    image.resize(start + ChunkHeader::kSize + size + GetChunkPadding(size));
    ChunkHeader{tag, size, ComputeChunkChecksum(data, size)}.Encode(image.data() + start);
    if (size != 0) {
        std::memcpy(image.data() + start + ChunkHeader::kSize, data, size);
    }
}

ChunkParseResult ParseChunk(const uint8_t* image, size_t imageSize, size_t& offset, ChunkView& chunk)
{
    if (offset >= imageSize) {
        return ChunkParseResult::End;
    }
    const size_t remaining = imageSize - offset;
    if (remaining < ChunkHeader::kSize) {
        return ChunkParseResult::Truncated;
    }
    const ChunkHeader header = ChunkHeader::Decode(image + offset);
    if (header.size > remaining - ChunkHeader::kSize) {
        return ChunkParseResult::TooLarge;
    }
    chunk.header = header;
    chunk.data = image + offset + ChunkHeader::kSize;
    // The last chunk's padding may be missing.
    const size_t next = offset + ChunkHeader::kSize + header.size + GetChunkPadding(header.size);
    offset = next < imageSize ? next : imageSize;
    return ChunkParseResult::Ok;
}

const char* GetPrimitiveTypeName(uint32_t type)
{
    return type < reflect::kPrimitiveTypeCount ? kPrimitiveTypes[type].name : "??";
}

uint32_t GetPrimitiveTypeSize(uint32_t type, uint32_t subType, uint32_t structSize)
{
    switch (type) {
    case reflect::PrimitiveTypePOD:
        return subType;
    case reflect::PrimitiveTypeInlineStruct:
        return structSize;
    default:
        return type < reflect::kPrimitiveTypeCount ? kPrimitiveTypes[type].size : 0;
    }
}

uint32_t GetPrimitiveTypeAlignment(uint32_t type, uint32_t subType, uint32_t structAlignment)
{
    switch (type) {
    case reflect::PrimitiveTypePOD:
        return subType < 3 ? subType : 4;
    case reflect::PrimitiveTypeInlineStruct:
        return structAlignment;
    default:
        return type < reflect::kPrimitiveTypeCount ? kPrimitiveTypes[type].alignment : 0;
    }
}

} // namespace zq::serialization
