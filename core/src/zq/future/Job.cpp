// Jobs: dispatch to the target thread or its queue, execution, the completion path and chaining.
#include "zq/future/Job.h"

#include "zq/Assert.h"
#include "zq/future/JobQueue.h"

namespace zq::thalo {

Job::Job(int32_t threadIndex, uint32_t creationValue)
    : mThreadIndex(threadIndex == kThreadDefault ? kThreadJobPool : threadIndex), mCreationValue(creationValue)
{}

Job::~Job()
{
    delete mpCompletionHandler;
}

void Job::SetCompletionHandler(int32_t threadIndex, std::function<void()> function)
{
    delete mpCompletionHandler;
    mpCompletionHandler = new CompletionHandler{threadIndex, std::move(function)};
}

bool Job::RunsHere(int32_t index)
{
    return index == kThreadAny || IsOnThread(index);
}

void Job::OnDependencyComplete()
{
    Dispatch(this);
}

void Job::Dispatch(Job* job)
{
    DispatchEntry(job, true);
}

void Job::DispatchCompletion(Job* job)
{
    DispatchEntry(job, false);
}

void Job::DispatchEntry(Job* job, bool execute)
{
    if (!ZQ_ASSERT(job != nullptr)) {
        return;
    }
    // Held for the call: running the job may drop every other reference.
    Ref<Job> keep(job);
    if (RunsHere(job->mThreadIndex)) {
        if (execute) {
            job->Execute();
        } else {
            job->Finish();
        }
        return;
    }
    JobQueue* queue = GetThreadQueue(job->mThreadIndex);
    if (!ZQ_ASSERT(queue != nullptr) || queue->IsClosed()) {
        // Nobody would ever run it: cancel rather than leave its waiters blocked.
        if (job->GetStatus() == FutureResult::Incomplete) {
            job->SetStatus(FutureResult::Cancelled);
        }
        job->Finish();
        return;
    }
    JobQueue::Push(queue, job, execute);
}

void Job::Execute()
{
    ScopedLock<AtomicLock> hold(mLock);
    RunWork();
    const FutureResult status = GetStatus();
    if (status != FutureResult::Incomplete && status != FutureResult::Success) {
        // The completion path. Dispatching it would take this job's lock again when it
        // runs here, so it runs inline (unlocked) whenever it would run on this thread.
        const bool handlerHere = mpCompletionHandler != nullptr && mpCompletionHandler->mThreadIndex == mThreadIndex;
        JobQueue* queue = handlerHere || RunsHere(mThreadIndex) ? nullptr : GetThreadQueue(mThreadIndex);
        if (queue == nullptr || queue->IsClosed()) {
            FinishLocked();
        } else {
            JobQueue::Push(queue, this, false);
        }
        return;
    }
    SetStatus(FutureResult::Success);
    Complete();
    if (Job* next = mNext.Get()) {
        if (next->mThreadIndex == mThreadIndex) {
            next->Execute();
        } else {
            Dispatch(next);
        }
    }
}

void Job::Finish()
{
    ScopedLock<AtomicLock> hold(mLock);
    FinishLocked();
}

void Job::FinishLocked()
{
    if (mpCompletionHandler != nullptr && mpCompletionHandler->mFunction) {
        mpCompletionHandler->mFunction();
    }
    // Completed even without a handler, so that waiters of a failed or cancelled job
    // wake and its dependents are told.
    Complete();
    if (Job* next = mNext.Get()) {
        next->SetStatus(GetStatus());
        DispatchCompletion(next);
    }
}

} // namespace zq::thalo
