// Tests for memory maps: file range alignment, copy-on-write, failure and lifetime.
#include "zq/MemoryMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// A temporary file of `size` bytes where byte i holds i * 7 (mod 256).
class TempFile
{
public:
    explicit TempFile(size_t size)
    {
        char name[] = "/tmp/zq_memorymap_XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        mPath = name;
        mBytes.resize(size);
        for (size_t i = 0; i < size; ++i) {
            mBytes[i] = static_cast<uint8_t>(i * 7);
        }
        EXPECT_EQ(write(fd, mBytes.data(), size), static_cast<ssize_t>(size));
        close(fd);
    }
    ~TempFile() { unlink(mPath.c_str()); }

    int Open() const { return open(mPath.c_str(), O_RDONLY); }
    std::vector<uint8_t> ReadBack() const
    {
        std::vector<uint8_t> out(mBytes.size());
        int fd = Open();
        EXPECT_EQ(read(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
        close(fd);
        return out;
    }

    std::string mPath;
    std::vector<uint8_t> mBytes;
};

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST(MemoryMap, OffsetIsAlignedDownAndTheViewStartsAfterTheLeadIn)
{
    TempFile file(80000);
    int fd = file.Open();
    zq::Ref<zq::PosixMemoryMap> map(new zq::PosixMemoryMap(fd, 70000, 100));
    ASSERT_NE(map->GetData(), nullptr);
    EXPECT_EQ(map->GetLength(), 100u);
    EXPECT_EQ(map->GetMappingLength(), 4464u + 100u);
    EXPECT_EQ(static_cast<uint8_t*>(map->GetData()), static_cast<uint8_t*>(map->GetMappingStart()) + 4464);
    EXPECT_EQ(std::memcmp(map->GetData(), file.mBytes.data() + 70000, 100), 0);
    EXPECT_TRUE(map->IsExternalMemory());

    zq::Ref<zq::PosixMemoryMap> atZero(new zq::PosixMemoryMap(file.Open(), 0, 10));
    EXPECT_EQ(atZero->GetData(), atZero->GetMappingStart());
    EXPECT_EQ(std::memcmp(atZero->GetData(), file.mBytes.data(), 10), 0);
}

TEST(MemoryMap, OffsetsBeyondFourGigabytesAreAlignedAtFullWidth)
{
    // A sparse file: only the bytes at the far offset are stored.
    char name[] = "/tmp/zq_memorymap_big_XXXXXX";
    int writer = mkstemp(name);
    ASSERT_GE(writer, 0);
    constexpr uint64_t kOffset = 5'000'000'000;
    const char marker[] = "far bytes";
    const bool written =
        pwrite(writer, marker, sizeof(marker), static_cast<off_t>(kOffset)) == static_cast<ssize_t>(sizeof(marker));
    close(writer);
    if (!written) {
        unlink(name);
        GTEST_SKIP() << "the temporary folder cannot hold a file past 4 GiB";
    }
    {
        zq::Ref<zq::PosixMemoryMap> map(new zq::PosixMemoryMap(open(name, O_RDONLY), kOffset, sizeof(marker)));
        ASSERT_NE(map->GetData(), nullptr);
        EXPECT_EQ(map->GetMappingLength(), 61952u + sizeof(marker)); // aligned offset 4,999,938,048
        EXPECT_EQ(static_cast<uint8_t*>(map->GetData()), static_cast<uint8_t*>(map->GetMappingStart()) + 61952);
        EXPECT_EQ(std::memcmp(map->GetData(), marker, sizeof(marker)), 0);
    }
    unlink(name);
}

TEST(MemoryMap, WritesThroughAFileMapNeverReachTheFile)
{
    TempFile file(4096);
    zq::Ref<zq::PosixMemoryMap> map(new zq::PosixMemoryMap(file.Open(), 0, 4096));
    ASSERT_NE(map->GetData(), nullptr);
    std::memset(map->GetData(), 0xAB, 4096);
    EXPECT_EQ(static_cast<uint8_t*>(map->GetData())[17], 0xAB);
    EXPECT_EQ(file.ReadBack(), file.mBytes);
}

TEST(MemoryMap, FailedMappingsAreEmptyAndStillCloseTheDescriptor)
{
    TempFile file(1000);
    struct Case
    {
        const char* mWhat;
        uint64_t mOffset;
        uint64_t mLength;
    };
    for (const Case& c : {Case{"past the end", 900, 200}, Case{"offset beyond", 5000, 1}, Case{"nothing", 0, 0}}) {
        int fd = file.Open();
        {
            zq::Ref<zq::PosixMemoryMap> map(new zq::PosixMemoryMap(fd, c.mOffset, c.mLength));
            EXPECT_EQ(map->GetData(), nullptr) << c.mWhat;
            EXPECT_EQ(map->GetLength(), 0u) << c.mWhat;
            EXPECT_EQ(map->GetMappingStart(), nullptr) << c.mWhat;
            EXPECT_TRUE(IsOpen(fd));
        }
        EXPECT_FALSE(IsOpen(fd)) << c.mWhat;
    }
    zq::Ref<zq::PosixMemoryMap> invalid(new zq::PosixMemoryMap(-1, 0, 100));
    EXPECT_EQ(invalid->GetData(), nullptr);
    EXPECT_EQ(invalid->GetLength(), 0u);
}

TEST(MemoryMap, PlacementNeverReplacesAnExistingMapping)
{
    TempFile file(4096);
    void* occupied = mmap(nullptr, 65536, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(occupied, MAP_FAILED);
    {
        zq::Ref<zq::PosixMemoryMap> refused(new zq::PosixMemoryMap(file.Open(), 0, 4096, occupied));
        EXPECT_EQ(refused->GetData(), nullptr);
    }
    munmap(occupied, 65536);
    zq::Ref<zq::PosixMemoryMap> placed(new zq::PosixMemoryMap(file.Open(), 0, 4096, occupied));
    EXPECT_EQ(placed->GetData(), occupied);
    EXPECT_EQ(std::memcmp(placed->GetData(), file.mBytes.data(), 4096), 0);
}

TEST(MemoryMap, BytesStayValidUntilTheLastReferenceGoes)
{
    TempFile file(100);
    int fd = file.Open();
    zq::Ref<zq::MemoryMap> kept;
    const uint8_t* data = nullptr;
    {
        zq::Ref<zq::PosixMemoryMap> map(new zq::PosixMemoryMap(fd, 10, 20));
        kept = map;
        data = static_cast<const uint8_t*>(map->GetData());
    }
    EXPECT_TRUE(IsOpen(fd));
    EXPECT_EQ(std::memcmp(data, file.mBytes.data() + 10, 20), 0);
    kept = nullptr;
    EXPECT_FALSE(IsOpen(fd));
}

TEST(MemoryMap, OwnerMapsFreeWithTheMatchingDeallocation)
{
    // The sanitizer presets report a mismatched or missing free.
    zq::Ref<zq::OwnerMemoryMap> engine = zq::OwnerMemoryMap::Allocate(64);
    ASSERT_NE(engine->GetData(), nullptr);
    EXPECT_EQ(engine->GetLength(), 64u);
    EXPECT_EQ(static_cast<uint8_t*>(engine->GetData())[63], 0);
    EXPECT_FALSE(engine->IsExternalMemory());
    EXPECT_EQ(engine->GetAllocation(), zq::OwnerMemoryMap::Allocation::Engine);

    zq::Ref<zq::OwnerMemoryMap> global(
        new zq::OwnerMemoryMap(::operator new(32), 32, zq::OwnerMemoryMap::Allocation::GlobalOperator));
    EXPECT_EQ(global->GetLength(), 32u);

    zq::Ref<zq::OwnerMemoryMap> empty(
        new zq::OwnerMemoryMap(nullptr, 0, zq::OwnerMemoryMap::Allocation::GlobalOperator));
    EXPECT_TRUE(empty->IsEmpty());
}

TEST(MemoryMap, ToStringShowsThePointerAndLength)
{
    zq::Ref<zq::MemoryMap> empty(new zq::MemoryMap());
    EXPECT_EQ(empty->ToString(), "[unspecified] memory map @0x00000000 - 0 bytes");

    static char bytes[5];
    zq::Ref<zq::MemoryMap> borrowed(new zq::MemoryMap(bytes, sizeof bytes));
    char expected[96];
    std::snprintf(expected, sizeof expected, "[unspecified] memory map @0x%08lx - 5 bytes",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes)));
    EXPECT_EQ(borrowed->ToString(), expected);
    EXPECT_TRUE(borrowed->IsExternalMemory());
}

} // namespace
