// The engine's one application object: owns the run loop, layers and queues, and keeps the frame thread in step with
// the life cycle.
#pragma once

#include "zq/Arena.h"
#include "zq/IPlatformDelegate.h"
#include "zq/MainThreadFutureQueue.h"
#include "zq/RunLoop.h"
#include "zq/ThreadMonitor.h"
#include "zq/Timer.h"
#include "zq/application/Event.h"
#include "zq/application/LayerStack.h"
#include "zq/debug/gui/ImGuiDeviceLayer.h"
#include "zq/future/Event.h"
#include "zq/future/FutureQueue.h"
#include "zq/future/GameThreadFutureQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zq {

class BufferedPlatformDelegate;
class BufferedEventListener;
class KeyPressEvent;
class KeyReleaseEvent;

// The game hands its application out through this interface.
class IApplication
{
public:
    virtual ~IApplication() = default;
};

// Frame-thread work runs in OnFrame; the main thread's life-cycle halves hold the application lock
// while the application is inactive, so a frame that finds it taken deactivates once and blocks.
class BaseApplication : public IPlatformDelegate, public IEventListener, public IApplication
{
public:
    // Frame-state monitor conditions.
    enum FrameState : int
    {
        kFrameInitial = 0,
        kFrameRunning = 1,
        kFrameBlocked = 2,
        kFrameBackgrounded = 3,
        kFrameTerminating = 4,
    };

    // clock: the game timer's clock; empty reads the wall clock.
    explicit BaseApplication(GameTimer::Clock clock = {});
    // The frame thread must have ended before (StopFrameThread): a base destructor runs after the
    // derived parts are gone, while that thread would still call into them.
    ~BaseApplication() override;
    BaseApplication(const BaseApplication&) = delete;
    BaseApplication& operator=(const BaseApplication&) = delete;

    static BaseApplication* Get();

    // Main thread (or the owner's thread), idempotent: stops the run loop and waits until its frame
    // thread has ended, letting a frame blocked on the application lock go and serving (or, once
    // termination has begun, refusing) what that thread asks of the main thread meanwhile.
    // Termination calls it before OnDestroy; an owner that deletes the application without
    // termination calls it first (the most derived destructor at the latest).
    void StopFrameThread();

    bool IsGameThread() const { return std::this_thread::get_id() == mGameThreadId; }
    bool HasFreeStorage(uint64_t kib) const;
    LayerStack& GetLayerStack() { return *mpLayerStack; }
    // The debug GUI host layer; null before OnCreate.
    const Ref<debug::gui::ImGuiDeviceLayer>& GetDeviceLayer() const { return mpDeviceLayer; }
    IEventListener* GetEventTarget() { return mpEventTarget; }
    IRunLoop& GetRunLoop() { return *mpRunLoop; }
    GameThreadFutureQueue& GetGameThreadFutureQueue() { return mGameThreadQueue; }
    MainThreadFutureQueue& GetMainThreadFutureQueue() { return mMainThreadQueue; }
    ManualFutureQueue& GetManualFutureQueue() { return mManualQueue; }
    BackgroundThreadFutureQueue& GetBackgroundFutureQueue() { return mBackgroundQueue; }
    Arena& GetUpdateArena() { return mUpdateArena; }
    int32_t GetDrawCallLimit() const { return mDrawCallLimit; }
    void SetDrawCallLimit(int32_t limit) { mDrawCallLimit = limit; }
    // The last frame delta Update produced, milliseconds (after the cap).
    int32_t GetFrameDelta() const { return mFrameDelta; }

    // Start-up on the frame thread during the first active frame.
    virtual void OnCreate() override;
    // Termination: leaves the platform's delegates and drops the layers. The frame thread never runs
    // again after this, so the layer stack is gone for good.
    virtual void OnDestroy() override;
    void PlatformWillTerminate() override;
    void OnActivate() override;
    void PlatformDidBecomeActive() override;
    void OnDeactivate() override;
    void PlatformWillResignActive() override;
    void OnEnterBackground() override;
    void PlatformDidEnterBackground() override;
    void OnEnterForeground() override;
    void PlatformWillEnterForeground() override;
    void OnMemoryWarning() override {}
    // Refreshes the accelerometer's interface orientation.
    void OnOrientationChanged() override;
    void OnMusicPlayerStateChanged() override {}
    void OnFocusLost() override;
    void OnFocusGained() override;
    void OnOpenURL(const quarrostl::string& url) override { (void)url; }
    void MarkTerminating() override { mTransitionState.store(2); }
    void BeginBlockingWait() override;
    void EndBlockingWait() override;
    void OnFrame() override;

    virtual bool WantsInAppNotifications() { return false; }
    virtual void ShowInAppNotification(const quarrostl::string& message, const quarrostl::string& landingPage)
    {
        (void)message;
        (void)landingPage;
    }
    bool OnEvent(const Event& event) override;
    virtual void Update();
    virtual void FlushManualFutureQueue() { mManualQueue.Flush(); }
    virtual void OnFrameRendered() {}
    virtual void Resize(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
    }
    virtual bool UsesSecondScreen() { return false; }
    virtual bool ClearsPresentBuffer() { return true; }
    virtual std::unique_ptr<IRunLoop> CreateRunLoop() { return zq::CreateRunLoop(); }
    // The display metrics from the device record; an override must still end in Display::SetMetrics.
    virtual void UpdateDisplayMetrics();
    // The device record changed (a screen-size override): new display metrics.
    virtual void OnDeviceChanged();
    virtual void MountDefaultFolders();
    virtual void CreateApplicationView() = 0;
    // Returns whether a frame was rendered.
    virtual bool RunFrame() = 0;
    virtual void LockApplication() { HoldLock(); }
    virtual bool OnKeyPress(const KeyPressEvent& event);
    virtual bool OnKeyRelease(const KeyReleaseEvent& event);
    // Debug GUI windows and the "Window" menu; drawn only while the debug GUI is active.
    virtual void DrawDeviceWindow() {}
    virtual void DrawWindowMenu() {}
    virtual void DrawWindowMenuItems() {}
    // The per-frame debug-GUI pass, run by Update.
    virtual void DrawDebugGUI();
    // True while frames must not count towards hiding the splash screen.
    virtual bool IsPresentSuppressed() { return false; }

protected:
    // The frame thread's attempt at the application lock without waiting (RunFrame's frame swap);
    // a success is paired with UnlockApplication.
    bool TryLockApplication() { return mApplicationLock.try_lock(); }
    void UnlockApplication() { mApplicationLock.unlock(); }
    // Replays the platform notifications queued for the frame thread; RunFrame calls it.
    void FlushPlatformDelegate();
    // Replays the input events buffered for the frame thread; RunFrame calls it after the above.
    void FlushEvents();
    // Offers an event to the layer stack; false (unhandled) without one.
    bool OfferToLayers(const Event& event);
    // Sends an event to the layer stack under the event-dispatch token when the caller is not the
    // frame thread, so the main thread never delivers while a frame runs.
    void SendLifeCycleEvent(const Event& event);

private:
    // The main thread's holds of the application lock, counted so teardown can undo them.
    void HoldLock();
    void ReleaseLock();
    void ReleaseHeldLock();
    // Re-reads the interface orientation on the main thread, announcing the wait so the main
    // thread's life-cycle handlers do not wait for this thread meanwhile.
    void RefreshAccelerometer();
    // Counts a rendered frame towards hiding the splash screen.
    void CountSplashFrame();

    std::recursive_mutex mApplicationLock;
    ThreadMonitor mFrameState{kFrameInitial};
    std::atomic<bool> mFrameThreadWaiting{false};
    std::unique_ptr<IRunLoop> mpRunLoop;
    std::unique_ptr<LayerStack> mpLayerStack;
    Ref<debug::gui::ImGuiDeviceLayer> mpDeviceLayer;
    std::unique_ptr<BufferedPlatformDelegate> mpBufferedDelegate;
    std::unique_ptr<BufferedEventListener> mpBufferedListener;
    IEventListener* mpEventTarget = nullptr;
    thalo::EventBinder mDeviceChangeBinding;
    GameThreadFutureQueue mGameThreadQueue;
    MainThreadFutureQueue mMainThreadQueue;
    ManualFutureQueue mManualQueue;
    BackgroundThreadFutureQueue mBackgroundQueue;
    GameTimer mGameTimer;
    Arena mUpdateArena{"Arena", "UpdateThreadArena", 0x40000};
    int32_t mDrawCallLimit = -1;
    int32_t mFrameDelta = 0;
    std::thread::id mGameThreadId;
    ThreadMonitor mEventDispatch{0};
    std::atomic<int32_t> mTransitionState{0};
    // Only the frame thread touches these.
    int mLockHolds = 0;               // main thread only
    bool mFrameThreadStopped = false; // main thread only
    bool mCreated = false;
    bool mActive = false;
    // Start-up stopped because the main thread refused its part (termination has begun).
    bool mStartAbandoned = false;
};

} // namespace zq
