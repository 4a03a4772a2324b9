// The game-thread future queue: a platform delegate that flushes on every frame.
#include "zq/future/GameThreadFutureQueue.h"

#include "zq/Platform.h"

namespace zq {

GameThreadFutureQueue::GameThreadFutureQueue()
{
    Platform::Get().AddDelegate(this);
}

GameThreadFutureQueue::~GameThreadFutureQueue()
{
    Platform::Get().RemoveDelegate(this);
}

void GameThreadFutureQueue::OnFrame()
{
    if (mEnabled.load(std::memory_order_acquire) != 0) {
        Flush();
    }
}

void GameThreadFutureQueue::Pause()
{
    mEnabled.store(0, std::memory_order_release);
}

void GameThreadFutureQueue::Resume()
{
    if (mEnabled.load(std::memory_order_acquire) == 0) {
        Signal();
    }
    mEnabled.store(1, std::memory_order_release);
}

} // namespace zq
