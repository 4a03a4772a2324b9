// Job futures: pooled, lock-free completion objects with waiters and continuations, and wait handles.
#pragma once

#include "zq/RefCounted.h"
#include "zq/future/FutureResult.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Invariants:
// - m_Monitor goes 0 -> (first waiter's record) -> s_pDone, or 0 -> s_pDone, and never
//   leaves s_pDone. The compare-and-swap that stores s_pDone is the one completion of
//   the future: only the thread that wins it wakes the waiters and notifies the
//   continuations, so a future is completed, and each continuation told, exactly once.
// - The continuation list goes empty -> records -> closed (kContinuationsClosed) and
//   stays closed. A record is run either by the completer (it was in the list when the
//   list closed) or by the adder (the list was closed before its push), never both.
// - A waiter record, once installed in m_Monitor, is shared by every waiter of the
//   future and goes back to its pool only when the future is destroyed; waiters hold
//   a reference to the future while they wait, so that cannot happen under them.
// - Future memory comes from size-class pools; sized operator delete sends each block
//   back to the pool its size chose.

namespace zq::thalo {

class Job;

class Future : public RefCounted
{
public:
    // Zero-filled memory from the pool of the size class (see FuturePool).
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    Future() = default;
    // Returns a kept waiter record to its pool.
    ~Future() override;

    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;

    // Any thread holding a reference. Blocks until the future has completed; returns at
    // once, taking no waiter record, when it already has. No time-out.
    void Wait();

    // Any thread; does not block.
    bool IsDone() const { return m_Monitor.load(std::memory_order_acquire) == s_pDone; }

    // Any thread holding a reference. Wakes the waiters, then notifies the
    // continuations (on this thread, most recently added first). A second completion
    // of the same future does nothing.
    void Complete();

    // Any thread. dependent->OnDependencyComplete() is called once `future` has
    // completed: by the completer, or at once on this thread when it already has. The
    // record holds a reference to the dependent until then.
    static void AddContinuation(Future* future, Future* dependent);

    // Called once per continuation when a future this one waits for has completed.
    virtual void OnDependencyComplete() {}

    FutureResult GetStatus() const { return static_cast<FutureResult>(mStatus.load(std::memory_order_acquire)); }
    void SetStatus(FutureResult status) { mStatus.store(static_cast<int32_t>(status), std::memory_order_release); }

    // The done marker of m_Monitor.
    static inline const uintptr_t s_pDone = 1;

    // Pooled records (defined with the pools).
    struct ContinuationRecord;
    struct WaiterRecord;

protected:
    // Closes the continuation list and runs what it held.
    virtual void NotifyContinuations();
    static void RunContinuations(ContinuationRecord* list);

private:
    std::atomic<uintptr_t> m_Monitor{0};
    std::atomic<WaiterRecord*> mpKeptWaiter{nullptr};
    std::atomic<int32_t> mStatus{0};
    std::atomic<ContinuationRecord*> mpContinuations{nullptr};
};

// Chooses the pool of a future's memory by its size.
struct FuturePool
{
    // 128 -> 5, 192 -> 1, 256 -> 2, 512 -> 3, 1024 -> 4 (each the largest size it takes);
    // larger sizes come from the heap, class -1.
    static int ClassForSize(size_t size);
    // Zero-filled memory for a future of `size` bytes; *sizeClass receives its class.
    static void* Allocate(size_t size, int* sizeClass = nullptr);
    static void Free(void* p, size_t size);
};

// A future that completes when a set of other futures has completed.
class JobWaitHandle final : public Future
{
public:
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    // Any thread. A handle over n futures (n may be 0; nulls are ignored), complete
    // once all of them are; already complete when they all were.
    static Ref<JobWaitHandle> WhenAll(Future* const* futures, size_t n);
    static Ref<JobWaitHandle> WhenAll(std::initializer_list<Future*> futures)
    {
        return WhenAll(futures.begin(), futures.size());
    }

    // Any thread. Dispatches `job` once `handle` has completed (at once when it has).
    // Returns a new reference to the job.
    static Ref<Job> Then(JobWaitHandle* handle, Job* job);

    void OnDependencyComplete() override;

    int32_t GetPendingCount() const { return mPending.load(std::memory_order_acquire); }

private:
    JobWaitHandle() = default;

    std::atomic<int32_t> mPending{0};
};

// Pool statistics for tests and diagnostics: blocks carved by each pool.
struct FuturePoolStats
{
    static uint32_t CarvedInSizeClass(int sizeClass);
    static uint32_t CarvedWaiterRecords();
    static uint32_t CarvedContinuationRecords();
};

// Sets up the waiter-record pool (job-system start-up). Pools set themselves up on
// first use, so this only records that the job system asked for it.
void InitWaiterPool();

// At process exit, after every future is gone: frees the pools' pages.
void ReleaseFuturePools();

} // namespace zq::thalo
