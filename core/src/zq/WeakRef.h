// Weak references: observers of a RefCounted object that read null once it is destroyed.
#pragma once

#include "zq/RefCounted.h"

#include <atomic>

namespace zq {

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
class WeakRefBase
{
public:
    WeakRefBase() = default;
    WeakRefBase(const WeakRefBase&) = delete;
    WeakRefBase& operator=(const WeakRefBase&) = delete;
    // Unlinks.
    virtual ~WeakRefBase();

    // Called by the target's destructor, with the target's weak-list lock held, once per
    // linked observer. Overrides must clear their own state, then call this to unlink, and
    // must not touch any weak reference or release any object.
    virtual void OnTargetDestroyed();

protected:
    // RAII guard for one object's weak-list lock.
    class ListLock
    {
    public:
        explicit ListLock(const RefCounted* object) noexcept;
        ~ListLock();
        ListLock(const ListLock&) = delete;
        ListLock& operator=(const ListLock&) = delete;

    private:
        std::atomic<uint32_t>& mFlag;
    };

    // The object whose list holds this observer, or null.
    const RefCounted* LinkedObject() const noexcept { return mpObject.load(std::memory_order_acquire); }
    bool IsLinkedTo(const RefCounted* object) const noexcept
    {
        return mpObject.load(std::memory_order_relaxed) == object;
    }

    // Both need the object's ListLock held. LinkLocked inserts at the head of the list of a
    // live object; UnlinkLocked removes this observer from whatever list holds it.
    void LinkLocked(const RefCounted* object) noexcept;
    void UnlinkLocked() noexcept;

    // Owner thread. Takes the right lock and unlinks; does nothing when not linked.
    void Unlink() noexcept;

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
        ListLock lock(object);
        // Still linked under the lock means the target's destructor has not cleared us, so
        // the memory is valid; a count of 0 means that destructor is already on its way.
        if (!IsLinkedTo(object) || !object->TryAddRef()) {
            return Ref<T>();
        }
        return Ref<T>::Adopt(mpTarget.load(std::memory_order_relaxed));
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
        if (other.IsLinkedTo(object)) {
            mpTarget.store(other.mpTarget.load(std::memory_order_relaxed), std::memory_order_relaxed);
            LinkLocked(object);
        }
    }

    std::atomic<T*> mpTarget{nullptr};
};

} // namespace zq
