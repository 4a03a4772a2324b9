// Published data files: plain files, "01EC" containers and their malformed forms.
#include "PublishedTree.h"

#include <numeric>

namespace {

using namespace pallo_test;
using Pallo::FlatBufferFileContainer;
namespace PublishedFile = Pallo::PublishedFile;

Bytes Unpack(const Bytes& bytes)
{
    const zq::ByteVector in(bytes.begin(), bytes.end());
    const zq::ByteVector out = PublishedFile::UnpackContainer(in);
    return Bytes(out.begin(), out.end());
}

Bytes Counting(size_t n)
{
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

class FlatBufferFileContainerTest : public PublishedTest
{
};

TEST_F(FlatBufferFileContainerTest, PlainFileComesBackByteForByteOnce)
{
    const Bytes table = Fixture("strings_sorted.bin");
    WritePublished("/published/flatbuffers/StringTable/plain.bin", table);
    auto container = FlatBufferFileContainer::Open("/published/flatbuffers/StringTable/plain.bin");
    ASSERT_TRUE(container);
    zq::ByteVector bytes = {9, 9, 9};
    FlatBufferFileContainer::ReadAll(container, bytes);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), table);
    EXPECT_TRUE(PublishedFile::ReadContainer(container).empty()); // the stream is consumed
    EXPECT_TRUE(PublishedFile::ReadContainer(nullptr).empty());
}

TEST_F(FlatBufferFileContainerTest, MissingAndEmptyFilesGiveNoContainer)
{
    WritePublished("/published/flatbuffers/empty.bin", {});
    EXPECT_FALSE(FlatBufferFileContainer::Open("/published/flatbuffers/empty.bin"));
    EXPECT_FALSE(FlatBufferFileContainer::Open("/published/flatbuffers/missing.bin"));
}

TEST_F(FlatBufferFileContainerTest, ContainerUnwrapsThroughTheVirtualFileSystem)
{
    const Bytes table = Fixture("strings_unsorted.bin");
    WritePublished("/published/flatbuffers/wrapped.bin", Container(table));
    auto container = FlatBufferFileContainer::Open("/published/flatbuffers/wrapped.bin");
    ASSERT_TRUE(container);
    const zq::ByteVector bytes = PublishedFile::ReadContainer(container);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), table);
}

TEST_F(FlatBufferFileContainerTest, ContainerEdgeCases)
{
    const Bytes ten = Counting(10);
    Bytes padded = ten;
    padded.resize(16, 0);
    Bytes wrongMagic = Container(ten);
    wrongMagic[3] = 'D';
    struct Case
    {
        const char* what;
        Bytes input;
        Bytes expected;
    };
    const Case cases[] = {
        {"declared length 0", Bytes{'0', '1', 'E', 'C', 0, 0, 0, 0}, {}},
        {"short of the header", Bytes{'0', '1', 'E', 'C', 10, 0}, {}},
        {"magic alone", Bytes{'0', '1', 'E', 'C'}, {}},
        {"shorter than declared: zero tail", Container(ten, 16), padded},
        {"longer than declared", Container(Counting(64), 16), {}},
        {"not a container", wrongMagic, wrongMagic},
        {"three bytes", Bytes{'0', '1', 'E'}, Bytes{'0', '1', 'E'}},
        {"round trip", Container(Counting(5000)), Counting(5000)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unpack(c.input), c.expected) << c.what;
    }
}

// A declared length beyond what an LZ4 block of the payload's size can expand to is
// refused before anything is allocated for it.
TEST_F(FlatBufferFileContainerTest, ForgedDeclaredLengthIsRefused)
{
    const Bytes payload = Container(Counting(10));
    const size_t payloadLength = payload.size() - 8;
    Bytes atBound = Container(Counting(10), payloadLength * 255 + 16);
    Bytes beyond = Container(Counting(10), payloadLength * 255 + 17);
    Bytes huge = Container(Counting(10), 0xFFFFFFFFu);
    EXPECT_EQ(Unpack(atBound).size(), payloadLength * 255 + 16);
    EXPECT_TRUE(Unpack(beyond).empty());
    EXPECT_TRUE(Unpack(huge).empty());
    int result = 0;
    EXPECT_TRUE(PublishedFile::DecompressPayload(payload.data() + 8, 3, 1000, &result).empty());
}

TEST_F(FlatBufferFileContainerTest, GarbageBlockAndMissingKeyGiveEmpty)
{
    Bytes garbage = {'0', '1', 'E', 'C', 100, 0, 0, 0};
    garbage.insert(garbage.end(), 40, 0xFF);
    EXPECT_TRUE(Unpack(garbage).empty());
    zq::ByteCipher::ClearKey(zq::ByteCipher::KeyUse::Published);
    EXPECT_TRUE(Unpack(Container(Counting(10))).empty());
}

} // namespace
