// The future queue flushed on the platform's main thread, and the invoker that carries flushes there.
#pragma once

#include "zq/future/FutureQueue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zq {

class MainThreadFutureQueue;

// Schedules its queue's flush on the main thread, one scheduled flush per request (no
// coalescing: a later flush may find the queue empty).
class MainThreadInvoker
{
public:
    // Hands a closure to the main thread's run loop. The default posts to the host's main
    // run loop; tests give one they run themselves.
    using Dispatcher = std::function<void(std::function<void()>)>;

    // dispatcher may be empty: the host's current main run loop is used.
    MainThreadInvoker(MainThreadFutureQueue* queue, Dispatcher dispatcher);
    // Flushes already scheduled do nothing once the invoker is gone. Destroy it on the main
    // thread (or once the main loop has stopped), never during its own flush.
    ~MainThreadInvoker();
    MainThreadInvoker(const MainThreadInvoker&) = delete;
    MainThreadInvoker& operator=(const MainThreadInvoker&) = delete;

    // Any thread. Schedules one Flush on the main thread without waiting. Without a main run
    // loop nothing is scheduled; the entries wait for a later request or an explicit flush.
    void PerformFlushOnMainThread();

    // Main thread. Processes the job queue of thread index 0, then flushes the future queue.
    void Flush();

private:
    struct Token
    {
        std::atomic<MainThreadInvoker*> mpInvoker;
    };
    MainThreadFutureQueue* mpQueue;
    Dispatcher mDispatcher;
    std::shared_ptr<Token> mpToken;
};

// Every enqueue schedules one flush on the main run loop.
class MainThreadFutureQueue : public FutureQueue
{
public:
    explicit MainThreadFutureQueue(MainThreadInvoker::Dispatcher dispatcher = {});
    ~MainThreadFutureQueue() override;

    void Signal() override;
    MainThreadInvoker& GetInvoker() { return *mpInvoker; }

private:
    std::unique_ptr<MainThreadInvoker> mpInvoker;
};

} // namespace zq
