// Tests for the stream defaults and the memory-backed streams: short reads, seeks, overflow and sharing.
#include "zq/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

std::vector<uint8_t> Iota(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(1));
    return v;
}

TEST(MemoryInputStream, ShortReadsAndDirectPointersAtTheEnd)
{
    const std::vector<uint8_t> data = Iota(10);
    zq::MemoryInputStream s(data.data(), data.size());
    s.Seek(8, zq::kSeekSet);
    uint8_t out[5] = {};
    EXPECT_EQ(s.Read(out, 5), 2u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(s.Tell(), 10);
    EXPECT_EQ(s.Read(out, 5), 0u);
    EXPECT_FALSE(s.HasError());
    EXPECT_EQ(s.GetDirectPointer(1), nullptr);
    EXPECT_EQ(s.GetDirectPointer(0), data.data() + 10);
    EXPECT_EQ(s.Tell(), 10);

    s.Seek(2, zq::kSeekSet);
    EXPECT_EQ(s.GetDirectPointer(3), data.data() + 2);
    EXPECT_EQ(s.Tell(), 5);
    EXPECT_EQ(s.GetCurrentPointer(), data.data() + 5);
    EXPECT_EQ(s.GetDirectPointer(6), nullptr);
    EXPECT_EQ(s.Tell(), 5);
}

TEST(MemoryInputStream, SeeksClampOnlyRelativeMovesComparedUnsigned)
{
    const std::vector<uint8_t> data = Iota(10);
    zq::MemoryInputStream s(data.data(), data.size());
    struct Step
    {
        int64_t mStart, mOffset;
        int mWhence;
        int64_t mExpected;
    };
    for (const Step& c : {Step{1, -2, zq::kSeekCur, 10}, Step{1, -1, zq::kSeekCur, 0}, Step{4, 100, zq::kSeekCur, 10},
                          Step{4, 3, zq::kSeekCur, 7}, Step{0, 25, zq::kSeekSet, 25}, Step{0, -3, zq::kSeekEnd, 7},
                          Step{0, 5, zq::kSeekEnd, 15}, Step{4, 2, 7, 4}}) {
        s.Seek(c.mStart, zq::kSeekSet);
        s.Seek(c.mOffset, c.mWhence);
        EXPECT_EQ(s.Tell(), c.mExpected) << c.mStart << " " << c.mOffset << " " << c.mWhence;
    }
}

TEST(MemoryInputStream, PositionsPastTheEndYieldNothing)
{
    const std::vector<uint8_t> data = Iota(10);
    zq::MemoryInputStream s(data.data(), data.size());
    uint8_t out[4];
    for (int64_t position : {int64_t(11), int64_t(1) << 40, int64_t(-1)}) {
        s.Seek(position, zq::kSeekSet);
        EXPECT_EQ(s.Read(out, sizeof out), 0u) << position;
        EXPECT_EQ(s.GetDirectPointer(0), nullptr) << position;
        EXPECT_EQ(s.GetDirectPointer(1), nullptr) << position;
    }
    s.Seek(-20, zq::kSeekEnd);
    EXPECT_EQ(s.Read(out, sizeof out), 0u);
}

TEST(MemoryInputStream, SetDataWithNullViewsNothing)
{
    const std::vector<uint8_t> data = Iota(10);
    zq::MemoryInputStream s(data.data(), data.size());
    s.Seek(4, zq::kSeekSet);
    s.SetData(nullptr, 100);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Tell(), 0);
    uint8_t out[1];
    EXPECT_EQ(s.Read(out, 1), 0u);
}

TEST(MemoryInputStream, KeepsItsOwnerMapAlive)
{
    zq::Ref<zq::OwnerMemoryMap> map = zq::OwnerMemoryMap::Allocate(16);
    std::memset(map->GetData(), 0x5A, 16);
    zq::Ref<zq::MemoryInputStream> s(new zq::MemoryInputStream(map.Get()));
    EXPECT_EQ(map->GetRefCount(), 2);
    map = nullptr;
    EXPECT_EQ(s->GetSize(), 16);
    zq::ByteVector all = s->ReadAll();
    EXPECT_EQ(all, zq::ByteVector(16, 0x5A)); // the sanitizer presets catch a freed owner
    s = nullptr;
}

TEST(ArrayInputStream, ViewsItsVectorAfterSync)
{
    zq::ArrayInputStream s;
    EXPECT_EQ(s.GetSize(), 0);
    s.GetBytes() = {1, 2, 3};
    EXPECT_EQ(s.GetSize(), 0);
    s.SyncView();
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s.GetDirectPointer(3)[2], 3);
}

// A stream that cannot tell its size or position and records the sizes it is asked for.
class UnsizedStream : public zq::IInputStream
{
public:
    explicit UnsizedStream(std::vector<uint8_t> bytes) : mInner(nullptr, 0), mBytes(std::move(bytes))
    {
        mInner.SetData(mBytes.data(), mBytes.size());
    }
    int64_t GetSize() override { return -1; }
    int64_t Tell() override { return -1; }
    void Seek(int64_t, int) override {}
    uint64_t Read(void* d, uint64_t n) override
    {
        mRequests.push_back(n);
        return mInner.Read(d, n);
    }

    zq::MemoryInputStream mInner;
    std::vector<uint8_t> mBytes;
    std::vector<uint64_t> mRequests;
};

TEST(InputStreamReadAll, GrowsChunksByThreeEighthsWhenTheSizeIsUnknown)
{
    const std::vector<uint8_t> data = Iota(5632);
    UnsizedStream s(data);
    zq::ByteVector out;
    s.ReadAll(out);
    EXPECT_EQ(s.mRequests, (std::vector<uint64_t>{5632, 7744}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), data);

    UnsizedStream longer(Iota(20000));
    zq::ByteVector appended{7, 7};
    longer.ReadAll(appended);
    EXPECT_EQ(longer.mRequests, (std::vector<uint64_t>{5632, 7744, 10648}));
    ASSERT_EQ(appended.size(), 20002u);
    EXPECT_EQ(appended[0], 7);
    EXPECT_EQ(std::memcmp(appended.data() + 2, longer.mBytes.data(), 20000), 0);
}

// Claims more bytes than it delivers, as a failing file does.
class FailingStream : public zq::MemoryInputStream
{
public:
    using MemoryInputStream::MemoryInputStream;
    int64_t GetSize() override { return 100; }
    bool HasError() override { return Tell() == 10; }
};

TEST(InputStreamReadAll, KnownSizeReplacesTheVectorAndKeepsOnlyWhatWasRead)
{
    const std::vector<uint8_t> data = Iota(10);
    zq::MemoryInputStream s(data.data(), data.size());
    s.Seek(3, zq::kSeekSet);
    zq::ByteVector out{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    s.ReadAll(out);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(data.begin() + 3, data.end()));

    FailingStream failing(data.data(), data.size());
    zq::ByteVector partial = failing.ReadAll();
    EXPECT_EQ(partial.size(), 10u);
    EXPECT_TRUE(failing.HasError());
}

TEST(InputStreamMD5, MatchesKnownDigestsAndRewinds)
{
    // Digests from Python's hashlib and base64 modules.
    zq::MemoryInputStream empty(nullptr, 0);
    EXPECT_EQ(empty.ComputeMD5Base64(), "1B2M2Y8AsgTpgAmY7PhCfg==");
    const char* fox = "The quick brown fox jumps over the lazy dog";
    zq::MemoryInputStream s(fox, std::strlen(fox));
    s.Seek(7, zq::kSeekSet);
    EXPECT_EQ(s.ComputeMD5Base64(), "nhB9nTcrtoJr2B01QqQZ1g==");
    EXPECT_EQ(s.Tell(), 0);
    // More than one 4096-byte read.
    std::vector<uint8_t> big(10000);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<uint8_t>(i % 251);
    }
    zq::MemoryInputStream bigStream(big.data(), big.size());
    EXPECT_EQ(bigStream.ComputeMD5Base64(), "u/HHdTj5fO6x4DEm7ao1lA==");
}

TEST(MemoryOutputStream, DropsWhatDoesNotFitAndFlagsOverflow)
{
    uint8_t buffer[4] = {};
    zq::MemoryOutputStream s(buffer, sizeof buffer);
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_EQ(s.Write("abcdef", 6), 4u);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(s.Write("x", 1), 0u);
    EXPECT_EQ(s.Tell(), 4);
    s.Close();
    EXPECT_TRUE(s.IsClosed());

    uint8_t guarded[8] = {};
    zq::MemoryOutputStream past(guarded, 4); // bytes 4..7 must stay untouched
    EXPECT_EQ(past.Write("", 0), 0u);
    EXPECT_FALSE(past.HasError());
    for (auto [offset, whence] :
         {std::pair{6, zq::kSeekSet}, std::pair{1, zq::kSeekEnd}, std::pair{-8, zq::kSeekCur}}) {
        past.Seek(offset, whence);
        EXPECT_EQ(past.Write("zz", 2), 0u);
    }
    EXPECT_TRUE(past.HasError());
    EXPECT_EQ(std::vector<uint8_t>(guarded, guarded + 8), std::vector<uint8_t>(8, 0));
}

TEST(SharedByteBuffer, HandlesShareOneVectorAndTheLastFreesIt)
{
    zq::SharedByteBuffer a;
    ASSERT_NE(a.Get(), nullptr);
    {
        zq::SharedByteBuffer b(a);
        zq::SharedByteBuffer c(b);
        EXPECT_EQ(a.GetShareCount(), 3u);
        c->push_back(42);
        EXPECT_EQ(a->size(), 1u);
        zq::SharedByteBuffer d;
        d = c;
        EXPECT_EQ(a.GetShareCount(), 4u);
        const zq::SharedByteBuffer& same = d;
        d = same;
        EXPECT_EQ(a.GetShareCount(), 4u);
    }
    EXPECT_EQ(a.GetShareCount(), 1u);
    EXPECT_EQ((*a.Get())[0], 42);

    zq::SharedByteBuffer none(nullptr);
    zq::SharedByteBuffer copy(none);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(none.GetShareCount(), 1u);
    EXPECT_EQ(copy.GetShareCount(), 1u);
    copy = a;
    EXPECT_EQ(a.GetShareCount(), 2u);
}

TEST(MemoryBufferStream, WritesPastTheEndZeroFillTheGap)
{
    zq::SharedByteBuffer buffer;
    {
        zq::MemoryBufferStream s(buffer);
        s.Seek(3, zq::kSeekSet);
        EXPECT_EQ(s.Write("ab", 2), 2u);
        EXPECT_EQ(s.Tell(), 5);
        EXPECT_EQ(s.Write("", 0), 0u);
        s.Seek(0, zq::kSeekSet);
        uint8_t out[8] = {};
        EXPECT_EQ(s.Read(out, sizeof out), 5u);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0, 0, 0, 'a', 'b'}));
        s.Seek(-1, zq::kSeekEnd);
        EXPECT_EQ(s.Write("XY", 2), 2u);
        EXPECT_EQ(s.GetSize(), 6);
        s.Close();
        s.Close();
        EXPECT_TRUE(s.IsClosed());
        EXPECT_FALSE(s.HasError());
    }
    EXPECT_EQ(std::vector<uint8_t>(buffer->begin(), buffer->end()), (std::vector<uint8_t>{0, 0, 0, 'a', 'X', 'Y'}));
}

TEST(MemoryBufferStream, RefusesWritesItCannotKeep)
{
    zq::SharedByteBuffer none(nullptr);
    zq::MemoryBufferStream detached(none);
    EXPECT_EQ(detached.GetSize(), 0);
    EXPECT_EQ(detached.Write("a", 1), 0u);
    EXPECT_TRUE(detached.HasError());

    zq::SharedByteBuffer buffer;
    zq::MemoryBufferStream negative(buffer);
    negative.Seek(-4, zq::kSeekSet);
    EXPECT_EQ(negative.Write("a", 1), 0u);
    EXPECT_TRUE(negative.HasError());
    EXPECT_TRUE(buffer->empty());
}

} // namespace
