// Jobs: futures that carry work for a target thread, with dispatch, completion paths and chaining.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/future/Future.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace zq::thalo {

// Target thread indices of jobs and event subscriptions.
enum : int32_t
{
    kThreadMain = 0,
    kThreadRender = 1,
    kThreadAppTick = 2,
    kThreadFrame = 3,
    kThreadJobPool = 4,
    kThreadAny = 0xFFFFFF,                // run at once on the dispatching thread
    kThreadDefault = (int32_t)0x80000001, // at creation: the job pool
};

class JobQueue;

// A unit of work bound to a target thread index. Jobs are reference counted and live
// in the future pools; create them with CreateJob.
//
// A job's own lock serialises Execute and Finish; completion, continuations and an
// inline next job run on the executing thread inside it.
class Job : public Future
{
public:
    struct CompletionHandler
    {
        int32_t mThreadIndex;
        std::function<void()> mFunction;
    };

    // threadIndex kThreadDefault (0x80000001) is stored as the pool index 4.
    explicit Job(int32_t threadIndex, uint32_t creationValue = 0);
    ~Job() override;

    // Any thread. Runs Execute now when the calling thread is the target (or the target
    // is kThreadAny); otherwise queues the job on its target's queue. Returns when the
    // job has run or been queued. A job for the pool after the job system has shut
    // down, or for a custom index without a queue, is cancelled instead (status
    // Cancelled, completion path run at once) so that nobody waits for it in vain.
    static void Dispatch(Job* job);
    // The same for the completion path (Finish).
    static void DispatchCompletion(Job* job);

    // A dependency completed: dispatch.
    void OnDependencyComplete() override;

    // Called by dispatch and queue processing only.
    virtual void Execute();
    virtual void Finish();

    int32_t GetThreadIndex() const { return mThreadIndex; }
    uint32_t GetCreationValue() const { return mCreationValue; }

    void* GetUserPointer() const { return mpUser; }
    void SetUserPointer(void* user) { mpUser = user; }

    // The job that runs after this one succeeds (inline when it targets the same
    // thread); on the completion path it receives this job's status instead. Set
    // before dispatching.
    void SetNext(Job* next) { mNext = next; }
    Job* GetNext() const { return mNext.Get(); }

    // Owned by the job; set before dispatching.
    void SetCompletionHandler(int32_t threadIndex, std::function<void()> function);

protected:
    virtual void RunWork() = 0;

private:
    friend class JobQueue;

    // Whether work for `index` runs at once on the calling thread.
    static bool RunsHere(int32_t index);
    static void DispatchEntry(Job* job, bool execute);
    void FinishLocked();

    int32_t mThreadIndex;
    uint32_t mCreationValue;
    // Next job on the queue holding this one; bit 0 marks a completion entry.
    std::atomic<uintptr_t> mQueueLink{0};
    void* mpUser = nullptr;
    Ref<RefCounted> mReserved;
    Ref<Job> mNext;
    CompletionHandler* mpCompletionHandler = nullptr;
    AtomicLock mLock;
};

// A job without a result value.
template <class Result = void>
class JobValue;

template <>
class JobValue<void> : public Job
{
public:
    using Job::Job;

    static void Dispatch(Job* job) { Job::Dispatch(job); }
    static void DispatchCompletion(Job* job) { Job::DispatchCompletion(job); }
};

// A job whose work is a callable stored by value, taking either nothing or the job
// itself (`zq::thalo::Job&`), so that it can set its own status.
template <class Callable>
class JobSpec final : public JobValue<void>
{
public:
    template <class F>
    JobSpec(int32_t threadIndex, F&& work, uint32_t creationValue = 0)
        : JobValue<void>(threadIndex, creationValue), mWork(std::forward<F>(work))
    {}

protected:
    void RunWork() override
    {
        if constexpr (std::is_invocable_v<Callable&, Job&>) {
            mWork(static_cast<Job&>(*this));
        } else {
            mWork();
        }
    }

private:
    Callable mWork;
};

// Any thread. A new job for `threadIndex` doing `work` (callable with no argument or
// with Job&); not yet dispatched.
template <class F>
Ref<Job> CreateJob(int32_t threadIndex, F&& work, uint32_t creationValue = 0)
{
    return Ref<Job>(new JobSpec<std::decay_t<F>>(threadIndex, std::forward<F>(work), creationValue));
}

// Creates a job and dispatches it; returns it so that the caller may wait.
template <class F>
Ref<Job> DispatchJob(int32_t threadIndex, F&& work)
{
    Ref<Job> job = CreateJob(threadIndex, std::forward<F>(work));
    Job::Dispatch(job.Get());
    return job;
}

} // namespace zq::thalo
