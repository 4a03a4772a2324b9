// The condition monitor on which engine threads hand work and frames to each other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zq {

// A lock that carries one integer condition. Every blocking hand-over between threads
// is a pair of condition values on one monitor: one thread waits for a value and sets
// the next, another sets the value it waits for. Every operation takes the monitor's
// lock for its own duration only; all wake waiters whose value may now hold. Any
// thread may call any operation.
class ThreadMonitor
{
public:
    explicit ThreadMonitor(int condition = 0) : mCondition(condition) {}
    ThreadMonitor(const ThreadMonitor&) = delete;
    ThreadMonitor& operator=(const ThreadMonitor&) = delete;

    // Takes the lock whatever the condition and releases it with `value`.
    void SetCondition(int value);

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
    void StoreAndWake(int value);

    std::mutex mMutex;
    std::condition_variable mChanged;
    // Written only under mMutex; atomic so that GetCondition may read it without the lock.
    std::atomic<int> mCondition;
};

} // namespace zq
