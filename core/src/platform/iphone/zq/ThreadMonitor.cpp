// The condition monitor: a mutex, a condition variable and the integer condition they guard.
#include "zq/ThreadMonitor.h"

#include "zq/AtomicLock.h"

namespace zq {

namespace {

// About the cost of a sleep and wake-up through the kernel.
constexpr int64_t kSpinNanoseconds = 20000;

} // namespace

bool ThreadMonitor::PrepareWakeAll(int value, int self)
{
    const int sleepers = mSleepers.load(std::memory_order_relaxed) - self;
    if (sleepers <= 0 || (!mSleepersWantMixed && mSleepersWant != value)) {
        return false;
    }
    mWakesPending.store(sleepers, std::memory_order_release);
    return true;
}

bool ThreadMonitor::ChangeLocked(int wanted, int next, int self)
{
    if (!mCondition.compare_exchange_strong(wanted, next, std::memory_order_seq_cst)) {
        return false;
    }
    // A value that did not change wakes nobody: a waiter left asleep while its value held
    // was left so by SetConditionWakeOne.
    if (wanted != next && PrepareWakeAll(next, self)) {
        // Under the lock: a waiter may return, and its owner end the monitor, once it is free.
        mChanged.notify_all();
    }
    return true;
}

void ThreadMonitor::SetCondition(int value)
{
    std::lock_guard<std::mutex> hold(mMutex);
    mCondition.exchange(value, std::memory_order_seq_cst);
    if (PrepareWakeAll(value, 0)) {
        mChanged.notify_all();
    }
}

void ThreadMonitor::SetConditionWakeAfter(int value)
{
    mCondition.exchange(value, std::memory_order_seq_cst);
    if (mSleepers.load(std::memory_order_seq_cst) == 0) {
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> hold(mMutex);
        wake = PrepareWakeAll(value, 0);
    }
    if (wake) {
        mChanged.notify_all();
    }
}

void ThreadMonitor::SetConditionWakeOne(int value)
{
    mCondition.exchange(value, std::memory_order_seq_cst);
    if (mSleepers.load(std::memory_order_seq_cst) == 0) {
        return;
    }
    bool one = false;
    bool all = false;
    {
        std::lock_guard<std::mutex> hold(mMutex);
        if (mSleepersWantMixed) {
            // A single wake could reach a thread that wants another value and leave the right one asleep.
            all = PrepareWakeAll(value, 0);
        } else if (mSleepersWant == value) {
            const int pending = mWakesPending.load(std::memory_order_relaxed);
            if (mSleepers.load(std::memory_order_relaxed) > pending) {
                mWakesPending.store(pending + 1, std::memory_order_release);
                one = true;
            }
        }
    }
    if (one) {
        mChanged.notify_one();
    } else if (all) {
        mChanged.notify_all();
    }
}

void ThreadMonitor::WaitAndSet(int wanted, int next)
{
    // Most hand-overs complete within microseconds: a short busy wait spares the sleep,
    // the waker's system call and the wake-up.
    spin::SpinFor([this, wanted] { return GetCondition() == wanted; }, kSpinNanoseconds);
    std::unique_lock<std::mutex> hold(mMutex);
    bool counted = false;
    while (!ChangeLocked(wanted, next, counted ? 1 : 0)) {
        if (!counted) {
            // Counted before the next look, which pairs with the look at mSleepers of the
            // setters that take no lock.
            counted = true;
            const int sleepers = mSleepers.load(std::memory_order_relaxed);
            if (sleepers == 0) {
                mSleepersWant = wanted;
                mSleepersWantMixed = false;
            } else if (mSleepersWant != wanted) {
                mSleepersWantMixed = true;
            }
            mSleepers.fetch_add(1, std::memory_order_seq_cst);
            continue;
        }
        mChanged.wait(hold);
        // Taken by whichever waiter wakes first; a spurious wake taking one only makes a
        // later single wake go to a thread that is already awake.
        if (const int pending = mWakesPending.load(std::memory_order_relaxed); pending > 0) {
            mWakesPending.store(pending - 1, std::memory_order_release);
        }
    }
    if (counted) {
        mSleepers.fetch_sub(1, std::memory_order_release);
    }
}

bool ThreadMonitor::TryWaitAndSet(int wanted, int next)
{
    std::unique_lock<std::mutex> hold(mMutex, std::try_to_lock);
    return hold.owns_lock() && ChangeLocked(wanted, next, 0);
}

bool ThreadMonitor::CompareAndSet(int wanted, int next)
{
    std::lock_guard<std::mutex> hold(mMutex);
    return ChangeLocked(wanted, next, 0);
}

} // namespace zq
