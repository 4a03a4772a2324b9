// Thread-mode start-up, the per-tick frame function and the update thread's pause handshake.
#include "zq/vireo/ThreadMode.h"

#include "zq/IPlatformDelegate.h"
#include "zq/Platform.h"
#include "zq/vireo/Renderer.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace zq::vireo {

namespace {
constexpr int32_t kResourceQueueSize = 0x8000;
constexpr int32_t kRenderQueueSize = 0x40000;
} // namespace

ThreadModeServices DefaultThreadModeServices(int32_t mode)
{
    ThreadModeServices s;
    s.mCreateStartMonitor = [mode] {
        Renderer::SetThreadMode(static_cast<RendererThreadMode>(mode));
        Renderer::CreateStartMonitor();
    };
    s.mSetStartFunction = [](std::function<void()> fn) { Renderer::SetRenderThreadStartHook(std::move(fn), false); };
    s.mHandOverStartFunction = [](std::function<void()> fn) {
        Renderer::SetRenderThreadStartHook(std::move(fn), true);
    };
    s.mInit = [](bool threaded, int32_t resourceSize, int32_t renderSize) {
        Renderer::Init(threaded, resourceSize, renderSize);
    };
    s.mInitAPI = [] { Renderer::InitAPI(); };
    s.mTryExecuteReadyFrame = [] { Renderer::TryExecuteReadyFrame(); };
    s.mNotifyFrame = [] { Platform::Get().NotifyDelegates(&IPlatformDelegate::OnFrame); };
    return s;
}

// ---------------------------------------------------------------------------
// The update thread
// ---------------------------------------------------------------------------

UpdateThread::~UpdateThread()
{
    Join();
}

void UpdateThread::Run()
{
    IThread::SetCurrentThreadName("Vireo Main Thread");
    mpDriver->mServices.mNotifyFrame();
    mFrameMonitor.SetCondition(1);
    while (!mStop.load(std::memory_order_acquire)) {
        mFrameMonitor.WaitAndSet(2, 2);
        if (mStop.load(std::memory_order_acquire) || !mpDriver->CallFrameCallback()) {
            break;
        }
        mpDriver->mServices.mNotifyFrame();
    }
    mFrameMonitor.SetCondition(3);
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

ThreadModeDriver::ThreadModeDriver(int32_t mode, ThreadModeServices services)
    : mMode(mode), mServices(std::move(services))
{}

ThreadModeDriver::~ThreadModeDriver()
{
    if (mpUpdateThread) {
        mpUpdateThread->RequestStop();
        ThreadMonitor& frames = mpUpdateThread->GetFrameMonitor();
        if (frames.GetCondition() != 3) {
            frames.SetCondition(2); // a paused or not yet allowed thread must see the stop
        }
        mpUpdateThread->Join();
    }
}

bool ThreadModeDriver::CallFrameCallback()
{
    if (!mFrameCallback) {
        std::abort(); // the run loops install a callback before the first tick
    }
    return mFrameCallback();
}

void ThreadModeDriver::InitPlatformThread(std::function<bool()> frameCallback)
{
    mServices.mCreateStartMonitor();
    mFrameCallback = std::move(frameCallback);
    if (mMode != 2) {
        IThread::SetCurrentThreadName("Vireo Platform Thread");
        return;
    }
    mpUpdateThread = MakeRef<UpdateThread>(this);
    mpUpdateThread->Start();
    IThread::SetCurrentThreadName("Vireo Platform/Render Thread");
    // Waits here for the main thread's start function and runs it on this thread.
    mServices.mInit(false, kResourceQueueSize, kRenderQueueSize);
    mpUpdateThread->GetFrameMonitor().WaitAndSet(1, 2);
}

void ThreadModeDriver::RunMainThread(std::function<void()> startFunction, std::function<void()> applicationFunction)
{
    IThread::SetCurrentThreadName("Vireo Main Thread");
    if (mMode == 1) {
        mServices.mSetStartFunction(std::move(startFunction));
        mServices.mInit(true, kResourceQueueSize, kRenderQueueSize);
    } else if (mMode == 2) {
        mServices.mHandOverStartFunction(std::move(startFunction));
    } else {
        mServices.mSetStartFunction(std::move(startFunction));
        mServices.mInit(false, kResourceQueueSize, kRenderQueueSize);
    }
    if (applicationFunction) {
        applicationFunction();
    }
    if (mMode != 0) {
        mServices.mInitAPI();
    }
}

bool ThreadModeDriver::FrameTick()
{
    if (mMode == 2) {
        mServices.mTryExecuteReadyFrame();
        return true;
    }
    if (!CallFrameCallback()) {
        return false;
    }
    mServices.mNotifyFrame();
    return true;
}

namespace {
// Moves the monitor from `from` to `to` when it holds `from`, without waiting for any
// condition. A single try would fail whenever another thread holds the monitor's lock for an
// instant (the update thread entering its wait), losing the pause or, worse, the release.
void ChangeIfHeld(ThreadMonitor& monitor, int from, int to)
{
    while (monitor.GetCondition() == from && !monitor.TryWaitAndSet(from, to)) {
        std::this_thread::yield();
    }
}
} // namespace

void ThreadModeDriver::SignalUpdateThread()
{
    if (mpUpdateThread) {
        ChangeIfHeld(mpUpdateThread->GetFrameMonitor(), 2, 4);
    }
}

void ThreadModeDriver::AcknowledgeUpdateThread()
{
    if (mpUpdateThread) {
        ChangeIfHeld(mpUpdateThread->GetFrameMonitor(), 4, 2);
    }
}

// ---------------------------------------------------------------------------
// The engine's mode
// ---------------------------------------------------------------------------

ThreadModeDriver& GetThreadModeDriver()
{
    // Lives for the process: a mode-2 update thread runs until the process ends.
    static ThreadModeDriver* sDriver = new ThreadModeDriver(ThreadMode, DefaultThreadModeServices(ThreadMode));
    return *sDriver;
}

void InitPlatformThread(std::function<bool()> frameCallback)
{
    GetThreadModeDriver().InitPlatformThread(std::move(frameCallback));
}

void RunMainThread(std::function<void()> startFunction, std::function<void()> applicationFunction)
{
    GetThreadModeDriver().RunMainThread(std::move(startFunction), std::move(applicationFunction));
}

bool FrameTick()
{
    return GetThreadModeDriver().FrameTick();
}

void SignalUpdateThread()
{
    GetThreadModeDriver().SignalUpdateThread();
}

void AcknowledgeUpdateThread()
{
    GetThreadModeDriver().AcknowledgeUpdateThread();
}

} // namespace zq::vireo
