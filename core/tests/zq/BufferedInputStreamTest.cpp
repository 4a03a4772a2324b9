// Tests for the buffered input stream: buffer refills, direct reads, seeks inside and outside the buffer.
#include "zq/BufferedInputStream.h"

#include "zq/Assert.h"
#include "zq/MemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return v;
}

// A memory source that counts what the buffered stream asks of it and can hide its position.
class CountingSource : public zq::MemoryInputStream
{
public:
    CountingSource(const std::vector<uint8_t>& data, bool canTell = true)
        : zq::MemoryInputStream(data.data(), data.size()), mCanTell(canTell)
    {}

    uint64_t Read(void* destination, uint64_t n) override
    {
        ++reads;
        lastReadSize = n;
        return MemoryInputStream::Read(destination, n);
    }
    void Seek(int64_t offset, int whence) override
    {
        ++seeks;
        MemoryInputStream::Seek(offset, whence);
    }
    int64_t Tell() override { return mCanTell ? MemoryInputStream::Tell() : -1; }
    int64_t RealPosition() { return MemoryInputStream::Tell(); }

    int reads = 0;
    int seeks = 0;
    uint64_t lastReadSize = 0;

private:
    bool mCanTell;
};

struct Fixture
{
    explicit Fixture(size_t size, int32_t bufferSize, bool canTell = true)
        : data(Pattern(size)), source(new CountingSource(data, canTell)), stream(source, bufferSize)
    {}

    std::vector<uint8_t> Expect(size_t from, size_t n) const { return {data.begin() + from, data.begin() + from + n}; }
    std::vector<uint8_t> Read(size_t n)
    {
        std::vector<uint8_t> out(n);
        out.resize(stream.Read(out.data(), n));
        return out;
    }

    std::vector<uint8_t> data;
    zq::Ref<CountingSource> source;
    zq::BufferedInputStream stream;
};

TEST(BufferedInputStream, SmallReadFillsBufferAndRelativeSeekStaysInside)
{
    Fixture f(100, 4096);
    EXPECT_EQ(f.Read(10), f.Expect(0, 10));
    EXPECT_EQ(f.source->reads, 1);
    EXPECT_EQ(f.source->lastReadSize, 4096u);
    EXPECT_EQ(f.source->RealPosition(), 100);
    EXPECT_EQ(f.stream.Tell(), 10);

    f.stream.Seek(5, zq::kSeekCur);
    EXPECT_EQ(f.source->seeks, 0);
    EXPECT_EQ(f.stream.Tell(), 15);
    EXPECT_EQ(f.Read(5), f.Expect(15, 5));
    EXPECT_EQ(f.source->reads, 1);

    // Backwards inside the buffer is free as well.
    f.stream.Seek(-20, zq::kSeekCur);
    EXPECT_EQ(f.source->seeks, 0);
    EXPECT_EQ(f.Read(3), f.Expect(0, 3));
}

TEST(BufferedInputStream, LargeReadBypassesBufferThenRelativeSeekLeavesIt)
{
    Fixture f(10000, 4096);
    EXPECT_EQ(f.Read(4196), f.Expect(0, 4196));
    EXPECT_EQ(f.source->reads, 1);
    EXPECT_EQ(f.source->lastReadSize, 4196u);
    EXPECT_EQ(f.stream.Tell(), 4196);

    EXPECT_EQ(f.Read(10), f.Expect(4196, 10));
    EXPECT_EQ(f.source->lastReadSize, 4096u);
    EXPECT_EQ(f.source->RealPosition(), 4196 + 4096);
    EXPECT_EQ(f.stream.Tell(), 4206);

    f.stream.Seek(-100, zq::kSeekCur);
    EXPECT_EQ(f.source->seeks, 1);
    EXPECT_EQ(f.source->RealPosition(), 4106);
    EXPECT_EQ(f.stream.Tell(), 4106);
    EXPECT_EQ(f.Read(300), f.Expect(4106, 300));
}

TEST(BufferedInputStream, ReadLargerThanBufferWithEmptyBufferGoesStraightToSource)
{
    Fixture f(6000, 4096);
    EXPECT_EQ(f.Read(5000), f.Expect(0, 5000));
    EXPECT_EQ(f.source->reads, 1);
    EXPECT_EQ(f.stream.Tell(), 5000);
    // The buffer stayed empty: the next small read refills from 5000.
    EXPECT_EQ(f.Read(1), f.Expect(5000, 1));
    EXPECT_EQ(f.source->reads, 2);
    EXPECT_EQ(f.source->RealPosition(), 6000);
}

TEST(BufferedInputStream, ReadSpanningBufferedAndFreshBytes)
{
    Fixture f(1000, 64);
    EXPECT_EQ(f.Read(10), f.Expect(0, 10));
    // 54 from the buffer, then the remaining 146 (at least the buffer size) directly.
    EXPECT_EQ(f.Read(200), f.Expect(10, 200));
    EXPECT_EQ(f.source->lastReadSize, 146u);
    EXPECT_EQ(f.stream.Tell(), 210);
    // 54 from the buffer, then 10 through a refill.
    EXPECT_EQ(f.Read(30), f.Expect(210, 30));
    EXPECT_EQ(f.Read(60), f.Expect(240, 60));
    EXPECT_EQ(f.stream.Tell(), 300);
}

TEST(BufferedInputStream, ZeroSizedBufferReadsDirectly)
{
    Fixture f(50, 0);
    EXPECT_EQ(f.Read(20), f.Expect(0, 20));
    EXPECT_EQ(f.Read(40), f.Expect(20, 30));
    EXPECT_EQ(f.Read(1).size(), 0u);
    EXPECT_EQ(f.stream.Tell(), 50);
}

int gAsserts = 0;

TEST(BufferedInputStream, NegativeBufferSizeAssertsAndReadsUnbuffered)
{
    gAsserts = 0;
    zq::SetAssertObserver([](const char*, const char*, int) { ++gAsserts; });
    Fixture f(20, -1);
    zq::SetAssertObserver(nullptr);
    EXPECT_EQ(gAsserts, 1);
    EXPECT_EQ(f.Read(5), f.Expect(0, 5));
    EXPECT_EQ(f.source->lastReadSize, 5u);
}

TEST(BufferedInputStream, ReadsEndAtTheEndOfTheSource)
{
    Fixture f(100, 16);
    f.stream.Seek(90, zq::kSeekSet);
    EXPECT_EQ(f.Read(30), f.Expect(90, 10));
    EXPECT_EQ(f.Read(30).size(), 0u);
    EXPECT_EQ(f.stream.Tell(), 100);
    EXPECT_EQ(f.stream.GetSize(), 100);
    EXPECT_FALSE(f.stream.HasError());
}

TEST(BufferedInputStream, AbsoluteAndEndSeeksEmptyTheBuffer)
{
    Fixture f(300, 32);
    EXPECT_EQ(f.Read(4), f.Expect(0, 4));
    f.stream.Seek(200, zq::kSeekSet);
    EXPECT_EQ(f.stream.Tell(), 200);
    EXPECT_EQ(f.Read(40), f.Expect(200, 40));
    f.stream.Seek(-10, zq::kSeekEnd);
    EXPECT_EQ(f.stream.Tell(), 290);
    EXPECT_EQ(f.Read(20), f.Expect(290, 10));
}

TEST(BufferedInputStream, DirectPointerComesFromTheSourceAtTheLogicalPosition)
{
    Fixture f(100, 32);
    EXPECT_EQ(f.Read(5), f.Expect(0, 5));
    const uint8_t* p = f.stream.GetDirectPointer(8);
    EXPECT_EQ(p, f.data.data() + 5);
    EXPECT_EQ(f.stream.Tell(), 13);
    EXPECT_EQ(f.Read(2), f.Expect(13, 2));
    EXPECT_EQ(f.stream.GetDirectPointer(200), nullptr);
}

// A source without a position still reads and seeks correctly; only Tell is unknown.
TEST(BufferedInputStream, SourceWithoutPositionSeeksRelatively)
{
    Fixture f(1000, 64, /*canTell=*/false);
    EXPECT_EQ(f.Read(10), f.Expect(0, 10));
    EXPECT_EQ(f.stream.Tell(), -1);
    f.stream.Seek(100, zq::kSeekCur);
    EXPECT_EQ(f.source->RealPosition(), 110);
    EXPECT_EQ(f.Read(10), f.Expect(110, 10));
    f.stream.Seek(-50, zq::kSeekCur);
    EXPECT_EQ(f.Read(10), f.Expect(70, 10));
    EXPECT_EQ(f.stream.GetDirectPointer(4), f.data.data() + 80);
    EXPECT_EQ(f.Read(4), f.Expect(84, 4));
}

TEST(BufferedInputStream, RetainsItsSource)
{
    const std::vector<uint8_t> data = Pattern(8);
    zq::Ref<CountingSource> source(new CountingSource(data));
    {
        zq::BufferedInputStream stream(source, 4);
        EXPECT_EQ(source->GetRefCount(), 2);
    }
    EXPECT_EQ(source->GetRefCount(), 1);
}

} // namespace
