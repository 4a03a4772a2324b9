// The future queue flushed once per frame on the thread that runs frames.
#pragma once

#include "zq/IPlatformDelegate.h"
#include "zq/future/FutureQueue.h"

#include <atomic>
#include <cstdint>

namespace zq {

// Registers itself as a platform delegate while it lives; each frame notification flushes
// it unless paused. Pausing stops flushing only: posts are still accepted and run on the
// first frame after Resume.
class GameThreadFutureQueue : public FutureQueue, public IPlatformDelegate
{
public:
    GameThreadFutureQueue();
    // Leaves the platform's delegates before the entries are released.
    ~GameThreadFutureQueue() override;

    // Frame thread, once per frame: flushes when enabled.
    void OnFrame() override;

    // Any thread.
    void Pause();
    void Resume();
    bool IsEnabled() const { return mEnabled.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<uint8_t> mEnabled{1};
};

} // namespace zq
