// The condition monitor on which engine threads hand work and frames to each other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zq {

// A lock that carries one integer condition. Every blocking hand-over between threads
// is a pair of condition values on one monitor: one thread waits for a value and sets
// the next, another sets the value it waits for. Any thread may call any operation.
//
// Waking: a store wakes only the blocked waiters whose value may now hold, and all of
// them, except through SetConditionWakeOne. A waiter looks at the condition for a short
// while before it blocks, so a quick hand-over costs neither side a system call.
//
// Invariants:
// - The condition changes only by an exchange or a compare-and-exchange, so WaitAndSet's
//   look and change are one step even against the setters that take no lock.
// - A waiter blocks only under mMutex, after counting itself in mSleepers and looking at
//   the condition once more. A setter that stores first and then finds mSleepers at 0
//   therefore needs no lock: a thread about to block sees its store.
// - The locked operations (SetCondition, WaitAndSet, TryWaitAndSet, CompareAndSet) touch
//   the monitor only while holding mMutex, and a waiter returns only after holding it,
//   so the owner may end the monitor as soon as the hand-over it waited for is done.
class ThreadMonitor
{
public:
    explicit ThreadMonitor(int condition = 0) : mCondition(condition) {}
    ThreadMonitor(const ThreadMonitor&) = delete;
    ThreadMonitor& operator=(const ThreadMonitor&) = delete;

    // Takes the lock whatever the condition and releases it with `value`. Wakes every
    // waiter for `value`, also one left asleep by SetConditionWakeOne.
    void SetCondition(int value);

    // The two below take the lock only when a waiter is blocked, and wake after releasing
    // it, so that a woken waiter does not block on it at once. The monitor must outlive
    // the call even when a waiter returns meanwhile: only for monitors that outlive their
    // waiters (a queue's own monitor, a pooled record).

    // As SetCondition.
    void SetConditionWakeAfter(int value);

    // Stores `value` and wakes at most one blocked waiter that no earlier call has woken
    // yet, also when the condition held `value` already. For hand-overs where every waiter
    // waits for `value` and any one of them can take what was handed over (a work queue's
    // sleepers): one call per item keeps as many waiters busy as there is work. (Waiters
    // that want different values are all woken instead.)
    void SetConditionWakeOne(int value);

    // Whether some waiter is blocked and not yet woken; a snapshot, read without the lock.
    bool HasSleepingWaiters() const
    {
        return mSleepers.load(std::memory_order_acquire) > mWakesPending.load(std::memory_order_acquire);
    }

    // Blocks until the condition equals `wanted`, then changes it to `next` before any
    // other thread can see or change it.
    void WaitAndSet(int wanted, int next);

    // As WaitAndSet when the lock is free now and the condition equals `wanted`;
    // otherwise returns false at once.
    bool TryWaitAndSet(int wanted, int next);

    // Sets `next` when the condition equals `wanted` (waiting for the lock, never for the
    // condition); false when it differs.
    bool CompareAndSet(int wanted, int next);

    // The current condition; it may change as soon as it has been read.
    int GetCondition() const { return mCondition.load(std::memory_order_acquire); }

private:
    // mMutex held. Marks every blocked waiter woken; true when one may want `value`. `self`
    // is 1 when the caller is a waiter counted in mSleepers, which it leaves right after.
    bool PrepareWakeAll(int value, int self);
    // mMutex held. Compare-and-exchange from `wanted` to `next`, waking waiters for a new value.
    bool ChangeLocked(int wanted, int next, int self);

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::atomic<int> mCondition;
    // Threads blocked in WaitAndSet, and single wakes sent to them that no waiter has taken
    // yet. Written only under mMutex; atomic so that setters may read them without it.
    std::atomic<int> mSleepers{0};
    std::atomic<int> mWakesPending{0};
    // Under mMutex: the value the blocked waiters want, unless they want different ones.
    int mSleepersWant = 0;
    bool mSleepersWantMixed = false;
};

} // namespace zq
