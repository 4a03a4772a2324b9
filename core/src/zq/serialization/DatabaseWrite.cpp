// Writing a serialization database as a plain "SBIN" image or a gzip-compressed "ZBDS" file.
#include "zq/serialization/Database.h"

#include "zq/DataStream.h"
#include "zq/serialization/DatabaseGzip.h"

#include <cstring>

namespace zq::serialization {

namespace {

const uint8_t kZeros[16] = {};

// The raw header put in front of bulk items that have none.
void EncodeRawBulkHeader(uint8_t* header)
{
    std::memset(header, 0, kBulkHeaderSize);
    StoreLittleEndian(header + 4, kRawBulkLength);
}

// Writes image bytes and counts them; the count is the image offset that alignment of the
// bulk data is measured from, whatever the stream's own position.
class ImageWriter
{
public:
    explicit ImageWriter(IOutputStream* stream) : mOut(stream) {}

    bool Bytes(const void* data, uint64_t n)
    {
        mWritten += n;
        return n == 0 || mOut.WriteBytes(data, n);
    }
    bool UInt32(uint32_t value)
    {
        mWritten += 4;
        return mOut.WriteUInt32(value);
    }
    // Tag, size and checksum of a chunk whose data follows in the given pieces.
    bool ChunkHeader(uint32_t tag, uint32_t size, uint32_t checksum)
    {
        return UInt32(tag) && UInt32(size) && UInt32(checksum);
    }
    void Padding(uint64_t n) { Bytes(kZeros, n); }
    uint64_t GetWritten() const { return mWritten; }

private:
    DataOutputStream mOut;
    uint64_t mWritten = 0;
};

} // namespace

bool Database::Write(IOutputStream* stream, bool compress)
{
    if (!stream || !mLoaded) {
        return false;
    }
    if (!compress) {
        return WriteImage(stream);
    }
    SharedByteBuffer image;
    bool ok = false;
    {
        MemoryBufferStream buffer(image);
        ok = WriteImage(&buffer);
    }
    DataOutputStream out(stream);
    ok = out.WriteUInt32(kMagicZBDS) && out.WriteUInt32(static_cast<uint32_t>(image->size())) && ok;
    // A compressed image that did not reach the stream is a failed write too.
    return DeflateGzip(stream, image->data(), image->size()) && ok;
}

bool Database::WriteImage(IOutputStream* stream)
{
    ImageWriter out(stream);
    const uint32_t bulkCount = Count(TableBulk);
    // Every written bulk item carries the compressed-buffer header, which only version 4
    // images announce; writing another version would make readers take headers for data.
    const uint32_t version = bulkCount != 0 ? kBulkHeaderVersion : static_cast<uint32_t>(mVersion);
    bool ok = out.UInt32(kMagicSBIN);
    ok = out.UInt32(version) && ok;

    // The padding stays in DATA, so writing again gives the same bytes.
    const uint32_t appended = mTables[TableData].mAppendedCount;
    if (const uint32_t needed = AlignUp(appended, kDataAlignment) - appended) {
        std::memset(DataAt(Append(TableData, needed)), 0, needed);
    }

    for (uint32_t table = TableStructs; table <= TableSymbolText; ++table) {
        const Table& t = mTables[table];
        const uint64_t baseBytes = uint64_t(t.mBaseCount) * kTableRecordSizes[table];
        const uint64_t appendedBytes = uint64_t(t.mAppendedCount) * kTableRecordSizes[table];
        const uint64_t size = baseBytes + appendedBytes;
        if (size > UINT32_MAX) {
            return false;
        }
        const uint32_t checksum =
            ComputeChunkChecksum(t.mAppended.data(), appendedBytes, ComputeChunkChecksum(t.mpBase, baseBytes));
        ok = out.ChunkHeader(kTableTags[table], static_cast<uint32_t>(size), checksum) && ok;
        ok = out.Bytes(t.mpBase, baseBytes) && ok;
        ok = out.Bytes(t.mAppended.data(), appendedBytes) && ok;
        out.Padding(GetChunkPadding(static_cast<uint32_t>(size)));
    }
    if (bulkCount == 0) {
        return ok;
    }

    // The BULK table as written: the items packed into BARG. The database's own table is
    // left alone, so its image items stay readable where they are after the write.
    ByteVector bulk(size_t(bulkCount) * BulkRecord::kSize);
    uint64_t total = 0;
    uint32_t bargChecksum = Quarro::StdC::kFNV32OffsetBasis;
    uint8_t rawHeader[kBulkHeaderSize];
    EncodeRawBulkHeader(rawHeader);
    for (uint32_t i = 0; i < bulkCount; ++i) {
        const BulkItemBytes item = GetBulkItemBytes(i);
        const uint64_t length = uint64_t(item.length) + (item.hasHeader ? 0 : kBulkHeaderSize);
        if (total + length > UINT32_MAX) {
            return false;
        }
        BulkRecord{static_cast<uint32_t>(total), static_cast<uint32_t>(length)}.Encode(bulk.data() +
                                                                                       i * BulkRecord::kSize);
        if (!item.hasHeader) {
            bargChecksum = ComputeChunkChecksum(rawHeader, sizeof rawHeader, bargChecksum);
        }
        bargChecksum = ComputeChunkChecksum(item.data, item.length, bargChecksum);
        const uint64_t padded = AlignUp(static_cast<uint32_t>(length), kBulkAlignment);
        bargChecksum = ComputeChunkChecksum(kZeros, padded - length, bargChecksum);
        total += padded;
    }
    if (total > UINT32_MAX) {
        return false;
    }
    const uint32_t bulkSize = static_cast<uint32_t>(bulk.size());
    ok = out.ChunkHeader(kTagBULK, bulkSize, ComputeChunkChecksum(bulk.data(), bulkSize)) && ok;
    ok = out.Bytes(bulk.data(), bulkSize) && ok;
    out.Padding(GetChunkPadding(bulkSize));

    if ((out.GetWritten() + ChunkHeader::kSize) % kBulkAlignment != 0) {
        const uint32_t padding = static_cast<uint32_t>(
            (kBulkAlignment - (out.GetWritten() + 2 * ChunkHeader::kSize) % kBulkAlignment) % kBulkAlignment);
        ok = out.ChunkHeader(kTagALGN, padding, ComputeChunkChecksum(kZeros, padding)) && ok;
        ok = out.Bytes(kZeros, padding) && ok;
    }
    ok = out.ChunkHeader(kTagBARG, static_cast<uint32_t>(total), bargChecksum) && ok;
    for (uint32_t i = 0; i < bulkCount; ++i) {
        const BulkItemBytes item = GetBulkItemBytes(i);
        const uint64_t length = uint64_t(item.length) + (item.hasHeader ? 0 : kBulkHeaderSize);
        if (!item.hasHeader) {
            out.Bytes(rawHeader, sizeof rawHeader);
        }
        out.Bytes(item.data, item.length);
        out.Padding(AlignUp(static_cast<uint32_t>(length), kBulkAlignment) - length);
    }
    return ok;
}

} // namespace zq::serialization
