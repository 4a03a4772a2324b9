// The main thread's run loop: posted work, timers, display links and the window-system event source.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host::uikit {

class DisplayLink;

using TimerId = uint64_t;

// One pass of the loop, on the main thread, in this order: the posted work queued before the
// pass (first in, first out), the event source, due timers, due display links. Between passes the
// loop sleeps until the next timer or display-link deadline, new posted work, or Stop; while an
// event source is set it sleeps at most its poll interval, since window events cannot wake it.
//
// Time: seconds on the monotonic clock, or on a manual clock that only AdvanceClock moves (for
// tests of timed behaviour without waiting). Unpaced mode fires unpaused display links on every
// pass instead of on their vsync grid, or, for a link that ticks on request, at the first pass
// after RequestTick (the loop sleeps until then); timers keep their times.
//
// Threads: the main thread is the one that called BindToCurrentThread or Run (the constructing
// thread until then). Post, PerformAndWait, RefuseWaits, Stop, timer and clock calls are safe from
// any thread; mLock guards the queue, the waiting requests, the timers, the display-link list and
// the clock. Callbacks run without the lock, on the main thread.
//
// Waiting on the main thread: another thread's PerformAndWait is served by the next pass, or by
// ServeWaits while the main thread itself waits for that thread. Once RefuseWaits was called
// (termination has begun) every waiting request and every later one is refused at once, so no
// thread ever waits on a main thread that is busy tearing down.
class MainRunLoop
{
public:
    MainRunLoop();
    ~MainRunLoop();
    MainRunLoop(const MainRunLoop&) = delete;
    MainRunLoop& operator=(const MainRunLoop&) = delete;

    // The newest living loop (the application's); null when none exists.
    static MainRunLoop* Current();

    void BindToCurrentThread();
    bool IsMainThread() const;

    // Runs passes until Stop. Main thread. A Stop before Run makes Run return after one pass.
    void Run();
    // Any thread. Run returns after the current pass.
    void Stop();
    bool IsStopRequested() const;

    // One pass; when it ran nothing, waits up to maxWaitSeconds (real time) for work and runs
    // another pass. Main thread. Returns how many callbacks ran.
    int RunOnce(double maxWaitSeconds = 0.0);

    // Runs passes until done() is true or timeoutSeconds of real time have passed. Main thread.
    // Returns done()'s last answer.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds);

    // Any thread. Queues work for the main thread.
    void Post(std::function<void()> work);

    // Runs work on the main thread and returns when it has run: at once on the main thread,
    // otherwise queued, blocking the caller. True when work ran; false when it was refused
    // (RefuseWaits), in which case it never runs.
    bool PerformAndWait(std::function<void()> work);
    // As PerformAndWait, but work waits for ServeWaits alone (a display-link callback, or a main
    // thread waiting for the caller), not for the next pass.
    // Links that tick on request get one for it.
    bool WaitUntilServed(std::function<void()> work);
    // Main thread: runs the requests other threads wait for now (not other posted work), for a
    // main thread that waits for one of them. Returns how many ran.
    int ServeWaits();
    // Any thread, for good: refuses every waiting and every later PerformAndWait of other threads.
    void RefuseWaits();
    bool IsRefusingWaits() const;
    // Any thread: how many other threads wait in PerformAndWait now.
    size_t GetWaitingCount() const;

    // Any thread. A timer firing after seconds (and every seconds when repeating) on the main
    // thread. A one-shot timer is invalid once fired. A repeating timer that fell behind fires
    // once and keeps its grid.
    TimerId AddTimer(double seconds, bool repeats, std::function<void()> fire);
    void InvalidateTimer(TimerId id);
    bool IsTimerValid(TimerId id) const;

    void SetUnpaced(bool unpaced);
    // Any thread: link (added to this loop, ticking on request) fires at the next unpaced pass.
    // Requests do not add up: one tick serves every request made before it. Paced links keep
    // their vsync grid and the request is served by their next tick.
    void RequestTick(DisplayLink& link);
    bool IsUnpaced() const;

    // Switches to a manual clock starting at start seconds; AdvanceClock moves it forward.
    void UseManualClock(double start = 0.0);
    void AdvanceClock(double seconds);
    double Now() const;

    // Main thread. The window-system pump, called once per pass; pollSeconds bounds each sleep.
    // An empty function removes it.
    void SetEventSource(std::function<void()> pump, double pollSeconds = 0.004);

    // Any thread. Ends the current sleep early.
    void Wake();

private:
    friend class DisplayLink;

    // One PerformAndWait of another thread; its state under mLock.
    struct WaitRequest
    {
        std::function<void()> work;
        bool done = false;
        bool refused = false;
    };

    struct Timer
    {
        double fireTime;
        double interval;
        bool repeats;
        std::function<void()> fire;
    };

    double NowLocked() const;
    void AddDisplayLink(DisplayLink* link);
    void RemoveDisplayLink(DisplayLink* link);
    int RunPass();
    bool Wait(std::function<void()> work, bool nextPass);
    // Main thread: runs request unless it was served or refused already.
    bool Serve(const std::shared_ptr<WaitRequest>& request);
    double NextDeadlineLocked() const;
    bool FiresUnpacedLocked(const DisplayLink& link) const;

    // Per-pass lists kept between passes so a pass allocates nothing; a pass nested in a callback
    // (a main thread that runs the loop while it waits) uses its own.
    struct PassScratch
    {
        std::deque<std::function<void()>> batch;
        std::vector<TimerId> dueTimers;
        std::vector<DisplayLink*> dueLinks;
    };

    mutable std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mQueue;
    std::vector<std::shared_ptr<WaitRequest>> mWaiting; // not yet served, oldest first
    std::condition_variable mWaitDone;
    bool mRefusingWaits = false;
    std::map<TimerId, Timer> mTimers;
    std::vector<DisplayLink*> mLinks;
    TimerId mNextTimerId = 1;
    bool mStop = false;
    bool mWakeRequested = false;
    bool mUnpaced = false;
    bool mManualClock = false;
    double mManualNow = 0.0;
    std::thread::id mMainThread;
    std::function<void()> mEventSource; // main thread only
    PassScratch mScratch;               // main thread only
    int mPassDepth = 0;                 // main thread only
    double mPollSeconds = 0.004;
    MainRunLoop* mpPrevious = nullptr;
};

} // namespace host::uikit
