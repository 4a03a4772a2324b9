// A per-thread untyped pointer slot.
#pragma once

#include <pthread.h>

namespace zq {

// One thread-specific key: each thread sees its own pointer, null until it sets one.
// By default the key has no destructor: the owner decides what the values mean and
// frees them. With a destructor, a thread's non-null value is passed to it when the
// thread ends (not for the main thread, which ends with the process). When the system
// runs out of keys the slot stays unusable: Get returns null and Set does nothing.
class ThreadLocal
{
public:
    using Destructor = void (*)(void* value);

    explicit ThreadLocal(Destructor destructor = nullptr);
    ~ThreadLocal();
    ThreadLocal(const ThreadLocal&) = delete;
    ThreadLocal& operator=(const ThreadLocal&) = delete;

    // The calling thread's value.
    void* Get() const;
    // Replaces the calling thread's value; the previous one is not freed.
    void Set(void* value);

    bool IsValid() const { return mValid; }

private:
    pthread_key_t mKey{};
    bool mValid = false;
};

} // namespace zq
