// The engine's recursive mutex.
#pragma once

#include <mutex>

namespace zq {

// A blocking recursive mutex: the holder may lock it again and must unlock it as often.
// Unlike the spin locks it suits sections that may take long or block themselves.
class ThreadLock
{
public:
    ThreadLock() = default;
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

    void Lock() { mMutex.lock(); }
    void Unlock() { mMutex.unlock(); }
    // True when acquired (or acquired once more by the holder); never waits.
    bool TryLock() { return mMutex.try_lock(); }

private:
    std::recursive_mutex mMutex;
};

} // namespace zq
