// Intrusive reference counting: the counted base class and the owning pointer zq::Ref.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zq {

class WeakRefBase;

// Base of every shared engine object. The count starts at 0; the release that brings it
// back to 0 deletes the object through its virtual destructor, on whichever thread made
// that release. The RefCounted destructor then clears every weak reference still
// observing the object, newest first.
//
// The count may be changed from any thread. The weak list is guarded by a global striped
// lock keyed by the object's address, and the destructor waits for threads locking a weak
// reference to the object (see WeakRef.h), so weak references may be locked on one thread
// while the final release runs on another.
class RefCounted
{
public:
    RefCounted() = default;
    // A copy is a new object: it has its own count and no observers.
    RefCounted(const RefCounted&) noexcept {} // NOLINT: the count and observers are not copied
    RefCounted& operator=(const RefCounted&) noexcept { return *this; }
    virtual ~RefCounted();

    // Any thread. Adds one unit to the count.
    void AddRef() const noexcept { mRefCount.fetch_add(1, std::memory_order_relaxed); }

    // Any thread. Removes one unit; the release that reaches 0 deletes the object.
    void Release() const noexcept;

    // Any thread. Adds a unit only while the count is above 0, so an object whose final
    // release has begun is never revived. Returns whether a unit was added.
    bool TryAddRef() const noexcept;

    // A snapshot; other threads may change it at once.
    int32_t GetRefCount() const noexcept { return mRefCount.load(std::memory_order_relaxed); }

private:
    friend class WeakRefBase;

    mutable std::atomic<int32_t> mRefCount{0};
    // Whether an observer was ever linked, so that the destructor must wait for lockers.
    // Read and written only under this object's weak-list lock, as is the list.
    bool mWeaklyObserved = false;
    // Newest observer first.
    WeakRefBase* mpWeakList = nullptr;
};

// Owning pointer: every non-null Ref holds one unit of its object's count. A Ref itself is
// not synchronised: one Ref may be read from several threads, but changed from one only.
template <class T>
class Ref
{
public:
    // Shared empty reference for functions that return `const Ref<T>&` with nothing to return.
    static const Ref Null;

    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : mp(p)
    {
        if (mp) {
            mp->AddRef();
        }
    }
    Ref(const Ref& other) noexcept : Ref(other.mp) {}
    Ref(Ref&& other) noexcept : mp(std::exchange(other.mp, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) noexcept : Ref(other.Get())
    {}
    template <class U>
    Ref(Ref<U>&& other) noexcept : mp(other.Detach())
    {}
    ~Ref()
    {
        if (mp) {
            mp->Release();
        }
    }

    // Takes over a unit of the count that the caller already added.
    static Ref Adopt(T* p) noexcept
    {
        Ref r;
        r.mp = p;
        return r;
    }

    // The new object gains its unit before the old one loses its own, so assigning a Ref
    // to itself (or to another Ref of the same object) never destroys it. The new pointer
    // is stored before the old object is released so its destructor cannot reach itself
    // through this Ref.
    Ref& operator=(T* p) noexcept
    {
        if (p) {
            p->AddRef();
        }
        T* old = std::exchange(mp, p);
        if (old) {
            old->Release();
        }
        return *this;
    }
    Ref& operator=(const Ref& other) noexcept { return *this = other.mp; }
    template <class U>
    Ref& operator=(const Ref<U>& other) noexcept
    {
        return *this = other.Get();
    }
    Ref& operator=(Ref&& other) noexcept
    {
        T* p = std::exchange(other.mp, nullptr);
        // A self-move empties `other` (this) first, so `old` is null and nothing changes.
        if (T* old = std::exchange(mp, p)) {
            old->Release();
        }
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    void Reset() noexcept
    {
        if (T* old = std::exchange(mp, nullptr)) {
            old->Release();
        }
    }

    // Gives up ownership without touching the count; the caller now holds the unit.
    T* Detach() noexcept { return std::exchange(mp, nullptr); }

    T* Get() const noexcept { return mp; }
    T* operator->() const noexcept { return mp; }
    T& operator*() const noexcept { return *mp; }
    explicit operator bool() const noexcept { return mp != nullptr; }

    void Swap(Ref& other) noexcept { std::swap(mp, other.mp); }

    template <class U>
    bool operator==(const Ref<U>& other) const noexcept
    {
        return mp == other.Get();
    }
    bool operator==(const T* p) const noexcept { return mp == p; }
    bool operator==(std::nullptr_t) const noexcept { return mp == nullptr; }

private:
    T* mp = nullptr;
};

template <class T>
const Ref<T> Ref<T>::Null{};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...));
}

} // namespace zq
