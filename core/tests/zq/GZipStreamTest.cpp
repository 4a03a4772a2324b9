// Tests for the gzip streams against the gzip program and zlib's own gzip reader.
#include "zq/GZipInputStream.h"
#include "zq/GZipOutputStream.h"

#include "TempFolder.h"
#include "zq/FileOutputStream.h"
#include "zq/MemoryStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>

namespace {

using zq::test::ReadFile;
using zq::test::WriteFile;

// Text that compresses well, then noise that does not: both code paths of deflate.
std::string SampleBytes(size_t size)
{
    std::string bytes;
    std::mt19937 random(7);
    while (bytes.size() < size / 2) {
        bytes += "the quick brown fox " + std::to_string(random() % 1000) + "\n";
    }
    while (bytes.size() < size) {
        bytes.push_back(static_cast<char>(random()));
    }
    return bytes;
}

// Reads everything the stream gives in reads of `chunk` bytes.
std::string InflateAll(const std::string& compressed, size_t chunk, bool* error = nullptr)
{
    zq::MemoryInputStream source(compressed.data(), compressed.size());
    zq::GZipInputStream in(&source, 4096);
    std::string out;
    std::string buffer(chunk, '\0');
    while (const uint64_t got = in.Read(buffer.data(), chunk)) {
        out.append(buffer.data(), got);
    }
    if (error) {
        *error = in.HasError();
    }
    return out;
}

std::string DeflateWithOurStream(const std::string& bytes, size_t chunk)
{
    zq::SharedByteBuffer buffer;
    {
        zq::MemoryBufferStream target(buffer);
        zq::GZipOutputStream out(&target, 4096);
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            out.Write(bytes.data() + at, std::min(chunk, bytes.size() - at));
        }
    }
    return std::string(buffer->begin(), buffer->end());
}

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

std::string ReadWithGzread(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    std::string out;
    char buffer[8192];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(got, 0);
    gzclose(file);
    return out;
}

TEST(GZipOutputStream, MembersAreReadByTheGzipProgramAndByGzread)
{
    zq::test::TempFolder dir;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{300000}}) {
        const std::string bytes = SampleBytes(size);
        WriteFile(dir / "ours.gz", DeflateWithOurStream(bytes, 777));
        ASSERT_EQ(Shell("gzip -t " + std::string(dir / "ours.gz")), 0) << size;
        ASSERT_EQ(Shell("gzip -dc " + std::string(dir / "ours.gz") + " > " + std::string(dir / "ours.out")), 0);
        EXPECT_EQ(ReadFile(dir / "ours.out"), bytes) << size;
        EXPECT_EQ(ReadWithGzread(std::string(dir / "ours.gz")), bytes) << size;
    }
}

TEST(GZipOutputStream, WritesToAFileStream)
{
    zq::test::TempFolder dir;
    const std::string bytes = SampleBytes(50000);
    zq::FileOutputStream file(std::fopen((dir / "f.gz").c_str(), "wb"));
    {
        zq::GZipOutputStream out(&file, 4096);
        out.Write(bytes.data(), bytes.size());
        out.Close(); // closes the file too
        EXPECT_TRUE(out.IsClosed());
        EXPECT_FALSE(out.HasError());
    }
    EXPECT_EQ(ReadWithGzread(std::string(dir / "f.gz")), bytes);
}

TEST(GZipOutputStream, FinishesOnceWhetherFlushedOrDestroyed)
{
    const std::string bytes = SampleBytes(20000);
    zq::SharedByteBuffer buffer;
    zq::MemoryBufferStream target(buffer);
    {
        zq::GZipOutputStream out(&target, 4096);
        out.Write(bytes.data(), bytes.size());
        out.Flush();
        const size_t finished = buffer->size();
        EXPECT_EQ(out.Write("late", 4), 0u) << "a finished member takes no more bytes";
        EXPECT_TRUE(out.HasError());
        out.Flush();
        EXPECT_EQ(buffer->size(), finished);
    }
    EXPECT_FALSE(target.IsClosed()) << "the target stays open";
    EXPECT_EQ(InflateAll(std::string(buffer->begin(), buffer->end()), 4096), bytes);
}

class GZipInputFromGzip : public ::testing::Test
{
protected:
    // `bytes` compressed by the gzip program at level 9.
    std::string Gzip9(const std::string& bytes, const char* name)
    {
        WriteFile(mDir / name, bytes);
        EXPECT_EQ(Shell("gzip -9 -f " + std::string(mDir / name)), 0);
        return ReadFile(std::string(mDir / name) + ".gz");
    }

    zq::test::TempFolder mDir;
};

TEST_F(GZipInputFromGzip, ReadsFilesOfTheGzipProgramExactly)
{
    for (const size_t size : {size_t{0}, size_t{5}, size_t{400000}}) {
        const std::string bytes = SampleBytes(size);
        const std::string compressed = Gzip9(bytes, "plain");
        bool error = true;
        for (const size_t chunk : {size_t{1}, size_t{1000}, size_t{1} << 20}) {
            EXPECT_EQ(InflateAll(compressed, chunk, &error), bytes) << size << " in reads of " << chunk;
            EXPECT_FALSE(error);
        }
        zq::MemoryInputStream source(compressed.data(), compressed.size());
        zq::GZipInputStream in(&source, 4096);
        const zq::ByteVector all = in.ReadAll();
        EXPECT_EQ(std::string(all.begin(), all.end()), bytes);
        EXPECT_TRUE(in.IsFinished());
        EXPECT_EQ(in.GetErrorText(), nullptr);
    }
}

TEST_F(GZipInputFromGzip, StopsAtTheEndOfTheFirstMember)
{
    const std::string first = SampleBytes(10000);
    const std::string compressed = Gzip9(first, "a") + Gzip9("second member", "b") + "trailing junk";
    bool error = true;
    EXPECT_EQ(InflateAll(compressed, 4096, &error), first);
    EXPECT_FALSE(error);
}

TEST_F(GZipInputFromGzip, DamagedDataFailsWithAReason)
{
    const std::string bytes = SampleBytes(100000);
    const std::string good = Gzip9(bytes, "c");

    struct Case
    {
        const char* what;
        std::string data;
        // Damage inside the data shows only at the CRC check, after the bytes went out.
        bool deliveredBytesIntact = true;
    };
    std::string corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x55;
    std::string badCrc = good;
    badCrc[badCrc.size() - 6] ^= 1;
    std::string zlibWrapped(compressBound(bytes.size()), '\0');
    uLongf zlibSize = zlibWrapped.size();
    compress(reinterpret_cast<Bytef*>(zlibWrapped.data()), &zlibSize, reinterpret_cast<const Bytef*>(bytes.data()),
             bytes.size());
    zlibWrapped.resize(zlibSize);
    const Case cases[] = {
        {"truncated in the data", good.substr(0, good.size() / 3)},
        {"truncated in the trailer", good.substr(0, good.size() - 3)},
        {"truncated in the header", good.substr(0, 5)},
        {"empty", ""},
        {"corrupt", corrupt, false},
        {"wrong CRC", badCrc},
        {"zlib wrapper", zlibWrapped},
    };
    for (const Case& c : cases) {
        zq::MemoryInputStream source(c.data.data(), c.data.size());
        zq::GZipInputStream in(&source, 4096);
        std::string out(bytes.size() + 10, '\0');
        uint64_t total = 0;
        while (const uint64_t got = in.Read(out.data() + total, 1000)) {
            total += got;
        }
        EXPECT_TRUE(in.HasError()) << c.what;
        ASSERT_NE(in.GetErrorText(), nullptr) << c.what;
        EXPECT_FALSE(in.IsFinished()) << c.what;
        EXPECT_LE(total, bytes.size()) << c.what;
        if (c.deliveredBytesIntact) {
            EXPECT_TRUE(out.compare(0, total, bytes, 0, total) == 0) << c.what << ": " << in.GetErrorText();
        }
        EXPECT_EQ(in.Read(out.data(), 10), 0u) << c.what;
    }
}

// A caller that knows the member's length asks for exactly that and reads no further, so
// the read that delivers the last byte must already have checked the trailer.
TEST_F(GZipInputFromGzip, ReadOfExactlyTheMembersLengthChecksItsEnd)
{
    const std::string bytes = SampleBytes(3000);
    const std::string good = Gzip9(bytes, "exact");
    const auto flipped = [&](size_t fromEnd) {
        std::string data = good;
        data[data.size() - fromEnd] ^= 1;
        return data;
    };
    const auto cut = [&](size_t fromEnd) { return good.substr(0, good.size() - fromEnd); };
    struct Case
    {
        const char* what;
        std::string data;
        bool intact;
    };
    const Case cases[] = {
        {"intact", good, true},
        {"intact, then other bytes", good + "more", true},
        {"wrong CRC", flipped(8), false},
        {"wrong length", flipped(4), false},
        {"cut in the length", cut(2), false},
        {"cut in the CRC", cut(6), false},
        {"cut before the trailer", cut(8), false},
    };
    for (const Case& c : cases) {
        // Buffers that hold the whole member, and ones that bring the trailer in later reads.
        for (const uint32_t bufferSize : {4096u, 64u, 1u}) {
            zq::MemoryInputStream source(c.data.data(), c.data.size());
            zq::GZipInputStream in(&source, bufferSize);
            std::string out(bytes.size(), '\0');
            EXPECT_EQ(in.Read(out.data(), out.size()), bytes.size()) << c.what << ", buffer " << bufferSize;
            EXPECT_EQ(out, bytes) << c.what;
            EXPECT_EQ(in.IsFinished(), c.intact) << c.what << ", buffer " << bufferSize;
            EXPECT_EQ(in.HasError(), !c.intact) << c.what << ", buffer " << bufferSize;
        }
    }
}

// Checking the end must not swallow content: a read one byte short of the member leaves
// the last byte for the next read.
TEST_F(GZipInputFromGzip, ReadShortOfTheEndLeavesTheRest)
{
    const std::string bytes = SampleBytes(3000);
    const std::string good = Gzip9(bytes, "short");
    for (const uint32_t bufferSize : {4096u, 1u}) {
        zq::MemoryInputStream source(good.data(), good.size());
        zq::GZipInputStream in(&source, bufferSize);
        std::string out(bytes.size(), '\0');
        ASSERT_EQ(in.Read(out.data(), bytes.size() - 1), bytes.size() - 1);
        EXPECT_FALSE(in.IsFinished());
        ASSERT_EQ(in.Read(out.data() + bytes.size() - 1, 10), 1u);
        EXPECT_TRUE(in.IsFinished());
        EXPECT_FALSE(in.HasError());
        EXPECT_EQ(out, bytes);
    }
}

} // namespace
