// Tests for the data streams: forwarding to the inner stream, typed little-endian values and short reads and writes.
#include "zq/DataStream.h"

#include "zq/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(DataStream, TypedValuesAreWrittenLittleEndianAndReadBack)
{
    uint8_t buffer[64] = {};
    zq::MemoryOutputStream memoryOut(buffer, sizeof buffer);
    {
        zq::DataOutputStream out(&memoryOut);
        EXPECT_TRUE(out.WriteInt8(-2));
        EXPECT_TRUE(out.WriteUInt8(0xAB));
        EXPECT_TRUE(out.WriteInt16(-2));
        EXPECT_TRUE(out.WriteUInt16(0x1234));
        EXPECT_TRUE(out.WriteInt32(-123456789));
        EXPECT_TRUE(out.WriteUInt32(0x01020304));
        EXPECT_TRUE(out.WriteInt64(std::numeric_limits<int64_t>::min()));
        EXPECT_TRUE(out.WriteUInt64(0x0102030405060708ull));
        EXPECT_TRUE(out.WriteFloat(1.0f));
        EXPECT_TRUE(out.WriteDouble(-2.5));
        EXPECT_TRUE(out.WriteBool(true));
        EXPECT_FALSE(out.HasError());
        EXPECT_EQ(out.Tell(), 43);
    }

    // IEEE 754 encodings and two's complement, least significant byte first.
    const std::vector<uint8_t> expected = {
        0xFE,                                           // int8 -2
        0xAB,                                           // uint8
        0xFE, 0xFF,                                     // int16 -2
        0x34, 0x12,                                     // uint16
        0xEB, 0x32, 0xA4, 0xF8,                         // int32 -123456789
        0x04, 0x03, 0x02, 0x01,                         // uint32
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, // int64 min
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // uint64
        0x00, 0x00, 0x80, 0x3F,                         // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, // double -2.5
        0x01,                                           // bool
    };
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + expected.size()), expected);

    zq::MemoryInputStream memoryIn(buffer, expected.size());
    zq::DataInputStream in(&memoryIn);
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    EXPECT_TRUE(in.ReadInt8(i8) && in.ReadUInt8(u8) && in.ReadInt16(i16) && in.ReadUInt16(u16) && in.ReadInt32(i32) &&
                in.ReadUInt32(u32) && in.ReadInt64(i64) && in.ReadUInt64(u64) && in.ReadFloat(f) && in.ReadDouble(d) &&
                in.ReadBool(b));
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -123456789);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -2.5);
    EXPECT_TRUE(b);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.Tell(), static_cast<int64_t>(expected.size()));
}

TEST(DataStream, NonFiniteFloatsKeepTheirBits)
{
    uint8_t buffer[12] = {};
    zq::MemoryOutputStream memoryOut(buffer, sizeof buffer);
    zq::DataOutputStream out(&memoryOut);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(out.WriteFloat(nan) && out.WriteDouble(-std::numeric_limits<double>::infinity()));

    zq::MemoryInputStream memoryIn(buffer, sizeof buffer);
    zq::DataInputStream in(&memoryIn);
    float f = 0;
    double d = 0;
    EXPECT_TRUE(in.ReadFloat(f) && in.ReadDouble(d));
    EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(nan));
    EXPECT_TRUE(std::isinf(d) && d < 0);
}

TEST(DataStream, ShortReadFailsWithZeroAndStaysFailed)
{
    // Exactly three bytes on the heap, so a read past them would be caught by the sanitizers.
    const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33};
    zq::MemoryInputStream memoryIn(bytes.data(), bytes.size());
    zq::DataInputStream in(&memoryIn);

    uint16_t u16 = 0;
    EXPECT_TRUE(in.ReadUInt16(u16));
    EXPECT_EQ(u16, 0x2211);
    uint32_t u32 = 0xFFFFFFFF;
    EXPECT_FALSE(in.ReadUInt32(u32));
    EXPECT_EQ(u32, 0u);
    EXPECT_TRUE(in.HasError());
    EXPECT_FALSE(memoryIn.HasError());
    EXPECT_EQ(memoryIn.Tell(), 3);

    // Later typed reads fail without reading, even where bytes are available again.
    memoryIn.Seek(0, zq::kSeekSet);
    uint8_t u8 = 0xFF;
    EXPECT_FALSE(in.ReadUInt8(u8));
    EXPECT_EQ(u8, 0);
    EXPECT_EQ(memoryIn.Tell(), 0);
    // Plain reads still forward: a short count is their ordinary end of data.
    uint8_t raw[8] = {};
    EXPECT_EQ(in.Read(raw, sizeof raw), 3u);
}

TEST(DataStream, ReadsFromAnEmptyStreamFail)
{
    zq::MemoryInputStream memoryIn;
    zq::DataInputStream in(&memoryIn);
    double d = 1;
    EXPECT_FALSE(in.ReadDouble(d));
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(in.HasError());
    EXPECT_FALSE(in.ReadBytes(nullptr, 0));
}

TEST(DataStream, InputForwardsPositionSizeAndReadAll)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    zq::MemoryInputStream memoryIn(bytes.data(), bytes.size());
    zq::DataInputStream in(&memoryIn);
    EXPECT_EQ(in.GetSize(), 9);
    uint8_t four[4];
    EXPECT_TRUE(in.ReadBytes(four, 4));
    EXPECT_EQ(memoryIn.Tell(), 4);
    EXPECT_EQ(in.Tell(), 4);
    in.Seek(1, zq::kSeekCur);
    EXPECT_EQ(memoryIn.Tell(), 5);
    EXPECT_EQ(in.GetDirectPointer(2), bytes.data() + 5);
    const zq::ByteVector rest = in.ReadAll();
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.end()), std::vector<uint8_t>({8, 9}));
    EXPECT_EQ(memoryIn.Tell(), 9);
}

// Counts the calls that must not come from a data stream's destruction.
class RecordingOutput : public zq::MemoryOutputStream
{
public:
    RecordingOutput(void* data, uint64_t capacity) : zq::MemoryOutputStream(data, capacity) {}
    void Flush() override { ++flushes; }
    void Close() override
    {
        ++closes;
        MemoryOutputStream::Close();
    }
    int flushes = 0;
    int closes = 0;
};

TEST(DataStream, OutputForwardsAndLeavesInnerOpenWhenDestroyed)
{
    uint8_t buffer[16] = {};
    RecordingOutput inner(buffer, sizeof buffer);
    {
        zq::DataOutputStream out(&inner);
        EXPECT_TRUE(out.WriteUInt32(7));
        out.Seek(2, zq::kSeekSet);
        EXPECT_EQ(inner.Tell(), 2);
        EXPECT_EQ(out.Write("xy", 2), 2u);
        EXPECT_EQ(out.Tell(), 4);
        EXPECT_FALSE(out.IsClosed());
    }
    EXPECT_EQ(inner.flushes, 0);
    EXPECT_EQ(inner.closes, 0);
    EXPECT_FALSE(inner.IsClosed());
    EXPECT_EQ(buffer[2], 'x');

    zq::DataOutputStream out(&inner);
    out.Flush();
    out.Close();
    EXPECT_EQ(inner.flushes, 1);
    EXPECT_TRUE(inner.IsClosed());
}

TEST(DataStream, ShortWriteSetsTheErrorAndNeverWritesPastTheCapacity)
{
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    zq::MemoryOutputStream inner(buffer, 6);
    zq::DataOutputStream out(&inner);
    EXPECT_TRUE(out.WriteUInt32(0x44332211));
    EXPECT_FALSE(out.HasError());
    EXPECT_FALSE(out.WriteUInt32(0x88776655));
    EXPECT_TRUE(out.HasError());
    EXPECT_EQ(buffer[5], 0x66);
    EXPECT_EQ(buffer[6], 0xEE);
    EXPECT_EQ(buffer[7], 0xEE);
}

} // namespace
