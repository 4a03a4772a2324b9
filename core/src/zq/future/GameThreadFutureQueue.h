// The future queue flushed once per frame on the thread that runs frames.
#pragma once

#include "zq/future/FutureQueue.h"

#include <atomic>
#include <cstdint>

// SEAM(platform): the platform object's delegate slots are arriving on another branch; until
// they do the queue is flushed by calling OnFrame directly. Remove the fallback once merged.
#if __has_include("zq/IPlatformDelegate.h")
#include "zq/IPlatformDelegate.h"
#define ZQ_GAME_QUEUE_IS_DELEGATE 1
#else
#define ZQ_GAME_QUEUE_IS_DELEGATE 0
#endif

namespace zq {

// Registers itself as a platform delegate while it lives; each frame notification flushes
// it unless paused. Pausing stops flushing only: posts are still accepted and run on the
// first frame after Resume.
class GameThreadFutureQueue : public FutureQueue
#if ZQ_GAME_QUEUE_IS_DELEGATE
    ,
                              public IPlatformDelegate
#endif
{
public:
    GameThreadFutureQueue();
    // Leaves the platform's delegates before the entries are released.
    ~GameThreadFutureQueue() override;

    // Frame thread, once per frame: flushes when enabled.
#if ZQ_GAME_QUEUE_IS_DELEGATE
    void OnFrame() override;
#else
    void OnFrame();
#endif

    // Any thread.
    void Pause();
    void Resume();
    bool IsEnabled() const
    {
        return mEnabled.load(std::memory_order_acquire) != 0;
    }

private:
    std::atomic<uint8_t> mEnabled{1};
};

} // namespace zq
