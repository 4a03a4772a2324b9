// The thread mode: which threads run frames and rendering, and the start-up and per-tick handshakes of each mode.
#pragma once

#include "zq/IThread.h"
#include "zq/RefCounted.h"
#include "zq/ThreadMonitor.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace zq::vireo {

// 0 inline: frames and rendering on the run-loop thread. 1 render thread: frames on the
// run-loop thread, rendering on the renderer's thread. 2 update thread: frames on an update
// thread, rendering on the run-loop thread. Fixed at build time.
inline constexpr int32_t ThreadMode = 1;

// The renderer and platform operations the modes drive. Tests give fakes; the engine uses
// DefaultThreadModeServices.
struct ThreadModeServices
{
    std::function<void()> mCreateStartMonitor;
    // Stores the renderer start function for the thread that will render.
    std::function<void(std::function<void()>)> mSetStartFunction;
    // Stores it and returns once the run-loop thread has run it (mode 2).
    std::function<void(std::function<void()>)> mHandOverStartFunction;
    std::function<void(bool threaded, int32_t resourceQueueSize, int32_t renderQueueSize)> mInit;
    std::function<void()> mInitAPI;
    std::function<void()> mTryExecuteReadyFrame;
    // The frame notification: every platform delegate's OnFrame, in slot order.
    std::function<void()> mNotifyFrame;
};

// The renderer's frame cycle and the platform's delegates, for the given mode.
ThreadModeServices DefaultThreadModeServices(int32_t mode);

class ThreadModeDriver;

// Mode 2's frame thread. Frame monitor: 0 created, 1 started, 2 frames may run, 4 paused by
// the run-loop thread, 3 stopped.
class UpdateThread : public IThread
{
public:
    explicit UpdateThread(ThreadModeDriver* driver) : mpDriver(driver) {}
    // Joins first: Run uses the frame monitor.
    ~UpdateThread() override;

    ThreadMonitor& GetFrameMonitor() { return mFrameMonitor; }
    // Any thread. The loop ends before its next frame; a paused thread stays paused until
    // frames are allowed again.
    void RequestStop() { mStop.store(true, std::memory_order_release); }

protected:
    void Run() override;

private:
    ThreadModeDriver* mpDriver;
    std::atomic<bool> mStop{false};
    ThreadMonitor mFrameMonitor{0};
};

// The handshakes of one thread mode. The engine has one, for ThreadMode, behind the free
// functions below; tests make their own with fake services.
class ThreadModeDriver
{
public:
    ThreadModeDriver(int32_t mode, ThreadModeServices services);
    // Stops and joins an update thread (test drivers; the engine's lives for the process).
    ~ThreadModeDriver();
    ThreadModeDriver(const ThreadModeDriver&) = delete;
    ThreadModeDriver& operator=(const ThreadModeDriver&) = delete;

    int32_t GetMode() const { return mMode; }
    bool IsThreadedMode() const { return mMode != 0; }

    // On the thread that will tick frames, before the first tick.
    void InitPlatformThread(std::function<bool()> frameCallback);
    // Once, on the main thread, when the application runs.
    void RunMainThread(std::function<void()> startFunction, std::function<void()> applicationFunction);
    // Run-loop thread, once per tick; false when the frame callback asked to stop.
    bool FrameTick();
    // Pause (frames allowed -> paused) and release (paused -> allowed) the update thread's
    // frames; other states are left alone and no condition is waited for. Nothing without one.
    void SignalUpdateThread();
    void AcknowledgeUpdateThread();

    UpdateThread* GetUpdateThread() const { return mpUpdateThread.Get(); }

private:
    friend class UpdateThread;
    bool CallFrameCallback();

    int32_t mMode;
    ThreadModeServices mServices;
    std::function<bool()> mFrameCallback; // set before the first tick, read by the frame thread
    Ref<UpdateThread> mpUpdateThread;     // mode 2 only
};

// The engine's thread mode (ThreadMode) over the real renderer and platform.
ThreadModeDriver& GetThreadModeDriver();

inline bool IsThreadedMode()
{
    return ThreadMode != 0;
}
void InitPlatformThread(std::function<bool()> frameCallback);
void RunMainThread(std::function<void()> startFunction, std::function<void()> applicationFunction);
bool FrameTick();
void SignalUpdateThread();
void AcknowledgeUpdateThread();

} // namespace zq::vireo
