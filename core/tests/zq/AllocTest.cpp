#include "zq/Alloc.h"
#include "zq/Assert.h"
#include "zq/QuarroSTLAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool AllZero(const void* p, size_t n)
{
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// Fills freed memory with a pattern so a later block without zero-fill is likely to show it.
void* DirtyBlockOfSize(size_t n)
{
    void* p = std::malloc(n);
    std::memset(p, 0xAB, n);
    return p;
}

TEST(Alloc, ZeroFillUnlessFlagSet)
{
    for (size_t size : {1u, 7u, 64u, 4096u, 1u << 20}) {
        void* p = zq::Alloc(size, "Test", "Test", __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, size)) << size;
        zq::Free(p);

        void* r = zq::AllocRaw(size);
        EXPECT_TRUE(AllZero(r, size)) << size;
        zq::FreeRaw(r);
    }
    // Without zero-fill the heap's bytes come through; reuse a dirtied block to see them.
    void* dirty = DirtyBlockOfSize(256);
    std::free(dirty);
    auto* p = static_cast<unsigned char*>(zq::AllocRaw(256, zq::kAllocNoZeroFill));
    ASSERT_NE(p, nullptr);
    p[0] = 1; // writable
    zq::FreeRaw(p);
}

TEST(Alloc, SizeZeroReturnsNullButOperatorNewDoesNot)
{
    EXPECT_EQ(zq::Alloc(0, "a", "b", nullptr, 0), nullptr);
    EXPECT_EQ(zq::AllocRaw(0), nullptr);

    // A successful operator new never returns null; two size-0 blocks are distinct.
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete(b);
    void* c = ::operator new[](0, std::nothrow);
    EXPECT_NE(c, nullptr);
    ::operator delete[](c);
}

TEST(Alloc, OperatorNewZeroFills)
{
    auto* v = new uint64_t[512];
    EXPECT_TRUE(AllZero(v, sizeof(uint64_t) * 512));
    delete[] v;
}

TEST(Alloc, FreeNullDoesNothing)
{
    zq::Free(nullptr);
    zq::FreeRaw(nullptr);
    zq::FreeAligned(nullptr);
    ::operator delete(nullptr);
}

TEST(Alloc, AlignedBlocksForEveryPowerOfTwo)
{
    for (size_t alignment = 1; alignment <= 4096; alignment *= 2) {
        for (size_t size : {0u, 1u, 13u, 4096u}) {
            void* p = zq::AllocAligned(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            EXPECT_TRUE(AllZero(p, size));
            // The raw address sits in the word before the block and lies within reach.
            uintptr_t raw = 0;
            std::memcpy(&raw, static_cast<char*>(p) - 8, 8);
            EXPECT_GE(reinterpret_cast<uintptr_t>(p), raw + 8);
            EXPECT_LE(reinterpret_cast<uintptr_t>(p), raw + alignment + 7);
            std::memset(p, 0x5A, size); // the whole requested size is ours (ASan checks the bounds)
            zq::FreeAligned(p);         // ASan reports a wrong raw pointer or a leak
        }
    }
    void* named = zq::AllocAlignedNamed(100, 64, "Cat", "Name", __FILE__, __LINE__, zq::kAllocNoZeroFill);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(named) % 64, 0u);
    zq::FreeAligned(named);
}

TEST(Alloc, ReallocFreesOnZeroAndAllocatesFromNull)
{
    EXPECT_EQ(zq::Realloc(zq::Alloc(32, "", "", nullptr, 0), 0), nullptr);
    auto* p = static_cast<char*>(zq::Realloc(nullptr, 16));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789abcdef", 16);
    p = static_cast<char*>(zq::Realloc(p, 1 << 16));
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    zq::Free(p);
    EXPECT_EQ(zq::ValidateHeap(nullptr), nullptr);
}

// Numbers its calls so the expectation can tell that the last line is the first call.
void ReportOom(uint64_t size)
{
    static int calls = 0;
    std::fprintf(stderr, "oom handler call=%d size=%llu\n", ++calls, static_cast<unsigned long long>(size));
}

using AllocDeathTest = ::testing::Test;

TEST(AllocDeathTest, OutOfMemoryCallsHandlerOnceThenAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t huge = size_t(1) << 62;
    EXPECT_EXIT(
        {
            zq::SetOutOfMemoryHandler(ReportOom);
            zq::Alloc(huge, "", "", nullptr, 0);
        },
        ::testing::KilledBySignal(SIGABRT), "(^|\n)oom handler call=1 size=4611686018427387904\n$");
    // Aligned requests report the raw size: size + alignment + 7.
    EXPECT_EXIT(
        {
            zq::SetOutOfMemoryHandler(ReportOom);
            zq::AllocAligned(huge, 16);
        },
        ::testing::KilledBySignal(SIGABRT), "(^|\n)oom handler call=1 size=4611686018427387927\n$");
    EXPECT_EXIT(
        {
            zq::SetOutOfMemoryHandler(ReportOom);
            (void)::operator new(huge, std::nothrow);
        },
        ::testing::KilledBySignal(SIGABRT), "(^|\n)oom handler call=1 size=4611686018427387904\n$");
}

TEST(AllocDeathTest, AlignedSizeThatWrapsIsAFailureNotASmallBlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zq::SetOutOfMemoryHandler(ReportOom);
            zq::AllocAligned(SIZE_MAX - 8, 16);
        },
        ::testing::KilledBySignal(SIGABRT), "oom handler call=1 size=");
    // Sum wrapping exactly to 0 is no exception.
    EXPECT_EXIT(
        {
            zq::SetOutOfMemoryHandler(ReportOom);
            zq::AllocAligned(SIZE_MAX - 22, 16);
        },
        ::testing::KilledBySignal(SIGABRT), "oom handler call=1 size=");
}

int gAssertFailures = 0;
void CountAssert(const char*, const char*, int)
{
    ++gAssertFailures;
}

TEST(QuarroSTLAllocator, NonZeroOffsetFailsTheCheckAndReturnsNull)
{
    zq::QuarroSTLAllocator& a = zq::QuarroSTLAllocator::GetDefault();
    EXPECT_EQ(&a, &zq::QuarroSTLAllocator::GetDefault());
    zq::SetAssertObserver(CountAssert);
    gAssertFailures = 0;
    EXPECT_EQ(a.allocate(64, 16, 8), nullptr);
    EXPECT_EQ(gAssertFailures, 1);
    void* p = a.allocate(64, 32, 0);
    EXPECT_EQ(gAssertFailures, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    zq::QuarroSTLAllocator other("other");
    other.deallocate(p, 64); // any instance frees
    EXPECT_TRUE(a == other);
    zq::SetAssertObserver(nullptr);
}

TEST(QuarroSTLAllocator, StdContainersRunOnEveryAllocator)
{
    std::vector<int, zq::StdAllocator<int>> a(1000, 7);
    std::vector<double, zq::StdAllocator<double, zq::AlignedQuarroSTLAllocator>> b(100, 1.5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 16, 0u);
    std::vector<char, zq::StdAllocator<char, zq::CStringQuarroSTLAllocator>> c(33, 'x');
    std::vector<char, zq::StdAllocator<char, zq::MallocQuarroSTLAllocator>> d(5, 'y');
    EXPECT_EQ(a[999] + b[99] + c[32] + d[4], 7 + 1.5 + 'x' + 'y');
}

TEST(Assert, ReturnsConditionAndDoesNothingElse)
{
    EXPECT_EQ(zq::Assert(1, "x", "f", 1), 1);
    EXPECT_EQ(zq::Assert(0, "x", "f", 1), 0);
    EXPECT_EQ(zq::Assert(5, "x", "f", 1), 5);
    int ran = 0;
    if (ZQ_ASSERT(1 + 1 == 3)) {
        ran = 1;
    }
    EXPECT_EQ(ran, 0);
}

} // namespace
