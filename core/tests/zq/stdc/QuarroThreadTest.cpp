// Tests of the runtime library's mutex, semaphore, thread-specific slot and atomic pointer store.
#include "zq/stdc/QuarroThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using Quarro::Thread::Mutex;
using Quarro::Thread::MutexAttributes;
using Quarro::Thread::Semaphore;
using Quarro::Thread::SemaphoreAttributes;
using Quarro::Thread::ThreadLocalSlot;

TEST(QuarroThreadMutex, InitNeedsAttributesAndGivesARecursiveMutex)
{
    Mutex mutex;
    mutex.mLockCount = 77;
    EXPECT_FALSE(Mutex::Init(&mutex, nullptr));
    EXPECT_EQ(mutex.mLockCount, 77) << "a refused Init leaves the mutex alone";

    for (bool intraProcess : {true, false}) {
        MutexAttributes attributes;
        attributes.mIntraProcess = intraProcess;
        ASSERT_TRUE(Mutex::Init(&mutex, &attributes));
        EXPECT_EQ(mutex.GetLockCount(), 0);
        mutex.Lock();
        EXPECT_TRUE(mutex.TryLock());
        mutex.Lock();
        EXPECT_EQ(mutex.GetLockCount(), 3);
        mutex.Unlock();
        mutex.Unlock();
        mutex.Unlock();
        EXPECT_EQ(mutex.GetLockCount(), 0);
        Mutex::Destroy(&mutex);
    }
}

TEST(QuarroThreadSemaphore, InitClampsCountsAndPostStopsAtTheMaximum)
{
    Semaphore semaphore;
    EXPECT_FALSE(Semaphore::Init(&semaphore, nullptr));

    struct Case
    {
        int32_t initial;
        int32_t max;
        int32_t expectedCount;
    };
    for (const Case& c : {Case{-5, 3, 0}, Case{2, 3, 2}, Case{9, 3, 3}, Case{0, 0x7FFFFFFF, 0}}) {
        SemaphoreAttributes attributes;
        attributes.mInitialCount = c.initial;
        attributes.mMaxCount = c.max;
        ASSERT_TRUE(Semaphore::Init(&semaphore, &attributes));
        EXPECT_EQ(semaphore.GetCount(), c.expectedCount) << c.initial;
        EXPECT_EQ(semaphore.mMaxCount, c.max);
        EXPECT_TRUE(semaphore.mIntraProcess);
        for (int32_t i = 0; i < c.expectedCount; ++i) {
            EXPECT_TRUE(semaphore.TryWait());
        }
        EXPECT_FALSE(semaphore.TryWait());
        Semaphore::Destroy(&semaphore);
    }

    SemaphoreAttributes attributes;
    attributes.mMaxCount = 2;
    ASSERT_TRUE(Semaphore::Init(&semaphore, &attributes));
    EXPECT_TRUE(semaphore.Post());
    EXPECT_TRUE(semaphore.Post());
    EXPECT_FALSE(semaphore.Post());
    EXPECT_EQ(semaphore.GetCount(), 2);
    semaphore.Wait();
    EXPECT_TRUE(semaphore.Post());
    Semaphore::Destroy(&semaphore);
}

TEST(QuarroThreadSemaphoreConcurrency, WaitersTakeEveryPostedUnitOnce)
{
    Semaphore semaphore;
    SemaphoreAttributes attributes;
    ASSERT_TRUE(Semaphore::Init(&semaphore, &attributes));
    constexpr int kWaiters = 4;
    constexpr int kUnitsEach = 200;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            for (int unit = 0; unit < kUnitsEach; ++unit) {
                semaphore.Wait();
                taken.fetch_add(1);
            }
        });
    }
    for (int unit = 0; unit < kWaiters * kUnitsEach; ++unit) {
        ASSERT_TRUE(semaphore.Post());
    }
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(taken.load(), kWaiters * kUnitsEach);
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_FALSE(semaphore.TryWait());
    Semaphore::Destroy(&semaphore);
}

TEST(QuarroThreadLocalSlotConcurrency, ValuesArePerThread)
{
    ThreadLocalSlot slot;
    ASSERT_EQ(ThreadLocalSlot::Init(&slot), 0);
    int mine = 1;
    slot.Set(&mine);
    void* seen = &mine;
    std::thread([&] { seen = slot.Get(); }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(slot.Get(), &mine);
    ThreadLocalSlot::Destroy(&slot);
    EXPECT_EQ(slot.Get(), nullptr) << "a deleted key reads as empty";
    slot.Set(&mine);
}

TEST(AtomicSetPointer, ReturnsThePreviousValue)
{
    int a = 0;
    int b = 0;
    void* location = nullptr;
    EXPECT_EQ(Quarro::StdC::AtomicSetPointer(&location, &a), nullptr);
    EXPECT_EQ(Quarro::StdC::AtomicSetPointer(&location, &b), &a);
    EXPECT_EQ(Quarro::StdC::AtomicSetPointer(&location, nullptr), &b);
    EXPECT_EQ(location, nullptr);
}

TEST(AtomicSetPointerConcurrency, EveryStoredValueIsReturnedExactlyOnce)
{
    // Each thread stores its own distinct values; every value but the last one stored
    // must come back exactly once as some store's previous value.
    constexpr int kThreads = 4;
    constexpr int kStores = 2000;
    std::vector<char> cells(kThreads * kStores + 1);
    void* location = &cells[0];
    std::vector<std::vector<void*>> returned(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kStores; ++i) {
                returned[t].push_back(Quarro::StdC::AtomicSetPointer(&location, &cells[1 + t * kStores + i]));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::vector<void*> all;
    for (const auto& list : returned) {
        all.insert(all.end(), list.begin(), list.end());
    }
    all.push_back(location);
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(all[i], static_cast<void*>(&cells[i]));
    }
}

} // namespace
