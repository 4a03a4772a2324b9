// A vector that may change while walks over it are in progress: a change copies once, walks finish on what they
// started.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Invariants:
// - Guards form a singly linked list from mpGuards, newest (innermost) walk first; walks nest,
//   so guards unlink in the reverse order of linking.
// - A guard that is not detached reads the vector's current storage. Detach marks guards from
//   the head until one already detached; the outermost of those newly marked takes the current
//   storage by swapping it with a copy, so every walk still reading it keeps valid elements and
//   the vector goes on with the copy. Nothing is copied while nobody walks.

namespace zq {

template <class T>
class GuardedVector
{
public:
    class IterationGuard
    {
    public:
        explicit IterationGuard(GuardedVector& vector)
            : mpVector(&vector), mpNext(vector.mpGuards), mpBegin(vector.mItems.data()),
              mpEnd(vector.mItems.data() + vector.mItems.size())
        {
            vector.mpGuards = this;
        }
        ~IterationGuard()
        {
            mpVector->mpGuards = mpNext;
            mItems.clear();
        }
        IterationGuard(const IterationGuard&) = delete;
        IterationGuard& operator=(const IterationGuard&) = delete;

        const T* begin() const { return mpBegin; }
        const T* end() const { return mpEnd; }
        size_t size() const { return static_cast<size_t>(mpEnd - mpBegin); }
        const T& operator[](size_t i) const { return mpBegin[i]; }

    private:
        friend class GuardedVector;
        GuardedVector* mpVector;
        IterationGuard* mpNext;
        std::vector<T> mItems; // the storage this walk keeps alive once detached
        bool mDetached = false;
        const T* mpBegin;
        const T* mpEnd;
    };

    GuardedVector() = default;
    GuardedVector(const GuardedVector&) = delete;
    GuardedVector& operator=(const GuardedVector&) = delete;

    // Lets the walks in progress keep the current storage; call before every change.
    void Detach()
    {
        IterationGuard* last = nullptr;
        for (IterationGuard* guard = mpGuards; guard != nullptr && !guard->mDetached; guard = guard->mpNext) {
            guard->mDetached = true;
            last = guard;
        }
        if (last != nullptr) {
            std::vector<T> copy(mItems);
            last->mItems.swap(mItems);
            mItems.swap(copy);
        }
    }

    // The elements for changing; detaches the walks first.
    std::vector<T>& Change()
    {
        Detach();
        return mItems;
    }
    const std::vector<T>& Items() const { return mItems; }
    size_t size() const { return mItems.size(); }
    bool empty() const { return mItems.empty(); }
    const T& operator[](size_t i) const { return mItems[i]; }

private:
    std::vector<T> mItems;
    IterationGuard* mpGuards = nullptr;
};

} // namespace zq
