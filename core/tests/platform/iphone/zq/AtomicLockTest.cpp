// Tests of the spin flag and the recursive spin lock: ownership, depth, contention and the sleeping back-off.
#include "zq/AtomicLock.h"

#include "zq/Assert.h"

#include "LockTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gFailedChecks{0};

void CountFailedCheck(const char*, const char*, int)
{
    gFailedChecks.fetch_add(1);
}

// Waits (without a deadline) until a waiter has outlasted the yield phase.
void WaitForSleepStepAfter(uint64_t before)
{
    while (zq::spin::GetSleepStepCount() == before) {
        std::this_thread::yield();
    }
}

TEST(AtomicLock, LockUnlockAndTryLock)
{
    zq::AtomicLock lock;
    EXPECT_FALSE(lock.IsLocked());
    lock.Lock();
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(lock.TryLock()) << "the flag is not re-entrant";
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
    lock.Unlock(); // unlocking a free flag changes nothing
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(sizeof(zq::AtomicLock), 4u);
}

TEST(RecursiveAtomicLock, OwnerNestsAndLastUnlockFrees)
{
    zq::RecursiveAtomicLock lock;
    EXPECT_FALSE(lock.IsOwnedByCurrentThread());
    for (uint32_t depth = 1; depth <= 3; ++depth) {
        lock.Lock();
        EXPECT_EQ(lock.GetDepth(), depth);
    }
    EXPECT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.GetDepth(), 4u);
    for (uint32_t depth = 4; depth >= 2; --depth) {
        lock.Unlock();
        EXPECT_TRUE(lock.IsOwnedByCurrentThread());
        EXPECT_EQ(lock.GetDepth(), depth - 1);
    }
    lock.Unlock();
    EXPECT_FALSE(lock.IsOwnedByCurrentThread());
    EXPECT_EQ(lock.GetDepth(), 0u);
    EXPECT_EQ(sizeof(zq::RecursiveAtomicLock), 8u);
}

TEST(RecursiveAtomicLock, UnlockWithoutOwnershipIsReportedAndIgnored)
{
    gFailedChecks = 0;
    zq::SetAssertObserver(&CountFailedCheck);
    zq::RecursiveAtomicLock lock;
    lock.Unlock();
    EXPECT_EQ(gFailedChecks.load(), 1);
    EXPECT_EQ(lock.GetDepth(), 0u);
    // The lock still works afterwards.
    lock.Lock();
    lock.Unlock();
    EXPECT_FALSE(lock.IsOwnedByCurrentThread());
    EXPECT_EQ(gFailedChecks.load(), 1);
    zq::SetAssertObserver(nullptr);
}

TEST(AtomicLockConcurrency, CounterUnderContentionLosesNoIncrement)
{
    zq::AtomicLock lock;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                zq::ScopedLock<zq::AtomicLock> hold(lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(AtomicLockConcurrency, LongContentionSleepsUntilReleased)
{
    zq::AtomicLock lock;
    lock.Lock();
    const uint64_t before = zq::spin::GetSleepStepCount();
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    WaitForSleepStepAfter(before);
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

TEST(RecursiveAtomicLockConcurrency, OtherThreadWaitsForTheLastUnlock)
{
    zq::RecursiveAtomicLock lock;
    lock.Lock();
    lock.Lock();
    lock.Lock();
    EXPECT_FALSE(zq::test::TryLockFromOtherThread(lock));

    const uint64_t before = zq::spin::GetSleepStepCount();
    std::atomic<bool> acquired{false};
    std::atomic<uint32_t> depthSeen{0};
    std::thread waiter([&] {
        lock.Lock();
        acquired = true;
        depthSeen = lock.GetDepth();
        lock.Unlock();
    });
    WaitForSleepStepAfter(before);
    lock.Unlock();
    lock.Unlock();
    EXPECT_TRUE(lock.IsOwnedByCurrentThread());
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(depthSeen.load(), 1u) << "a new owner starts at depth 1";
    EXPECT_FALSE(lock.IsOwnedByCurrentThread());
}

TEST(RecursiveAtomicLockConcurrency, NestedSectionsFromManyThreadsStayExclusive)
{
    zq::RecursiveAtomicLock lock;
    int inside = 0;
    int maxInside = 0;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                zq::ScopedLock<zq::RecursiveAtomicLock> outer(lock);
                ++inside;
                maxInside = std::max(maxInside, inside);
                {
                    zq::ScopedLock<zq::RecursiveAtomicLock> inner(lock);
                    ++counter;
                }
                --inside;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(maxInside, 1);
}

TEST(RecursiveAtomicLockConcurrency, ThreadsHaveDistinctOwnerIds)
{
    const uint32_t mine = zq::spin::CurrentOwnerId();
    uint32_t theirs = 0;
    std::thread([&] { theirs = zq::spin::CurrentOwnerId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(theirs, 0u);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(zq::spin::CurrentOwnerId(), mine);
}

} // namespace
