// Job threads and the job system's start-up and shutdown.
#pragma once

#include "zq/IThread.h"

#include <atomic>
#include <cstdint>

namespace zq::thalo {

class JobQueue;

// A thread serving the pool queue: processes it, then sleeps on its work monitor.
class JobThread : public IThread
{
public:
    enum State : int32_t
    {
        kCreated = 0,
        kRunning = 1,
        kStopRequested = 2,
        kStopped = 3,
    };

    JobThread(const char* name, JobQueue* queue);
    // Joins first: Run uses this object's members.
    ~JobThread() override;

    int32_t GetState() const { return mState.load(std::memory_order_acquire); }
    // Any thread. The thread leaves its loop after the job in hand; the owner wakes it.
    void RequestStop();
    const char* GetName() const { return mName; }
    // The thread's identifier once it runs, else 0.
    uint64_t GetThreadId() const { return mThreadId.load(std::memory_order_acquire); }

protected:
    void Run() override;

private:
    char mName[32] = {};
    std::atomic<int32_t> mState{kCreated};
    std::atomic<uint64_t> mThreadId{0};
    JobQueue* mpQueue;
};

// Process-wide start-up and shutdown of the job threads. Init and Shutdown are called
// from one thread at a time (normally the main thread).
class JobSystem
{
public:
    // Starts n job threads named "JobThread0", "JobThread1", ... on the pool queue and
    // returns once every one of them has entered its loop. A second Init while running
    // does nothing; after Shutdown it starts new threads.
    static void Init(uint32_t threadCount);

    // Stops the job threads (each finishes the job in hand) and cancels every job still
    // queued on any queue: each is marked Cancelled and completed without running its
    // work, so waiters wake, continuations run and the queues' references are dropped.
    // Later pool jobs are cancelled at dispatch. Runs at process exit by itself.
    static void Shutdown();

    static bool IsRunning();
    static uint32_t GetThreadCount();
    static JobThread* GetThread(uint32_t index);
};

} // namespace zq::thalo
