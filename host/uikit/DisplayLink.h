// A display link: a callback on the main run loop at every frameInterval-th vertical sync.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace host::uikit {

class MainRunLoop;

// The vsync grid starts when the link is added to a run loop: ticks fall at start + k x
// frameInterval / refreshRate. A tick that comes late is not made up for: after a slow pass the
// link fires once and waits for the next grid time (ticks never accumulate). Paused links do not
// fire. In the loop's unpaced mode an unpaused link fires on every pass, or, when it ticks on
// request, at the first pass after MainRunLoop::RequestTick (the loop sleeps meanwhile).
//
// Threads: create, add, remove and destroy on the main thread; SetPaused from any thread.
// The callback runs on the main thread.
class DisplayLink
{
public:
    explicit DisplayLink(std::function<void(DisplayLink&)> callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // 1 fires at every vsync, 2 (the game's setting) at every second one. Values below 1 count as 1.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return mFrameInterval; }

    // The display's refresh rate in Hz (the device profile's, 60 by default).
    void SetRefreshRate(double hz);
    double GetRefreshRate() const { return mRefreshRate; }

    void SetPaused(bool paused);

    // Unpaced mode only: fire once per MainRunLoop::RequestTick instead of on every pass, for a
    // link whose consumer runs on another thread and takes ticks only as fast as it can use them.
    // Main thread, before AddToRunLoop.
    void SetTicksOnRequest(bool onRequest) { mTicksOnRequest = onRequest; }
    bool IsPaused() const { return mPaused.load(); }

    void AddToRunLoop(MainRunLoop& loop);
    // Removes the link from its loop; it never fires again until added again.
    void Invalidate();

    // Time of the vsync of the last tick (seconds on the loop's clock); 0 before the first tick.
    // In unpaced mode, the time of the pass. Read on the main thread.
    double GetTimestamp() const { return mTimestamp; }
    // One refresh period, seconds.
    double GetDuration() const { return 1.0 / mRefreshRate; }
    uint64_t GetTickCount() const { return mTicks; }

private:
    friend class MainRunLoop;

    void RestartGridLocked();

    std::function<void(DisplayLink&)> mCallback;
    MainRunLoop* mpLoop = nullptr;
    int mFrameInterval = 1;
    double mRefreshRate = 60.0;
    std::atomic<bool> mPaused{false};
    // Guarded by the loop's lock while added.
    double mGridStart = 0.0;
    double mNextFire = 0.0;
    double mTimestamp = 0.0;
    uint64_t mTicks = 0;
    bool mTicksOnRequest = false;
    bool mTickRequested = false;
};

} // namespace host::uikit
