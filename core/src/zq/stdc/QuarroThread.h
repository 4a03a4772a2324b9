// The runtime library's own thin wrappers over the platform's mutex, semaphore and thread-specific key.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

// These are the library's internal primitives; the engine's threads and locks are
// zq::IThread, zq::ThreadLock and the spin locks. Each object is set up by its Init
// and torn down by its Destroy; using one that Init refused is a programming error.

namespace Quarro::Thread {

struct MutexAttributes
{
    // Set: the mutex serves threads of this process only; clear: it may live in memory
    // shared between processes.
    bool mIntraProcess = true;
};

// A recursive mutex with the count of its current holds.
struct Mutex
{
    // False when attributes is null (the mutex is then left untouched); otherwise
    // creates the recursive mutex with a lock count of 0. The platform's own failure is
    // also reported as false.
    static bool Init(Mutex* mutex, const MutexAttributes* attributes);
    static void Destroy(Mutex* mutex);

    void Lock();
    // True when acquired (or acquired once more by the holder); never waits.
    bool TryLock();
    void Unlock();

    // Holds by the current holder; meaningful to the holder only.
    int32_t GetLockCount() const { return mLockCount; }

    pthread_mutex_t mMutex;
    int32_t mLockCount;
};

struct SemaphoreAttributes
{
    int32_t mInitialCount = 0;
    int32_t mMaxCount = 0x7FFFFFFF;
    bool mIntraProcess = true;
};

// A counting semaphore that never counts beyond its maximum.
struct Semaphore
{
    // False when attributes is null; otherwise stores the initial count (a negative one
    // becomes 0, one above the maximum becomes the maximum), the maximum and the flag and
    // creates the semaphore with that count. The platform's failure is also false.
    static bool Init(Semaphore* semaphore, const SemaphoreAttributes* attributes);
    static void Destroy(Semaphore* semaphore);

    // Adds one unit and wakes a waiter; false (and nothing changes) at the maximum.
    bool Post();
    // Takes one unit, blocking until there is one.
    void Wait();
    // Takes one unit when there is one now.
    bool TryWait();

    // The units available; other threads may change it at once.
    int32_t GetCount() const { return mCount.load(std::memory_order_acquire); }

    sem_t mSemaphore;
    // The units posted and not yet taken; it bounds posts by mMaxCount.
    std::atomic<int32_t> mCount;
    int32_t mMaxCount;
    bool mIntraProcess;
};

// A thread-specific pointer slot with the result of creating its key.
struct ThreadLocalSlot
{
    // Creates the key; returns the platform's result (0 on success), also kept in mResult.
    static int Init(ThreadLocalSlot* slot);
    // Deletes the key when its creation succeeded.
    static void Destroy(ThreadLocalSlot* slot);

    // Null, and setting does nothing, when the key could not be created.
    void* Get() const;
    void Set(void* value);

    pthread_key_t mKey;
    int mResult;
};

} // namespace Quarro::Thread

namespace Quarro::StdC {

// Stores value at *location atomically and returns the pointer it replaced.
void* AtomicSetPointer(void** location, void* value);

} // namespace Quarro::StdC
