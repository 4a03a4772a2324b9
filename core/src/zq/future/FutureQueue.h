// Queue-based futures and the future queues that carry posted work and completion callbacks to one thread.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/IThread.h"
#include "zq/QuarroSTLAllocator.h"
#include "zq/RefCounted.h"
#include "zq/ThreadLock.h"
#include "zq/ThreadMonitor.h"
#include "zq/future/FutureResult.h"
#include "zq/reflect/Object.h"
#include "zq/reflect/Reflect.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace zq {

class FutureQueue;

// The reflected enumeration "FutureResult".
reflect::Enum* GetFutureResultEnum();

// The script-visible future interface.
class IFuture : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(IFuture, reflect::Object)
};

// Whether an asynchronous operation has finished, and how. A future finishes once
// (until Reset); its callback, when it has one, runs on the queue the finisher names.
//
// mCallbackLock orders the finisher's look at the callback against an attacher's
// PostPendingCallback, so a callback attached from another thread while the future
// finishes is scheduled exactly once and never lost.
class FutureBase : public IFuture
{
public:
    ZQ_REFLECT_CLASS(FutureBase, IFuture)

    FutureBase() = default;
    ~FutureBase() override = default;

    // Any thread. Finish with "Success" / "Failed" and schedule the callback on queue
    // (see Finish).
    void SetSucceeded(FutureQueue* queue) { Finish(FutureResult::Success, queue); }
    void SetFailed(FutureQueue* queue) { Finish(FutureResult::Failed, queue); }

    // Schedules a callback attached after the future finished on the queue remembered by
    // the finishing call, then forgets the queue. Does nothing otherwise.
    void PostPendingCallback();

    // Back to unfinished: no remembered queue, "Incomplete", monitor 0.
    void Reset();

    virtual FutureResult GetFutureResult() const
    {
        return static_cast<FutureResult>(mResult.load(std::memory_order_acquire));
    }
    // Never blocks.
    virtual bool IsFinished() const { return mFinished.GetCondition() == 1; }
    virtual bool HasCallback() const = 0;
    virtual void RunCallback() = 0;

    // Condition 0 while unfinished, 1 once finished; WaitAndSet(1, 1) waits for the end.
    ThreadMonitor& GetFinishedMonitor() { return mFinished; }

    // The queue remembered by a finish without a callback (tests, diagnostics).
    FutureQueue* GetRememberedQueue() const;

protected:
    // Stores result, raises the monitor, then schedules the callback on queue when one is
    // attached, else remembers queue for PostPendingCallback. With a callback and no queue
    // the callback runs at once on this thread, so it is not lost.
    void Finish(FutureResult result, FutureQueue* queue);
    // Sets the result without finishing ("Cancelled" for typed futures that use it).
    void SetResult(FutureResult result) { mResult.store(static_cast<int32_t>(result), std::memory_order_release); }
    // Held while a subclass changes its callback slot.
    AtomicLock& GetCallbackLock() const { return mCallbackLock; }

    static void RunCallbackOf(FutureBase* future) { future->RunCallback(); }

private:
    ThreadMonitor mFinished{0};
    std::atomic<int32_t> mResult{static_cast<int32_t>(FutureResult::Incomplete)};
    mutable AtomicLock mCallbackLock;
    FutureQueue* mpRememberedQueue = nullptr; // under mCallbackLock
};

// A future with one completion callback taking the future as T* (T derives Future<T>).
template <class T>
class Future : public FutureBase
{
public:
    using Callback = std::function<void(T*)>;

    // Moves callback into the slot (the previous one is destroyed), then schedules it when
    // the future already finished with a queue.
    void SetCallback(Callback callback)
    {
        Callback old;
        GetCallbackLock().Lock();
        old = std::exchange(mCallback, std::move(callback));
        GetCallbackLock().Unlock();
        PostPendingCallback();
    }

    bool HasCallback() const override { return static_cast<bool>(mCallback); }
    void RunCallback() override
    {
        if (mCallback) {
            mCallback(static_cast<T*>(this));
        }
    }

    void Cancel(FutureQueue* queue) { Finish(FutureResult::Cancelled, queue); }

private:
    Callback mCallback;
};

// The engine's future without payload.
class EmptyFuture : public Future<EmptyFuture>
{
};

// The future of one posted piece of work; it has no callback.
class FutureSimple : public FutureBase
{
public:
    explicit FutureSimple(std::function<void()> work) : mWork(std::move(work)) {}
    bool HasCallback() const override { return false; }
    void RunCallback() override {}

    // The queue runner: the work, then "Success" and the monitor raised.
    static void Run(FutureBase* future);

private:
    std::function<void()> mWork;
};

// A locked queue of (future, function) entries that one thread at a time flushes. Any
// thread enqueues; functions run on the flushing thread without the lock held, in
// enqueue order, and entries enqueued during a flush run in that same flush.
class FutureQueue
{
public:
    using Function = void (*)(FutureBase*);
    struct FuturePairType
    {
        Ref<FutureBase> mFuture;
        Function mFunction = nullptr;
    };

    FutureQueue() = default;
    // Releases the pending futures without running them.
    virtual ~FutureQueue();
    FutureQueue(const FutureQueue&) = delete;
    FutureQueue& operator=(const FutureQueue&) = delete;

    // Any thread. Queues a copy of work; returns at once.
    void Post(const std::function<void()>& work);
    // Any thread but the one that flushes this queue: queues work and returns once it ran.
    void PostAndWait(const std::function<void()>& work);
    // Any thread. Appends (function, future), keeping a reference to the future, and signals.
    void Enqueue(Function function, FutureBase* future);
    // Runs every pending entry on the calling thread.
    void Flush();
    // Drops every pending entry unrun.
    void Clear();
    // Tells the flushing thread that work waits; called under the queue's lock.
    virtual void Signal() {}

    size_t GetPendingCount();

private:
    using Entries = std::deque<FuturePairType, StdAllocator<FuturePairType>>;
    ThreadLock mLock; // guards mEntries
    Entries mEntries;
};

// Flushed by its owner (the application, once per frame).
class ManualFutureQueue : public FutureQueue
{
};

// Flushed by a worker thread of its own, started by the first signal. Entries still
// pending when the queue is destroyed are dropped unrun.
class BackgroundThreadFutureQueue : public FutureQueue
{
public:
    BackgroundThreadFutureQueue() = default;
    // Stops and joins the worker before the entries are released.
    ~BackgroundThreadFutureQueue() override;

    void Signal() override;

    // Whether the worker has been started (tests).
    bool IsWorkerStarted() const { return mpWorker != nullptr; }

private:
    class Worker;
    friend class Worker;
    void WorkerLoop();

    std::mutex mWakeMutex; // guards mSignalled and mStop
    std::condition_variable mWake;
    bool mSignalled = false;
    bool mStop = false;
    Ref<IThread> mpWorker; // created under the queue's lock by Signal
};

} // namespace zq
