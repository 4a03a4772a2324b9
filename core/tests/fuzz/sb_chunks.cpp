// Walks arbitrary bytes as a database image's chunks and checks that parsing stays inside the
// image, always advances, and that re-encoding each chunk reproduces its bytes.
#include "zq/serialization/DatabaseFormat.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using zq::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zq::serialization;
    if (size < ImageHeader::kSize) {
        return 0;
    }
    size_t offset = ImageHeader::kSize;
    for (;;) {
        const size_t before = offset;
        ChunkView chunk;
        const ChunkParseResult result = ParseChunk(data, size, offset, chunk);
        if (result != ChunkParseResult::Ok) {
            Check(offset == before);
            break;
        }
        Check(offset > before && offset <= size);
        Check(chunk.data + chunk.header.size <= data + size);
        (void)chunk.HasValidChecksum();

        zq::ByteVector again;
        AppendChunk(again, chunk.header.tag, chunk.data, chunk.header.size);
        Check(std::memcmp(again.data() + ChunkHeader::kSize, chunk.data, chunk.header.size) == 0);

        const TableId table = GetTableForTag(chunk.header.tag);
        if (table == TableObjectHeaders) {
            for (uint32_t i = 0; i + ObjectHeader::kSize <= chunk.header.size; i += ObjectHeader::kSize) {
                const ObjectHeader h = ObjectHeader::Decode(chunk.data + i);
                Check(ObjectHeader::Make(static_cast<ObjectKind>(h.GetKind()), h.GetOffset()).value == h.value);
            }
        } else if (table == TableFields) {
            for (uint32_t i = 0; i + FieldRecord::kSize <= chunk.header.size; i += FieldRecord::kSize) {
                const FieldRecord f = FieldRecord::Decode(chunk.data + i);
                (void)GetPrimitiveTypeName(f.type);
                (void)GetElementStride(GetPrimitiveTypeSize(f.type, f.subType),
                                       GetPrimitiveTypeAlignment(f.type, f.subType));
            }
        }
    }
    return 0;
}
