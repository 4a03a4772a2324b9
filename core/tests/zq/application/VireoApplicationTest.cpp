// Tests of the renderer application: renderer choice, view set-up, presenting, screenshots and the frame body's order.
#include "zq/application/VireoApplication.h"

#include "zq/AppConfig.h"
#include "zq/Display.h"
#include "zq/Platform.h"
#include "zq/RunLoop.h"
#include "zq/VFS.h"
#include "zq/ViewVireoGLES.h"
#include "zq/application/KeyEvent.h"
#include "zq/application/Layer.h"
#include "zq/future/Job.h"
#include "zq/vireo/LightmapDebugVariables.h"
#include "zq/vireo/NullRendererAPI.h"
#include "zq/vireo/RenderCommand.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/StreamingTextureManager.h"
#include "zq/vireo/ThreadMode.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/StateCache.h"

#include "eagl/EAGLContext.h"
#include "eagl/EAGLLayer.h"
#include "foundation/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// ---- Renderer choice (no engine needed) ----

class RendererChoice : public ::testing::Test
{
protected:
    void TearDown() override
    {
        zq::vireo::RendererAPI::SetActive(nullptr, 0);
        zq::vireo::RendererAPI::SetMetalFactory({});
    }
};

TEST_F(RendererChoice, PreferencesTryTheirTypesInOrder)
{
    using Candidates = std::vector<int32_t>;
    EXPECT_EQ(zq::VireoApplication::GetRendererCandidates(6), (Candidates{3, 2}));
    EXPECT_EQ(zq::VireoApplication::GetRendererCandidates(8), (Candidates{3, 2}));
    EXPECT_EQ(zq::VireoApplication::GetRendererCandidates(7), (Candidates{4, 2}));
    EXPECT_EQ(zq::VireoApplication::GetRendererCandidates(9), (Candidates{1}));
    for (int32_t other : {-1, 0, 1, 2, 3, 4, 5, 10})
        EXPECT_EQ(zq::VireoApplication::GetRendererCandidates(other), (Candidates{2})) << other;
}

TEST_F(RendererChoice, MetalFallsBackToOpenGLESAndPreference9LeavesNoAPI)
{
    // No Metal device on this system: 6 ends with OpenGL ES.
    EXPECT_TRUE(zq::VireoApplication::ChooseRenderer(6));
    EXPECT_EQ(zq::vireo::RendererAPI::GetActiveType(), 2);

    EXPECT_TRUE(zq::VireoApplication::ChooseRenderer(7));
    EXPECT_EQ(zq::vireo::RendererAPI::GetActiveType(), 2);

    EXPECT_FALSE(zq::VireoApplication::ChooseRenderer(9));
    EXPECT_EQ(zq::vireo::RendererAPI::GetActive(), nullptr);

    // With a Metal device, 6 takes it.
    zq::vireo::RendererAPI::SetMetalFactory([] { return new zq::vireo::NullRendererAPI(); });
    EXPECT_TRUE(zq::VireoApplication::ChooseRenderer(6));
    EXPECT_EQ(zq::vireo::RendererAPI::GetActiveType(), 3);
}

// ---- The application, each case in a child process: the renderer and its threads live for the process ----

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    _exit(1);
}

void Check(bool condition, const std::string& what)
{
    if (!condition)
        Fail(what);
}

[[noreturn]] void Pass()
{
    std::fprintf(stderr, "PASSED\n");
    std::fflush(stderr);
    _exit(0);
}

std::atomic<bool> gLoopThreadReady{false};
std::mutex gLogMutex;
std::vector<std::string> gLog;

void Note(const std::string& what)
{
    std::lock_guard lock(gLogMutex);
    gLog.push_back(what);
}

std::vector<std::string> TakeLog()
{
    std::lock_guard lock(gLogMutex);
    return std::exchange(gLog, {});
}

std::string Join(const std::vector<std::string>& entries)
{
    std::string text;
    for (const auto& entry : entries)
        text += entry + " ";
    return text;
}

// The host without frames: the test thread plays the main thread and drives RunFrame itself.
std::unique_ptr<host::foundation::Environment> StartHost()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zq-vireoapp-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    host::foundation::HostOptions options;
    options.dataRoot = pattern + "/data";
    options.headless = true;
    std::string error;
    auto environment = host::foundation::Environment::Create(options, &error);
    Check(environment != nullptr, "environment: " + error);
    if (zq::VFS::Get() == nullptr)
        zq::VFS::Init();
    zq::SetRunLoopKindSetting(static_cast<int>(zq::RunLoopKind::Threaded));
    // The loop thread sets the renderer's platform thread up, as it does before any start-up.
    zq::SetFrameDriver({[] {
                            zq::vireo::InitPlatformThread([] { return true; });
                            gLoopThreadReady.store(true);
                        },
                        [] { std::this_thread::sleep_for(1ms); }});
    if (zq::vireo::Renderer::GetState() == nullptr)
        zq::vireo::Renderer::CreateState();
    return environment;
}

class FakeView : public zq::IViewVireo
{
public:
    FakeView(int screen, zq::IEventListener* listener) : mScreen(screen), mpListener(listener) {}

    std::shared_ptr<host::uikit::View> GetNativeView() const override { return nullptr; }
    void SetSize(int, int) override {}
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 32; }
    int GetScreenID() const override { return mScreen; }
    zq::IEventListener* GetListener() const override { return mpListener; }
    zq::Ref<zq::vireo::IRenderBuffer> GetRenderBuffer() override
    {
        if (!mBuffer)
            mBuffer = zq::vireo::CreateRenderBufferCall(zq::vireo::ImageFormat::RGBA, 64, 32, 1);
        return mBuffer;
    }
    const zq::Ref<zq::vireo::IRenderBuffer>& GetRenderBufferSlot() override { return mBuffer; }
    void Present(zq::vireo::IRenderBuffer* renderBuffer) override
    {
        mPresented.store(renderBuffer);
        mPresentThread.store(zq::IThread::GetCurrentThreadId());
        ++mPresents;
    }
    zq::gles::ContextBinder* GetContextBinder() const override { return nullptr; }

    int mScreen;
    zq::IEventListener* mpListener;
    zq::Ref<zq::vireo::IRenderBuffer> mBuffer;
    std::atomic<zq::vireo::IRenderBuffer*> mPresented{nullptr};
    std::atomic<uint64_t> mPresentThread{0};
    std::atomic<int> mPresents{0};
};

class RecordingLayer : public zq::Layer
{
public:
    RecordingLayer() : zq::Layer("RecordingLayer") {}
    void Prepare(const zq::SceneRendererRef&) override { Note("prepare"); }
    void Render(const zq::SceneRendererRef&) override { Note("render"); }
    bool OnUpdate(const int32_t&) override
    {
        Note("update");
        return false;
    }
    bool OnEvent(const zq::Event& event) override
    {
        if (event.GetEventType() != zq::KeyPressEvent::kEventTypeId)
            return false;
        Note("event");
        return true;
    }
};

class EndFrameDelegate : public zq::IPlatformDelegate
{
public:
    void OnRendererEndFrame() override { Note("end-frame"); }
};

class TestApplication : public zq::VireoApplication
{
public:
    zq::Ref<zq::IViewVireo> CreateView(int32_t screen) override
    {
        return zq::MakeRef<FakeView>(screen, GetEventTarget());
    }
    // The render thread's start: the drawing context the real views would make current there.
    void OnRendererPresent() override
    {
        mContext = host::eagl::EAGLContext::Create(host::eagl::EAGLRenderingAPI::OpenGLES3);
        if (mContext && host::eagl::EAGLContext::SetCurrentContext(mContext)) {
            zq::gles::ProbeVersion();
            zq::gles::StateCache::Reset();
        }
    }
    bool UsesSecondScreen() override { return mUsesSecondScreen; }
    int GetExternalDisplayState() override { return mExternalDisplayState; }
    void TakeScreenshot(const quarrostl::string& first, const quarrostl::string& second) override
    {
        Note("screenshot");
        mShots.emplace_back(first.c_str(), second.c_str());
    }
    void OnMemoryWarning() override { Note("notification"); }
    void FlushManualFutureQueue() override
    {
        Note("manual-queue");
        zq::VireoApplication::FlushManualFutureQueue();
    }
    void OnFrameRendered() override { Note("rendered"); }

    FakeView* MainView() const { return static_cast<FakeView*>(GetMainView().Get()); }

    bool mUsesSecondScreen = false;
    int mExternalDisplayState = 0;
    std::vector<std::pair<std::string, std::string>> mShots;
    std::shared_ptr<host::eagl::EAGLContext> mContext;
};

// Constructed, active (the main thread has let the lock go) and with its views and renderer up.
void StartApplication(TestApplication& app)
{
    for (int i = 0; i < 10000 && !gLoopThreadReady.load(); ++i)
        std::this_thread::sleep_for(1ms);
    Check(gLoopThreadReady.load(), "the loop thread started");
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnActivate);
    app.CreateApplicationView();
    Check(app.mContext != nullptr, "a drawing context on the render thread");
}

void WaitForRenderSide()
{
    zq::vireo::Renderer::SwapFrames();
    zq::vireo::Renderer::WaitForRenderIdle();
}

[[noreturn]] void RunViewSetUpAndPresent()
{
    auto environment = StartHost();
    TestApplication app;
    Check(zq::VireoApplication::Get() == &app, "global application pointer");
    StartApplication(app);

    Check(zq::vireo::RendererAPI::GetActiveType() == 2, "OpenGL ES chosen for the game's preference");
    FakeView* view = app.MainView();
    Check(view != nullptr && view->GetScreenID() == 0, "main view on screen 0");
    Check(!app.GetSecondView(), "no second view");
    const auto& present = app.GetPresentFrameBuffer();
    Check(present && present->GetName() == "Present FB", "Present FB");
    Check(present->GetWidth() == 64 && present->GetHeight() == 32, "Present FB has the view's size");
    Check(present->GetColorAttachment(0) == view->GetRenderBuffer(), "the view's buffer is colour attachment 0");
    Check(present->GetDepthAttachment() != nullptr, "a depth buffer");
    Check(app.GetFrameBuffer() == present, "frames render into the Present FB");
    Check(zq::Display::GetFrameBuffer() == present, "the display has the frame buffer");
    Check(app.GetLayerStack().GetWidth() == 64 && app.GetLayerStack().GetHeight() == 32, "layer stack sized");
    const auto& views = zq::Platform::Get().GetViews(0);
    Check(std::find(views.begin(), views.end(), zq::Ref<zq::IView>(view)) != views.end(), "view added");
    Check(app.GetMaterialFilter() && app.GetMaterialFilter()->IsEnabled(), "material filter made active");
    Check(zq::vireo::LightmapDebugVariables::IsInitialised(), "lightmap debug variables set up");

    Check(app.GetFrametimeGraph()->GetName() == "frametime" && app.GetFrametimeGraph()->GetCapacity() == 5000,
          "frametime graph");
    Check(app.GetFrametimeGraph()->GetSeries().size() == 4 &&
              app.GetFrametimeGraph()->GetSeries()[0].mName == "Total" &&
              app.GetFrametimeGraph()->GetSeries()[0].mColour == 0xFFFFFFFF &&
              app.GetFrametimeGraph()->GetSeries()[3].mName == "WaitRender",
          "frametime series");
    Check(app.GetFrametimeGraph()->GetProcessor()->GetSecond() == 25.0f, "frametime processor");
    Check(app.GetRenderStatsGraph()->GetSeries().size() == 5 &&
              app.GetRenderStatsGraph()->GetSeries()[4].mName == "Update Time (ms)",
          "render-stats series");
    Check(app.GetAllocationsGraph()->GetYAxis()->GetSteps().size() == 3, "allocations axis");
    Check(zq::debug::graph::Graph::Find("shadermessing") == app.GetShaderGraph(), "graphs registered");

    // The first four rendered frames count the skip-present counter up from -3 and show nothing.
    Check(zq::VireoApplication::GetSkipPresentCounter() == -3, "counter starts at -3");
    for (int frame = 1; frame <= 4; ++frame) {
        Check(app.IsPresentSuppressed(), "frame " + std::to_string(frame) + " suppressed");
        Check(app.RunFrame(), "frame " + std::to_string(frame) + " rendered");
        Check(zq::VireoApplication::GetSkipPresentCounter() == -3 + frame,
              "counter after frame " + std::to_string(frame));
    }
    WaitForRenderSide();
    Check(view->mPresents.load() == 0, "nothing presented in the first four frames");

    Check(!app.IsPresentSuppressed(), "fifth frame not suppressed");
    Check(app.RunFrame(), "fifth frame rendered");
    Check(zq::VireoApplication::GetSkipPresentCounter() == 1, "counter stays at 1");
    WaitForRenderSide();
    Check(view->mPresents.load() == 1, "the fifth frame is presented");
    Check(view->mPresented.load() == view->GetRenderBuffer().Get(), "the Present FB's colour is shown");
    Check(view->mPresentThread.load() == zq::vireo::Renderer::GetRenderThread()->GetThreadId(),
          "presented on the render thread");
    Check(zq::StreamingTextureManager::GetUpdateCount() == 5, "streaming textures updated every rendered frame");

    // A resize makes a new Present FB of the new size and hands it to the display.
    const zq::Ref<zq::vireo::FrameBuffer> before = app.GetPresentFrameBuffer();
    app.Resize(128, 96);
    Check(app.GetPresentFrameBuffer() && app.GetPresentFrameBuffer() != before, "resize replaces the Present FB");
    Check(app.GetPresentFrameBuffer()->GetWidth() == 128 && app.GetPresentFrameBuffer()->GetHeight() == 96,
          "resized Present FB");
    Check(app.GetPresentFrameBuffer()->GetDepthAttachment()->GetWidth() == 128, "depth buffer follows the size");
    Check(app.GetFrameBuffer() == app.GetPresentFrameBuffer(), "frames render into the new Present FB");
    Check(zq::Display::GetFrameBuffer() == app.GetFrameBuffer(), "the display has the new frame buffer");
    zq::Display::SetFrameBuffer(nullptr);
    app.OnDeviceChanged();
    Check(zq::Display::GetFrameBuffer() == app.GetFrameBuffer(), "a device change hands the frame buffer again");
    Check(app.RunFrame(), "a frame after the resize");
    WaitForRenderSide();

    app.OnDestroy();
    Check(!zq::Display::GetFrameBuffer(), "display frame buffer released");
    Check(zq::vireo::Renderer::GetState() == nullptr, "renderer shut down");
    Check(!app.GetMainView() && !app.GetFrameBuffer() && !app.GetPresentFrameBuffer(), "views and frame buffers");
    Check(!zq::vireo::LightmapDebugVariables::IsInitialised(), "lightmap debug variables released");
    Pass();
}

[[noreturn]] void RunFrameOrder()
{
    auto environment = StartHost();
    TestApplication app;
    StartApplication(app);
    app.GetLayerStack().Push(zq::MakeRef<RecordingLayer>());
    EndFrameDelegate endFrame;
    zq::Platform::Get().AddDelegate(&endFrame);

    TakeLog();
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnMemoryWarning);
    app.GetEventTarget()->OnEvent(zq::KeyPressEvent(65));
    app.RequestScreenshot("shot.png");
    zq::thalo::DispatchJob(zq::thalo::kThreadFrame, [] { Note("frame-job"); });
    Check(TakeLog().empty(), "queued work ran before the frame");

    Check(app.RunFrame(), "frame rendered");
    const std::vector<std::string> expected = {"notification", "event",      "update", "manual-queue", "prepare",
                                               "frame-job",    "screenshot", "render", "rendered",     "end-frame"};
    const std::vector<std::string> log = TakeLog();
    Check(log == expected, "frame order: " + Join(log));
    Check(zq::vireo::Renderer::GetFrameBufferStackDepth() == 0, "EndFrame emptied the frame-buffer stack");
    zq::Platform::Get().RemoveDelegate(&endFrame);
    Pass();
}

[[noreturn]] void RunLockedFrame()
{
    auto environment = StartHost();
    TestApplication app;
    StartApplication(app);
    app.GetLayerStack().Push(zq::MakeRef<RecordingLayer>());
    TakeLog();

    // The main thread holds the application lock, as during an inactive period.
    app.LockApplication();
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnMemoryWarning);
    const int64_t streamed = zq::StreamingTextureManager::GetUpdateCount();
    bool rendered = true;
    std::thread frame([&] { rendered = app.RunFrame(); });
    frame.join();
    Check(!rendered, "a frame without the lock reports nothing rendered");
    std::vector<std::string> log = TakeLog();
    Check(log == std::vector<std::string>{"notification", "update"}, "replayed and updated only: " + Join(log));
    Check(zq::VireoApplication::GetSkipPresentCounter() == -3, "no rendered frame counted");
    Check(zq::StreamingTextureManager::GetUpdateCount() == streamed, "no streaming step");

    app.PlatformDidBecomeActive(); // lets the lock go
    std::thread next([&] { rendered = app.RunFrame(); });
    next.join();
    Check(rendered, "the next frame renders");
    log = TakeLog();
    Check(std::find(log.begin(), log.end(), "render") != log.end(), "rendered: " + Join(log));
    Check(zq::VireoApplication::GetSkipPresentCounter() == -2, "rendered frame counted");
    Pass();
}

[[noreturn]] void RunScreenshotNames()
{
    auto environment = StartHost();
    TestApplication app;
    StartApplication(app);
    using Shot = std::pair<std::string, std::string>;
    const struct
    {
        const char* name;
        Shot expected;
    } cases[] = {
        {"shot.BMP", {"", "shot.BMP"}}, {"Shot.bMp", {"", "Shot.bMp"}},   {"shot.png", {"shot.png", ""}},
        {"bmp", {"bmp", ""}},           {"a.bmp.png", {"a.bmp.png", ""}},
    };
    for (const auto& c : cases) {
        app.RequestScreenshot(c.name);
        Check(app.IsScreenshotRequested(), std::string("requested ") + c.name);
        app.mShots.clear();
        Check(app.RunFrame(), "frame");
        Check(app.mShots.size() == 1 && app.mShots[0] == c.expected, std::string("names for ") + c.name);
        Check(!app.IsScreenshotRequested(), std::string("one-time request cleared for ") + c.name);
    }
    app.mShots.clear();
    Check(app.RunFrame(), "frame");
    Check(app.mShots.empty(), "no screenshot without a request");

    // Continuous: every frame, always in the first position, and the request stays.
    app.SetContinuousScreenshots(true);
    app.RequestScreenshot("movie.bmp");
    Check(app.RunFrame() && app.RunFrame(), "frames");
    Check(app.mShots == std::vector<Shot>{{"movie.bmp", ""}, {"movie.bmp", ""}}, "continuous names");
    Check(app.IsScreenshotRequested(), "continuous request kept");
    Pass();
}

[[noreturn]] void RunSecondScreen()
{
    auto environment = StartHost();
    TestApplication app;
    const struct
    {
        bool usesSecondScreen;
        int externalState;
        int mainScreen;
        bool secondView;
    } cases[] = {{true, 2, 1, true}, {true, 1, 0, false}, {false, 2, 0, false}, {true, 0, 0, false}};
    for (const auto& c : cases) {
        app.mUsesSecondScreen = c.usesSecondScreen;
        app.mExternalDisplayState = c.externalState;
        app.CreateViews();
        const std::string which =
            "uses " + std::to_string(c.usesSecondScreen) + ", state " + std::to_string(c.externalState);
        Check(app.GetMainView() && app.GetMainView()->GetScreenID() == c.mainScreen, "main view screen, " + which);
        Check(static_cast<bool>(app.GetSecondView()) == c.secondView, "second view, " + which);
        if (c.secondView)
            Check(app.GetSecondView()->GetScreenID() == 0, "second view on screen 0, " + which);
    }

    // Through the whole set-up: frames go to the external screen's view, both views are placed.
    app.mUsesSecondScreen = true;
    app.mExternalDisplayState = 2;
    StartApplication(app);
    Check(app.GetMainView()->GetScreenID() == 1, "main view on screen 1");
    const auto& external = zq::Platform::Get().GetViews(1);
    const auto& own = zq::Platform::Get().GetViews(0);
    Check(std::find(external.begin(), external.end(), zq::Ref<zq::IView>(app.GetMainView())) != external.end(),
          "main view placed on screen 1");
    Check(std::find(own.begin(), own.end(), zq::Ref<zq::IView>(app.GetSecondView())) != own.end(),
          "second view placed on screen 0");
    for (int frame = 0; frame < 5; ++frame)
        Check(app.RunFrame(), "frame");
    WaitForRenderSide();
    Check(app.MainView()->mPresents.load() == 1, "the external view shows the frame");
    Check(static_cast<FakeView*>(app.GetSecondView().Get())->mPresents.load() == 0, "screen 0 shows nothing");
    Pass();
}

// "Draws" by clearing whatever frame buffer the frame renders into.
class ClearingLayer : public zq::Layer
{
public:
    ClearingLayer() : zq::Layer("ClearingLayer") {}
    void Render(const zq::SceneRendererRef&) override
    {
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        zq::Ref<zq::vireo::FrameBuffer> current(zq::vireo::Renderer::GetCurrentFrameBuffer());
        zq::vireo::RenderCommand::PushFrameBuffer(current, true, false, false, green);
    }
};

// The whole road on Mesa with the real render view: the frame drawn into the Present FB reaches the
// view's layer from the fifth frame on.
[[noreturn]] void RunRealViewEndToEnd()
{
    auto environment = StartHost();
    zq::DisplayMetrics metrics;
    metrics.width = 32;
    metrics.height = 16;
    metrics.contentScale = 2.0f;
    zq::Display::SetMetrics(metrics);
    class Application : public zq::VireoApplication
    {
    } app;
    for (int i = 0; i < 10000 && !gLoopThreadReady.load(); ++i)
        std::this_thread::sleep_for(1ms);
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnActivate);
    app.CreateApplicationView();
    app.GetLayerStack().Push(zq::MakeRef<ClearingLayer>());

    Check(app.GetMainView() != nullptr, "a render view");
    auto* view = dynamic_cast<zq::ViewVireoGLES*>(app.GetMainView()->GetNativeView().get());
    Check(view != nullptr, "an OpenGL ES view");
    const std::shared_ptr<host::eagl::EAGLLayer> layer = view->GetLayer();
    Check(app.GetPresentFrameBuffer()->GetWidth() == 64 && app.GetPresentFrameBuffer()->GetHeight() == 32,
          "Present FB has the screen's pixel size");
    Check(app.GetMainView()->GetListener() == app.GetEventTarget(), "the view delivers input to the event target");

    for (int frame = 1; frame <= 4; ++frame)
        Check(app.RunFrame(), "frame");
    WaitForRenderSide();
    Check(layer->GetPresentCount() == 0, "nothing presented in the first four frames");

    Check(app.RunFrame(), "fifth frame");
    WaitForRenderSide();
    Check(layer->GetPresentCount() == 1, "the fifth frame is presented");
    host::eagl::EAGLFrame frame;
    Check(layer->CopyPresentedFrame(frame), "a presented frame");
    Check(frame.width == 64 && frame.height == 32, "frame size");
    Check(frame.PixelAt(0, 0) == 0x00FF00FFu && frame.PixelAt(63, 31) == 0x00FF00FFu,
          "the layer's drawing reached the screen");
    Pass();
}

class VireoApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(VireoApplicationProcess, SetsUpViewsAndFrameBufferAndPresentsFromTheFifthFrame)
{
    EXPECT_EXIT(RunViewSetUpAndPresent(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(VireoApplicationProcess, FrameReachesTheRealRenderViewOnMesa)
{
    EXPECT_EXIT(RunRealViewEndToEnd(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(VireoApplicationProcess, RunFrameRunsItsStepsInOrder)
{
    EXPECT_EXIT(RunFrameOrder(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(VireoApplicationProcess, FrameWhileTheMainThreadHoldsTheLockUpdatesButRendersNothing)
{
    EXPECT_EXIT(RunLockedFrame(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(VireoApplicationProcess, ScreenshotNameGoesSecondOnlyForOneTimeBmpRequests)
{
    EXPECT_EXIT(RunScreenshotNames(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(VireoApplicationProcess, SecondScreenTakesTheFramesOnlyWithAnExternalWindow)
{
    EXPECT_EXIT(RunSecondScreen(), testing::ExitedWithCode(0), "PASSED");
}

} // namespace
