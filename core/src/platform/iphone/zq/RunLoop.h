// Frame pacers: on which thread and at what pace the application's frames run.
#pragma once

#include "zq/ThreadMonitor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace host::uikit {
class DisplayLink;
class MainRunLoop;
} // namespace host::uikit

namespace zq {

// Every kind ends each frame in the frame driver's tick, which sends the platform's frame
// notification to the platform delegates.
class IRunLoop
{
public:
    virtual ~IRunLoop() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Stop, and for the unpaced kind wait for its thread to end.
    virtual void StopAndWait() = 0;
    virtual bool IsThreaded() const = 0;
    // True when the caller is the thread that runs the frames.
    virtual bool IsLoopThread() const = 0;
    // Releases the frame thread from its wait for a tick.
    virtual void WakeLoopThread() {}
    // Whether the loop thread is waiting for the display link's tick (a wait WakeLoopThread ends
    // without the main thread's help).
    virtual bool IsWaitingForTick() const { return false; }
    // Whether a tick (or a WakeLoopThread) is there that the loop thread has not taken yet: its
    // next tick wait returns at once.
    virtual bool IsTickPending() const { return false; }
    // Main thread, while it waits for the loop thread: runs what the loop thread waits for the main
    // thread to run (RunOnMainThread), so the two never wait for each other.
    virtual void ServeMainThreadRequests() {}
    // Runs fn on the main thread and returns when it has run; by default at once on the caller.
    // False when the main thread refused it (termination has begun): fn never runs then.
    virtual bool RunOnMainThread(const std::function<void()>& fn)
    {
        fn();
        return true;
    }
    virtual int GetFrameRate() const { return 30; }
    // Time of the last display-link tick, seconds.
    virtual double GetTimestamp() const = 0;

    // The run loop made last by CreateRunLoop; null before the first.
    static IRunLoop* Get();
};

// What a run loop calls to set up its frame thread and to run one frame: by default the renderer's
// platform-thread set-up (with a frame callback that always goes on) and its frame tick, which
// notifies the platform delegates' OnFrame. Tests give their own. Set it before starting a loop.
struct FrameDriver
{
    std::function<void()> initThread;
    std::function<void()> frameTick;
};
void SetFrameDriver(FrameDriver driver);
// Back to the built-in driver.
void ResetFrameDriver();

enum class RunLoopKind : int
{
    DisplayLink = 1,
    ThreadedDisplayLink = 2,
    Threaded = 0,
};

// The run-loop kind setting: 2 in this program.
void SetRunLoopKindSetting(int kind);
int GetRunLoopKindSetting();

// Makes the run loop the setting chooses (paced kinds only when a display link can be made, i.e.
// a main run loop exists) and remembers it as the current one. The caller owns it.
std::unique_ptr<IRunLoop> CreateRunLoop();

// A display link on the main thread ticks every second vertical sync and only signals; a thread
// of the run loop's own waits for each tick and runs the frame. Ticks do not accumulate.
// Construct, start, stop and destroy on the main thread.
class ThreadedDisplayLinkRunLoop : public IRunLoop
{
public:
    explicit ThreadedDisplayLinkRunLoop(host::uikit::MainRunLoop& mainLoop);
    // Stops, then waits for the loop thread to end, meanwhile running any function it asked the
    // main thread for, so the thread never outlives the object.
    ~ThreadedDisplayLinkRunLoop() override;

    void Start() override;
    void Stop() override;
    // Stop, then (from any thread but the loop thread) wait for the loop thread to end, serving
    // its requests for the main thread meanwhile.
    void StopAndWait() override;
    bool IsThreaded() const override { return true; }
    bool IsLoopThread() const override;
    void WakeLoopThread() override { mPresentMonitor.SetCondition(0); }
    bool IsWaitingForTick() const override { return mWaitingForTick.load(); }
    bool IsTickPending() const override { return mPresentMonitor.GetCondition() == 0; }
    // Never the main thread: blocks until the main thread's next tick (or a main thread waiting
    // for this loop's thread) has run fn, however long the link stays paused. False when the main
    // loop refuses waits (termination has begun): fn never runs then.
    bool RunOnMainThread(const std::function<void()>& fn) override;
    void ServeMainThreadRequests() override;
    double GetTimestamp() const override { return mTimestamp.load(); }

private:
    void OnDisplayLink(host::uikit::DisplayLink& link);
    void LoopThread();
    // Main thread: waits for the loop thread to end, serving its main-thread requests.
    void JoinServingRequests();

    host::uikit::MainRunLoop& mMainLoop;
    // 0: a tick waits to be consumed; 1: consumed.
    ThreadMonitor mPresentMonitor{1};
    // Set around the tick wait, blocking-wait notifications included.
    std::atomic<bool> mWaitingForTick{false};
    std::unique_ptr<host::uikit::DisplayLink> mpLink;
    std::atomic<bool> mTargetPaused{true};
    std::atomic<double> mTimestamp{0.0};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mThreadDone{true};
    std::atomic<std::thread::id> mLoopThreadId{};
    std::thread mThread;
};

// The display link's callback runs the frame itself, on the main thread.
class DisplayLinkRunLoop : public IRunLoop
{
public:
    explicit DisplayLinkRunLoop(host::uikit::MainRunLoop& mainLoop);
    ~DisplayLinkRunLoop() override;

    void Start() override;
    void Stop() override;
    void StopAndWait() override { Stop(); }
    bool IsThreaded() const override { return false; }
    bool IsLoopThread() const override { return std::this_thread::get_id() == mLoopThreadId; }
    double GetTimestamp() const override { return mTimestamp.load(); }

private:
    std::unique_ptr<host::uikit::DisplayLink> mpLink;
    std::atomic<bool> mTargetPaused{true};
    std::atomic<double> mTimestamp{0.0};
    std::thread::id mLoopThreadId;
};

// A thread of the run loop's own runs frames back to back, unpaced.
class ThreadedRunLoop : public IRunLoop
{
public:
    ThreadedRunLoop() = default;
    ~ThreadedRunLoop() override;

    void Start() override;
    void Stop() override;
    // From the loop thread itself this only stops, since the thread cannot wait for its own end.
    void StopAndWait() override;
    bool IsThreaded() const override { return true; }
    bool IsLoopThread() const override;
    double GetTimestamp() const override { return 0.0; }

private:
    void LoopThread();

    std::recursive_mutex mMutex; // guards mRunning, mFinished and mThread
    bool mRunning = false;
    bool mFinished = true;
    std::atomic<std::thread::id> mLoopThreadId{};
    std::thread mThread;
};

} // namespace zq
