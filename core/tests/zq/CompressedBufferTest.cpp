// Tests for compressed buffers: storage sharing, LZ4 and Zstandard against their libraries and tools, damaged input.
#include "zq/CompressedBuffer.h"

#include "TempFolder.h"
#include "zq/LZHAMDecompress.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zq::CompressedBuffer;
using zq::CompressionKind;
using zq::DecompressResult;

std::string SampleBytes(size_t size, unsigned seed = 3)
{
    std::string bytes;
    std::mt19937 random(seed);
    while (bytes.size() < size) {
        if (random() % 4 == 0) {
            bytes.push_back(static_cast<char>(random()));
        } else {
            bytes += "vertex " + std::to_string(random() % 64) + ";";
        }
    }
    bytes.resize(size);
    return bytes;
}

std::string Headed(uint32_t kind, uint32_t length, const std::string& payload)
{
    std::string bytes(16, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(kind >> (8 * i));
        bytes[4 + i] = static_cast<char>(length >> (8 * i));
    }
    return bytes + payload;
}

std::string Payload(const CompressedBuffer& buffer)
{
    const zq::ByteVector& v = *buffer.GetStorage().Get();
    return std::string(v.begin() + 16, v.end());
}

std::string Decompressed(const CompressedBuffer& buffer, DecompressResult* result = nullptr)
{
    std::string out(buffer.GetSize(), '\x5a');
    const DecompressResult r = buffer.Decompress(out.data());
    if (result) {
        *result = r;
    }
    return out;
}

TEST(CompressedBuffer, PlainBytesAreCopiedWithoutHeader)
{
    const std::string bytes = SampleBytes(1000);
    const CompressedBuffer buffer(bytes.data(), 1000, CompressionKind::None);
    EXPECT_FALSE(buffer.HasHeader());
    EXPECT_EQ(buffer.GetSize(), 1000u);
    ASSERT_NE(buffer.GetData(), nullptr);
    EXPECT_NE(static_cast<const void*>(buffer.GetData()), bytes.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 1000), bytes);

    const CompressedBuffer unknownKind(bytes.data(), 1000, static_cast<CompressionKind>(9));
    EXPECT_FALSE(unknownKind.HasHeader());
    EXPECT_EQ(unknownKind.GetSize(), 1000u);
}

TEST(CompressedBuffer, ExternalRawHeaderIsReadInPlace)
{
    const std::string bytes = Headed(0, 0xFFFFFFFF, SampleBytes(32));
    CompressedBuffer buffer(bytes.data(), 48, nullptr, true);
    EXPECT_EQ(buffer.GetSize(), 32u);
    EXPECT_EQ(buffer.GetCompressionKind(), 0u);
    EXPECT_EQ(static_cast<const void*>(buffer.GetData()), bytes.data() + 16);
    EXPECT_EQ(static_cast<void*>(buffer.GetMutableData()), bytes.data() + 16) << "no owner: writable in place";
    EXPECT_EQ(Decompressed(buffer), bytes.substr(16));
    EXPECT_EQ(buffer.DecompressInPlace(), DecompressResult::Ok);
    EXPECT_TRUE(buffer.HasHeader()) << "a raw buffer keeps its header";
}

TEST(CompressedBuffer, LZ4AndZstdRoundTrip)
{
    for (const CompressionKind kind : {CompressionKind::LZ4, CompressionKind::Zstd}) {
        for (const size_t size : {size_t{0}, size_t{1}, size_t{100000}}) {
            const std::string bytes = SampleBytes(size);
            CompressedBuffer buffer(bytes.data(), static_cast<uint32_t>(size), kind);
            ASSERT_TRUE(buffer.HasHeader());
            EXPECT_EQ(buffer.GetCompressionKind(), static_cast<uint32_t>(kind));
            EXPECT_EQ(buffer.GetSize(), size);
            EXPECT_EQ(buffer.GetData(), nullptr);
            EXPECT_EQ(buffer.GetMutableData(), nullptr);
            if (size == 100000) {
                EXPECT_LT(buffer.GetStorage()->size(), size / 2);
            }
            DecompressResult result;
            EXPECT_EQ(Decompressed(buffer, &result), bytes);
            EXPECT_EQ(result, DecompressResult::Ok);

            EXPECT_EQ(buffer.DecompressInPlace(), DecompressResult::Ok);
            EXPECT_FALSE(buffer.HasHeader());
            EXPECT_EQ(buffer.GetSize(), size);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), bytes);
        }
    }
}

TEST(CompressedBuffer, PayloadsAreTheLibrariesFormats)
{
    const std::string bytes = SampleBytes(60000);
    const CompressedBuffer lz4(bytes.data(), 60000, CompressionKind::LZ4);
    std::string out(bytes.size(), '\0');
    const std::string lz4Payload = Payload(lz4);
    EXPECT_EQ(LZ4_decompress_safe(lz4Payload.data(), out.data(), static_cast<int>(lz4Payload.size()), 60000), 60000);
    EXPECT_EQ(out, bytes);

    const CompressedBuffer zstd(bytes.data(), 60000, CompressionKind::Zstd);
    const std::string zstdPayload = Payload(zstd);
    EXPECT_EQ(ZSTD_decompress(out.data(), out.size(), zstdPayload.data(), zstdPayload.size()), 60000u);
    EXPECT_EQ(out, bytes);
}

TEST(CompressedBuffer, DecodesBuffersMadeByTheLibrariesAndTheZstdTool)
{
    const std::string bytes = SampleBytes(80000, 11);

    std::string block(LZ4_compressBound(80000), '\0');
    block.resize(LZ4_compress_default(bytes.data(), block.data(), 80000, static_cast<int>(block.size())));
    const std::string lz4 = Headed(1, 80000, block);
    EXPECT_EQ(Decompressed(CompressedBuffer(lz4.data(), static_cast<uint32_t>(lz4.size()), nullptr, true)), bytes);

    std::string frame(ZSTD_compressBound(80000), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), bytes.data(), 80000, 3));
    const std::string zstd = Headed(2, 80000, frame);
    EXPECT_EQ(Decompressed(CompressedBuffer(zstd.data(), static_cast<uint32_t>(zstd.size()), nullptr, true)), bytes);

    // Piped through the tool, the frame does not state its content size.
    zq::test::TempFolder dir;
    zq::test::WriteFile(dir / "in", bytes);
    ASSERT_EQ(
        std::system(("zstd -q -19 -c < " + std::string(dir / "in") + " > " + std::string(dir / "in.zst")).c_str()), 0);
    const std::string tool = Headed(2, 80000, zq::test::ReadFile(dir / "in.zst"));
    DecompressResult result;
    EXPECT_EQ(Decompressed(CompressedBuffer(tool.data(), static_cast<uint32_t>(tool.size()), nullptr, true), &result),
              bytes);
    EXPECT_EQ(result, DecompressResult::Ok);
}

TEST(CompressedBuffer, DamagedInputFailsCleanly)
{
    const std::string bytes = SampleBytes(30000);
    const std::string lz4 = Payload(CompressedBuffer(bytes.data(), 30000, CompressionKind::LZ4));
    const std::string zstd = Payload(CompressedBuffer(bytes.data(), 30000, CompressionKind::Zstd));
    // LZ4 blocks carry no checksum, so only damage that breaks the block shows; our Zstandard
    // frames carry one.
    std::string zstdFlipped = zstd;
    zstdFlipped[zstd.size() / 2] ^= 0x40;

    struct Case
    {
        const char* what;
        std::string stored;
        DecompressResult expected;
    };
    const Case cases[] = {
        {"LZ4 truncated", Headed(1, 30000, lz4.substr(0, lz4.size() - 10)), DecompressResult::Corrupt},
        {"LZ4 claims more", Headed(1, 30001, lz4), DecompressResult::Corrupt},
        {"LZ4 claims less", Headed(1, 29999, lz4), DecompressResult::Corrupt},
        {"LZ4 claims 4 GiB", Headed(1, 0xFFFFFFF0u, lz4), DecompressResult::Corrupt},
        {"LZ4 empty payload", Headed(1, 10, ""), DecompressResult::Corrupt},
        {"Zstd truncated", Headed(2, 30000, zstd.substr(0, zstd.size() - 10)), DecompressResult::Corrupt},
        {"Zstd flipped", Headed(2, 30000, zstdFlipped), DecompressResult::Corrupt},
        {"Zstd claims other length", Headed(2, 30001, zstd), DecompressResult::Corrupt},
        {"Zstd garbage", Headed(2, 30000, "not a frame at all"), DecompressResult::Corrupt},
        {"LZHAM short", Headed(3, 10, "1234567"), DecompressResult::Unsupported},
        {"LZHAM", Headed(3, 30000, std::string(100, '\x0f')), DecompressResult::Unsupported},
        {"unknown kind", Headed(5, 64, "abc"), DecompressResult::UnknownKind},
    };
    for (const Case& c : cases) {
        const std::string stored = c.stored; // the buffer views it
        CompressedBuffer buffer(stored.data(), static_cast<uint32_t>(stored.size()), nullptr, true);
        if (buffer.GetSize() < (1u << 20)) {
            DecompressResult result;
            const std::string out = Decompressed(buffer, &result);
            EXPECT_EQ(result, c.expected) << c.what;
            EXPECT_TRUE(out == std::string(out.size(), '\0')) << c.what << ": a failure leaves zeros, not garbage";
        }
        EXPECT_EQ(buffer.DecompressInPlace(), c.expected) << c.what;
        EXPECT_TRUE(buffer.HasHeader()) << c.what << ": a failed decompression leaves the buffer as it was";
        EXPECT_EQ(static_cast<const void*>(buffer.GetStorage().Get()), nullptr) << c.what;
        EXPECT_NE(zq::GetDecompressResultText(c.expected), nullptr);
    }

    // A header flag over fewer than 16 bytes reads as empty.
    const std::string shortBytes = "0123456789";
    CompressedBuffer tooShort(shortBytes.data(), 10, nullptr, true);
    EXPECT_EQ(tooShort.GetSize(), 0u);
    EXPECT_EQ(tooShort.GetData(), nullptr);
    EXPECT_EQ(tooShort.DecompressInPlace(), DecompressResult::TooShort);
}

TEST(CompressedBuffer, LZHAMIsReportedUnsupported)
{
    const std::string bytes = SampleBytes(100);
    const CompressedBuffer made(bytes.data(), 100, CompressionKind::LZHAM);
    EXPECT_FALSE(made.HasHeader()) << "no codec: the buffer is left empty";
    EXPECT_EQ(made.GetSize(), 0u);
    EXPECT_FALSE(zq::IsLZHAMAvailable());
    EXPECT_NE(std::string(zq::GetLZHAMUnavailableReason()).find("LZHAM"), std::string::npos);
    char out[16];
    EXPECT_FALSE(zq::LZHAMDecompress("1234567", 7, out, sizeof out));
    EXPECT_FALSE(zq::LZHAMDecompress("12345678abc", 11, out, sizeof out));
}

TEST(CompressedBuffer, OwnersMutabilityAndOwnership)
{
    std::string bytes = SampleBytes(64);
    const zq::Ref<zq::MemoryMap> map = zq::MakeRef<zq::MemoryMap>(bytes.data(), bytes.size());
    CompressedBuffer external(bytes.data(), 64, map.Get(), false);
    EXPECT_EQ(map->GetRefCount(), 2);
    EXPECT_EQ(static_cast<const void*>(external.GetData()), bytes.data());
    EXPECT_EQ(external.GetMutableData(), nullptr) << "bytes held by an owner are read-only";

    CompressedBuffer copy = external;
    EXPECT_EQ(map->GetRefCount(), 3);
    EXPECT_EQ(external.MakeOwned(), DecompressResult::Ok);
    EXPECT_EQ(map->GetRefCount(), 2);
    EXPECT_FALSE(external.IsExternal());
    ASSERT_NE(external.GetMutableData(), nullptr);
    EXPECT_EQ(external.GetStorage()->size(), 64u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(external.GetData()), 64), bytes);
    external.GetMutableData()[0] = '!';
    EXPECT_NE(bytes[0], '!');
}

TEST(CompressedBuffer, CopiesShareTheirVectorUntilOneInstallsItsOwn)
{
    CompressedBuffer a(4);
    CompressedBuffer b = a;
    b.Resize(10);
    EXPECT_EQ(a.GetSize(), 10u) << "a resize through a copy is seen by every sharer";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.GetData()), 10), std::string(10, '\0'));

    a.Clear();
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_EQ(b.GetSize(), 10u) << "clearing one copy keeps the other's bytes";

    // A raw header stays in front, and the size asked for is the payload's.
    const std::string headed = Headed(0, 0xFFFFFFFF, "abcd");
    CompressedBuffer raw(headed.data(), static_cast<uint32_t>(headed.size()), nullptr, true);
    raw.Resize(6);
    EXPECT_TRUE(raw.HasHeader());
    EXPECT_EQ(raw.GetSize(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.GetData()), 6), std::string("abcd\0\0", 6));

    // Shared storage, as the database hands out in-memory bulk items.
    zq::SharedByteBuffer storage;
    const CompressedBuffer packed("hello", 5, CompressionKind::Zstd);
    *storage.Get() = *packed.GetStorage().Get();
    CompressedBuffer item;
    item.ShareStorage(storage, true);
    EXPECT_EQ(storage.GetShareCount(), 2u);
    EXPECT_EQ(Decompressed(item), "hello");
}

} // namespace
