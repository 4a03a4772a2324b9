// The libdispatch semaphore stand-in.
#include "metal/DispatchSemaphore.h"

namespace host::metal {

void DispatchSemaphore::Wait()
{
    std::unique_lock lock(mLock);
    mChanged.wait(lock, [this] { return mValue > 0; });
    --mValue;
}

void DispatchSemaphore::Signal()
{
    // Notified under the lock: a waiter that takes the last count may destroy the semaphore as
    // soon as it returns, which must not happen while this call still touches it.
    std::lock_guard lock(mLock);
    ++mValue;
    mChanged.notify_one();
}

} // namespace host::metal
