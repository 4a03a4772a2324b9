// The runtime library's mutex, semaphore and thread-specific key over POSIX, and its atomic pointer store.
#include "zq/stdc/QuarroThread.h"

#include <cerrno>

namespace Quarro::Thread {

bool Mutex::Init(Mutex* mutex, const MutexAttributes* attributes)
{
    if (mutex == nullptr || attributes == nullptr) {
        return false;
    }
    mutex->mLockCount = 0;
    pthread_mutexattr_t platform;
    if (pthread_mutexattr_init(&platform) != 0) {
        return false;
    }
    pthread_mutexattr_settype(&platform, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&platform,
                                 attributes->mIntraProcess ? PTHREAD_PROCESS_PRIVATE : PTHREAD_PROCESS_SHARED);
    const int result = pthread_mutex_init(&mutex->mMutex, &platform);
    pthread_mutexattr_destroy(&platform);
    return result == 0;
}

void Mutex::Destroy(Mutex* mutex)
{
    if (mutex != nullptr) {
        pthread_mutex_destroy(&mutex->mMutex);
    }
}

void Mutex::Lock()
{
    pthread_mutex_lock(&mMutex);
    ++mLockCount;
}

bool Mutex::TryLock()
{
    if (pthread_mutex_trylock(&mMutex) != 0) {
        return false;
    }
    ++mLockCount;
    return true;
}

void Mutex::Unlock()
{
    --mLockCount;
    pthread_mutex_unlock(&mMutex);
}

bool Semaphore::Init(Semaphore* semaphore, const SemaphoreAttributes* attributes)
{
    if (semaphore == nullptr || attributes == nullptr) {
        return false;
    }
    const int32_t maxCount = attributes->mMaxCount > 0 ? attributes->mMaxCount : 0;
    int32_t count = attributes->mInitialCount > 0 ? attributes->mInitialCount : 0;
    count = count < maxCount ? count : maxCount;
    semaphore->mCount.store(count, std::memory_order_relaxed);
    semaphore->mMaxCount = maxCount;
    semaphore->mIntraProcess = attributes->mIntraProcess;
    return sem_init(&semaphore->mSemaphore, attributes->mIntraProcess ? 0 : 1, static_cast<unsigned>(count)) == 0;
}

void Semaphore::Destroy(Semaphore* semaphore)
{
    if (semaphore != nullptr) {
        sem_destroy(&semaphore->mSemaphore);
    }
}

bool Semaphore::Post()
{
    // Reserve the unit first so that concurrent posts never pass the maximum.
    int32_t count = mCount.load(std::memory_order_relaxed);
    do {
        if (count >= mMaxCount) {
            return false;
        }
    } while (!mCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    sem_post(&mSemaphore);
    return true;
}

void Semaphore::Wait()
{
    while (sem_wait(&mSemaphore) != 0 && errno == EINTR) {
    }
    mCount.fetch_sub(1, std::memory_order_acq_rel);
}

bool Semaphore::TryWait()
{
    if (sem_trywait(&mSemaphore) != 0) {
        return false;
    }
    mCount.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

int ThreadLocalSlot::Init(ThreadLocalSlot* slot)
{
    slot->mResult = pthread_key_create(&slot->mKey, nullptr);
    return slot->mResult;
}

void ThreadLocalSlot::Destroy(ThreadLocalSlot* slot)
{
    if (slot->mResult == 0) {
        pthread_key_delete(slot->mKey);
        slot->mResult = EINVAL;
    }
}

void* ThreadLocalSlot::Get() const
{
    return mResult == 0 ? pthread_getspecific(mKey) : nullptr;
}

void ThreadLocalSlot::Set(void* value)
{
    if (mResult == 0) {
        pthread_setspecific(mKey, value);
    }
}

} // namespace Quarro::Thread

namespace Quarro::StdC {

void* AtomicSetPointer(void** location, void* value)
{
    std::atomic_ref<void*> target(*location);
    void* previous = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(previous, value, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    return previous;
}

} // namespace Quarro::StdC
