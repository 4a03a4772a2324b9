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
    {
        std::lock_guard lock(mLock);
        ++mValue;
    }
    mChanged.notify_one();
}

} // namespace host::metal
