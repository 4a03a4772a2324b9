// The renderer application: renderer choice, view and frame-buffer set-up, the frame body and tear-down.
#include "zq/application/VireoApplication.h"

#include "zq/AppConfig.h"
#include "zq/Display.h"
#include "zq/Platform.h"
#include "zq/future/Job.h"
#include "zq/future/JobQueue.h"
#include "zq/vireo/LightmapDebugVariables.h"
#include "zq/vireo/RenderCommand.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/Screenshot.h"
#include "zq/vireo/StreamingTextureManager.h"
#include "zq/vireo/ThreadMode.h"
#include "zq/vireo/gles/RendererAPIGLES.h"

#include <ctime>
#include <limits>

namespace zq {

namespace {

std::atomic<VireoApplication*> gVireoApplication{nullptr};
// The first four rendered frames are not presented: the views have no content yet.
std::atomic<int32_t> gSkipPresent{-3};

constexpr int32_t kGraphCapacity = 5000;

int64_t ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One phase's accumulated thread CPU time.
struct PhaseClock
{
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> nanoseconds{0};

    void Add(int64_t spent)
    {
        nanoseconds.fetch_add(spent, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
    }
};

PhaseClock gUpdatePhase;
PhaseClock gRecordingPhase;
PhaseClock gReplayPhase;
// Render side only: where the replay of the frame being executed began.
int64_t gReplayStart = 0;

vireo::RendererThreadMode RendererMode()
{
    return vireo::Renderer::GetThreadMode();
}

} // namespace

VireoApplication::VireoApplication(GameTimer::Clock clock) : BaseApplication(std::move(clock))
{
    gVireoApplication.store(this);
}

VireoApplication::~VireoApplication()
{
    gVireoApplication.store(nullptr);
}

VireoApplication* VireoApplication::Get()
{
    return gVireoApplication.load();
}

int32_t VireoApplication::GetSkipPresentCounter()
{
    return gSkipPresent.load();
}

VireoApplication::FramePhaseTimes VireoApplication::GetFramePhaseTimes()
{
    auto seconds = [](const PhaseClock& phase) { return double(phase.nanoseconds.load()) * 1e-9; };
    FramePhaseTimes times;
    times.updates = gUpdatePhase.count.load();
    times.updateSeconds = seconds(gUpdatePhase);
    times.recordings = gRecordingPhase.count.load();
    times.recordingSeconds = seconds(gRecordingPhase);
    times.replays = gReplayPhase.count.load();
    times.replaySeconds = seconds(gReplayPhase);
    return times;
}

// ---- Screenshots ----

void VireoApplication::RequestScreenshot(const quarrostl::string& name)
{
    std::lock_guard<std::mutex> hold(mScreenshotMutex);
    mScreenshotName = name;
    mScreenshotRequested.store(true);
}

void VireoApplication::TakeScreenshot(const quarrostl::string& firstName, const quarrostl::string& secondName)
{
    postfx::TakeScreenshot([this] { GetLayerStack().Render(mSceneRenderer); }, firstName, secondName);
}

// ---- Renderer choice ----

std::vector<int32_t> VireoApplication::GetRendererCandidates(int32_t preference)
{
    const auto gles = static_cast<int32_t>(vireo::RendererAPIType::GLES);
    const auto metal = static_cast<int32_t>(vireo::RendererAPIType::Metal);
    switch (preference) {
    case 6:
    case 8:
        return {metal, gles};
    case 7:
        return {4, gles};
    case 9:
        return {1};
    default:
        return {gles};
    }
}

bool VireoApplication::ChooseRenderer(int32_t preference)
{
    for (int32_t type : GetRendererCandidates(preference)) {
        if (vireo::RendererAPI::Create(type)) {
            return true;
        }
    }
    return false;
}

// ---- Views and frame buffers ----

void VireoApplication::CreateApplicationView()
{
    const AppConfig* config = GetAppConfig();
    // Without an API (preference 9) the renderer still runs its frames; views get a bridge only.
    ChooseRenderer(config != nullptr ? config->mRendererPreference : 8);

    vireo::RunMainThread([this] { OnRendererPresent(); }, [this] { CreateViews(); });
    CreatePresentFrameBuffer(mMainView.Get(), mFrameBuffer, mPresentFrameBuffer);
    vireo::LightmapDebugVariables::Init();

    vireo::Renderer::SwapFrames();
    vireo::Renderer::WaitForRenderIdle();

    CreateGraphs();
    BindFrameBufferOnRenderSide();

    // The scene graph's renderer is created here once the scene graph is part of the engine.
    mMaterialFilter = MakeRef<vireo::MaterialFilter>(true);

    if (mMainView) {
        Platform::Get().AddView(mMainView);
    }
    if (mSecondView) {
        Platform::Get().AddView(mSecondView);
    }
    if (mMainView) {
        GetLayerStack().SetSize(mMainView->GetWidth(), mMainView->GetHeight());
    }
}

void VireoApplication::CreateGraphs()
{
    using namespace debug::graph;
    mFrametimeGraph = Graph::Create("frametime", "Frametime (ms)", kGraphCapacity);
    mFrametimeGraph->SetProcessor(MakeRef<FrametimeGraphProcessor>(0.0f, 25.0f));
    mFrametimeSeries[kFrametimeTotal] = mFrametimeGraph->AddSeriesWithColour("Total", 0xFFFFFFFF);
    mFrametimeSeries[kFrametimeUpdate] = mFrametimeGraph->AddSeries("Update");
    mFrametimeSeries[kFrametimeRender] = mFrametimeGraph->AddSeries("Render");
    mFrametimeSeries[kFrametimeWaitRender] = mFrametimeGraph->AddSeries("WaitRender");

    mShaderGraph = Graph::Create("shadermessing", "Shader Object Binds", kGraphCapacity);
    mShaderSeries[kShaderBinds] = mShaderGraph->AddSeries("Shader Binds");
    mShaderSeries[kMaterialBinds] = mShaderGraph->AddSeries("Material Binds");
    mShaderSeries[kUniformBinds] = mShaderGraph->AddSeries("Uniform Binds");
    mShaderSeries[kSystemUniformBinds] = mShaderGraph->AddSeries("System Uniform Binds");

    mAllocationsGraph = Graph::Create("allocations", "Allocations", kGraphCapacity);
    mAllocationsGraph->SetProcessor(MakeRef<GraphProcessor>(0.0f, std::numeric_limits<float>::lowest()));
    mAllocationsGraph->SetYAxis(MakeRef<GraphYAxisDescriptor>(
        std::vector<GraphYAxisDescriptor::Step>{{"b", 1000.0f}, {"kb", 1000.0f}, {"mb", 1.0f}}));
    mAllocationSeries[kAllocationTotal] = mAllocationsGraph->AddSeries("Total");
    mAllocationSeries[kAllocationTextures] = mAllocationsGraph->AddSeries("Textures [gpu]");
    mAllocationSeries[kAllocationLua] = mAllocationsGraph->AddSeries("Lua");
    mAllocationSeries[kAllocationCount] = mAllocationsGraph->AddSeries("Allocation Count");

    mRenderStatsGraph = Graph::Create("render-stats", "Render Stats", kGraphCapacity);
    mRenderStatsSeries[kDrawCalls] = mRenderStatsGraph->AddSeries("Draw Calls");
    mRenderStatsSeries[kDraws] = mRenderStatsGraph->AddSeries("Draws");
    mRenderStatsSeries[kFramebufferBinds] = mRenderStatsGraph->AddSeries("Framebuffer Binds");
    mRenderStatsSeries[kShadowCasters] = mRenderStatsGraph->AddSeries("Shadow Casters");
    mRenderStatsSeries[kUpdateTime] = mRenderStatsGraph->AddSeries("Update Time (ms)");
}

void VireoApplication::BindFrameBufferOnRenderSide()
{
    if (!mFrameBuffer) {
        return;
    }
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (vireo::Renderer::IsRenderThreadActive()) {
        vireo::RenderCommand::BindFrameBuffer(mFrameBuffer.Get(), 0, none, nullptr);
        return;
    }
    vireo::Renderer::EnqueueResourceCommand([frameBuffer = mFrameBuffer, none]() mutable {
        vireo::RenderCommand::BindFrameBuffer(frameBuffer.Get(), 0, none, nullptr);
        frameBuffer = nullptr;
    });
}

void VireoApplication::CreateViews()
{
    if (UsesSecondScreen() && GetExternalDisplayState() == 2) {
        // Frames go to the external screen; the device's own screen keeps a view of its own.
        mSecondView = CreateView(0);
        mMainView = CreateView(1);
    } else {
        mMainView = CreateView(0);
        mSecondView = nullptr;
    }
    // The OpenGL ES device renders with the main view's context; it binds it before initialising,
    // which the renderer's start-up queues right after this.
    if (mMainView && vireo::RendererAPI::GetActiveType() == static_cast<int32_t>(vireo::RendererAPIType::GLES)) {
        if (auto* device = dynamic_cast<vireo::RendererAPIGLES*>(vireo::RendererAPI::GetActive())) {
            device->SetContextBinder(mMainView->GetContextBinder());
        }
    }
}

Ref<IViewVireo> VireoApplication::CreateView(int32_t screen)
{
    vireo::RenderDeviceConfig config;
    if (vireo::RendererAPI* device = vireo::RendererAPI::GetActive()) {
        config = device->GetDeviceConfig();
    }
    return CreateRenderView(config, GetEventTarget(), screen);
}

int VireoApplication::GetExternalDisplayState()
{
    return Platform::Get().GetExternalDisplayState();
}

void VireoApplication::CreatePresentFrameBuffer(IViewVireo* view, Ref<vireo::FrameBuffer>& frameBuffer,
                                                Ref<vireo::FrameBuffer>& presentFrameBuffer)
{
    if (view == nullptr) {
        return;
    }
    Ref<vireo::IRenderBuffer> texture = view->GetRenderBuffer();
    if (!texture) {
        return; // the view has no render buffer to show: keep what was there
    }
    presentFrameBuffer =
        vireo::RendererAPI::CreateFrameBuffer(texture->GetWidth(), texture->GetHeight(), "Present FB", 1);
    presentFrameBuffer->SetColorTexture(texture);

    uint64_t formats = 0;
    if (vireo::RendererAPI* device = vireo::RendererAPI::GetActive()) {
        const AppConfig* config = GetAppConfig();
        formats = device->GetDefaultDepthFormat(config != nullptr && config->mDepthSetting != 0);
    }
    const auto depth = static_cast<vireo::ImageFormat>(static_cast<uint32_t>(formats));
    const auto stencil = static_cast<vireo::ImageFormat>(static_cast<uint32_t>(formats >> 32));
    if (depth != vireo::ImageFormat::UNKNOWN) {
        presentFrameBuffer->SetDepthFormat(depth);
        presentFrameBuffer->SetKeepDepthStencil(true, true);
    }
    if (stencil != vireo::ImageFormat::UNKNOWN) {
        presentFrameBuffer->SetStencilFormat(stencil);
    }
    frameBuffer = presentFrameBuffer;
    UpdateDisplayFrameBuffer();
}

void VireoApplication::UpdateDisplayFrameBuffer()
{
    Display::SetFrameBuffer(mFrameBuffer);
}

void VireoApplication::Resize(int32_t width, int32_t height)
{
    if (mMainView) {
        CreatePresentFrameBuffer(mMainView.Get(), mFrameBuffer, mPresentFrameBuffer);
    }
    if (mFrameBuffer) {
        mFrameBuffer->SetSize(width, height);
    }
    if (mPresentFrameBuffer) {
        mPresentFrameBuffer->SetSize(width, height);
    }
}

void VireoApplication::OnDeviceChanged()
{
    BaseApplication::UpdateDisplayMetrics();
    UpdateDisplayFrameBuffer();
}

// ---- Life cycle ----

bool VireoApplication::IsPresentSuppressed()
{
    return gSkipPresent.load() <= 0;
}

void VireoApplication::LockApplication()
{
    if (vireo::ThreadMode != 2) {
        BaseApplication::LockApplication();
        return;
    }
    // The frame runs on the update thread: keep ticking it until it lets the lock go.
    vireo::SignalUpdateThread();
    while (!TryLockApplication()) {
        vireo::FrameTick();
    }
    UnlockApplication();
    BaseApplication::LockApplication(); // held as the base counts its holds
    vireo::AcknowledgeUpdateThread();
}

void VireoApplication::PlatformWillResignActive()
{
    BaseApplication::PlatformWillResignActive();
    vireo::Renderer::WaitForRenderIdle();
}

bool VireoApplication::OnKeyPress(const KeyPressEvent& event)
{
    (void)event;
    return false;
}

bool VireoApplication::OnKeyRelease(const KeyReleaseEvent& event)
{
    (void)event;
    return false;
}

void VireoApplication::OnDestroy()
{
    Display::SetFrameBuffer(nullptr);
    GetGameThreadFutureQueue().Clear();
    GetMainThreadFutureQueue().Clear();
    GetManualFutureQueue().Clear();
    GetBackgroundFutureQueue().Clear();
    // The script objects of reflected types and the debug line helper's GPU resources are
    // released here once those subsystems are part of the engine.
    vireo::Renderer::Shutdown();
    mFrameBuffer = nullptr;
    mPresentFrameBuffer = nullptr;
    mMaterialFilter = nullptr;
    mMainView = nullptr;
    mSceneRenderer = nullptr;
    vireo::LightmapDebugVariables::Release();
    BaseApplication::OnDestroy();
}

// ---- The frame ----

void VireoApplication::Present()
{
    if (!mPresentFrameBuffer || !mMainView) {
        return;
    }
    Ref<vireo::IRenderBuffer> colour = mPresentFrameBuffer->GetColorAttachment(0);
    vireo::Renderer::Present(colour.Get(), mMainView.Get());
}

bool VireoApplication::RunFrame()
{
    const bool inlineRendering = RendererMode() == vireo::RendererThreadMode::Inline;
    if (inlineRendering) {
        Present();
    }

    // The main thread holds the lock while the application is inactive: then nothing renders.
    const bool locked = TryLockApplication();
    if (locked) {
        vireo::Renderer::SwapFrames();
        UnlockApplication();
    }

    const int64_t updateStart = ThreadCpuNanoseconds();
    FlushPlatformDelegate();
    FlushEvents();
    Update();
    gUpdatePhase.Add(ThreadCpuNanoseconds() - updateStart);
    // The layout cache ticks here once layouts are part of the engine.
    if (!locked) {
        return false;
    }

    const int64_t recordingStart = ThreadCpuNanoseconds();
    vireo::Renderer::BeginFrame();
    // The replay is timed by the first and last commands of the frame.
    vireo::Renderer::EnqueueRenderCommand([] { gReplayStart = ThreadCpuNanoseconds(); });
    if (mMaterialFilter) {
        vireo::RenderCommand::InstallMaterialFilter(mMaterialFilter);
    }
    // The scene renderer receives GetDrawCallLimit() here once it exists.
    vireo::Renderer::PushCurrentFrameBuffer(mFrameBuffer);

    FlushManualFutureQueue();
    StreamingTextureManager::Update();
    GetLayerStack().Prepare(mSceneRenderer);

    const bool clear = ClearsPresentBuffer();
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    vireo::RenderCommand::PushFrameBuffer(mFrameBuffer, clear, clear, clear, black);

    thalo::JobQueue::Process(thalo::GetThreadQueue(thalo::kThreadFrame));

    quarrostl::string screenshotName;
    bool screenshot = false;
    const bool continuous = mContinuousScreenshots.load();
    {
        // Flag and name are taken together, so a request made meanwhile is served next frame.
        std::lock_guard<std::mutex> hold(mScreenshotMutex);
        if (mScreenshotRequested.load() || continuous) {
            screenshot = true;
            screenshotName = mScreenshotName;
            if (!continuous) {
                mScreenshotRequested.store(false);
            }
        }
    }
    if (screenshot) {
        const bool secondPosition = !continuous && postfx::HasBmpExtension(screenshotName);
        const quarrostl::string none;
        TakeScreenshot(secondPosition ? none : screenshotName, secondPosition ? screenshotName : none);
    }

    GetLayerStack().Render(mSceneRenderer);
    OnFrameRendered();

    if (IsPresentSuppressed()) {
        gSkipPresent.fetch_add(1);
    } else if (!inlineRendering) {
        Present();
    }
    vireo::Renderer::EnqueueRenderCommand([] { gReplayPhase.Add(ThreadCpuNanoseconds() - gReplayStart); });
    vireo::Renderer::EndFrame();
    gRecordingPhase.Add(ThreadCpuNanoseconds() - recordingStart);
    return true;
}

} // namespace zq
