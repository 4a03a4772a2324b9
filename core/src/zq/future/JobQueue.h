// Job queues, the thread registry that maps thread indices to threads, and queue lookup.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/ThreadMonitor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Invariants:
// - A queue is a stack of jobs linked through their queue links (newest first). Any
//   thread pushes with a compare-and-swap on the head. Pops are serialised by the
//   queue's pop lock: with one popper at a time a job cannot leave and come back to the
//   top between a popper's reading of the head and its exchange (the ABA case, real
//   here because a processed job's memory is reused for the next job at once), while
//   pushers never wait.
// - The queue holds one reference on every job it holds.
// - The work monitor is 1 after a push and 0 when a processor found the queue empty
//   or its count fell to 0; a push raises it when it is not raised already, and wakes
//   one sleeping thread per push (a raised monitor may still have sleepers). A
//   processor that lowers it on an empty queue looks at the head once more afterwards
//   (a full fence on each side between the head and the monitor), so a push that raced
//   with the reset is never left for the next push to wake.
// - A closed queue (the pool queue after the job system shut down) takes no work:
//   a push that finds it closed cancels what is queued itself.

namespace zq::thalo {

class Job;

class JobQueue
{
public:
    explicit JobQueue(int32_t threadIndex) : mThreadIndex(threadIndex) {}
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Any thread. Queues `job` (taking a reference) for Execute, or for Finish when
    // execute is false, and raises the work monitor.
    static void Push(JobQueue* queue, Job* job, bool execute);

    // On the thread that serves the queue (registering it for the queue's index when
    // that index has no thread yet): runs queued jobs, newest first, until the queue is
    // empty or disabled. A disabled queue keeps its jobs.
    static void Process(JobQueue* queue);

    // Blocks until a push has raised the work monitor (leaving it raised).
    static void WaitForWork(JobQueue* queue);

    // Any thread. Takes every queued job off without running its work: each is marked
    // Cancelled (unless its work already chose a status) and finished, which wakes its
    // waiters and tells its continuations. Returns how many entries were taken.
    size_t CancelAll();

    bool IsEnabled() const { return (mEnabled.load(std::memory_order_acquire) & 1) != 0; }
    void SetEnabled(bool enabled) { mEnabled.store(enabled ? 1 : 0, std::memory_order_release); }

    bool IsClosed() const { return mClosed.load(std::memory_order_seq_cst); }
    void SetClosed(bool closed) { mClosed.store(closed, std::memory_order_seq_cst); }

    int32_t GetCount() const { return mCount.load(std::memory_order_acquire); }
    int32_t GetThreadIndex() const { return mThreadIndex; }
    ThreadMonitor& GetWorkMonitor() { return mWork; }

private:
    Job* Pop(bool* execute);
    void Finished();
    void Lower();

    // Read on every dispatch, written rarely: kept off the lines that pushes and pops write.
    std::atomic<uint8_t> mEnabled{1};
    std::atomic<bool> mClosed{false};
    int32_t mThreadIndex;
    alignas(64) std::atomic<Job*> mpHead{nullptr};
    std::atomic<int32_t> mCount{0};
    alignas(64) AtomicLock mPopLock; // one popper at a time
    alignas(64) ThreadMonitor mWork{0};
};

// The queue of a thread index: 0 to 3 their own, other non-negative indices the pool
// queue, negative indices their custom queue (null when none was created).
JobQueue* GetThreadQueue(int32_t index);

// Creates (or returns) the custom queue of a negative index; null for other indices.
JobQueue* CreateCustomQueue(int32_t index);

// Under the registry lock: 0..3 store the thread in the slot; 4 appends a job thread;
// negative indices map to the thread; other values do nothing.
void RegisterThread(int32_t index, uint64_t threadId);

// 0..3 and negative indices: makes the calling thread the index's thread when it has
// none yet. Other values do nothing.
void RegisterCurrentThread(int32_t index);

// Whether the calling thread is the thread of `index` (any job thread for 4). Always
// false for 0xFFFFFF and indices from 5 up.
bool IsOnThread(int32_t index);

// Forgets the registered job threads (the job system's shutdown).
void UnregisterJobThreads();

} // namespace zq::thalo
