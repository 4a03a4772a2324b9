// Weak references: observers of a RefCounted object that read null once it is destroyed.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/RefCounted.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zq {

namespace detail {

// One spin lock of the weak-list lock table, alone on its cache line.
struct alignas(64) WeakListStripe
{
    std::atomic<uint32_t> mFlag{0};
};

inline constexpr size_t kWeakListStripeCount = 64;
inline WeakListStripe gWeakListStripes[kWeakListStripeCount];

// A thread's announcement of the object it is locking through a weak reference. Records
// are made on a thread's first lock, handed to a later thread when their thread ends, and
// never freed.
struct alignas(64) LockHazard
{
    std::atomic<const RefCounted*> mpObject{nullptr};
    std::atomic<bool> mInUse{false};
    LockHazard* mpNext = nullptr; // fixed once the record is listed
};

inline thread_local LockHazard* tLockHazard = nullptr;

// The calling thread's record, taken on its first lock.
LockHazard* AcquireLockHazard() noexcept;

// Waits until no thread announces `object` (see WeakRef.h's invariants).
void WaitForLockHazards(const RefCounted* object) noexcept;

// Spins, then yields, until the flag is taken.
void LockWeakListStripeSlow(std::atomic<uint32_t>& flag) noexcept;

} // namespace detail

// Invariants of the weak list (one per RefCounted object):
// - The list is doubly linked through mpNext and mppLinkBack; the head is the object's
//   mpWeakList and holds the newest observer. Every linked WeakRefBase can be reached from
//   the head, and its mpObject names the object whose list holds it (null when unlinked).
// - The list, and the links and target of every observer on it, change only under the
//   weak-list lock of the object: one spin lock out of a fixed global table, chosen by the
//   object's address. The table outlives every object, so an observer may take the lock of
//   an object that another thread is destroying and then find itself already unlinked.
// - Unlinking stores mpObject = null last (release order). An observer that reads null
//   without the lock is fully detached and may be destroyed at once.
// - No code holds two weak-list locks at once.
//
// Locking takes no list lock. The locking thread announces the object in its hazard record,
// then looks at its link again; the destructor of an object that ever had an observer
// unlinks them all, then waits while any thread announces the object. A store-then-look on
// both sides (sequentially consistent on the locker's, StoreLoadBarrier on the destructor's) means that either the
// locker sees itself unlinked, or the destructor sees the announcement and waits until the locker is done; so the count
// is only ever touched on live memory, and TryAddRef never revives a count that reached 0.
class WeakRefBase
{
public:
    WeakRefBase() = default;
    WeakRefBase(const WeakRefBase&) = delete;
    WeakRefBase& operator=(const WeakRefBase&) = delete;
    // Unlinks.
    virtual ~WeakRefBase() { Unlink(); }

    // Called by the target's destructor, with the target's weak-list lock held, once per
    // linked observer. Overrides must clear their own state, then call this to unlink, and
    // must not touch any weak reference or release any object.
    virtual void OnTargetDestroyed();

protected:
    // RAII guard for one object's weak-list lock.
    class ListLock
    {
    public:
        explicit ListLock(const RefCounted* object) noexcept : mFlag(StripeFor(object))
        {
            if (mFlag.exchange(1, std::memory_order_acquire) != 0) {
                detail::LockWeakListStripeSlow(mFlag);
            }
        }
        ~ListLock() { mFlag.store(0, std::memory_order_release); }
        ListLock(const ListLock&) = delete;
        ListLock& operator=(const ListLock&) = delete;

    private:
        static std::atomic<uint32_t>& StripeFor(const void* object) noexcept
        {
            // Fibonacci hashing spreads neighbouring heap addresses over the table.
            const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
            return detail::gWeakListStripes[(key * 0x9E3779B97F4A7C15ull) >> 58].mFlag;
        }

        std::atomic<uint32_t>& mFlag;
    };

    // Announces `object` in the calling thread's hazard record for the guard's scope.
    class LockHazardGuard
    {
    public:
        explicit LockHazardGuard(const RefCounted* object) noexcept : mpRecord(detail::tLockHazard)
        {
            if (!mpRecord) {
                mpRecord = detail::AcquireLockHazard();
            }
            // A sequentially consistent store, then a sequentially consistent look at the link
            // (IsLinkedTo), pair with the barrier in WaitForLockHazards.
            mpRecord->mpObject.store(object, std::memory_order_seq_cst);
        }
        ~LockHazardGuard() { mpRecord->mpObject.store(nullptr, std::memory_order_release); }
        LockHazardGuard(const LockHazardGuard&) = delete;
        LockHazardGuard& operator=(const LockHazardGuard&) = delete;

    private:
        detail::LockHazard* mpRecord;
    };

    // The object whose list holds this observer, or null.
    const RefCounted* LinkedObject() const noexcept { return mpObject.load(std::memory_order_acquire); }
    bool IsLinkedTo(const RefCounted* object) const noexcept
    {
        return mpObject.load(std::memory_order_seq_cst) == object;
    }

    // Both need the object's ListLock held. LinkLocked inserts at the head of the list of a
    // live object; UnlinkLocked removes this observer from whatever list holds it.
    void LinkLocked(const RefCounted* object) noexcept
    {
        auto* owner = const_cast<RefCounted*>(object);
        mpNext = owner->mpWeakList;
        if (mpNext) {
            mpNext->mppLinkBack = &mpNext;
        }
        mppLinkBack = &owner->mpWeakList;
        owner->mpWeakList = this;
        if (!owner->mWeaklyObserved) {
            owner->mWeaklyObserved = true;
        }
        mpObject.store(object, std::memory_order_relaxed);
    }
    void UnlinkLocked() noexcept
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

    // Owner thread. Takes the right lock and unlinks; does nothing when not linked.
    void Unlink() noexcept
    {
        const RefCounted* object = mpObject.load(std::memory_order_acquire);
        if (!object) {
            return;
        }
        ListLock lock(object);
        if (mpObject.load(std::memory_order_relaxed) == object) {
            UnlinkLocked();
        }
    }

private:
    friend class RefCounted;

    std::atomic<const RefCounted*> mpObject{nullptr};
    WeakRefBase* mpNext = nullptr;
    WeakRefBase** mppLinkBack = nullptr;
};

// Observes a T (derived from RefCounted) without keeping it alive. A WeakRef is owned by
// one thread, which constructs, assigns, resets and destroys it; Lock and Get may be called
// from any thread meanwhile, also while the target dies elsewhere.
template <class T>
class WeakRef : public WeakRefBase
{
public:
    WeakRef() = default;
    WeakRef(T* target) { Attach(target); }
    WeakRef(const Ref<T>& target) { Attach(target.Get()); }
    WeakRef(const WeakRef& other) : WeakRefBase() { CopyFrom(other); }
    WeakRef(WeakRef&& other) : WeakRefBase()
    {
        CopyFrom(other);
        other.Reset();
    }
    ~WeakRef() override { Reset(); }

    WeakRef& operator=(T* target)
    {
        Reset();
        Attach(target);
        return *this;
    }
    WeakRef& operator=(const Ref<T>& target) { return *this = target.Get(); }
    WeakRef& operator=(const WeakRef& other)
    {
        if (this != &other) {
            Reset();
            CopyFrom(other);
        }
        return *this;
    }
    WeakRef& operator=(WeakRef&& other)
    {
        if (this != &other) {
            Reset();
            CopyFrom(other);
            other.Reset();
        }
        return *this;
    }

    // Owner thread. Detaches; the WeakRef reads null afterwards.
    void Reset() noexcept
    {
        mpTarget.store(nullptr, std::memory_order_relaxed);
        Unlink();
    }

    // Any thread. A counted reference to the target, or an empty one once the target's
    // final release has begun (so a callback holding only this WeakRef skips its work).
    Ref<T> Lock() const noexcept
    {
        const RefCounted* object = LinkedObject();
        if (!object) {
            return Ref<T>();
        }
        LockHazardGuard hazard(object);
        // Still linked after the announcement means the target's destructor will wait for
        // it, so the memory is valid; a count of 0 means that destructor is on its way.
        if (!IsLinkedTo(object) || !object->TryAddRef()) {
            return Ref<T>();
        }
        // From the object, not mpTarget: the owner may be resetting this reference right now,
        // and the unit just added belongs to this object.
        return Ref<T>::Adopt(static_cast<T*>(const_cast<RefCounted*>(object)));
    }

    // Any thread. The raw target, null once it died. Only meaningful where the caller
    // otherwise knows the target cannot die concurrently; use Lock to use the object.
    T* Get() const noexcept { return mpTarget.load(std::memory_order_relaxed); }

    void OnTargetDestroyed() override
    {
        mpTarget.store(nullptr, std::memory_order_relaxed);
        WeakRefBase::OnTargetDestroyed();
    }

private:
    void Attach(T* target)
    {
        if (!target) {
            return;
        }
        const RefCounted* object = target;
        ListLock lock(object);
        mpTarget.store(target, std::memory_order_relaxed);
        LinkLocked(object);
    }

    // Links to the other's target under its lock, so the copy never sees a half-dead one
    // and the target's count is not touched.
    void CopyFrom(const WeakRef& other)
    {
        const RefCounted* object = other.LinkedObject();
        if (!object) {
            return;
        }
        ListLock lock(object);
        if (other.LinkedObject() == object) {
            mpTarget.store(other.mpTarget.load(std::memory_order_relaxed), std::memory_order_relaxed);
            LinkLocked(object);
        }
    }

    std::atomic<T*> mpTarget{nullptr};
};

} // namespace zq
