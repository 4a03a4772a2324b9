// The main-thread future queue over the host's main run loop.
#include "zq/MainThreadFutureQueue.h"

#include "zq/future/JobQueue.h"

#include "uikit/RunLoop.h"

namespace zq {

MainThreadInvoker::MainThreadInvoker(MainThreadFutureQueue* queue, Dispatcher dispatcher)
    : mpQueue(queue), mDispatcher(std::move(dispatcher)), mpToken(std::make_shared<Token>())
{
    mpToken->mpInvoker.store(this, std::memory_order_release);
}

MainThreadInvoker::~MainThreadInvoker()
{
    mpToken->mpInvoker.store(nullptr, std::memory_order_release);
}

void MainThreadInvoker::PerformFlushOnMainThread()
{
    std::function<void()> flush = [token = mpToken] {
        if (MainThreadInvoker* invoker = token->mpInvoker.load(std::memory_order_acquire)) {
            invoker->Flush();
        }
    };
    if (mDispatcher) {
        mDispatcher(std::move(flush));
    } else if (host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current()) {
        loop->Post(std::move(flush));
    }
}

void MainThreadInvoker::Flush()
{
    thalo::JobQueue::Process(thalo::GetThreadQueue(0));
    mpQueue->Flush();
}

MainThreadFutureQueue::MainThreadFutureQueue(MainThreadInvoker::Dispatcher dispatcher)
    : mpInvoker(std::make_unique<MainThreadInvoker>(this, std::move(dispatcher)))
{}

MainThreadFutureQueue::~MainThreadFutureQueue()
{
    mpInvoker.reset();
}

void MainThreadFutureQueue::Signal()
{
    mpInvoker->PerformFlushOnMainThread();
}

} // namespace zq
