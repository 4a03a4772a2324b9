// Job futures: the size-class pools, waiting, completion, continuations and wait handles.
#include "zq/future/Future.h"

#include "zq/Alloc.h"
#include "zq/Assert.h"
#include "zq/AtomicLock.h"
#include "zq/ThreadMonitor.h"
#include "zq/future/BlockPool.h"
#include "zq/future/Job.h"

#include <new>

namespace zq::thalo {

struct Future::ContinuationRecord
{
    Ref<Future> mDependent;
    ContinuationRecord* mpNext;
};

struct Future::WaiterRecord
{
    ThreadMonitor mMonitor{0};
};

namespace {

// The pools live for the whole process: constant-initialised, so static initialisers
// of other files may make futures, and never destroyed by static destruction, so
// futures released by other static destructors or by threads still running at exit
// find them intact.
constinit BlockPool sSizeClassPools[6] = {
    BlockPool(128, 16),  // unused slot 0 (kept so the array is indexed by class)
    BlockPool(192, 16),  // class 1
    BlockPool(256, 16),  // class 2
    BlockPool(512, 16),  // class 3
    BlockPool(1024, 16), // class 4
    BlockPool(128, 16),  // class 5
};
constinit BlockPool sContinuationPool(sizeof(void*) * 2, 8);
constinit BlockPool sWaitHandlePool(80, 8);
constinit BlockPool sWaiterPool(sizeof(ThreadMonitor), 8);

static_assert(sizeof(Future::ContinuationRecord*) == sizeof(void*));

constexpr int64_t kWaitSpinNanoseconds = 20000;

Future::ContinuationRecord* const kContinuationsClosed = reinterpret_cast<Future::ContinuationRecord*>(~uintptr_t{0});

} // namespace

// ---------------------------------------------------------------------------------------
// Size classes

int FuturePool::ClassForSize(size_t size)
{
    if (size <= 128) {
        return 5;
    }
    if (size <= 192) {
        return 1;
    }
    if (size <= 256) {
        return 2;
    }
    if (size <= 512) {
        return 3;
    }
    if (size <= 1024) {
        return 4;
    }
    return -1;
}

void* FuturePool::Allocate(size_t size, int* sizeClass)
{
    const int cls = ClassForSize(size);
    if (sizeClass != nullptr) {
        *sizeClass = cls;
    }
    if (cls < 0) {
        return Alloc(size, "Future", "Future", "core/src/zq/future/Future", 172);
    }
    return sSizeClassPools[cls].AllocateZeroed();
}

void FuturePool::Free(void* p, size_t size)
{
    const int cls = ClassForSize(size);
    if (cls < 0) {
        ::zq::Free(p);
    } else {
        sSizeClassPools[cls].Free(p);
    }
}

uint32_t FuturePoolStats::CarvedInSizeClass(int sizeClass)
{
    return sizeClass >= 1 && sizeClass <= 5 ? sSizeClassPools[sizeClass].GetCarvedCount() : 0;
}

uint32_t FuturePoolStats::CarvedWaiterRecords()
{
    return sWaiterPool.GetCarvedCount();
}

uint32_t FuturePoolStats::CarvedContinuationRecords()
{
    return sContinuationPool.GetCarvedCount();
}

void InitWaiterPool() {}

void ReleaseFuturePools()
{
    for (BlockPool& pool : sSizeClassPools) {
        pool.Release();
    }
    sContinuationPool.Release();
    sWaitHandlePool.Release();
    sWaiterPool.Release([](void* payload) { static_cast<Future::WaiterRecord*>(payload)->~WaiterRecord(); });
}

// ---------------------------------------------------------------------------------------
// Future

void* Future::operator new(size_t size)
{
    return FuturePool::Allocate(size);
}

void Future::operator delete(void* p, size_t size)
{
    FuturePool::Free(p, size);
}

Future::~Future()
{
    if (WaiterRecord* record = mpKeptWaiter.load(std::memory_order_acquire)) {
        // The monitor is kept with the block for the next waiter.
        sWaiterPool.Free(record, true);
    }
}

void Future::Wait()
{
    // Small jobs finish within microseconds: looking a while spares the waiter record, the
    // sleep and the completer's wake.
    if (spin::SpinFor([this] { return IsDone(); }, kWaitSpinNanoseconds)) {
        return;
    }
    void* block = sWaiterPool.Allocate();
    if (!sWaiterPool.IsInitialised(block)) {
        ::new (block) WaiterRecord();
        sWaiterPool.SetInitialised(block, true);
    }
    auto* mine = static_cast<WaiterRecord*>(block);
    mine->mMonitor.SetCondition(0);

    uintptr_t seen = 0;
    WaiterRecord* record = mine;
    if (!m_Monitor.compare_exchange_strong(seen, reinterpret_cast<uintptr_t>(mine), std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
        sWaiterPool.Free(mine, true);
        if (seen == s_pDone) {
            return;
        }
        // Another waiter's record: share it.
        record = reinterpret_cast<WaiterRecord*>(seen);
    } else {
        mpKeptWaiter.store(mine, std::memory_order_release);
    }
    // Leaving the condition at 1 lets every other waiter through as well.
    record->mMonitor.WaitAndSet(1, 1);
}

void Future::Complete()
{
    uintptr_t seen = m_Monitor.load(std::memory_order_acquire);
    do {
        if (seen == s_pDone) {
            return;
        }
    } while (!m_Monitor.compare_exchange_weak(seen, s_pDone, std::memory_order_acq_rel, std::memory_order_acquire));
    if (seen != 0) {
        // Records live in their pool until process exit, so waking after the unlock is safe.
        reinterpret_cast<WaiterRecord*>(seen)->mMonitor.SetConditionWakeAfter(1);
    }
    NotifyContinuations();
}

void Future::NotifyContinuations()
{
    ContinuationRecord* list = mpContinuations.exchange(kContinuationsClosed, std::memory_order_acq_rel);
    if (list != kContinuationsClosed) {
        RunContinuations(list);
    }
}

void Future::RunContinuations(ContinuationRecord* list)
{
    while (list != nullptr) {
        list->mDependent->OnDependencyComplete();
        list->mDependent.Reset();
        ContinuationRecord* next = list->mpNext;
        list->~ContinuationRecord();
        sContinuationPool.Free(list);
        list = next;
    }
}

void Future::AddContinuation(Future* future, Future* dependent)
{
    if (!ZQ_ASSERT(future != nullptr && dependent != nullptr)) {
        return;
    }
    ContinuationRecord* head = future->mpContinuations.load(std::memory_order_acquire);
    if (head == kContinuationsClosed) {
        dependent->OnDependencyComplete();
        return;
    }
    auto* record = ::new (sContinuationPool.AllocateZeroed()) ContinuationRecord{Ref<Future>(dependent), nullptr};
    while (head != kContinuationsClosed) {
        record->mpNext = head;
        if (future->mpContinuations.compare_exchange_weak(head, record, std::memory_order_acq_rel,
                                                          std::memory_order_acquire)) {
            return;
        }
    }
    // The list closed meanwhile: the completer will not see this record.
    record->mpNext = nullptr;
    RunContinuations(record);
}

// ---------------------------------------------------------------------------------------
// JobWaitHandle

static_assert(sizeof(JobWaitHandle) <= 80, "wait handles come from 80-byte blocks");

void* JobWaitHandle::operator new(size_t size)
{
    ZQ_ASSERT(size <= sWaitHandlePool.GetPayloadSize());
    return sWaitHandlePool.AllocateZeroed();
}

void JobWaitHandle::operator delete(void* p, size_t)
{
    sWaitHandlePool.Free(p);
}

Ref<JobWaitHandle> JobWaitHandle::WhenAll(Future* const* futures, size_t n)
{
    int32_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        count += futures[i] != nullptr ? 1 : 0;
    }
    Ref<JobWaitHandle> handle(new JobWaitHandle());
    // The creator's share keeps the handle from completing while continuations are added.
    handle->mPending.store(count + 1, std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) {
        if (futures[i] != nullptr) {
            AddContinuation(futures[i], handle.Get());
        }
    }
    handle->OnDependencyComplete();
    return handle;
}

void JobWaitHandle::OnDependencyComplete()
{
    if (mPending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Complete();
    }
}

Ref<Job> JobWaitHandle::Then(JobWaitHandle* handle, Job* job)
{
    if (!ZQ_ASSERT(handle != nullptr && job != nullptr)) {
        return Ref<Job>(job);
    }
    Ref<Job> keep(job);
    if (handle->mPending.fetch_add(1, std::memory_order_acq_rel) != 0) {
        AddContinuation(handle, job);
        // Takes the increment back; the handle may complete right here.
        handle->OnDependencyComplete();
    } else {
        job->OnDependencyComplete();
        handle->mPending.fetch_sub(1, std::memory_order_acq_rel);
    }
    return keep;
}

} // namespace zq::thalo
