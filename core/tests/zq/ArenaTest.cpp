// Tests of arena paging, destructor order, markers and the arena container allocator.
#include "zq/Arena.h"

#include "zq/stdc/hash_map.h"
#include "zq/stdc/map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zq::Arena;

bool InPage(const Arena::Page* page, const void* p)
{
    return page && p >= page->mpDataStart && p < page->mpDataEnd;
}

// Records the order in which arena-held objects are destroyed.
struct Tracked
{
    std::vector<int>* mpLog;
    int mId;
    Tracked(std::vector<int>* log, int id) : mpLog(log), mId(id) {}
    ~Tracked() { mpLog->push_back(mId); }
};

TEST(Arena, MaxPageSizeFollowsTheModeBits)
{
    struct Case
    {
        uint32_t flags;
        uint64_t factor;
    };
    for (const Case c : {Case{0, 1}, Case{0x2, 4}, Case{0x6, 8}, Case{0xE, 16}, Case{0x7, 8}, Case{0xF, 16},
                         Case{0x4, 1}, Case{0x8, 1}, Case{0xA, 4}}) {
        Arena arena("Test", "Arena", 0x1000, c.flags);
        EXPECT_EQ(arena.GetMaxPageSize(), 0x1000 * c.factor) << c.flags;
    }
}

TEST(Arena, PagesAreSizedByTheMaximumOrTheRequest)
{
    Arena arena("Test", "Arena", 0x1000, 0x6); // maximum page 0x8000
    EXPECT_EQ(arena.GetPageCount(), 0u);       // nothing until the first allocation
    void* a = arena.Allocate(16, 8);
    EXPECT_EQ(arena.GetPageCount(), 1u);
    EXPECT_EQ(arena.GetPageCapacity(), 0x8000u - 32);
    EXPECT_TRUE(InPage(arena.GetCurrentPage(), a));

    // Does not fit the rest: a page of 2 * size + 96, rounded up to 4096.
    const Arena::Page* first = arena.GetCurrentPage();
    void* big = arena.Allocate(0x9000, 16);
    EXPECT_EQ(arena.GetPageCount(), 2u);
    EXPECT_EQ(arena.GetPageCapacity(), (0x8000u - 32) + (0x13000u - 32));
    EXPECT_NE(arena.GetCurrentPage(), first);
    EXPECT_TRUE(InPage(arena.GetCurrentPage(), big));

    // A small request now goes to the new page; the first page's tail waits for a reset.
    void* small = arena.Allocate(8, 8);
    EXPECT_TRUE(InPage(arena.GetCurrentPage(), small));
    EXPECT_FALSE(InPage(first, small));
    EXPECT_EQ(arena.GetAllocatedBytes(), 16u + 0x9000u + 8u);

    // Below 4096 the length is not rounded.
    Arena tiny("Test", "Arena", 64, 0);
    tiny.Allocate(100, 4);
    EXPECT_EQ(tiny.GetPageCapacity(), 2u * 100 + 96 - 32);
}

TEST(Arena, ResetReplaysTheSameAddresses)
{
    Arena arena("Test", "Arena", 0x1000, 0);
    auto run = [&] {
        std::vector<void*> blocks;
        for (size_t size : {24u, 100u, 4000u, 7u, 3000u, 9000u, 1u, 512u}) {
            blocks.push_back(arena.Allocate(size, size % 2 ? 1 : 16));
        }
        return blocks;
    };
    const std::vector<void*> first = run();
    const uint32_t pages = arena.GetPageCount();
    arena.Reset();
    EXPECT_EQ(arena.GetAllocatedBytes(), 0u);
    EXPECT_EQ(run(), first);
    EXPECT_EQ(arena.GetPageCount(), pages); // every page came back from the free list
}

TEST(Arena, ResetWithAModeKeepsOnlyPagesAtTheThreshold)
{
    Arena arena("Test", "Arena", 0x1000, 0x2); // maximum page 0x4000
    void* a = arena.Allocate(64, 8);
    arena.Reset(); // one page so far: the threshold is 0x2000 and the page stays
    EXPECT_EQ(arena.Allocate(64, 8), a);
    EXPECT_EQ(arena.GetPageCount(), 1u);

    for (int i = 0; i < 5; ++i) {
        arena.Allocate(0x1FD0, 8); // two per page: pages of exactly the maximum size
    }
    EXPECT_EQ(arena.GetPageCount(), 3u);
    arena.Reset(); // threshold 0x4000 now exceeds every page's data: all are freed
    arena.Allocate(64, 8);
    EXPECT_EQ(arena.GetPageCount(), 4u);
}

TEST(Arena, AlignmentAndZeroSizeRequests)
{
    Arena arena("Test", "Arena", 256, 0);
    for (size_t alignment = 1; alignment <= 4096; alignment *= 2) {
        auto* p = static_cast<char*>(arena.Allocate(24, alignment));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        std::memset(p, 0x5A, 24); // the sanitizer build checks the block is inside its page
    }

    arena.Allocate(3, 1);
    const Arena::Page* page = arena.GetCurrentPage();
    char* before = page->mpCurrent;
    void* empty = arena.Allocate(0, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(empty) % 8, 0u);
    EXPECT_EQ(page->mpCurrent, static_cast<char*>(empty));
    EXPECT_LT(static_cast<char*>(empty) - before, 8);
    EXPECT_EQ(arena.Allocate(0, 8), empty); // nothing advanced
}

TEST(Arena, LargeBlocksStandAloneZeroFilledAndFreedByReset)
{
    Arena arena("Test", "Arena", 0x1000, Arena::kFlagSeparateLargeBlocks);
    arena.Allocate(16, 8);
    const uint64_t used = arena.GetAllocatedBytes();
    auto* block = static_cast<unsigned char*>(arena.Allocate(0x3000, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_FALSE(InPage(arena.GetCurrentPage(), block));
    EXPECT_EQ(arena.GetPageCount(), 1u);
    for (size_t i = 0; i < 0x3000; ++i) {
        ASSERT_EQ(block[i], 0);
    }
    EXPECT_EQ(arena.GetAllocatedBytes(), used + 24); // only the release record counts
    std::memset(block, 1, 0x3000);
    arena.Reset(); // frees it (the sanitizer build reports a leak otherwise)

    arena.Allocate(0x3000, 8);
    arena.Clear(); // and so does a clear
}

TEST(Arena, DestructorsRunNewestFirstOnResetAndClear)
{
    std::vector<int> log;
    Arena arena("Test", "Arena", 128, 0);
    for (int i = 0; i < 6; ++i) {
        Tracked* t = arena.New<Tracked>(&log, i);
        EXPECT_EQ(t->mId, i);
        arena.Allocate(40, 8); // spread the objects over several pages
    }
    struct alignas(64) Wide
    {
        std::vector<int>* mpLog;
        ~Wide() { mpLog->push_back(99); }
    };
    Wide* wide = arena.New<Wide>(&log);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    arena.Reset();
    EXPECT_EQ(log, (std::vector<int>{99, 5, 4, 3, 2, 1, 0}));

    log.clear();
    arena.New<Tracked>(&log, 7);
    arena.New<Tracked>(&log, 8);
    arena.Clear();
    EXPECT_EQ(log, (std::vector<int>{8, 7}));
    EXPECT_EQ(arena.GetPageCount(), 0u);
    EXPECT_EQ(arena.GetPageCapacity(), 0u);

    log.clear();
    {
        Arena scoped("Test", "Arena", 128, 0);
        scoped.New<Tracked>(&log, 1);
    }
    EXPECT_EQ(log, (std::vector<int>{1})); // destroying the arena clears it
}

TEST(Arena, MarkersNestAndRewind)
{
    std::vector<int> log;
    Arena arena("Test", "Arena", 256, Arena::kFlagSeparateLargeBlocks);
    arena.New<Tracked>(&log, 0);

    arena.PushMarker();
    const Arena::Page* page1 = arena.GetCurrentPage();
    char* position1 = page1->mpCurrent;
    arena.New<Tracked>(&log, 1);
    void* a = arena.Allocate(32, 8);

    arena.PushMarker();
    const Arena::Page* page2 = arena.GetCurrentPage();
    char* position2 = page2->mpCurrent;
    arena.New<Tracked>(&log, 2);
    void* b = arena.Allocate(32, 8);
    arena.Allocate(1000, 8); // a large block, released by the rewind
    for (int i = 0; i < 20; ++i) {
        arena.Allocate(100, 8); // moves on to further pages
    }
    EXPECT_NE(arena.GetCurrentPage(), page2);

    arena.RunDestructorsToMarker();
    EXPECT_EQ(log, (std::vector<int>{2}));
    EXPECT_EQ(arena.GetCurrentPage(), page2);
    EXPECT_EQ(page2->mpCurrent, position2);
    arena.New<Tracked>(&log, 3); // same place as before the rewind
    EXPECT_EQ(arena.Allocate(32, 8), b);

    arena.RunDestructorsToMarker();
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(arena.GetCurrentPage(), page1);
    EXPECT_EQ(page1->mpCurrent, position1);
    arena.New<Tracked>(&log, 4);
    EXPECT_EQ(arena.Allocate(32, 8), a);

    // No marker left: the whole chain runs.
    arena.RunDestructorsToMarker();
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1, 4, 0}));
    arena.Clear();
}

TEST(FixedArena, StaysInItsBufferUntilFull)
{
    alignas(8) char buffer[4096];
    {
        zq::FixedArena arena(buffer, sizeof buffer, "Test", "FormatArena", 0x4000);
        EXPECT_EQ(arena.GetPageCapacity(), 4096u - 32);
        for (int i = 0; i < 4064 / 32; ++i) {
            void* p = arena.Allocate(32, 8);
            ASSERT_TRUE(p >= buffer && p < buffer + sizeof buffer);
        }
        EXPECT_EQ(arena.GetPageCount(), 0u); // no heap page so far
        void* spill = arena.Allocate(1, 1);
        EXPECT_FALSE(spill >= buffer && spill < buffer + sizeof buffer);
        EXPECT_EQ(arena.GetPageCount(), 1u);

        arena.Reset(); // mode 0: the buffer is reused first
        void* again = arena.Allocate(8, 8);
        EXPECT_TRUE(again >= buffer && again < buffer + sizeof buffer);

        arena.Clear(); // from now on heap pages only
        void* heap = arena.Allocate(8, 8);
        EXPECT_FALSE(heap >= buffer && heap < buffer + sizeof buffer);
    }

    // A misaligned start loses the rounding; a buffer too small for a page header is unused.
    zq::FixedArena shifted(buffer + 3, 4093, "Test", "Arena", 0x1000);
    EXPECT_EQ(shifted.GetPageCapacity(), 4096u - 8 - 32);
    alignas(8) char small[16];
    zq::FixedArena tooSmall(small, sizeof small, "Test", "Arena", 0x1000);
    EXPECT_EQ(tooSmall.GetCurrentPage(), nullptr);
    EXPECT_NE(tooSmall.Allocate(8, 8), nullptr);

    alignas(8) char other[256];
    zq::FixedArena late("Test", "Arena", 0x1000);
    late.Init(other, sizeof other);
    void* p = late.Allocate(8, 8);
    EXPECT_TRUE(p >= other && p < other + sizeof other);
}

const char* gLastFailedCheck = nullptr;
void RecordFailedCheck(const char* expression, const char*, int)
{
    gLastFailedCheck = expression;
}

TEST(ArenaQuarroSTLAllocator, ContainersAllocateFromTheArena)
{
    Arena arena("Test", "Arena", 0x10000, 0);
    zq::ArenaQuarroSTLAllocator allocator(&arena);

    zq::SetAssertObserver(&RecordFailedCheck);
    EXPECT_EQ(allocator.allocate(16, 8, 4), nullptr);
    zq::SetAssertObserver(nullptr);
    EXPECT_STREQ(gLastFailedCheck, "offset == 0");

    {
        quarrostl::hash_map<uint64_t, uint64_t, quarrostl::hash<uint64_t>, std::equal_to<uint64_t>,
                            zq::ArenaQuarroSTLAllocator>
            map(0, {}, {}, allocator);
        quarrostl::map<int, std::string, std::less<int>, zq::ArenaQuarroSTLAllocator> tree(allocator);
        for (int i = 0; i < 1000; ++i) {
            map[uint64_t(i) * 7] = uint64_t(i);
            tree[i] = std::to_string(i);
        }
        EXPECT_EQ(map.size(), 1000u);
        EXPECT_TRUE(map.validate() && tree.validate());
        EXPECT_GT(arena.GetAllocatedBytes(), 1000u * 24);
    }
    arena.Clear();
}

} // namespace
