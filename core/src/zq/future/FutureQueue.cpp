// Queue-based futures, the future queue and its manual and background-thread forms.
#include "zq/future/FutureQueue.h"

#include "zq/Assert.h"

#include <cstdlib>

namespace zq {

ZQ_REFLECT_ENUM(GetFutureResultEnum, "FutureResult")
{
    e.AddValue("Incomplete", 0);
    e.AddValue("Failed", 1);
    e.AddValue("Success", 2);
    e.AddValue("Cancelled", 3);
    e.AddValue("Max", 4);
}

ZQ_REFLECT_DEFINE(IFuture, "IFuture") {}

// The script methods "IsFinished" and "GetFutureResult" join the type with the script
// engine's object binding; scripts reach the same answers through the members below.
ZQ_REFLECT_DEFINE(FutureBase, "FutureBase") {}

// ---------------------------------------------------------------------------
// Futures
// ---------------------------------------------------------------------------

void FutureBase::Finish(FutureResult result, FutureQueue* queue)
{
    SetResult(result);
    mFinished.SetCondition(1);

    bool runNow = false;
    FutureQueue* target = nullptr;
    mCallbackLock.Lock();
    if (HasCallback()) {
        target = queue;
        runNow = queue == nullptr;
    } else {
        mpRememberedQueue = queue;
    }
    mCallbackLock.Unlock();

    if (target) {
        target->Enqueue(&FutureBase::RunCallbackOf, this);
    } else if (runNow) {
        RunCallback();
    }
}

void FutureBase::PostPendingCallback()
{
    mCallbackLock.Lock();
    FutureQueue* queue = std::exchange(mpRememberedQueue, nullptr);
    mCallbackLock.Unlock();
    if (queue) {
        queue->Enqueue(&FutureBase::RunCallbackOf, this);
    }
}

void FutureBase::Reset()
{
    mCallbackLock.Lock();
    mpRememberedQueue = nullptr;
    mCallbackLock.Unlock();
    SetResult(FutureResult::Incomplete);
    mFinished.SetCondition(0);
}

FutureQueue* FutureBase::GetRememberedQueue() const
{
    mCallbackLock.Lock();
    FutureQueue* queue = mpRememberedQueue;
    mCallbackLock.Unlock();
    return queue;
}

void FutureSimple::Run(FutureBase* future)
{
    auto* simple = static_cast<FutureSimple*>(future);
    if (!simple->mWork) {
        std::abort(); // a post always carries work
    }
    simple->mWork();
    simple->SetResult(FutureResult::Success);
    simple->GetFinishedMonitor().SetCondition(1);
}

// ---------------------------------------------------------------------------
// Queues
// ---------------------------------------------------------------------------

FutureQueue::~FutureQueue()
{
    Clear();
}

void FutureQueue::Post(const std::function<void()>& work)
{
    Ref<FutureSimple> future(new FutureSimple(work));
    Enqueue(&FutureSimple::Run, future.Get());
}

void FutureQueue::PostAndWait(const std::function<void()>& work)
{
    Ref<FutureSimple> future(new FutureSimple(work));
    Enqueue(&FutureSimple::Run, future.Get());
    future->GetFinishedMonitor().WaitAndSet(1, 1);
}

void FutureQueue::Enqueue(Function function, FutureBase* future)
{
    mLock.Lock();
    mEntries.push_back(FuturePairType{Ref<FutureBase>(future), function});
    Signal();
    mLock.Unlock();
}

void FutureQueue::Flush()
{
    mLock.Lock();
    Ref<FutureBase> future;
    while (!mEntries.empty()) {
        FuturePairType entry = std::move(mEntries.front());
        mEntries.pop_front();
        mLock.Unlock();
        future = std::move(entry.mFuture);
        entry.mFunction(future.Get());
        mLock.Lock();
    }
    mLock.Unlock();
}

void FutureQueue::Clear()
{
    Entries old;
    mLock.Lock();
    old.swap(mEntries);
    mLock.Unlock();
    // The futures go when `old` does, outside the lock: a destructor may enqueue again.
}

size_t FutureQueue::GetPendingCount()
{
    mLock.Lock();
    const size_t count = mEntries.size();
    mLock.Unlock();
    return count;
}

// ---------------------------------------------------------------------------
// The background-thread queue
// ---------------------------------------------------------------------------

class BackgroundThreadFutureQueue::Worker : public IThread
{
public:
    explicit Worker(BackgroundThreadFutureQueue* queue) : mpQueue(queue) {}

protected:
    void Run() override { mpQueue->WorkerLoop(); }

private:
    BackgroundThreadFutureQueue* mpQueue;
};

BackgroundThreadFutureQueue::~BackgroundThreadFutureQueue()
{
    {
        std::lock_guard<std::mutex> guard(mWakeMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mpWorker) {
        mpWorker->Join();
        mpWorker = nullptr;
    }
}

void BackgroundThreadFutureQueue::Signal()
{
    {
        std::lock_guard<std::mutex> guard(mWakeMutex);
        mSignalled = true;
    }
    mWake.notify_one();
    if (!mpWorker) {
        Ref<IThread> worker(new Worker(this));
        if (worker->Start() == 0) {
            mpWorker = worker;
        }
        // Without a thread the entries wait for the next signal's attempt.
    }
}

void BackgroundThreadFutureQueue::WorkerLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mWakeMutex);
            mWake.wait(lock, [this] { return mSignalled || mStop; });
            if (mStop) {
                return;
            }
            mSignalled = false;
        }
        Flush();
    }
}

} // namespace zq
