// Reference counting, the weak lists and the striped lock that guards them.
#include "zq/RefCounted.h"

#include "zq/Assert.h"
#include "zq/WeakRef.h"

#include <thread>

namespace zq {

namespace {

// A fixed table of spin locks, one cache line each. Critical sections are a handful of
// pointer writes, so spinning briefly before yielding is cheaper than a mutex.
constexpr size_t kStripeCount = 64;

struct alignas(64) Stripe
{
    std::atomic<uint32_t> mFlag{0};
};

Stripe sStripes[kStripeCount];

std::atomic<uint32_t>& StripeFor(const void* object)
{
    // Fibonacci hashing spreads neighbouring heap addresses over the table.
    auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    return sStripes[(key * 0x9E3779B97F4A7C15ull) >> 58].mFlag;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

static_assert(kStripeCount == 64, "StripeFor takes the top 6 bits of the hash");

// ---------------------------------------------------------------------------------------
// RefCounted

RefCounted::~RefCounted()
{
    // Always locked: an observer on another thread may be unlinking itself right now.
    WeakRefBase::ListLock lock(this);
    // Each call unlinks the head, so this clears observers newest first.
    while (WeakRefBase* head = mpWeakList) {
        head->OnTargetDestroyed();
        if (!ZQ_ASSERT(mpWeakList != head)) {
            // An override that failed to unlink would otherwise loop for ever.
            head->UnlinkLocked();
        }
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

WeakRefBase::ListLock::ListLock(const RefCounted* object) noexcept : mFlag(StripeFor(object))
{
    for (uint32_t spins = 0;; ++spins) {
        if (mFlag.load(std::memory_order_relaxed) == 0 && mFlag.exchange(1, std::memory_order_acquire) == 0) {
            return;
        }
        if (spins < 64) {
            CpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
}

WeakRefBase::ListLock::~ListLock()
{
    mFlag.store(0, std::memory_order_release);
}

WeakRefBase::~WeakRefBase()
{
    Unlink();
}

void WeakRefBase::OnTargetDestroyed()
{
    UnlinkLocked();
}

void WeakRefBase::LinkLocked(const RefCounted* object) noexcept
{
    auto* owner = const_cast<RefCounted*>(object);
    mpNext = owner->mpWeakList;
    if (mpNext) {
        mpNext->mppLinkBack = &mpNext;
    }
    mppLinkBack = &owner->mpWeakList;
    owner->mpWeakList = this;
    mpObject.store(object, std::memory_order_relaxed);
}

void WeakRefBase::UnlinkLocked() noexcept
{
    if (mppLinkBack) {
        *mppLinkBack = mpNext;
    }
    if (mpNext) {
        mpNext->mppLinkBack = mppLinkBack;
    }
    mpNext = nullptr;
    mppLinkBack = nullptr;
    // Last: an observer that reads null here is no longer touched by the target.
    mpObject.store(nullptr, std::memory_order_release);
}

void WeakRefBase::Unlink() noexcept
{
    const RefCounted* object = mpObject.load(std::memory_order_acquire);
    if (!object) {
        return;
    }
    ListLock lock(object);
    if (IsLinkedTo(object)) {
        UnlinkLocked();
    }
}

} // namespace zq
