// The base of every thread the engine starts, and the process-wide thread services.
#pragma once

#include "zq/RefCounted.h"
#include "zq/ThreadMonitor.h"

#include <cstdint>
#include <ctime>
#include <functional>

namespace zq {

namespace thalo {
template <class... Args>
class EventBase;
class EventBinder;
} // namespace thalo

// Raised on an ending engine thread with its identifier.
using ThreadExitEvent = thalo::EventBase<unsigned long>;

// A subclass supplies Run, the thread's body. The object is started once; it owns its
// platform thread and joins it when destroyed, so the owner makes Run return before it
// drops the last reference. Threads that run for the whole process are never destroyed.
// The base joins only after the subclass's own members are gone: a subclass whose Run
// uses its members calls Join first in its own destructor.
//
// The started monitor goes from 0 to 1 when the new thread enters, before Run; nothing
// sets it back, so `GetStartedMonitor().WaitAndSet(1, 1)` waits for a started thread.
class IThread : public RefCounted
{
public:
    IThread() = default;
    // Joins the thread when it was started (see Join).
    ~IThread() override;

    IThread(const IThread&) = delete;
    IThread& operator=(const IThread&) = delete;

    // Creates the platform thread, which names itself "zq::IThread", raises the started
    // monitor and runs Run then OnExit. Does not wait for it. Returns 0 on success, the
    // platform's error otherwise (the object may then be started again), and EBUSY while
    // a thread it created has not been joined.
    int Start();

    // Blocks until Run and OnExit have returned, then forgets the thread. Does nothing
    // when the thread was not created or was joined already. Called on the thread
    // itself (its last reference dropped there) it detaches the thread instead, since a
    // thread cannot wait for itself. Call it from one thread at a time.
    void Join();

    // Whether Start has created the thread and it has not been joined.
    bool IsStarted() const { return mpHandle != nullptr; }

    ThreadMonitor& GetStartedMonitor() { return mStarted; }

    // Runs fn(arg) on a new, detached platform thread that nobody joins. Returns 0 when
    // the thread was created, else the platform's error (fn is then never called).
    static int StartDetached(void (*fn)(void*), void* arg);

    // Blocks the calling thread for `seconds` in one sleep (no retry when interrupted);
    // zero, negative and NaN do not sleep.
    static void Sleep(float seconds);

    // The interval Sleep asks for: whole seconds truncated towards zero and the fraction
    // turned into nanoseconds in single precision, truncated.
    static timespec GetSleepInterval(float seconds);

    // The platform's identifier of the calling thread (never 0). Identifiers of live
    // threads differ in their low 32 bits.
    static uint64_t GetCurrentThreadId();

    // Gives the calling thread its platform name when the system supports naming (4.0 and
    // later). Linux keeps 15 bytes of a thread name: a longer name is cut there, at a
    // character boundary.
    static void SetName(const char* name);

    // SetName, then keeps the full name as the calling thread's own record, replacing
    // (and freeing) the previous one.
    static void SetCurrentThreadName(const char* name);

    // The calling thread's full name as last given to SetCurrentThreadName, or null.
    // Valid until the thread renames itself or ends.
    static const char* GetCurrentThreadName();

    // Any thread. The thread-exit event, created on first use; null once it was dropped
    // at process exit.
    static ThreadExitEvent* GetThreadExitEvent();

    // Any thread. Calls handler(identifier) on every engine thread as it ends, on that
    // thread. The returned binder belongs to the caller; give it back with
    // ReleaseThreadExitSubscription. Null once the event was dropped at process exit.
    static thalo::EventBinder* SubscribeThreadExit(std::function<void(unsigned long)> handler);

    // Ends the subscription if it is still bound and frees the binder (null is ignored).
    static void ReleaseThreadExitSubscription(thalo::EventBinder* binder);

protected:
    // The thread's body, on the new thread.
    virtual void Run() = 0;
    // Runs on the ending thread after Run has returned: raises the thread-exit event,
    // announcing the thread's end to owners of per-thread data.
    virtual void OnExit();

private:
    static void* ThreadMain(void* self);

    // A block from zq::Alloc holding the platform handle; null until started.
    void* mpHandle = nullptr;
    ThreadMonitor mStarted{0};
};

// The thread system's start-up hook; there is nothing to set up.
void InitThreadSystem();

} // namespace zq
