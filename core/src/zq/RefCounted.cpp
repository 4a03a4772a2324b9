// Reference counting, the weak lists' striped locks and the hazard records of weak locks.
#include "zq/RefCounted.h"

#include "zq/Assert.h"
#include "zq/WeakRef.h"

#include <thread>

namespace zq {

namespace detail {

namespace {

std::atomic<LockHazard*> gLockHazards{nullptr};

// Hands the thread's record on when the thread ends.
struct LockHazardRelease
{
    ~LockHazardRelease()
    {
        if (LockHazard* record = tLockHazard) {
            tLockHazard = nullptr;
            record->mInUse.store(false, std::memory_order_release);
        }
    }
};

thread_local LockHazardRelease tLockHazardRelease;

// Spinning briefly, then yielding: critical sections are a handful of pointer writes.
template <typename Done>
void SpinThenYield(Done done)
{
    for (uint32_t spins = 0; !done(); ++spins) {
        if (spins < 64) {
            spin::YieldHint();
        } else {
            std::this_thread::yield();
        }
    }
}

} // namespace

LockHazard* AcquireLockHazard() noexcept
{
    (void)&tLockHazardRelease; // made now, so it runs at this thread's end
    LockHazard* record = nullptr;
    for (LockHazard* r = gLockHazards.load(std::memory_order_acquire); r; r = r->mpNext) {
        bool expected = false;
        if (!r->mInUse.load(std::memory_order_relaxed) &&
            r->mInUse.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            record = r;
            break;
        }
    }
    if (!record) {
        record = new LockHazard(); // never freed: destructors may scan the list at any time
        record->mInUse.store(true, std::memory_order_relaxed);
        LockHazard* head = gLockHazards.load(std::memory_order_relaxed);
        do {
            record->mpNext = head;
        } while (
            !gLockHazards.compare_exchange_weak(head, record, std::memory_order_release, std::memory_order_relaxed));
    }
    tLockHazard = record;
    return record;
}

void WaitForLockHazards(const RefCounted* object) noexcept
{
    spin::StoreLoadBarrier(); // pairs with LockHazardGuard's store and IsLinkedTo's look
    for (LockHazard* r = gLockHazards.load(std::memory_order_acquire); r; r = r->mpNext) {
        SpinThenYield([&] { return r->mpObject.load(std::memory_order_acquire) != object; });
    }
}

void LockWeakListStripeSlow(std::atomic<uint32_t>& flag) noexcept
{
    SpinThenYield(
        [&] { return flag.load(std::memory_order_relaxed) == 0 && flag.exchange(1, std::memory_order_acquire) == 0; });
}

} // namespace detail

static_assert(detail::kWeakListStripeCount == 64, "ListLock::StripeFor takes the top 6 bits of the hash");

// ---------------------------------------------------------------------------------------
// RefCounted

RefCounted::~RefCounted()
{
    bool observed;
    {
        // Always locked: an observer on another thread may be unlinking itself right now.
        WeakRefBase::ListLock lock(this);
        observed = mWeaklyObserved;
        // Each call unlinks the head, so this clears observers newest first.
        while (WeakRefBase* head = mpWeakList) {
            head->OnTargetDestroyed();
            if (!ZQ_ASSERT(mpWeakList != head)) {
                // An override that failed to unlink would otherwise loop for ever.
                head->UnlinkLocked();
            }
        }
    }
    if (observed) {
        // A thread that read a link to this object before it was cleared may be locking it.
        detail::WaitForLockHazards(this);
    }
}

void RefCounted::Release() const noexcept
{
    int32_t previous = mRefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous == 1) {
        delete this;
        return;
    }
    ZQ_ASSERT(previous > 0);
}

bool RefCounted::TryAddRef() const noexcept
{
    int32_t count = mRefCount.load(std::memory_order_relaxed);
    while (count > 0) {
        if (mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// WeakRefBase

void WeakRefBase::OnTargetDestroyed()
{
    UnlinkLocked();
}

} // namespace zq
