// The frame cycle: start-up handshake, recording calls, the hand-off to the render side, frame execution and shut-down.
#include "zq/vireo/Renderer.h"

#include "zq/Assert.h"
#include "zq/AtomicLock.h"
#include "zq/Format.h"
#include "zq/IViewVireo.h"
#include "zq/Platform.h"
#include "zq/future/Job.h"
#include "zq/future/JobQueue.h"
#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/RenderCommand.h"
#include "zq/vireo/RendererAPI.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zq::vireo {

namespace detail {
int32_t AdvanceFrameCounter();
} // namespace detail

namespace {

std::atomic<int32_t> gThreadMode{static_cast<int32_t>(RendererThreadMode::RenderThread)};

std::mutex gStartMutex;
std::unique_ptr<ThreadMonitor> gpStartMonitor;
std::function<void()> gStartHook;

// Owned reference in gRenderThreadRef; the atomic copy is what other threads read.
Ref<RenderThread> gRenderThreadRef;
std::atomic<RenderThread*> gpRenderThread{nullptr};
std::atomic<uint64_t> gRenderThreadId{0};

RecursiveAtomicLock gResourceLock;
std::atomic<bool> gApiStarted{false};
std::atomic<bool> gClearShaderCacheRequested{false};
// Render side only.
int32_t gRenderSideFrame = 0;
// Update side only: the frame being recorded binds these, the last one current.
std::vector<Ref<FrameBuffer>> gFrameBufferStack;

// Jobs for the render thread (thread index 1), run first in every executed frame.
struct ActionSubscription
{
    int32_t mId;
    Renderer::RendererAction mAction;
    Renderer::ActionHandler mHandler;
};
std::mutex gActionMutex;
std::vector<ActionSubscription> gActionSubscriptions;
int32_t gNextSubscriptionId = 1;

ThreadMonitor& StartMonitor()
{
    std::lock_guard<std::mutex> hold(gStartMutex);
    if (!gpStartMonitor) {
        gpStartMonitor = std::make_unique<ThreadMonitor>(0);
    }
    return *gpStartMonitor;
}

void RunStartHook()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> hold(gStartMutex);
        hook = gStartHook;
    }
    if (hook) {
        hook();
    }
}

// Work for the render side goes through the job queue of thread index 1; on the render
// thread itself it runs at once.
void PostRenderJob(std::function<void()> job)
{
    thalo::DispatchJob(thalo::kThreadRender, std::move(job));
}

void ProcessRenderJobs()
{
    thalo::JobQueue::Process(thalo::GetThreadQueue(thalo::kThreadRender));
}

// The thread that executes frames serves index 1 (it changes with the thread mode).
void SetRenderSideThread(uint64_t id)
{
    gRenderThreadId.store(id, std::memory_order_release);
    thalo::RegisterThread(thalo::kThreadRender, id);
}

// The render side's tear-down once it has stopped executing frames.
void StopRenderSide()
{
    detail::ResetRenderSideFrameState();
    if (RendererAPI* device = RendererAPI::GetActive()) {
        device->Finish();
    }
    // Debug drawing, render-side stacks, built-in resources and shader caches are released
    // here once those subsystems exist.
}

void ExecuteQueue(const Ref<RenderCommandQueue>& queue)
{
    if (queue) {
        queue->Execute();
    }
}

} // namespace

// ---- RenderThread ----

RenderThread::~RenderThread()
{
    // Run uses the monitor: the thread must be gone before the members are.
    Join();
}

void RenderThread::Run()
{
    IThread::SetCurrentThreadName("Vireo Render Thread");
    const uint64_t id = IThread::GetCurrentThreadId();
    mThreadId.store(id, std::memory_order_release);
    SetRenderSideThread(id);
    RunStartHook();
    StartMonitor().WaitAndSet(1, 2);
    // The stop flag is read with the frame that carries it: Shutdown sets it before handing
    // over the wake-up frame, so that frame always executes, then the loop ends.
    while (!RenderFrameAndCheckStop()) {
    }
    StopRenderSide();
    mFrameMonitor.SetCondition(4);
}

void RenderThread::RenderFrame()
{
    RenderFrameAndCheckStop();
}

bool RenderThread::RenderFrameAndCheckStop()
{
    mFrameMonitor.WaitAndSet(1, 2);
    const bool stop = mStop.load(std::memory_order_acquire);
    // The platform's autorelease pool would wrap this execution.
    Renderer::ExecuteFrame();
    mFrameMonitor.SetCondition(0);
    return stop;
}

bool RenderThread::TryRenderFrame()
{
    // Waits for the lock, never for the condition: a single try fails whenever the update side
    // holds the lock for an instant, and that frame would wait a whole tick.
    if (!mFrameMonitor.CompareAndSet(1, 2)) {
        return false;
    }
    Renderer::ExecuteFrame();
    mFrameMonitor.SetCondition(0);
    return true;
}

// ---- Start-up ----

void Renderer::SetThreadMode(RendererThreadMode mode)
{
    gThreadMode.store(static_cast<int32_t>(mode), std::memory_order_release);
}

RendererThreadMode Renderer::GetThreadMode()
{
    return static_cast<RendererThreadMode>(gThreadMode.load(std::memory_order_acquire));
}

void Renderer::CreateStartMonitor()
{
    std::lock_guard<std::mutex> hold(gStartMutex);
    gpStartMonitor = std::make_unique<ThreadMonitor>(0);
}

void Renderer::SetRenderThreadStartHook(std::function<void()> hook, bool wait)
{
    {
        std::lock_guard<std::mutex> hold(gStartMutex);
        gStartHook = std::move(hook);
    }
    ThreadMonitor& monitor = StartMonitor();
    // The step 0 -> 1 must not be lost: Init may hold the monitor's lock at this instant (it is
    // entering its wait for 1), and a single try would then fail, leaving both sides waiting.
    monitor.CompareAndSet(0, 1);
    if (wait) {
        monitor.WaitAndSet(2, 3);
    }
}

void Renderer::Init(bool threaded, int32_t resourceQueueSize, int32_t renderQueueSize)
{
    RendererState* state = GetState();
    ZQ_ASSERT(state != nullptr);
    if (state == nullptr) {
        return;
    }
    state->mRenderQueue = MakeRef<RenderCommandQueue>("renderQueue", renderQueueSize);
    state->mExecRenderQueue = MakeRef<RenderCommandQueue>("renderQueue", renderQueueSize);
    state->mResourceQueue = MakeRef<RenderCommandQueue>("resourceQueue", resourceQueueSize);
    state->mExecResourceQueue = MakeRef<RenderCommandQueue>("resourceQueue", resourceQueueSize);

    ThreadMonitor& start = StartMonitor();
    start.WaitAndSet(1, 1);
    if (threaded) {
        gRenderThreadRef = MakeRef<RenderThread>();
        gpRenderThread.store(gRenderThreadRef.Get(), std::memory_order_release);
        const int error = gRenderThreadRef->Start();
        ZQ_ASSERT(error == 0);
        start.WaitAndSet(2, 3);
    } else {
        RunStartHook();
        start.WaitAndSet(1, 2);
        SetRenderSideThread(IThread::GetCurrentThreadId());
    }
    if (GetThreadMode() != RendererThreadMode::Inline) {
        start.WaitAndSet(3, 3);
    }
}

void Renderer::InitAPI()
{
    if (gApiStarted.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    PostRenderJob([] {
        if (RendererAPI* device = RendererAPI::GetActive()) {
            // The result is not examined: a device that fails logs its own error.
            device->Init();
            device->ReportCapabilities();
        }
    });
    SwapFrames();
    WaitForRenderIdle();
    // The built-in frame: the renderer's own resources are recorded here once they exist.
    BeginFrame();
    EndFrame();
    SwapFrames();
    WaitForRenderIdle();
    RaiseAction(RendererAction::ApiReady);
}

bool Renderer::IsReady()
{
    RendererState* state = GetState();
    return state != nullptr && RendererAPI::GetActiveType() != 0 && state->mRenderQueue;
}

// ---- Update side ----

void Renderer::BeginFrame()
{
    RendererState& state = *GetState();
    state.mFrameInProgress = true;
    state.mpRecordFrame->mFrameNumber = detail::AdvanceFrameCounter();
    if (gClearShaderCacheRequested.exchange(false, std::memory_order_acq_rel)) {
        EnqueueRenderCommand([] {
            if (RendererAPI* device = RendererAPI::GetActive()) {
                device->PurgeProgramCache();
            }
        });
    }
    state.mpRecordFrame->mTransientVertexSources.store(0, std::memory_order_relaxed);
    state.mpRecordFrame->mTransientIndexSources.store(0, std::memory_order_relaxed);
    RaiseAction(RendererAction::FrameBegin);
}

void Renderer::EndFrame()
{
    RaiseAction(RendererAction::FrameEnd);
    gFrameBufferStack.clear();
    // The only place the end of a renderer frame is announced; the glyph buffer uploads then.
    if (Platform::IsCreated()) {
        Platform::Get().NotifyDelegates(&IPlatformDelegate::OnRendererEndFrame);
    }
    GetState()->mFrameInProgress = false;
}

void Renderer::PushCurrentFrameBuffer(const Ref<FrameBuffer>& frameBuffer)
{
    if (frameBuffer) {
        gFrameBufferStack.push_back(frameBuffer);
    }
}

void Renderer::PopCurrentFrameBuffer()
{
    if (!gFrameBufferStack.empty()) {
        gFrameBufferStack.pop_back();
    }
}

FrameBuffer* Renderer::GetCurrentFrameBuffer()
{
    return gFrameBufferStack.empty() ? nullptr : gFrameBufferStack.back().Get();
}

size_t Renderer::GetFrameBufferStackDepth()
{
    return gFrameBufferStack.size();
}

void Renderer::Present(IRenderBuffer* renderBuffer, IViewVireo* view)
{
    if (renderBuffer == nullptr || view == nullptr) {
        return;
    }
    if (GetThreadMode() == RendererThreadMode::Inline) {
        view->Present(renderBuffer);
        return;
    }
    EnqueueRenderCommand([buffer = Ref<IRenderBuffer>(renderBuffer), target = Ref<IViewVireo>(view)]() mutable {
        target->Present(buffer.Get());
        buffer = nullptr;
        target = nullptr;
    });
}

void Renderer::SwapFrames()
{
    RaiseAction(RendererAction::Swap);
    RendererState& state = *GetState();
    const RendererThreadMode mode = GetThreadMode();
    RenderThread* thread = gpRenderThread.load(std::memory_order_acquire);
    if (mode == RendererThreadMode::RenderThread) {
        (thread != nullptr ? thread->GetFrameMonitor() : state.mFrameMonitor).WaitAndSet(0, 0);
    } else if (mode == RendererThreadMode::DisplayLink) {
        state.mFrameMonitor.WaitAndSet(0, 0);
    }
    LockResources(true);
    std::swap(state.mResourceQueue, state.mExecResourceQueue);
    LockResources(false);
    state.mpExecFrame->mArena.Reset();
    std::swap(state.mRenderQueue, state.mExecRenderQueue);
    std::swap(state.mpExecFrame, state.mpRecordFrame);
    switch (mode) {
    case RendererThreadMode::RenderThread:
        if (thread != nullptr) {
            thread->GetFrameMonitor().WaitAndSet(0, 1);
        }
        break;
    case RendererThreadMode::DisplayLink:
        state.mFrameMonitor.SetCondition(2);
        break;
    case RendererThreadMode::Inline:
        state.mFrameMonitor.SetCondition(1);
        ExecuteFrame();
        state.mFrameMonitor.SetCondition(0);
        break;
    }
}

void Renderer::WaitForRenderIdle()
{
    RendererState* state = GetState();
    if (state == nullptr) {
        return;
    }
    RenderThread* thread = gpRenderThread.load(std::memory_order_acquire);
    (thread != nullptr ? thread->GetFrameMonitor() : state->mFrameMonitor).WaitAndSet(0, 0);
}

void Renderer::TryExecuteReadyFrame()
{
    RenderThread* thread = gpRenderThread.load(std::memory_order_acquire);
    if (thread != nullptr && thread->GetThreadId() == IThread::GetCurrentThreadId()) {
        thread->TryRenderFrame();
        return;
    }
    RendererState* state = GetState();
    if (state == nullptr || !state->mFrameMonitor.CompareAndSet(2, 1)) {
        return;
    }
    if (state->mExecuteGate.GetCondition() == 0) {
        ExecuteFrame();
    }
    state->mFrameMonitor.SetCondition(0);
}

// ---- Render side ----

void Renderer::ExecuteFrame()
{
    RendererState& state = *GetState();
    ProcessRenderJobs();
    RendererAPI* device = RendererAPI::GetActive();
    ++gRenderSideFrame;
    if (device != nullptr) {
        device->BeginFrame();
    }
    RaiseAction(RendererAction::ExecuteBegin);
    if (device != nullptr) {
        device->BeginResourceUpdates();
    }
    ExecuteQueue(state.mExecResourceQueue);
    if (device != nullptr) {
        device->EndResourceUpdates();
    }
    const bool hasRenderCommands = state.mExecRenderQueue && !state.mExecRenderQueue->IsEmpty();
    if (device != nullptr) {
        device->BeginRender();
    }
    if (hasRenderCommands) {
        ExecuteQueue(state.mExecRenderQueue);
    }
    RaiseAction(RendererAction::ExecuteEnd);
    detail::ResetRenderSideFrameState();
    if (device != nullptr) {
        device->EndFrame();
    }
    state.mRendererArena.Reset();
    state.mpExecFrame->ReleaseExecuted();
}

// ---- Locks, identity, shut-down ----

void Renderer::LockResources(bool acquire)
{
    if (acquire) {
        gResourceLock.Lock();
    } else {
        gResourceLock.Unlock();
    }
}

bool Renderer::IsRenderThreadActive()
{
    return GetThreadMode() != RendererThreadMode::Inline &&
           gRenderThreadId.load(std::memory_order_acquire) == IThread::GetCurrentThreadId();
}

RenderThread* Renderer::GetRenderThread()
{
    return gpRenderThread.load(std::memory_order_acquire);
}

RendererDebugSettings& Renderer::GetDebugSettings()
{
    static RendererDebugSettings settings;
    return settings;
}

const char* Renderer::GetDisableBlendingPath()
{
    static const quarrostl::string path = Format("{0}/{1}", "Core/Render Debug", "Disable Blending");
    return path.c_str();
}

void Renderer::RequestClearShaderCache()
{
    gClearShaderCacheRequested.store(true, std::memory_order_release);
}

void Renderer::Shutdown()
{
    if (GetState() == nullptr) {
        return;
    }
    // Recorded commands hold references (frame buffers, views, filters) that only their execution
    // drops: hand the last recorded frame over and let it run while the render side still can,
    // instead of leaking what it holds. A display-link renderer runs frames only from its tick,
    // which has stopped by now, so its last frame is dropped as before.
    const RendererThreadMode mode = GetThreadMode();
    const RendererState& recorded = *GetState();
    // Termination may come before Init ran (a signal during start-up): then there are no queues
    // and no render side to stop, only the state and the callbacks.
    const bool started = recorded.mRenderQueue && recorded.mResourceQueue;
    const bool anythingRecorded =
        started && (!recorded.mRenderQueue->IsEmpty() || !recorded.mResourceQueue->IsEmpty() ||
                    !recorded.mpRecordFrame->mRetained.empty());
    if (anythingRecorded &&
        ((mode == RendererThreadMode::RenderThread && gpRenderThread.load(std::memory_order_acquire) != nullptr) ||
         mode == RendererThreadMode::Inline)) {
        SwapFrames();
        WaitForRenderIdle();
    }
    RunPendingCallbacks();
    RaiseAction(RendererAction::Shutdown);
    gFrameBufferStack.clear();
    if (RenderThread* thread = gpRenderThread.load(std::memory_order_acquire)) {
        // A frame handed over earlier may not have started yet: it would read the stop request
        // and end the loop, and the wake-up frame below would then wait for a thread that is
        // gone. From idle, no frame is pending, so the wake-up frame is the one that carries it.
        thread->GetFrameMonitor().WaitAndSet(0, 0);
        thread->RequestStop();
        thread->GetFrameMonitor().WaitAndSet(0, 1);
        thread->GetFrameMonitor().WaitAndSet(4, 4);
        gpRenderThread.store(nullptr, std::memory_order_release);
        gRenderThreadRef = nullptr; // joins
    } else if (started) {
        StopRenderSide();
    }
    DestroyState();
    // Work nobody will execute any more is cancelled, so its waiters wake.
    thalo::GetThreadQueue(thalo::kThreadRender)->CancelAll();
    SetRenderSideThread(0);
    gApiStarted.store(false, std::memory_order_release);
}

// ---- Actions ----

int32_t Renderer::SubscribeAction(RendererAction action, ActionHandler handler)
{
    std::lock_guard<std::mutex> hold(gActionMutex);
    const int32_t id = gNextSubscriptionId++;
    gActionSubscriptions.push_back({id, action, std::move(handler)});
    return id;
}

void Renderer::UnsubscribeAction(int32_t id)
{
    std::lock_guard<std::mutex> hold(gActionMutex);
    std::erase_if(gActionSubscriptions, [id](const ActionSubscription& s) { return s.mId == id; });
}

void Renderer::RaiseAction(RendererAction action)
{
    // Handlers run on the raising thread in subscription order. Handlers bound to another
    // thread's index run there as jobs once the job system is merged.
    std::vector<ActionHandler> handlers;
    {
        std::lock_guard<std::mutex> hold(gActionMutex);
        for (const ActionSubscription& s : gActionSubscriptions) {
            if (s.mAction == action) {
                handlers.push_back(s.mHandler);
            }
        }
    }
    for (ActionHandler& handler : handlers) {
        handler(action);
    }
}

} // namespace zq::vireo
