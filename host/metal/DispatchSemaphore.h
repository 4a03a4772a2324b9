// A counting semaphore with libdispatch's create/wait/signal calls, for the frames in flight.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host::metal {

// Any thread. Wait blocks (no time limit) until the count is above zero and takes one; Signal
// gives one back and wakes a waiter.
class DispatchSemaphore
{
public:
    explicit DispatchSemaphore(int64_t value) : mValue(value) {}
    DispatchSemaphore(const DispatchSemaphore&) = delete;
    DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

    void Wait();
    void Signal();

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    int64_t mValue;
};

} // namespace host::metal
