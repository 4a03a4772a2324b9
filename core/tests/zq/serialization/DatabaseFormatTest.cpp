// Tests for the .sb byte layout: the empty database image, chunk checksums and parsing, records and value types.
#include "zq/serialization/DatabaseFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zq::serialization;
using namespace zq::reflect;

std::vector<uint8_t> ToVector(const zq::ByteVector& bytes)
{
    return {bytes.begin(), bytes.end()};
}

template <class Record>
std::vector<uint8_t> Encoded(const Record& record)
{
    std::vector<uint8_t> bytes(Record::kSize);
    record.Encode(bytes.data());
    return bytes;
}

// The image a new, empty database is written as: every table chunk in the engine's order,
// the root as an empty dynamic object and symbol 0 as the empty text. Built only from the
// format's definitions.
zq::ByteVector BuildEmptyDatabaseImage()
{
    zq::ByteVector image(ImageHeader::kSize);
    ImageHeader{}.Encode(image.data());

    AppendChunk(image, kTagSTRU, nullptr, 0);
    AppendChunk(image, kTagFIEL, nullptr, 0);
    AppendChunk(image, kTagENUM, nullptr, 0);

    const auto root = Encoded(ObjectHeader::Make(DynamicObject, 0));
    AppendChunk(image, kTagOHDR, root.data(), static_cast<uint32_t>(root.size()));

    std::vector<uint8_t> data = Encoded(DynamicObjectHeader{0, DynamicObjectHeader::kSize});
    data.resize(AlignUp(static_cast<uint32_t>(data.size()), kDataAlignment), 0);
    AppendChunk(image, kTagDATA, data.data(), static_cast<uint32_t>(data.size()));

    const auto emptySymbol = Encoded(SymbolRecord{0, 0});
    AppendChunk(image, kTagCHDR, emptySymbol.data(), static_cast<uint32_t>(emptySymbol.size()));
    const uint8_t terminator = 0;
    AppendChunk(image, kTagCDAT, &terminator, 1);
    return image;
}

// Written out by hand from the layout; the checksums are FNV-1 32-bit values computed
// independently of this code (the FNV reference algorithm).
const std::vector<uint8_t> kEmptyDatabase = {
    'S',  'B',  'I',  'N',  0x04, 0x00, 0x00, 0x00,                         //
    'S',  'T',  'R',  'U',  0x00, 0x00, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, // size 0
    'F',  'I',  'E',  'L',  0x00, 0x00, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, //
    'E',  'N',  'U',  'M',  0x00, 0x00, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, //
    'O',  'H',  'D',  'R',  0x04, 0x00, 0x00, 0x00, 0xCA, 0x41, 0xAF, 0x0C, // 0x0CAF41CA
    0x01, 0x00, 0x00, 0x00,                                                 // root: kind 1 at 0
    'D',  'A',  'T',  'A',  0x08, 0x00, 0x00, 0x00, 0x59, 0x52, 0x44, 0x81, // 0x81445259
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 0 fields, end 4
    'C',  'H',  'D',  'R',  0x08, 0x00, 0x00, 0x00, 0x65, 0x71, 0xE1, 0x9B, // 0x9BE17165
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // symbol 0
    'C',  'D',  'A',  'T',  0x01, 0x00, 0x00, 0x00, 0x1F, 0x5D, 0x0C, 0x05, // 0x050C5D1F
    0x00, 0x00, 0x00, 0x00,                                                 // "" + padding
};

TEST(DatabaseFormat, EmptyDatabaseImageIsByteExact)
{
    ASSERT_EQ(kEmptyDatabase.size(), 116u);
    EXPECT_EQ(ToVector(BuildEmptyDatabaseImage()), kEmptyDatabase);
}

TEST(DatabaseFormat, EmptyDatabaseImageDecodes)
{
    const uint8_t* image = kEmptyDatabase.data();
    const size_t size = kEmptyDatabase.size();
    const ImageHeader header = ImageHeader::Decode(image);
    EXPECT_EQ(GetEnvelope(header.magic), Envelope::Plain);
    EXPECT_EQ(header.version, kDatabaseVersion);

    struct Expected
    {
        uint32_t tag;
        uint32_t size;
        uint32_t checksum;
    };
    const Expected expected[] = {
        {kTagSTRU, 0, 0x811C9DC5}, {kTagFIEL, 0, 0x811C9DC5}, {kTagENUM, 0, 0x811C9DC5}, {kTagOHDR, 4, 0x0CAF41CA},
        {kTagDATA, 8, 0x81445259}, {kTagCHDR, 8, 0x9BE17165}, {kTagCDAT, 1, 0x050C5D1F},
    };
    const uint8_t* tables[TableCount] = {};
    uint32_t tableSizes[TableCount] = {};
    size_t offset = ImageHeader::kSize;
    for (const Expected& e : expected) {
        ChunkView chunk;
        ASSERT_EQ(ParseChunk(image, size, offset, chunk), ChunkParseResult::Ok);
        EXPECT_EQ(chunk.header.tag, e.tag);
        EXPECT_EQ(chunk.header.size, e.size);
        EXPECT_EQ(chunk.header.checksum, e.checksum);
        EXPECT_TRUE(chunk.HasValidChecksum());
        EXPECT_EQ(offset % kChunkAlignment, 0u);
        const TableId table = GetTableForTag(chunk.header.tag);
        ASSERT_LT(table, TableCount);
        tables[table] = chunk.data;
        tableSizes[table] = chunk.header.size;
    }
    ChunkView end;
    EXPECT_EQ(ParseChunk(image, size, offset, end), ChunkParseResult::End);

    EXPECT_EQ(tableSizes[TableStructs] / kTableRecordSizes[TableStructs], 0u);
    EXPECT_EQ(tableSizes[TableFields] / kTableRecordSizes[TableFields], 0u);
    EXPECT_EQ(tableSizes[TableEnums] / kTableRecordSizes[TableEnums], 0u);

    ASSERT_EQ(tableSizes[TableObjectHeaders] / kTableRecordSizes[TableObjectHeaders], 1u);
    const ObjectHeader root = ObjectHeader::Decode(tables[TableObjectHeaders]);
    EXPECT_EQ(root.GetKind(), uint32_t(DynamicObject));
    EXPECT_EQ(root.GetOffset(), 0u);
    EXPECT_TRUE(root.DescribesObject(kRootObject));

    const DynamicObjectHeader object = DynamicObjectHeader::Decode(tables[TableData] + root.GetOffset());
    EXPECT_EQ(object.liveFieldCount, 0);
    EXPECT_EQ(object.endOffset, GetObjectHeaderSize(DynamicObject));
    EXPECT_EQ(tableSizes[TableData], 8u);

    ASSERT_EQ(tableSizes[TableSymbols] / kTableRecordSizes[TableSymbols], 1u);
    const SymbolRecord symbol = SymbolRecord::Decode(tables[TableSymbols]);
    EXPECT_EQ(symbol.offset, 0u);
    EXPECT_EQ(symbol.length, 0u);
    EXPECT_EQ(tableSizes[TableSymbolText], 1u);
    EXPECT_EQ(tables[TableSymbolText][symbol.offset + symbol.length], 0);
}

TEST(DatabaseFormat, ChunkChecksumIsFnv1OverUnsignedBytes)
{
    // Published FNV-1 32-bit test vectors.
    EXPECT_EQ(ComputeChunkChecksum(nullptr, 0), 0x811C9DC5u);
    EXPECT_EQ(ComputeChunkChecksum("a", 1), 0x050C5D7Eu);
    EXPECT_EQ(ComputeChunkChecksum("foobar", 6), 0x31F0B262u);
    // Chained over two pieces, as the writer hashes a table's loaded and appended parts.
    EXPECT_EQ(ComputeChunkChecksum("bar", 3, ComputeChunkChecksum("foo", 3)), 0x31F0B262u);
    // High bytes enter unsigned (a signed byte would give a different value).
    const uint8_t high = 0xE9;
    EXPECT_EQ(ComputeChunkChecksum(&high, 1), (0x811C9DC5u * 0x01000193u) ^ 0xE9u);
}

TEST(DatabaseFormat, EnvelopeMagics)
{
    const struct
    {
        const char* bytes;
        Envelope envelope;
    } cases[] = {
        {"SBIN", Envelope::Plain},   {"ZBIN", Envelope::Gzip},     {"ZBDS", Envelope::GzipWithSize},
        {"sbin", Envelope::Unknown}, {"SBI\0", Envelope::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetEnvelope(zq::LoadLittleEndian<uint32_t>(reinterpret_cast<const uint8_t*>(c.bytes))), c.envelope)
            << c.bytes;
    }
}

TEST(DatabaseFormat, ChunkParsingChecksBoundsAndSkipsPadding)
{
    zq::ByteVector image;
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    AppendChunk(image, MakeTag("XTRA"), payload, 5);
    AppendChunk(image, kTagALGN, nullptr, 0);
    EXPECT_EQ(image.size(), 12u + 8u + 12u);

    size_t offset = 0;
    ChunkView chunk;
    ASSERT_EQ(ParseChunk(image.data(), image.size(), offset, chunk), ChunkParseResult::Ok);
    EXPECT_EQ(GetTableForTag(chunk.header.tag), TableCount);
    EXPECT_EQ(std::memcmp(chunk.data, payload, 5), 0);
    EXPECT_TRUE(chunk.HasValidChecksum());
    EXPECT_EQ(offset, 20u);
    ASSERT_EQ(ParseChunk(image.data(), image.size(), offset, chunk), ChunkParseResult::Ok);
    EXPECT_EQ(GetTableForTag(chunk.header.tag), TableCount);
    EXPECT_EQ(offset, image.size());

    // A changed data byte no longer matches the checksum.
    image[12] ^= 0x40;
    offset = 0;
    ASSERT_EQ(ParseChunk(image.data(), image.size(), offset, chunk), ChunkParseResult::Ok);
    EXPECT_FALSE(chunk.HasValidChecksum());

    // The last chunk's padding may be missing; the offset stops at the image's end.
    offset = 0;
    ASSERT_EQ(ParseChunk(image.data(), 17, offset, chunk), ChunkParseResult::Ok);
    EXPECT_EQ(offset, 17u);
    // A size reaching beyond the image, and a header cut short.
    offset = 0;
    EXPECT_EQ(ParseChunk(image.data(), 16, offset, chunk), ChunkParseResult::TooLarge);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(ParseChunk(image.data(), 11, offset, chunk), ChunkParseResult::Truncated);
    // A size whose padding would wrap around stays a bounds failure.
    ChunkHeader{kTagDATA, 0xFFFFFFFF, 0}.Encode(image.data());
    EXPECT_EQ(ParseChunk(image.data(), image.size(), offset, chunk), ChunkParseResult::TooLarge);
}

TEST(DatabaseFormat, TableRecordCountsIgnoreRemainders)
{
    // A 13-byte STRU chunk holds two struct descriptions.
    EXPECT_EQ(13u / kTableRecordSizes[GetTableForTag(kTagSTRU)], 2u);
    EXPECT_EQ(kTableRecordSizes[TableStructs], StructRecord::kSize);
    EXPECT_EQ(kTableRecordSizes[TableFields], FieldRecord::kSize);
    EXPECT_EQ(kTableRecordSizes[TableEnums], EnumRecord::kSize);
    EXPECT_EQ(kTableRecordSizes[TableObjectHeaders], ObjectHeader::kSize);
    EXPECT_EQ(kTableRecordSizes[TableSymbols], SymbolRecord::kSize);
    EXPECT_EQ(kTableRecordSizes[TableBulk], BulkRecord::kSize);
    EXPECT_EQ(GetTableForTag(kTagBARG), TableCount);
}

TEST(DatabaseFormat, RecordsEncodeLittleEndianAndDecodeBack)
{
    const StructRecord s{0x0102, 0x0304, 0x0506};
    EXPECT_EQ(Encoded(s), (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05}));
    const StructRecord s2 = StructRecord::Decode(Encoded(s).data());
    EXPECT_EQ(s2.nameSymbol, s.nameSymbol);
    EXPECT_EQ(s2.firstField, s.firstField);
    EXPECT_EQ(s2.fieldCount, s.fieldCount);

    const FieldRecord f{kDeletedFieldSymbol, PrimitiveTypeFloat3, 0x0010, 0x0203};
    EXPECT_EQ(Encoded(f), (std::vector<uint8_t>{0xFF, 0xFF, 25, 0x00, 0x10, 0x00, 0x03, 0x02}));
    const FieldRecord f2 = FieldRecord::Decode(Encoded(f).data());
    EXPECT_TRUE(f2.IsDeleted());
    EXPECT_EQ(f2.type, PrimitiveTypeFloat3);
    EXPECT_EQ(f2.offset, 0x10);
    EXPECT_EQ(f2.subType, 0x0203);

    const EnumRecord e{0x01020304, 7};
    EXPECT_EQ(Encoded(e), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 7, 0, 0, 0}));
    EXPECT_EQ(EnumRecord::Decode(Encoded(e).data()).valueNames, 7u);

    const BulkRecord b{};
    EXPECT_FALSE(b.HasBytes());
    EXPECT_EQ(Encoded(b), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(BulkRecord::Decode(Encoded(BulkRecord{32, 48}).data()).length, 48u);

    const ArrayHeader a{PrimitiveTypeInt16, 0, 3};
    EXPECT_EQ(Encoded(a), (std::vector<uint8_t>{3, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(ArrayHeader::Decode(Encoded(a).data()).count, 3u);
}

TEST(DatabaseFormat, ObjectHeaderPacksKindAndOffset)
{
    const ObjectHeader h = ObjectHeader::Make(ArrayObject, 0x1234);
    EXPECT_EQ(h.value, 0x1234u << 3 | 2u);
    EXPECT_EQ(h.GetKind(), uint32_t(ArrayObject));
    EXPECT_EQ(h.GetOffset(), 0x1234u);
    EXPECT_EQ(ObjectHeader::Make(DynamicObject, kMaxDataSize - 1).GetOffset(), kMaxDataSize - 1);
    // Below 8 the offset is 0: no object, except the root.
    for (uint32_t value = 0; value < 8; ++value) {
        EXPECT_FALSE(ObjectHeader{value}.DescribesObject(1)) << value;
        EXPECT_TRUE(ObjectHeader{value}.DescribesObject(0)) << value;
    }
    EXPECT_TRUE(ObjectHeader{8}.DescribesObject(5));
    EXPECT_EQ(GetObjectHeaderSize(StructInstance), 2u);
    EXPECT_EQ(GetObjectHeaderSize(DynamicObject), 4u);
    EXPECT_EQ(GetObjectHeaderSize(ArrayObject), 8u);
    EXPECT_EQ(GetObjectHeaderSize(3), 0u);
}

TEST(DatabaseFormat, PrimitiveTypeTable)
{
    const struct
    {
        uint32_t type;
        const char* name;
        uint32_t size;
        uint32_t alignment;
    } table[] = {
        {0, "PrimitiveTypeUnknown", 0, 0},
        {1, "PrimitiveTypeInt8", 1, 1},
        {2, "PrimitiveTypeUint8", 1, 1},
        {3, "PrimitiveTypeInt16", 2, 2},
        {4, "PrimitiveTypeUint16", 2, 2},
        {5, "PrimitiveTypeInt32", 4, 4},
        {6, "PrimitiveTypeUint32", 4, 4},
        {7, "PrimitiveTypeInt64", 8, 4},
        {8, "PrimitiveTypeUint64", 8, 4},
        {9, "PrimitiveTypeBoolean", 1, 1},
        {10, "PrimitiveTypeFloat", 4, 4},
        {11, "PrimitiveTypeDouble", 8, 4},
        {12, "PrimitiveTypeChar", 2, 2},
        {13, "PrimitiveTypeString", 2, 2},
        {15, "PrimitiveTypeReference", 4, 4},
        {17, "PrimitiveTypeArray", 4, 4},
        {18, "PrimitiveTypeEnum", 4, 4},
        {19, "PrimitiveTypeBitField", 4, 4},
        {20, "PrimitiveTypeSymbol", 2, 2},
        {21, "PrimitiveTypeCData", 2, 2},
        {22, "PrimitiveTypeBulkItem", 4, 4},
        {23, "PrimitiveTypeCString", 2, 2},
        {24, "PrimitiveTypeFloat2", 8, 4},
        {25, "PrimitiveTypeFloat3", 12, 4},
        {26, "PrimitiveTypeFloat4", 16, 4},
        {27, "??", 0, 0},
        {0xFFFF, "??", 0, 0},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(GetPrimitiveTypeName(row.type), row.name);
        EXPECT_EQ(GetPrimitiveTypeSize(row.type, 9, 9), row.size) << row.type;
        EXPECT_EQ(GetPrimitiveTypeAlignment(row.type, 9, 9), row.alignment) << row.type;
    }
    EXPECT_STREQ(GetPrimitiveTypeName(PrimitiveTypePOD), "PrimitiveTypePOD");
    EXPECT_STREQ(GetPrimitiveTypeName(PrimitiveTypeInlineStruct), "PrimitiveTypeInlineStruct");
    EXPECT_EQ(PrimitiveTypeFloat4 + 1u, kPrimitiveTypeCount);

    // POD: the sub-type is the size; alignment follows it below 3, else 4.
    const uint32_t podSizes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {7, 4}, {64, 4}};
    for (const auto& [size, alignment] : podSizes) {
        EXPECT_EQ(GetPrimitiveTypeSize(PrimitiveTypePOD, size), size);
        EXPECT_EQ(GetPrimitiveTypeAlignment(PrimitiveTypePOD, size), alignment);
    }
    EXPECT_EQ(GetPrimitiveTypeSize(PrimitiveTypeInlineStruct, 3, 5), 5u);
    EXPECT_EQ(GetPrimitiveTypeAlignment(PrimitiveTypeInlineStruct, 3, 4), 4u);

    for (uint32_t type = 0; type < 30; ++type) {
        const bool text = type == 13 || type == 20 || type == 21 || type == 23;
        EXPECT_EQ(IsTextType(type), text) << type;
    }
}

TEST(DatabaseFormat, ArrayStrides)
{
    // Three Int16 elements: header plus 3 x 2 bytes.
    const uint32_t int16Stride =
        GetElementStride(GetPrimitiveTypeSize(PrimitiveTypeInt16), GetPrimitiveTypeAlignment(PrimitiveTypeInt16));
    EXPECT_EQ(GetObjectHeaderSize(ArrayObject) + 3 * int16Stride, 14u);
    // A struct of an Int32 then an Int8: size 5, alignment 4, stride 8.
    const uint32_t structSize = 4 + GetPrimitiveTypeSize(PrimitiveTypeInt8);
    EXPECT_EQ(GetElementStride(GetPrimitiveTypeSize(PrimitiveTypeInlineStruct, 0, structSize),
                               GetPrimitiveTypeAlignment(PrimitiveTypeInlineStruct, 0, 4)),
              8u);
    EXPECT_EQ(GetElementStride(12, 4), 12u);
    EXPECT_EQ(GetElementStride(3, 0), 3u);
    EXPECT_EQ(AlignUp(13, 8), 16u);
}

TEST(DatabaseFormat, DynamicObjectFieldPlacement)
{
    // One Int64 field in a dynamic object at DATA offset 0: record at 4..11, value at 12
    // (aligned to 4, not 8), end offset 20.
    const uint32_t recordStart = GetObjectHeaderSize(DynamicObject);
    const uint32_t valueOffset =
        AlignUp(recordStart + FieldRecord::kSize, GetPrimitiveTypeAlignment(PrimitiveTypeInt64));
    EXPECT_EQ(valueOffset, 12u);
    const FieldRecord field{1, PrimitiveTypeInt64, static_cast<uint16_t>(valueOffset), 0};
    EXPECT_EQ(GetNextFieldRecordOffset(field, GetPrimitiveTypeSize(PrimitiveTypeInt64)), 20u);
    // Odd value ends round up to even.
    const FieldRecord byteField{1, PrimitiveTypeInt8, 12, 0};
    EXPECT_EQ(GetNextFieldRecordOffset(byteField, 1), 14u);
    const FieldRecord pod{1, PrimitiveTypePOD, 12, 3};
    EXPECT_EQ(GetNextFieldRecordOffset(pod, GetPrimitiveTypeSize(PrimitiveTypePOD, 3)), 16u);
}

TEST(DatabaseFormat, PackedFieldTypes)
{
    const uint64_t packed = PackFieldType(PrimitiveTypeInlineStruct, 7);
    EXPECT_EQ(packed, 0x0000000700000010ull);
    EXPECT_EQ(GetPackedType(packed), uint32_t(PrimitiveTypeInlineStruct));
    EXPECT_EQ(GetPackedSubType(packed), 7u);
}

} // namespace
