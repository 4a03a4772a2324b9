// The application base: construction, the per-frame life-cycle state machine, start-up and event routing.
#include "zq/application/BaseApplication.h"

#include "zq/Accelerometer.h"
#include "zq/Assert.h"
#include "zq/BufferedPlatformDelegate.h"
#include "zq/Device.h"
#include "zq/Display.h"
#include "zq/IThread.h"
#include "zq/Platform.h"
#include "zq/VFS.h"
#include "zq/application/AppEvents.h"
#include "zq/application/BufferedEventListener.h"
#include "zq/application/KeyEvent.h"
#include "zq/application/LayerEvents.h"
#include "zq/application/NativeTypeRegistration.h"
#include "zq/asset/AssetManager.h"
#include "zq/debug/Bridge.h"
#include "zq/debug/DebugHUDLayer.h"
#include "zq/future/JobQueue.h"
#include "zq/future/JobThread.h"
#include "zq/script/ScriptClass.h"
#include "zq/vireo/Renderer.h"

#include <chrono>
#include <string>
#include <thread>

namespace zq {

namespace {
std::atomic<BaseApplication*> gApplication{nullptr};
constexpr int32_t kMaxFrameDeltaMs = 250;
constexpr int32_t kApplicationTickThreadIndex = 2;

// Counted frames left before the splash screen may go: at 1 the third counted frame is the first
// to ask. Once negative it stays at -1, so a splash screen that outlives its minimum display time
// keeps being asked for every frame without the count wrapping.
std::atomic<int32_t> gSplashCounter{1};

// Seams for services that are not part of the engine yet. Each is called where the frame needs
// it, so the service only has to fill the body in.

// The allocation tracker's per-frame report step. No tracker exists in this build.
void WriteAllocationReport() {}

// Scripting is enabled while the global script engine record exists; the engine never makes
// one itself, a host that wants scripts does.
bool IsScriptingEnabled()
{
    return script::IsScriptingEnabled();
}

// The script context's per-frame housekeeping: coroutines and collector work by its policies.
void TickScriptContext()
{
    script::ScriptEngine::Tick();
}

// The layout cache's per-frame update.
void TickLayoutCache() {}

// Applies the pending data-binding updates with the frame's delta.
void FlushBindingUpdateQueue(int32_t deltaMs)
{
    (void)deltaMs;
}

// The asset manager's asset inspector and the renderer's information panel (debug GUI windows).
void DrawAssetInspector() {}
void DrawRendererInfoPanel() {}

// The script method "GetLayerStack". Script seam: pushing a reflected value needs the script
// binding, which is not part of the engine (scripting is never enabled), so it returns nothing.
int ScriptGetLayerStack(lua_State* state)
{
    (void)state;
    return 0;
}

// "BaseApplication" (base "Value") through the static registration list; the class itself does
// not derive zq::reflect::Value.
reflect::Type* BaseApplicationType()
{
    return detail::BuildNativeType<BaseApplication>(
        "BaseApplication", reflect::Value::StaticType(), 0,
        [](reflect::Type& type) { type.AddMethod(new reflect::Method("GetLayerStack", &ScriptGetLayerStack, 0)); });
}

detail::NativeTypeRegistration<BaseApplication, &BaseApplicationType> sBaseApplicationRegistration;
} // namespace

BaseApplication* BaseApplication::Get()
{
    return gApplication.load();
}

BaseApplication::BaseApplication(GameTimer::Clock clock) : mGameTimer(std::move(clock))
{
    mpRunLoop = CreateRunLoop();
    mpLayerStack = std::make_unique<LayerStack>();
    gApplication.store(this);
    mTransitionState.store(0);

    // Held until the platform reports the application active, so no frame starts up before then.
    HoldLock();

    mpBufferedDelegate = std::make_unique<BufferedPlatformDelegate>(static_cast<IPlatformDelegate*>(this));
    // The loop thread starts below, while the game's constructors still run: its frame calls wait
    // until the platform first reports the application active, when construction is over.
    mpBufferedDelegate->SetFrameCallsOpen(false);
    Platform::Get().AddDelegate(mpBufferedDelegate.get());

    const bool threaded = mpRunLoop->IsThreaded();
    if (threaded) {
        mpBufferedListener = std::make_unique<BufferedEventListener>(static_cast<IEventListener*>(this));
        mpEventTarget = mpBufferedListener.get();
    } else {
        mpEventTarget = static_cast<IEventListener*>(this);
    }
    mpBufferedDelegate->SetBuffering(threaded);
    mpRunLoop->Start();
}

BaseApplication::~BaseApplication()
{
    // First, so a device change raised during tear-down never reaches a half-destroyed object.
    mDeviceChangeBinding.Unbind();
    // Late: the owner should have stopped the thread before the derived parts went; stopping it
    // here still keeps it from outliving the object.
    ZQ_ASSERT(mFrameThreadStopped || !mpRunLoop);
    StopFrameThread();
    mpRunLoop.reset();
    if (Platform::IsCreated())
        Platform::Get().RemoveDelegate(mpBufferedDelegate.get());
    mpBufferedListener.reset();
    mpEventTarget = nullptr;
    gApplication.store(nullptr);
}

void BaseApplication::StopFrameThread()
{
    if (!mpRunLoop || mFrameThreadStopped)
        return;
    mpRunLoop->Stop();
    // A frame thread blocked on the lock must get it to see the stop and end.
    ReleaseHeldLock();
    mpRunLoop->WakeLoopThread();
    mpRunLoop->StopAndWait();
    // The loop thread cannot wait for its own end; it ends after this frame.
    mFrameThreadStopped = !mpRunLoop->IsThreaded() || !mpRunLoop->IsLoopThread();
}

void BaseApplication::HoldLock()
{
    mApplicationLock.lock();
    ++mLockHolds;
}

void BaseApplication::ReleaseLock()
{
    if (mLockHolds > 0) {
        --mLockHolds;
        mApplicationLock.unlock();
    }
}

void BaseApplication::ReleaseHeldLock()
{
    while (mLockHolds > 0)
        ReleaseLock();
}

bool BaseApplication::HasFreeStorage(uint64_t kib) const
{
    const int64_t freeKib = Platform::Get().GetFreeDiskSpaceMB() * 1024;
    return freeKib >= 0 && static_cast<uint64_t>(freeKib) >= kib;
}

void BaseApplication::OnCreate()
{
    mGameThreadId = std::this_thread::get_id();
    const std::string name = std::string("Run Loop - Version: ") + Platform::Get().GetBuildVersion().c_str();
    IThread::SetCurrentThreadName(name.c_str());

    UpdateDisplayMetrics();
    // At once on the raising thread; binding again drops an earlier subscription.
    Device::Changed().Bind(
        mDeviceChangeBinding, [this](const Device*) { OnDeviceChanged(); }, thalo::kThreadAny);

    bridge::Bridge::StartServer(-1);
    thalo::JobSystem::Init(2);
    thalo::AssetManager::Init(true);
    MountDefaultFolders();
    // Announced as a blocking wait, so the main thread's life-cycle handlers do not wait for this
    // thread meanwhile. Refused once termination has begun: start-up stops here.
    Platform& platform = Platform::Get();
    platform.NotifyDelegates(&IPlatformDelegate::BeginBlockingWait);
    const bool viewCreated = mpRunLoop->RunOnMainThread([this] { CreateApplicationView(); });
    platform.NotifyDelegates(&IPlatformDelegate::EndBlockingWait);
    if (!viewCreated) {
        mStartAbandoned = true;
        return;
    }
    RefreshAccelerometer();

    // Overlays stay above every normal layer the game pushes later; the HUD lies above the GUI host.
    mpDeviceLayer = MakeRef<debug::gui::ImGuiDeviceLayer>();
    mpLayerStack->PushOverlay(mpDeviceLayer);
    mpLayerStack->PushOverlay(MakeRef<debug::DebugHUDLayer>());
}

void BaseApplication::UpdateDisplayMetrics()
{
    Display::SetMetrics(Display::ComputeDefaultMetrics(Display::GetMetrics(), Device::Get()));
}

void BaseApplication::OnDeviceChanged()
{
    UpdateDisplayMetrics();
}

void BaseApplication::OnOrientationChanged()
{
    RefreshAccelerometer();
}

void BaseApplication::RefreshAccelerometer()
{
    IAccelerometer* accelerometer = IAccelerometer::Get();
    if (accelerometer == nullptr)
        return;
    Platform& platform = Platform::Get();
    platform.NotifyDelegates(&IPlatformDelegate::BeginBlockingWait);
    accelerometer->UpdateOrientation();
    // Ending the wait reports this thread running again (EndBlockingWait).
    platform.NotifyDelegates(&IPlatformDelegate::EndBlockingWait);
}

void BaseApplication::MountDefaultFolders()
{
    VFS* vfs = VFS::Get();
    if (vfs == nullptr)
        return;
    Platform& platform = Platform::Get();
    Ref<IFileSystem> fs(platform.GetFileSystem());
    quarrostl::string var = platform.GetDocumentsPath();
    if (!var.empty() && var.back() != '/')
        var += "/";
    var += "var";
    vfs->Mount(fs, var.c_str(), "/var", false, false);
    vfs->Mount(fs, platform.GetTemporaryPath().c_str(), "/tmp", false, false);
    vfs->Mount(fs, platform.GetCachesPath().c_str(), "/cache", false, false);
}

bool BaseApplication::OfferToLayers(const Event& event)
{
    // No layer stack once termination has dropped it.
    return mpLayerStack && mpLayerStack->OnEvent(event);
}

void BaseApplication::SendLifeCycleEvent(const Event& event)
{
    if (!mpLayerStack)
        return;
    const bool fromOtherThread = !mpRunLoop->IsLoopThread();
    // The frame thread may hold the token while it waits for this thread (start-up creating its
    // view): serve it meanwhile.
    if (fromOtherThread) {
        while (!mEventDispatch.CompareAndSet(0, 1)) {
            mpRunLoop->ServeMainThreadRequests();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    mpLayerStack->OnEvent(event);
    if (fromOtherThread)
        mEventDispatch.SetCondition(0);
}

void BaseApplication::OnActivate()
{
    OfferToLayers(AppActivateEvent());
}

void BaseApplication::OnDeactivate()
{
    // The render thread may still execute a frame that draws the layers; let it finish first. Only
    // a render thread of its own is waited for: inline frames have finished already, and the
    // display-link modes execute frames on a main-thread tick that need not come while it
    // deactivates.
    if (vireo::Renderer::GetRenderThread() != nullptr && !vireo::Renderer::IsRenderThreadActive())
        vireo::Renderer::WaitForRenderIdle();
    OfferToLayers(AppDeactivateEvent());
}

void BaseApplication::OnEnterBackground()
{
    SendLifeCycleEvent(AppSuspendEvent());
}

void BaseApplication::OnEnterForeground()
{
    SendLifeCycleEvent(AppResumeEvent());
}

void BaseApplication::OnFocusLost()
{
    OfferToLayers(AppFocusChangedEvent(false));
}

void BaseApplication::OnFocusGained()
{
    OfferToLayers(AppFocusChangedEvent(true));
}

void BaseApplication::PlatformWillResignActive()
{
    HoldLock();
    mpRunLoop->WakeLoopThread();
    if (!mpRunLoop->IsThreaded()) {
        OnDeactivate();
        return;
    }
    if (mpRunLoop->IsLoopThread()) {
        int32_t idle = 0;
        if (mTransitionState.compare_exchange_strong(idle, 1)) {
            OnDeactivate();
            mTransitionState.store(0);
        }
        mFrameState.SetCondition(kFrameBlocked);
    }
}

void BaseApplication::PlatformDidEnterBackground()
{
    HoldLock();
    const bool threaded = mpRunLoop->IsThreaded();
    if (threaded && !mpRunLoop->IsLoopThread() && !mFrameThreadWaiting.load() &&
        mFrameState.GetCondition() == kFrameInitial) {
        ReleaseLock();
        return;
    }
    if (mFrameState.GetCondition() == kFrameBackgrounded) {
        OnEnterBackground();
        ReleaseLock();
        return;
    }
    if (threaded) {
        // A frame thread waiting for its tick counts as blocked, but it has not run its deactivation
        // yet; will-resign-active woke it, so it leaves that wait by itself and then blocks on the lock.
        // The wake may also still be pending while the thread finishes its frame: it then enters the
        // tick wait, reports itself blocked and leaves at once, so its report counts only once the
        // wake has been taken, unless it waits for something else it announced (maybe this thread).
        while (mpRunLoop->IsWaitingForTick() || (mpRunLoop->IsTickPending() && !mFrameThreadWaiting.load()))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        mFrameState.WaitAndSet(kFrameBlocked, kFrameBackgrounded);
    }
    ReleaseLock();
    OnEnterBackground();
}

void BaseApplication::PlatformWillEnterForeground()
{
    if (mpRunLoop->IsThreaded())
        OnEnterForeground();
}

void BaseApplication::PlatformDidBecomeActive()
{
    mpBufferedDelegate->SetFrameCallsOpen(true);
    ReleaseLock();
    if (mpRunLoop->IsThreaded() && !mpRunLoop->IsLoopThread())
        return;
    OnActivate();
}

void BaseApplication::PlatformWillTerminate()
{
    HoldLock();
    // A deactivation the frame thread is running finishes first; then no frame starts again.
    for (;;) {
        int32_t idle = 0;
        if (mTransitionState.compare_exchange_strong(idle, 2))
            break;
        std::this_thread::yield();
    }
    if (mpRunLoop->IsThreaded())
        mFrameState.SetCondition(kFrameTerminating);
    // Nothing of the application is torn down while its frame thread could still run.
    StopFrameThread();
    OnDestroy();
}

void BaseApplication::OnDestroy()
{
    if (Platform::IsCreated() && mpBufferedDelegate)
        Platform::Get().RemoveDelegate(mpBufferedDelegate.get());
    mpLayerStack.reset();
    // The buffered delegate and listener and the run loop stay until the destructor: views may still
    // deliver input to the listener on the main thread, and the loop's thread is blocked on the
    // application lock this thread holds, so joining it here would never return.
}

void BaseApplication::BeginBlockingWait()
{
    if (mpRunLoop && mpRunLoop->IsThreaded() && mpRunLoop->IsLoopThread()) {
        mFrameThreadWaiting.store(true);
        mFrameState.SetCondition(kFrameBlocked);
    }
}

void BaseApplication::EndBlockingWait()
{
    mFrameThreadWaiting.store(false);
    // Running again: the main thread must not take this thread for blocked any more. A mark the
    // main thread set meanwhile (background, termination) stays.
    if (mpRunLoop && mpRunLoop->IsThreaded() && mpRunLoop->IsLoopThread())
        mFrameState.CompareAndSet(kFrameBlocked, kFrameRunning);
}

void BaseApplication::OnFrame()
{
    // After termination no frame runs again.
    if (mTransitionState.load() == 2)
        return;
    WriteAllocationReport();
    bridge::Bridge::Update();

    if (mApplicationLock.try_lock()) {
        if (mCreated && mActive)
            mFrameState.SetCondition(kFrameRunning);
        mApplicationLock.unlock();
    } else {
        if (mCreated && mActive) {
            int32_t idle = 0;
            if (mTransitionState.compare_exchange_strong(idle, 1)) {
                // The layers take one event at a time, the main thread's life-cycle events included.
                mEventDispatch.WaitAndSet(0, 1);
                OnDeactivate();
                mEventDispatch.SetCondition(0);
                mTransitionState.store(0);
            }
        }
        mActive = false;
        mFrameThreadWaiting.store(true);
        // The main thread may already have marked the trip to the background (3) or termination
        // (4) while this thread was in a blocking wait; those marks must survive.
        if (!mFrameState.CompareAndSet(kFrameRunning, kFrameBlocked))
            mFrameState.CompareAndSet(kFrameInitial, kFrameBlocked);
        mApplicationLock.lock();
        // Terminating: either the frame thread was told (condition 4), or termination ran while it was
        // already blocked (the transition state is 2); the application may be half destroyed by now.
        if (mFrameState.GetCondition() == kFrameTerminating || mTransitionState.load() == 2) {
            // Terminating: the main thread keeps the lock for good; this frame ends here.
            mFrameThreadWaiting.store(false);
            mApplicationLock.unlock();
            return;
        }
        if (mFrameState.GetCondition() == kFrameBackgrounded) {
            mFrameState.SetCondition(kFrameRunning);
            OnEnterForeground();
        } else {
            mFrameState.SetCondition(kFrameRunning);
        }
        mFrameThreadWaiting.store(false);
        mApplicationLock.unlock();
    }
    // Termination may have begun while this thread waited for the lock or started up.
    if (mTransitionState.load() == 2 || mStartAbandoned)
        return;

    if (!mActive) {
        // Start-up builds the layer stack: the main thread's life-cycle events wait for it (and
        // serve its requests for the main thread meanwhile).
        mEventDispatch.WaitAndSet(0, 1);
        if (!mCreated) {
            OnCreate();
            mCreated = true;
            if (mStartAbandoned) {
                mEventDispatch.SetCondition(0);
                return;
            }
        }
        OnActivate();
        mEventDispatch.SetCondition(0);
        mActive = true;
        // The first frame took the lock before it was created, so it has not reported itself running;
        // without this a trip to the background before the next frame would lose its suspend event.
        mFrameState.CompareAndSet(kFrameInitial, kFrameRunning);
    }

    const bool countsForSplash = !IsPresentSuppressed();

    thalo::JobQueue::Process(thalo::GetThreadQueue(kApplicationTickThreadIndex));

    mEventDispatch.WaitAndSet(0, 1);
    const bool rendered = RunFrame();
    mEventDispatch.SetCondition(0);

    if (rendered && countsForSplash)
        CountSplashFrame();

    mUpdateArena.Reset();
}

void BaseApplication::CountSplashFrame()
{
    Platform& platform = Platform::Get();
    if (!platform.IsSplashScreenShown() || !mpLayerStack || mpLayerStack->GetVisibleLayerCount() <= 0)
        return;
    int32_t before = gSplashCounter.load();
    while (before >= 0 && !gSplashCounter.compare_exchange_weak(before, before - 1)) {
    }
    // The platform refuses until the splash screen's minimum display time has passed.
    if (before < 0)
        platform.ShowSplashScreen(false);
}

void BaseApplication::FlushPlatformDelegate()
{
    mpBufferedDelegate->Flush();
}

void BaseApplication::FlushEvents()
{
    if (mpBufferedListener)
        mpBufferedListener->Flush();
}

bool BaseApplication::OnEvent(const Event& event)
{
    const int32_t type = event.GetEventType();
    if (type == LayerResizeEvent::kEventTypeId) {
        const auto& resize = static_cast<const LayerResizeEvent&>(event);
        Resize(resize.GetWidth(), resize.GetHeight());
        if (mpLayerStack)
            mpLayerStack->SetSize(resize.GetWidth(), resize.GetHeight());
        return false;
    }
    if (type == KeyPressEvent::kEventTypeId && OnKeyPress(static_cast<const KeyPressEvent&>(event)))
        return true;
    if (type == KeyReleaseEvent::kEventTypeId && OnKeyRelease(static_cast<const KeyReleaseEvent&>(event)))
        return true;
    return OfferToLayers(event);
}

bool BaseApplication::OnKeyPress(const KeyPressEvent& event)
{
    (void)event;
    return false;
}

bool BaseApplication::OnKeyRelease(const KeyReleaseEvent& event)
{
    (void)event;
    return false;
}

void BaseApplication::Update()
{
    int32_t delta = mGameTimer.Update();
    if (IsScriptingEnabled())
        TickScriptContext();
    if (delta > kMaxFrameDeltaMs)
        delta = kMaxFrameDeltaMs;
    mFrameDelta = delta;
    if (mpLayerStack)
        mpLayerStack->Update(delta);
    DrawDebugGUI();
    FlushBindingUpdateQueue(delta);
}

void BaseApplication::DrawDebugGUI()
{
    TickLayoutCache();
    DrawAssetInspector();
    DrawRendererInfoPanel();
    if (debug::gui::IsActive())
        DrawDeviceWindow();
}

} // namespace zq
