// The byte layout of serialization databases (.sb): envelope, chunks, table records, object headers and value types.
#pragma once

#include "zq/IInputStream.h"
#include "zq/LittleEndian.h"
#include "zq/reflect/PrimitiveType.h"

#include <cstddef>
#include <cstdint>

// Layout rules (every value little-endian):
// - An image is the magic "SBIN", a 32-bit version, then chunks up to its end. Each chunk is
//   a 12-byte ChunkHeader {tag, data size, FNV-1 checksum of the data}, the data, and zero
//   bytes up to a multiple of 4 (not covered by the checksum).
// - Table chunks are arrays of fixed-size records; the record count is the data size
//   divided by the record size, a remainder being ignored. Missing tables are empty, other
//   tags are skipped, and a repeated tag replaces the earlier table.
// - Object header entries pack the object kind (bits 0-2) with its DATA offset (bits 3-31).
//   An entry below 8 describes no object, except at index 0, where the root may sit at
//   DATA offset 0. The root must be a dynamic object.
// - Object bytes begin with a header of 2 (struct instance: struct index), 4 (dynamic
//   object: live field count, end offset) or 8 bytes (array: element type, element
//   sub-type, element count).
// - A dynamic object's field records are each followed by the value at the record's offset
//   (counted from the object's start); the next record starts at the value's end rounded
//   up to even, while that is below the end offset. Deleted fields keep their record and
//   value with the name symbol 0xFFFF.
// - BARG data starts at an image offset that is a multiple of 16 (ALGN fills the gap), and
//   every bulk item starts at a multiple of 16 inside it.
namespace zq::serialization {

// ---------------------------------------------------------------------------------------
// Envelope and image header
// ---------------------------------------------------------------------------------------

// Four ASCII letters as the 32-bit little-endian value their bytes form in a file.
constexpr uint32_t MakeTag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// A plain image.
constexpr uint32_t kMagicSBIN = MakeTag("SBIN");
// One gzip member inflating to a plain image; anything after the member is ignored.
constexpr uint32_t kMagicZBIN = MakeTag("ZBIN");
// A 32-bit plain-image length, then one gzip member inflating to exactly that many bytes.
constexpr uint32_t kMagicZBDS = MakeTag("ZBDS");

// Written by the engine. Readers accept any version; only version 4 puts the 16-byte
// compressed-buffer header in front of every bulk item.
constexpr uint32_t kDatabaseVersion = 4;
constexpr uint32_t kBulkHeaderVersion = 4;

enum class Envelope
{
    Unknown,
    Plain,        // "SBIN"
    Gzip,         // "ZBIN"
    GzipWithSize, // "ZBDS"
};

constexpr Envelope GetEnvelope(uint32_t magic)
{
    switch (magic) {
    case kMagicSBIN:
        return Envelope::Plain;
    case kMagicZBIN:
        return Envelope::Gzip;
    case kMagicZBDS:
        return Envelope::GzipWithSize;
    default:
        return Envelope::Unknown;
    }
}

struct ImageHeader
{
    static constexpr size_t kSize = 8;

    uint32_t magic = kMagicSBIN;
    uint32_t version = kDatabaseVersion;

    static ImageHeader Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint32_t>(bytes), LoadLittleEndian<uint32_t>(bytes + 4)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, magic);
        StoreLittleEndian(bytes + 4, version);
    }
};

// ---------------------------------------------------------------------------------------
// Chunks
// ---------------------------------------------------------------------------------------

constexpr uint32_t kTagSTRU = MakeTag("STRU");
constexpr uint32_t kTagFIEL = MakeTag("FIEL");
constexpr uint32_t kTagENUM = MakeTag("ENUM");
constexpr uint32_t kTagOHDR = MakeTag("OHDR");
constexpr uint32_t kTagDATA = MakeTag("DATA");
constexpr uint32_t kTagCHDR = MakeTag("CHDR");
constexpr uint32_t kTagCDAT = MakeTag("CDAT");
constexpr uint32_t kTagBULK = MakeTag("BULK");
constexpr uint32_t kTagBARG = MakeTag("BARG");
constexpr uint32_t kTagALGN = MakeTag("ALGN");

// Chunk data is padded with zero bytes to this multiple.
constexpr uint32_t kChunkAlignment = 4;

struct ChunkHeader
{
    static constexpr size_t kSize = 12;

    uint32_t tag = 0;
    uint32_t size = 0;
    uint32_t checksum = 0;

    static ChunkHeader Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint32_t>(bytes), LoadLittleEndian<uint32_t>(bytes + 4),
                LoadLittleEndian<uint32_t>(bytes + 8)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, tag);
        StoreLittleEndian(bytes + 4, size);
        StoreLittleEndian(bytes + 8, checksum);
    }
};

// Zero bytes that follow `size` bytes of chunk data.
constexpr uint32_t GetChunkPadding(uint32_t size)
{
    return (0u - size) & (kChunkAlignment - 1);
}

// FNV-1 32-bit over the data bytes taken unsigned, from the offset basis; 0x811C9DC5 for
// no data. Chains: pass the previous result as `start` to continue over a second piece.
uint32_t ComputeChunkChecksum(const void* data, size_t size);
uint32_t ComputeChunkChecksum(const void* data, size_t size, uint32_t start);

// Appends a whole chunk (header with the data's checksum, data, padding) to `image`.
void AppendChunk(ByteVector& image, uint32_t tag, const void* data, uint32_t size);

// One chunk inside an image; `data` points into the image.
struct ChunkView
{
    ChunkHeader header;
    const uint8_t* data = nullptr;

    bool HasValidChecksum() const { return ComputeChunkChecksum(data, header.size) == header.checksum; }
};

enum class ChunkParseResult
{
    Ok,
    End,       // `offset` is the image's end: no more chunks
    Truncated, // fewer than 12 header bytes remain
    TooLarge,  // the data size exceeds the bytes after the header
};

// Reads the chunk at `offset` of an image of `imageSize` bytes and, on Ok, moves `offset`
// past its data and padding (never past the image's end). Checksums are not checked here.
ChunkParseResult ParseChunk(const uint8_t* image, size_t imageSize, size_t& offset, ChunkView& chunk);

// ---------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------

// The eight tables a database holds, in the order the engine writes their chunks.
enum TableId : uint32_t
{
    TableStructs,       // STRU
    TableFields,        // FIEL
    TableEnums,         // ENUM
    TableObjectHeaders, // OHDR
    TableData,          // DATA
    TableSymbols,       // CHDR
    TableSymbolText,    // CDAT
    TableBulk,          // BULK
    TableCount,
};

constexpr uint32_t kTableTags[TableCount] = {kTagSTRU, kTagFIEL, kTagENUM, kTagOHDR,
                                             kTagDATA, kTagCHDR, kTagCDAT, kTagBULK};
constexpr uint32_t kTableRecordSizes[TableCount] = {6, 8, 8, 4, 1, 8, 1, 8};

// The table a chunk tag fills, or TableCount for BARG, ALGN and unknown tags.
constexpr TableId GetTableForTag(uint32_t tag)
{
    for (uint32_t i = 0; i < TableCount; ++i) {
        if (kTableTags[i] == tag) {
            return static_cast<TableId>(i);
        }
    }
    return TableCount;
}

// Struct description (STRU): fields are the FIEL records firstField .. firstField + fieldCount - 1.
struct StructRecord
{
    static constexpr size_t kSize = 6;

    uint16_t nameSymbol = 0;
    uint16_t firstField = 0;
    uint16_t fieldCount = 0;

    static StructRecord Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint16_t>(bytes), LoadLittleEndian<uint16_t>(bytes + 2),
                LoadLittleEndian<uint16_t>(bytes + 4)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, nameSymbol);
        StoreLittleEndian(bytes + 2, firstField);
        StoreLittleEndian(bytes + 4, fieldCount);
    }
};

// Name symbol of a deleted field of a dynamic object; also why usable field and struct
// names need symbol indices below it.
constexpr uint16_t kDeletedFieldSymbol = 0xFFFF;

// Field record, in FIEL and inside dynamic objects. `offset` counts from the struct's data
// (FIEL) or from the object's start (dynamic object). `subType` is the struct index of an
// InlineStruct, the enum index of an Enum or BitField, the byte size of a POD.
struct FieldRecord
{
    static constexpr size_t kSize = 8;

    uint16_t nameSymbol = 0;
    uint16_t type = 0;
    uint16_t offset = 0;
    uint16_t subType = 0;

    bool IsDeleted() const { return nameSymbol == kDeletedFieldSymbol; }

    static FieldRecord Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint16_t>(bytes), LoadLittleEndian<uint16_t>(bytes + 2),
                LoadLittleEndian<uint16_t>(bytes + 4), LoadLittleEndian<uint16_t>(bytes + 6)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, nameSymbol);
        StoreLittleEndian(bytes + 2, type);
        StoreLittleEndian(bytes + 4, offset);
        StoreLittleEndian(bytes + 6, subType);
    }
};

// Enum description (ENUM): element i of the text array `valueNames` names stored value i.
struct EnumRecord
{
    static constexpr size_t kSize = 8;

    uint32_t nameSymbol = 0;
    uint32_t valueNames = 0;

    static EnumRecord Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint32_t>(bytes), LoadLittleEndian<uint32_t>(bytes + 4)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, nameSymbol);
        StoreLittleEndian(bytes + 4, valueNames);
    }
};

enum ObjectKind : uint32_t
{
    StructInstance = 0,
    DynamicObject = 1,
    ArrayObject = 2,
};

// DATA offsets have 29 bits.
constexpr uint32_t kMaxDataSize = 1u << 29;

// Object header entry (OHDR): kind in bits 0-2, DATA offset in bits 3-31.
struct ObjectHeader
{
    static constexpr size_t kSize = 4;

    uint32_t value = 0;

    // `offset` must be below kMaxDataSize.
    static constexpr ObjectHeader Make(ObjectKind kind, uint32_t offset) { return {offset << 3 | (kind & 7u)}; }

    constexpr uint32_t GetKind() const { return value & 7u; }
    constexpr uint32_t GetOffset() const { return value >> 3; }
    // An entry at DATA offset 0 is no object, except the root's.
    constexpr bool DescribesObject(uint32_t index) const { return index == 0 || value > 7; }

    static ObjectHeader Decode(const uint8_t* bytes) { return {LoadLittleEndian<uint32_t>(bytes)}; }
    void Encode(uint8_t* bytes) const { StoreLittleEndian(bytes, value); }
};

// Object index of the root, and of no object in Reference and Array values.
constexpr uint32_t kRootObject = 0;
constexpr int32_t kNoObject = -1;

// Bytes before the struct data, the first field record or the first element; 0 for an
// unknown kind.
constexpr uint32_t GetObjectHeaderSize(uint32_t kind)
{
    return kind == StructInstance ? 2 : kind == DynamicObject ? 4 : kind == ArrayObject ? 8 : 0;
}

// The first bytes of a dynamic object.
struct DynamicObjectHeader
{
    static constexpr size_t kSize = 4;

    uint16_t liveFieldCount = 0; // deleted records not counted
    uint16_t endOffset = 0;      // the object's size in bytes

    static DynamicObjectHeader Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint16_t>(bytes), LoadLittleEndian<uint16_t>(bytes + 2)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, liveFieldCount);
        StoreLittleEndian(bytes + 2, endOffset);
    }
};

// Where the record after `field` starts inside a dynamic object: the end of its value
// rounded up to even. Records continue while this is below the object's end offset.
constexpr uint32_t GetNextFieldRecordOffset(const FieldRecord& field, uint32_t valueSize)
{
    return (static_cast<uint32_t>(field.offset) + valueSize + 1) & ~1u;
}

// The first bytes of an array object, which starts at a DATA offset that is a multiple of 4.
struct ArrayHeader
{
    static constexpr size_t kSize = 8;

    uint16_t elementType = 0;
    uint16_t elementSubType = 0;
    uint32_t count = 0;

    static ArrayHeader Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint16_t>(bytes), LoadLittleEndian<uint16_t>(bytes + 2),
                LoadLittleEndian<uint32_t>(bytes + 4)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, elementType);
        StoreLittleEndian(bytes + 2, elementSubType);
        StoreLittleEndian(bytes + 4, count);
    }
};

// Symbol header (CHDR): the text lies at `offset` in CDAT, `length` bytes plus a zero byte.
// Symbol 0 of an engine-made database is the empty text.
struct SymbolRecord
{
    static constexpr size_t kSize = 8;

    uint32_t offset = 0;
    uint32_t length = 0;

    static SymbolRecord Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint32_t>(bytes), LoadLittleEndian<uint32_t>(bytes + 4)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, offset);
        StoreLittleEndian(bytes + 4, length);
    }
};

// BULK `offset` of an item without bytes in the image.
constexpr uint32_t kNoBulkBytes = 0xFFFFFFFF;
// BulkItem value of no item.
constexpr int32_t kNoBulkItem = -1;
// BARG data and every item in it start at multiples of this, counted in image offsets.
constexpr uint32_t kBulkAlignment = 16;
// Size of the compressed-buffer header in front of each bulk item of a version-4 image;
// the header's fields are the compressed buffer's. A raw item written by the engine has
// kind 0 and this value in the header's length field.
constexpr uint32_t kBulkHeaderSize = 16;
constexpr uint32_t kRawBulkLength = 0xFFFFFFFF;

// Bulk item record (BULK); `length` includes the header when the item has one.
struct BulkRecord
{
    static constexpr size_t kSize = 8;

    uint32_t offset = kNoBulkBytes;
    uint32_t length = 0;

    bool HasBytes() const { return offset != kNoBulkBytes; }

    static BulkRecord Decode(const uint8_t* bytes)
    {
        return {LoadLittleEndian<uint32_t>(bytes), LoadLittleEndian<uint32_t>(bytes + 4)};
    }
    void Encode(uint8_t* bytes) const
    {
        StoreLittleEndian(bytes, offset);
        StoreLittleEndian(bytes + 4, length);
    }
};

// Padding the engine leaves inside DATA between objects, records and values.
constexpr uint8_t kDataFillByte = 0xCD;
// The writer pads newly written DATA with zero bytes to this multiple.
constexpr uint32_t kDataAlignment = 8;

// ---------------------------------------------------------------------------------------
// Value types
// ---------------------------------------------------------------------------------------

// The enumerator's name ("PrimitiveTypeFloat3"), or "??" outside 0 to 26.
const char* GetPrimitiveTypeName(uint32_t type);

// Bytes of a value. POD takes its size from `subType`; InlineStruct takes `structSize`,
// which only the database can tell. 0 for Unknown and numbers outside the table.
uint32_t GetPrimitiveTypeSize(uint32_t type, uint32_t subType = 0, uint32_t structSize = 0);

// Alignment of a value: 64-bit integers, Double and the float vectors align to 4, not to
// their size. POD aligns to its size below 3, else to 4; InlineStruct takes `structAlignment`.
uint32_t GetPrimitiveTypeAlignment(uint32_t type, uint32_t subType = 0, uint32_t structAlignment = 0);

// `value` rounded up to a multiple of `alignment`; an alignment of 0 leaves it unchanged.
constexpr uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Distance between array elements: the size rounded up to the alignment.
constexpr uint32_t GetElementStride(uint32_t size, uint32_t alignment)
{
    return AlignUp(size, alignment);
}

// String, Symbol, CData and CString are stored alike, as 16-bit symbols.
constexpr bool IsTextType(uint32_t type)
{
    return type == reflect::PrimitiveTypeString || type == reflect::PrimitiveTypeSymbol ||
           type == reflect::PrimitiveTypeCData || type == reflect::PrimitiveTypeCString;
}

// Field types travel packed: type number in the low 32 bits, sub-type in the high 32;
// 0 means absent.
constexpr uint64_t PackFieldType(uint32_t type, uint32_t subType)
{
    return static_cast<uint64_t>(subType) << 32 | type;
}
constexpr uint32_t GetPackedType(uint64_t packed)
{
    return static_cast<uint32_t>(packed);
}
constexpr uint32_t GetPackedSubType(uint64_t packed)
{
    return static_cast<uint32_t>(packed >> 32);
}

} // namespace zq::serialization
