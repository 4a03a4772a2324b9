// Job threads and the job system's start-up and shutdown.
#include "zq/future/JobThread.h"

#include "zq/Format.h"
#include "zq/future/Future.h"
#include "zq/future/JobQueue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace zq::thalo {

namespace {

struct JobThreads
{
    std::mutex mLock; // guards the vector and mRunning; held by Init and Shutdown
    std::vector<Ref<JobThread>> mThreads;
    std::atomic<bool> mRunning{false};
    bool mExitHookSet = false;
};

JobThreads& Threads()
{
    static JobThreads* sThreads = new JobThreads();
    return *sThreads;
}

void ShutdownAtExit()
{
    JobSystem::Shutdown();
}

} // namespace

// ---------------------------------------------------------------------------------------
// JobThread

JobThread::JobThread(const char* name, JobQueue* queue) : mpQueue(queue)
{
    std::snprintf(mName, sizeof(mName), "%s", name != nullptr ? name : "");
}

JobThread::~JobThread()
{
    Join();
}

void JobThread::RequestStop()
{
    mState.store(kStopRequested, std::memory_order_release);
}

void JobThread::Run()
{
    SetCurrentThreadName(mName);
    mThreadId.store(GetCurrentThreadId(), std::memory_order_release);
    RegisterThread(4, GetCurrentThreadId());
    int32_t expected = kCreated;
    mState.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel);
    // The state is looked at between processing and sleeping: a stop requested while
    // the queue was being processed must not be slept through.
    while (GetState() == kRunning) {
        JobQueue::Process(mpQueue);
        if (GetState() != kRunning) {
            break;
        }
        JobQueue::WaitForWork(mpQueue);
    }
    expected = kStopRequested;
    mState.compare_exchange_strong(expected, kStopped, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------
// JobSystem

void JobSystem::Init(uint32_t threadCount)
{
    JobThreads& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.mLock);
    if (threads.mRunning.load(std::memory_order_acquire)) {
        return;
    }
    InitWaiterPool();
    JobQueue* pool = GetThreadQueue(4);
    pool->SetClosed(false);
    pool->SetEnabled(true);
    for (uint32_t k = 0; k < threadCount; ++k) {
        const quarrostl::string name = Format("JobThread{0}", k);
        Ref<JobThread> thread(new JobThread(name.c_str(), pool));
        threads.mThreads.push_back(thread);
        thread->Start();
    }
    for (const Ref<JobThread>& thread : threads.mThreads) {
        while (thread->GetState() != JobThread::kRunning) {
            IThread::Sleep(0.001f);
        }
    }
    threads.mRunning.store(true, std::memory_order_release);
    if (!threads.mExitHookSet) {
        // Registered after every static object built so far, so it runs before their
        // destructors: job threads never run into a torn-down process.
        threads.mExitHookSet = true;
        std::atexit(&ShutdownAtExit);
    }
}

void JobSystem::Shutdown()
{
    JobThreads& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.mLock);
    JobQueue* pool = GetThreadQueue(4);
    // From here pool jobs are cancelled at dispatch instead of queued.
    pool->SetClosed(true);
    pool->SetEnabled(false);
    for (const Ref<JobThread>& thread : threads.mThreads) {
        thread->RequestStop();
    }
    // Cancel first: a job thread may be waiting for one of these.
    for (int32_t index = 0; index <= 4; ++index) {
        GetThreadQueue(index)->CancelAll();
    }
    // Raised until each thread has stopped: a thread that looked at its state just before
    // the stop request may still go to sleep, and the count of a job finishing elsewhere
    // (or of a cancellation above) may lower the monitor after any single raise.
    const uint64_t me = IThread::GetCurrentThreadId();
    for (Ref<JobThread>& thread : threads.mThreads) {
        // A job ending the process on a job thread: that thread cannot wait for itself.
        while (thread->IsStarted() && thread->GetThreadId() != me && thread->GetState() != JobThread::kStopped) {
            pool->GetWorkMonitor().SetCondition(1);
            IThread::Sleep(0.001f);
        }
        thread->Join();
    }
    threads.mThreads.clear();
    UnregisterJobThreads();
    // Jobs queued while the threads were stopping.
    for (int32_t index = 0; index <= 4; ++index) {
        GetThreadQueue(index)->CancelAll();
    }
    threads.mRunning.store(false, std::memory_order_release);
}

bool JobSystem::IsRunning()
{
    return Threads().mRunning.load(std::memory_order_acquire);
}

uint32_t JobSystem::GetThreadCount()
{
    JobThreads& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.mLock);
    return static_cast<uint32_t>(threads.mThreads.size());
}

JobThread* JobSystem::GetThread(uint32_t index)
{
    JobThreads& threads = Threads();
    std::lock_guard<std::mutex> hold(threads.mLock);
    return index < threads.mThreads.size() ? threads.mThreads[index].Get() : nullptr;
}

} // namespace zq::thalo
