// The condition monitor: a mutex, a condition variable and the integer condition they guard.
#include "zq/ThreadMonitor.h"

namespace zq {

void ThreadMonitor::StoreAndWake(int value)
{
    mCondition.store(value, std::memory_order_release);
    // Waiters want different values, so each must look.
    mChanged.notify_all();
}

void ThreadMonitor::SetCondition(int value)
{
    std::lock_guard<std::mutex> hold(mMutex);
    StoreAndWake(value);
}

void ThreadMonitor::WaitAndSet(int wanted, int next)
{
    std::unique_lock<std::mutex> hold(mMutex);
    mChanged.wait(hold, [&] { return mCondition.load(std::memory_order_relaxed) == wanted; });
    StoreAndWake(next);
}

bool ThreadMonitor::TryWaitAndSet(int wanted, int next)
{
    std::unique_lock<std::mutex> hold(mMutex, std::try_to_lock);
    if (!hold.owns_lock() || mCondition.load(std::memory_order_relaxed) != wanted) {
        return false;
    }
    StoreAndWake(next);
    return true;
}

bool ThreadMonitor::CompareAndSet(int wanted, int next)
{
    std::lock_guard<std::mutex> hold(mMutex);
    if (mCondition.load(std::memory_order_relaxed) != wanted) {
        return false;
    }
    StoreAndWake(next);
    return true;
}

} // namespace zq
