// Job queues: lock-free pushes, serialised pops, processing with the lost-wake-up check, and the thread registry.
#include "zq/future/JobQueue.h"

#include "zq/Assert.h"
#include "zq/IThread.h"
#include "zq/future/Job.h"
#include "zq/stdc/hash_map.h"

namespace zq::thalo {

namespace {

constexpr uint32_t kMaxJobThreads = 64;

struct JobState
{
    JobQueue mQueues[4]{JobQueue(0), JobQueue(1), JobQueue(2), JobQueue(3)};
    JobQueue mPool{4};

    // Registry. Slots and the job-thread list are read without the lock.
    std::atomic<uint64_t> mSlots[4] = {};
    std::atomic<uint64_t> mJobThreads[kMaxJobThreads] = {};
    std::atomic<uint32_t> mJobThreadCount{0};
    AtomicLock mRegistryLock; // guards registration and mCustomThreads
    quarrostl::hash_map<int32_t, uint64_t> mCustomThreads;

    AtomicLock mCustomQueueLock; // guards mCustomQueues
    quarrostl::hash_map<int32_t, JobQueue*> mCustomQueues;
};

// Created on first use and never destroyed: job threads and late dispatches at process
// exit still find their queues.
JobState& State()
{
    static JobState* sState = new JobState();
    return *sState;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Queue

void JobQueue::Push(JobQueue* queue, Job* job, bool execute)
{
    job->AddRef();
    Job* head = queue->mpHead.load(std::memory_order_relaxed);
    do {
        job->mQueueLink.store(reinterpret_cast<uintptr_t>(head) | (execute ? 0 : 1), std::memory_order_relaxed);
    } while (!queue->mpHead.compare_exchange_weak(head, job, std::memory_order_seq_cst, std::memory_order_relaxed));
    queue->mCount.fetch_add(1, std::memory_order_acq_rel);
    // Pairs with the barrier in Process: either this push sees the monitor lowered and
    // raises it, or the processor's second look at the head sees this push. One job wakes
    // one sleeping thread: the others would only find the queue empty again.
    spin::StoreLoadBarrier();
    if (queue->mWork.GetCondition() != 1 || queue->mWork.HasSleepingWaiters()) {
        queue->mWork.SetConditionWakeOne(1);
    }
    if (queue->IsClosed()) {
        // Nobody serves a closed queue; the closer may have drained it before this push.
        queue->CancelAll();
    }
}

Job* JobQueue::Pop(bool* execute)
{
    // While another thread pops, back off exponentially before each new attempt: two
    // threads taking turns at every small job spend more on moving the lock between them
    // than on the jobs. After a few rounds the lock's own schedule (which sleeps) takes over.
    for (uint32_t delay = 1; !mPopLock.TryLock();) {
        if (delay > 256) {
            mPopLock.Lock();
            break;
        }
        for (uint32_t i = 0; i < delay; ++i) {
            spin::YieldHint();
        }
        delay *= 2;
    }
    struct Unlock
    {
        AtomicLock& mLock;
        ~Unlock() { mLock.Unlock(); }
    } unlock{mPopLock};
    Job* job = mpHead.load(std::memory_order_seq_cst);
    while (job != nullptr) {
        const uintptr_t link = job->mQueueLink.load(std::memory_order_relaxed);
        if (mpHead.compare_exchange_weak(job, reinterpret_cast<Job*>(link & ~uintptr_t{1}), std::memory_order_acquire,
                                         std::memory_order_acquire)) {
            // Cleared before the job runs: its work may queue it again.
            job->mQueueLink.store(0, std::memory_order_relaxed);
            *execute = (link & 1) == 0;
            return job;
        }
    }
    return nullptr;
}

void JobQueue::Finished()
{
    if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Lower();
    }
}

void JobQueue::Lower()
{
    // Queues are never destroyed, so the monitor may be lowered without its lock.
    if (mWork.GetCondition() != 0) {
        mWork.SetConditionWakeAfter(0);
    }
}

void JobQueue::Process(JobQueue* queue)
{
    RegisterCurrentThread(queue->mThreadIndex);
    while (queue->IsEnabled()) {
        bool execute = true;
        Job* job = queue->Pop(&execute);
        if (job == nullptr) {
            queue->Lower();
            // A push between finding the queue empty and the reset above may have seen
            // the monitor still raised and left it: look again.
            spin::StoreLoadBarrier();
            if (queue->mpHead.load(std::memory_order_seq_cst) != nullptr) {
                continue;
            }
            return;
        }
        if (execute) {
            job->Execute();
        } else {
            job->Finish();
        }
        job->Release();
        queue->Finished();
    }
}

void JobQueue::WaitForWork(JobQueue* queue)
{
    queue->mWork.WaitAndSet(1, 1);
}

size_t JobQueue::CancelAll()
{
    size_t taken = 0;
    bool execute = true;
    while (Job* job = Pop(&execute)) {
        if (job->GetStatus() == FutureResult::Incomplete) {
            job->SetStatus(FutureResult::Cancelled);
        }
        job->Finish();
        job->Release();
        Finished();
        ++taken;
    }
    return taken;
}

// ---------------------------------------------------------------------------------------
// Queue lookup

JobQueue* GetThreadQueue(int32_t index)
{
    JobState& state = State();
    if (index >= 0 && index <= 3) {
        return &state.mQueues[index];
    }
    if (index >= 0) {
        return &state.mPool;
    }
    ScopedLock<AtomicLock> hold(state.mCustomQueueLock);
    auto found = state.mCustomQueues.find(index);
    return found != state.mCustomQueues.end() ? found->second : nullptr;
}

JobQueue* CreateCustomQueue(int32_t index)
{
    if (!ZQ_ASSERT(index < 0)) {
        return nullptr;
    }
    JobState& state = State();
    ScopedLock<AtomicLock> hold(state.mCustomQueueLock);
    auto inserted = state.mCustomQueues.try_emplace(index, nullptr);
    if (inserted.second) {
        // Queues are never destroyed, like the fixed ones.
        inserted.first->second = new JobQueue(index);
    }
    return inserted.first->second;
}

// ---------------------------------------------------------------------------------------
// Thread registry

void RegisterThread(int32_t index, uint64_t threadId)
{
    JobState& state = State();
    ScopedLock<AtomicLock> hold(state.mRegistryLock);
    if (index >= 0 && index <= 3) {
        state.mSlots[index].store(threadId, std::memory_order_release);
    } else if (index == 4) {
        const uint32_t count = state.mJobThreadCount.load(std::memory_order_relaxed);
        if (ZQ_ASSERT(count < kMaxJobThreads)) {
            state.mJobThreads[count].store(threadId, std::memory_order_relaxed);
            state.mJobThreadCount.store(count + 1, std::memory_order_release);
        }
    } else if (index < 0) {
        state.mCustomThreads[index] = threadId;
    }
}

void RegisterCurrentThread(int32_t index)
{
    JobState& state = State();
    const uint64_t me = IThread::GetCurrentThreadId();
    if (index >= 0 && index <= 3) {
        uint64_t expected = 0;
        state.mSlots[index].compare_exchange_strong(expected, me, std::memory_order_acq_rel);
    } else if (index < 0) {
        // The map is not safe to read while another thread inserts, so this takes the lock.
        ScopedLock<AtomicLock> hold(state.mRegistryLock);
        state.mCustomThreads.try_emplace(index, me);
    }
}

bool IsOnThread(int32_t index)
{
    JobState& state = State();
    const uint64_t me = IThread::GetCurrentThreadId();
    if (index >= 0 && index <= 3) {
        return state.mSlots[index].load(std::memory_order_acquire) == me;
    }
    if (index == 4) {
        const uint32_t count = state.mJobThreadCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count; ++i) {
            if (state.mJobThreads[i].load(std::memory_order_relaxed) == me) {
                return true;
            }
        }
        return false;
    }
    if (index < 0) {
        ScopedLock<AtomicLock> hold(state.mRegistryLock);
        auto found = state.mCustomThreads.find(index);
        return found != state.mCustomThreads.end() && found->second == me;
    }
    return false;
}

void UnregisterJobThreads()
{
    JobState& state = State();
    ScopedLock<AtomicLock> hold(state.mRegistryLock);
    state.mJobThreadCount.store(0, std::memory_order_release);
    for (auto& id : state.mJobThreads) {
        id.store(0, std::memory_order_relaxed);
    }
}

} // namespace zq::thalo
