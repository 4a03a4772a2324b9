// The engine's two inline spin locks: the flag AtomicLock and the thread-owned RecursiveAtomicLock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Both locks share one waiting schedule: one immediate attempt, then up to
// kSpinYieldRetries attempts each preceded by the processor's yield hint, then
// attempts 1 ms apart for as long as it takes. There is no time-out: a lock held
// forever keeps its waiters sleeping. Uncontended, a lock costs one
// compare-and-exchange and makes no call.
//
// The locks own nothing and need no clean-up, so they live inline in what they guard.
// Acquisition uses acquire ordering and release uses release ordering, so everything
// written under a lock is visible to its next holder.

namespace zq {

inline constexpr uint32_t kSpinYieldRetries = 5000;

namespace spin {

// The processor's hint that the caller is busy-waiting.
inline void YieldHint()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// One 1 ms back-off step once the yields are spent.
void SleepStep();

// Whether a busy wait can help: false on a machine with one processor, where the thread
// that would end the wait cannot run meanwhile.
bool CanSpin();

// Busy-waits, with the yield hint, until ready() returns true or about `nanoseconds`
// have passed; returns ready()'s last answer. Before sleeping on a hand-over that is
// usually quick, this saves the sleeper's wake-up and the waker's system call.
template <typename Ready>
bool SpinFor(Ready ready, int64_t nanoseconds)
{
    if (ready()) {
        return true;
    }
    if (!CanSpin()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(nanoseconds);
    for (uint32_t i = 1;; ++i) {
        YieldHint();
        if (ready()) {
            return true;
        }
        // The clock is read now and then only: it costs more than a look at the condition.
        if ((i & 31) == 0 && std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

// The shared waiting schedule; tryAcquire is called until it returns true.
template <typename TryAcquire>
void WaitUntil(TryAcquire tryAcquire)
{
    for (uint32_t retries = 0; retries < kSpinYieldRetries; ++retries) {
        YieldHint();
        if (tryAcquire()) {
            return;
        }
    }
    for (;;) {
        SleepStep();
        if (tryAcquire()) {
            return;
        }
    }
}

#if defined(__SANITIZE_THREAD__)
#define ZQ_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZQ_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZQ_THREAD_SANITIZER
// Read-modify-written by every StoreLoadBarrier under the thread sanitizer.
inline std::atomic<uint32_t> gBarrierWord{0};
#endif

// Orders a thread's earlier stores before its later loads against another thread doing the
// same (the store-then-look hand-shakes: a queue push against its processor going idle, a
// weak lock against the target's destruction). The thread sanitizer does not model standalone
// fences, so there both sides instead read-modify-write one shared word: whichever goes second
// reads from the first, which orders the pair just as the fences do and is visible to it.
inline void StoreLoadBarrier()
{
#ifdef ZQ_THREAD_SANITIZER
    gBarrierWord.fetch_add(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

// Reports an unlock by a thread that does not hold the lock to the assertion hook.
void ReportForeignUnlock();

// How many 1 ms back-off steps spin-lock waiters have taken in this process. For
// diagnostics and tests: it shows that contention has outlasted the yield phase.
uint64_t GetSleepStepCount();

// The kernel's identifier of the calling thread (never 0), asked once per thread.
uint32_t QueryThreadId();
inline thread_local uint32_t tThreadId = 0;

// The calling thread's identifier as the recursive lock stores it.
inline uint32_t CurrentOwnerId()
{
    if (tThreadId == 0) {
        tThreadId = QueryThreadId();
    }
    return tThreadId;
}

} // namespace spin

// A 32-bit flag: 0 free, 1 held. Not re-entrant: code holding it must not take it again.
// Any thread may lock it; only the holder unlocks it.
class AtomicLock
{
public:
    AtomicLock() = default;
    AtomicLock(const AtomicLock&) = delete;
    AtomicLock& operator=(const AtomicLock&) = delete;

    // Blocks (spinning, then sleeping) until the flag is taken.
    void Lock()
    {
        if (!TryLock()) {
            // Looking before each attempt keeps waiters from pulling the line away from the holder.
            spin::WaitUntil([this] { return !IsLocked() && TryLock(); });
        }
    }

    // Takes the flag if it is free now; never waits.
    bool TryLock()
    {
        uint32_t expected = 0;
        return mWord.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    // Frees the flag (a plain release store: on a free flag it changes nothing).
    void Unlock() { mWord.store(0, std::memory_order_release); }

    bool IsLocked() const { return mWord.load(std::memory_order_relaxed) != 0; }

private:
    std::atomic<uint32_t> mWord{0};
};

// A spin lock owned by a thread (its 32-bit identifier, 0 when free) with a depth, so
// the owner may take it again; it is free once the owner has unlocked it as often as
// it locked it. The depth is a plain field: only the owner reads or writes it, between
// its acquiring and its releasing the owner word.
class RecursiveAtomicLock
{
public:
    RecursiveAtomicLock() = default;
    RecursiveAtomicLock(const RecursiveAtomicLock&) = delete;
    RecursiveAtomicLock& operator=(const RecursiveAtomicLock&) = delete;

    // Blocks until the calling thread owns the lock, then counts one more hold.
    void Lock()
    {
        const uint32_t me = spin::CurrentOwnerId();
        // Only this thread ever stores `me`, so a relaxed read cannot see it falsely.
        if (mOwner.load(std::memory_order_relaxed) != me && !TryAcquire(me)) {
            spin::WaitUntil([this, me] { return TryAcquire(me); });
        }
        ++mDepth;
    }

    // Counts one more hold when the caller owns the lock or can take it now; never waits.
    bool TryLock()
    {
        const uint32_t me = spin::CurrentOwnerId();
        if (mOwner.load(std::memory_order_relaxed) != me && !TryAcquire(me)) {
            return false;
        }
        ++mDepth;
        return true;
    }

    // Drops one hold; the last one frees the lock. A call by a thread that does not
    // own the lock is a programming error: it is reported through the assertion hook
    // and changes nothing.
    void Unlock()
    {
        if (mOwner.load(std::memory_order_relaxed) != spin::CurrentOwnerId() || mDepth == 0) {
            spin::ReportForeignUnlock();
            return;
        }
        if (--mDepth == 0) {
            mOwner.store(0, std::memory_order_release);
        }
    }

    // Whether the calling thread owns the lock.
    bool IsOwnedByCurrentThread() const { return mOwner.load(std::memory_order_acquire) == spin::CurrentOwnerId(); }

    // The owner's hold count; meaningful only to the owner.
    uint32_t GetDepth() const { return mDepth; }

private:
    bool TryAcquire(uint32_t me)
    {
        uint32_t expected = 0;
        return mOwner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> mOwner{0};
    uint32_t mDepth = 0;
};

// Holds a lock for one scope: `zq::ScopedLock<zq::AtomicLock> hold(mLock);`.
template <typename Lockable>
class ScopedLock
{
public:
    explicit ScopedLock(Lockable& lock) : mLock(lock) { mLock.Lock(); }
    ~ScopedLock() { mLock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lockable& mLock;
};

} // namespace zq
