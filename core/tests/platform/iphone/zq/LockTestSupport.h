// Helpers shared by the lock tests.
#pragma once

#include <thread>

namespace zq::test {

// Whether another thread can take the lock right now; a lock it gets is given back at once.
template <class Lock>
bool TryLockFromOtherThread(Lock& lock)
{
    bool got = false;
    std::thread([&] {
        got = lock.TryLock();
        if (got) {
            lock.Unlock();
        }
    }).join();
    return got;
}

} // namespace zq::test
