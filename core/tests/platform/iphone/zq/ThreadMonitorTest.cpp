// Tests of the condition monitor, the recursive mutex and the thread-local slot.
#include "zq/ThreadMonitor.h"
#include "zq/ThreadLocal.h"
#include "zq/ThreadLock.h"

#include "LockTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(ThreadMonitor, ConditionChangesOnlyWhenWantedValueHolds)
{
    zq::ThreadMonitor monitor(3);
    EXPECT_EQ(monitor.GetCondition(), 3);
    EXPECT_FALSE(monitor.TryWaitAndSet(2, 9));
    EXPECT_EQ(monitor.GetCondition(), 3);
    EXPECT_TRUE(monitor.TryWaitAndSet(3, 4));
    EXPECT_EQ(monitor.GetCondition(), 4);
    monitor.WaitAndSet(4, 5); // already holds: no wait
    EXPECT_EQ(monitor.GetCondition(), 5);
    monitor.SetCondition(-1);
    EXPECT_EQ(monitor.GetCondition(), -1);
    EXPECT_EQ(zq::ThreadMonitor().GetCondition(), 0);
}

TEST(ThreadMonitorConcurrency, PingPongHandsOverInTurn)
{
    // Two threads alternate strictly: 0 -> 1 by the first, 1 -> 0 by the second.
    zq::ThreadMonitor monitor(0);
    std::vector<int> order;
    constexpr int kRounds = 500;
    std::thread second([&] {
        for (int i = 0; i < kRounds; ++i) {
            monitor.WaitAndSet(1, 2);
            order.push_back(2 * i + 1);
            monitor.SetCondition(0);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        monitor.WaitAndSet(0, 3);
        order.push_back(2 * i);
        monitor.SetCondition(1);
    }
    second.join();
    ASSERT_EQ(order.size(), size_t{2 * kRounds});
    for (int i = 0; i < 2 * kRounds; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_EQ(monitor.GetCondition(), 0);
}

TEST(ThreadMonitorConcurrency, EachWaiterWakesForItsOwnValue)
{
    zq::ThreadMonitor monitor(0);
    constexpr int kWaiters = 4;
    std::atomic<int> finished{0};
    std::vector<std::thread> waiters;
    // Waiter k waits for k + 1 and passes the turn to k + 2; the last one ends at kWaiters + 1.
    for (int k = kWaiters - 1; k >= 0; --k) {
        waiters.emplace_back([&, k] {
            monitor.WaitAndSet(k + 1, k + 2);
            finished.fetch_add(1);
        });
    }
    monitor.SetCondition(1);
    monitor.WaitAndSet(kWaiters + 1, kWaiters + 1);
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(finished.load(), kWaiters);
}

TEST(ThreadMonitorConcurrency, SingleWakesHandEveryItemToSomeWaiter)
{
    // A work queue's hand-over: one single wake per item, each item taken by one waiter
    // lowering the condition. A lost wake would leave an item untaken and hang the producer.
    zq::ThreadMonitor monitor(0);
    constexpr int kItems = 2000;
    constexpr int kWaiters = 3;
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (int k = 0; k < kWaiters; ++k) {
        waiters.emplace_back([&] {
            for (;;) {
                monitor.WaitAndSet(1, 0);
                if (stop.load()) {
                    monitor.SetCondition(1); // pass the stop on to the others
                    return;
                }
                taken.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < kItems; ++i) {
        while (monitor.GetCondition() != 0) {
            std::this_thread::yield();
        }
        monitor.SetConditionWakeOne(1);
    }
    // The last item is counted after it is taken: stop only once it has been.
    while (taken.load() != kItems) {
        std::this_thread::yield();
    }
    while (monitor.GetCondition() != 0) {
        std::this_thread::yield();
    }
    stop.store(true);
    monitor.SetConditionWakeOne(1);
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(taken.load(), kItems);
}

TEST(ThreadMonitorConcurrency, SetConditionWakesWaitersLeftAsleepBySingleWakes)
{
    // Two waiters block for 1; a single wake lets one through and may leave the other asleep
    // while the condition already holds 1. An explicit SetCondition (as at shutdown) must
    // still wake it, and a waiter that takes the value without changing it must not hang.
    zq::ThreadMonitor monitor(0);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int k = 0; k < 2; ++k) {
        waiters.emplace_back([&] {
            monitor.WaitAndSet(1, 1);
            through.fetch_add(1);
        });
    }
    while (!monitor.HasSleepingWaiters()) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let both block
    monitor.SetConditionWakeOne(1);
    while (through.load() == 0) {
        std::this_thread::yield();
    }
    monitor.SetCondition(1);
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(through.load(), 2);
    EXPECT_FALSE(monitor.HasSleepingWaiters());
}

TEST(ThreadLock, RecursiveLocking)
{
    zq::ThreadLock lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());
    lock.Lock();
    lock.Unlock();
    lock.Unlock();
    lock.Unlock();
}

TEST(ThreadLockConcurrency, HeldLockRefusesOtherThreadsUntilFullyUnlocked)
{
    zq::ThreadLock lock;
    lock.Lock();
    lock.Lock();
    EXPECT_FALSE(zq::test::TryLockFromOtherThread(lock));
    lock.Unlock();
    EXPECT_FALSE(zq::test::TryLockFromOtherThread(lock));
    lock.Unlock();
    EXPECT_TRUE(zq::test::TryLockFromOtherThread(lock));
}

TEST(ThreadLocalConcurrency, EachThreadSeesItsOwnValue)
{
    zq::ThreadLocal slot;
    ASSERT_TRUE(slot.IsValid());
    EXPECT_EQ(slot.Get(), nullptr);
    int mine = 1;
    slot.Set(&mine);
    void* seenBefore = &mine;
    void* seenAfter = nullptr;
    int theirs = 2;
    std::thread([&] {
        seenBefore = slot.Get();
        slot.Set(&theirs);
        seenAfter = slot.Get();
    }).join();
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(seenAfter, &theirs);
    EXPECT_EQ(slot.Get(), &mine);
}

std::atomic<int> gDestroyedValues{0};

TEST(ThreadLocalConcurrency, DestructorRunsForEndingThreadsValue)
{
    gDestroyedValues = 0;
    zq::ThreadLocal slot([](void* value) { gDestroyedValues.fetch_add(*static_cast<int*>(value)); });
    int value = 7;
    std::thread([&] { slot.Set(&value); }).join();
    std::thread([&] {}).join(); // no value: no call
    EXPECT_EQ(gDestroyedValues.load(), 7);
}

} // namespace
