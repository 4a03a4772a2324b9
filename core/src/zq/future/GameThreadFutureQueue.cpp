// The game-thread future queue: a platform delegate that flushes on every frame.
#include "zq/future/GameThreadFutureQueue.h"

#include "zq/Platform.h"

namespace zq {

GameThreadFutureQueue::GameThreadFutureQueue()
{
#if ZQ_GAME_QUEUE_IS_DELEGATE
    Platform::Get().AddDelegate(this);
#endif
}

GameThreadFutureQueue::~GameThreadFutureQueue()
{
#if ZQ_GAME_QUEUE_IS_DELEGATE
    Platform::Get().RemoveDelegate(this);
#endif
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
