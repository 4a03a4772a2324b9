// Tests of the application base driven headless through the host stand-in on an unpaced run loop.
#include "zq/application/BaseApplication.h"

#include "zq/Device.h"
#include "zq/Display.h"
#include "zq/IThread.h"
#include "zq/Platform.h"
#include "zq/RunLoop.h"
#include "zq/VFS.h"
#include "zq/application/AppEvents.h"
#include "zq/application/LayerEvents.h"
#include "zq/asset/AssetManager.h"

#include "foundation/Environment.h"
#include "uikit/RunLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each case runs in a child process: start-up brings up the job threads, the asset manager and
// mounts that live for the rest of the process.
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

// Set when the frame thread has ended: its thread-local marker is destroyed on the way out.
std::atomic<bool> gFrameThreadEnded{false};
struct FrameThreadMarker
{
    ~FrameThreadMarker() { gFrameThreadEnded = true; }
};

std::unique_ptr<host::foundation::Environment> StartHost()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zq-app-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    host::foundation::HostOptions options;
    options.dataRoot = pattern + "/data";
    options.headless = true;
    std::string error;
    auto environment = host::foundation::Environment::Create(options, &error);
    Check(environment != nullptr, "environment: " + error);
    if (zq::VFS::Get() == nullptr)
        zq::VFS::Init();
    // Frames back to back on the run loop's own thread, each one the platform's frame notification.
    zq::SetRunLoopKindSetting(static_cast<int>(zq::RunLoopKind::Threaded));
    zq::SetFrameDriver({{}, [] {
                            thread_local FrameThreadMarker marker;
                            (void)marker;
                            zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
                            std::this_thread::sleep_for(1ms);
                        }});
    return environment;
}

// A normal layer that records the event-type ids it is offered and the sizes it is given.
class RecordingLayer : public zq::Layer
{
public:
    RecordingLayer() : zq::Layer("Recording") {}
    void Render(const zq::SceneRendererRef& renderer) override { (void)renderer; }
    bool OnEvent(const zq::Event& event) override
    {
        events.push_back(event.GetEventType());
        return false;
    }
    int Count(int32_t eventType) const { return static_cast<int>(std::count(events.begin(), events.end(), eventType)); }

    std::vector<int32_t> events; // frame thread only
};

// What one frame reports, by frame number.
struct FramePlan
{
    bool suppressed;
    bool rendered;
    bool layerVisible;
};

// Records what the frame thread and the life-cycle handlers saw.
class TestApplication : public zq::BaseApplication
{
public:
    explicit TestApplication(zq::GameTimer::Clock clock = {}) : zq::BaseApplication(std::move(clock)) {}
    // The frame thread calls into this object: it ends before any of it goes.
    ~TestApplication() override
    {
        StopFrameThread();
        Check(gFrameThreadEnded.load(), "the frame thread outlived StopFrameThread");
    }

    void OnCreate() override
    {
        zq::BaseApplication::OnCreate();
        if (pushLayerOnCreate) {
            layer = zq::MakeRef<RecordingLayer>();
            GetLayerStack().Push(layer);
        }
        Note("create");
    }
    void UpdateDisplayMetrics() override
    {
        ++metricsUpdates;
        zq::BaseApplication::UpdateDisplayMetrics();
    }
    void Resize(int32_t width, int32_t height) override
    {
        resizedWidth = width;
        resizedHeight = height;
    }
    bool IsPresentSuppressed() override { return Plan().suppressed; }
    void OnActivate() override
    {
        Note("activate");
        zq::BaseApplication::OnActivate();
    }
    void OnDeactivate() override
    {
        Note("deactivate");
        zq::BaseApplication::OnDeactivate();
    }
    void OnEnterBackground() override
    {
        Note("suspend");
        zq::BaseApplication::OnEnterBackground();
    }
    void OnEnterForeground() override
    {
        Note("resume");
        zq::BaseApplication::OnEnterForeground();
    }
    void CreateApplicationView() override { viewCreated = true; }
    bool RunFrame() override
    {
        // Holds the first frame until the test lets it go, to open the window before the second frame.
        if (frames == 0)
            for (holding = true; holdFirstFrame.load();)
                std::this_thread::sleep_for(1ms);
        const bool splash = zq::Platform::Get().IsSplashScreenShown();
        const FramePlan planned = Plan();
        if (layer)
            layer->SetVisible(planned.layerVisible);
        FlushPlatformDelegate();
        FlushEvents();
        Update();
        std::lock_guard lock(mutex);
        splashShown.push_back(splash);
        frameThread = std::this_thread::get_id();
        gameThread = IsGameThread();
        const char* name = zq::IThread::GetCurrentThreadName();
        frameThreadName = name ? name : "";
        char kernelName[16] = {};
        pthread_getname_np(pthread_self(), kernelName, sizeof(kernelName));
        frameKernelName = kernelName;
        if (GetFrameDelta() != 0)
            deltas.push_back(GetFrameDelta());
        ++frames;
        changed.notify_all();
        return planned.rendered;
    }

    // Frame thread: the plan of the frame under way (frames counts those finished); frames past the
    // plan render nothing.
    FramePlan Plan() const
    {
        const size_t index = static_cast<size_t>(frames);
        return index < plan.size() ? plan[index] : FramePlan{false, false, true};
    }

    void Note(const char* what)
    {
        std::lock_guard lock(mutex);
        log.emplace_back(what);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }

    template <class Predicate>
    void WaitFor(Predicate predicate, const char* what)
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 10s, predicate)) {
            std::string got;
            for (const auto& entry : log)
                got += entry + " ";
            Fail(std::string("timed out waiting for ") + what + "; events: " + got);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;
    std::vector<int32_t> deltas;
    std::thread::id frameThread;
    bool gameThread = false;
    std::string frameThreadName;
    std::string frameKernelName;
    std::atomic<int> frames{0};
    std::atomic<bool> viewCreated{false};
    std::atomic<bool> holdFirstFrame{false};
    std::atomic<bool> holding{false};
    std::atomic<int> metricsUpdates{0};
    std::atomic<int32_t> resizedWidth{0};
    std::atomic<int32_t> resizedHeight{0};
    // Set before the application is activated; the frame thread reads them afterwards.
    bool pushLayerOnCreate = false;
    std::vector<FramePlan> plan;
    // Frame thread only.
    zq::Ref<RecordingLayer> layer;
    // Whether the splash screen was up when each frame began; under the mutex.
    std::vector<bool> splashShown;
};

void Notify(zq::Platform::DelegateMember member)
{
    zq::Platform::Get().NotifyDelegates(member);
}

[[noreturn]] void RunStartUp()
{
    auto environment = StartHost();
    TestApplication app;
    Check(zq::BaseApplication::Get() == &app, "global application pointer");
    // The constructor holds the application lock: frames run, but nothing starts up.
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard lock(app.mutex);
        Check(app.log.empty(), "start-up before the application was active");
    }
    Notify(&zq::IPlatformDelegate::OnActivate);
    app.WaitFor([&] { return app.frames > 0; }, "a frame after activation");

    std::unique_lock lock(app.mutex);
    Check(app.log.size() >= 2 && app.log[0] == "create" && app.log[1] == "activate", "create, then activate");
    Check(app.threads[0] != std::this_thread::get_id(), "OnCreate ran on the main thread");
    Check(app.threads[0] == app.frameThread, "OnCreate ran off the frame thread");
    Check(app.gameThread, "the frame thread is the game thread");
    Check(!app.IsGameThread(), "the main thread is not the game thread");
    Check(app.viewCreated.load(), "application view created");
    Check(zq::thalo::AssetManager::IsInitialised(), "asset manager created");
    const std::string expected = std::string("Run Loop - Version: ") + zq::Platform::Get().GetBuildVersion().c_str();
    Check(app.frameThreadName == expected, "thread name " + app.frameThreadName);
    Check(app.frameKernelName == expected.substr(0, 15), "kernel name " + app.frameKernelName);
    lock.unlock();

    // The two overlays, device layer below the HUD, stay above a normal layer pushed later and
    // are not counted as visible layers.
    std::vector<std::string> names;
    bool deviceLayerSecond = false;
    int32_t visible = -1;
    app.GetGameThreadFutureQueue().PostAndWait([&] {
        zq::LayerStack& stack = app.GetLayerStack();
        stack.Push(zq::MakeRef<RecordingLayer>());
        for (const auto& layer : stack.GetLayers())
            names.emplace_back(layer->GetDebugName());
        deviceLayerSecond = stack.GetLayers().size() == 3 && stack.GetLayers()[1] == app.GetDeviceLayer();
        visible = stack.GetVisibleLayerCount();
    });
    const std::vector<std::string> order = {"Recording", "ImGuiDeviceLayer", "SpriteGraphicsLayer"};
    Check(names == order, "layer order");
    Check(deviceLayerSecond, "the device layer field holds the pushed device layer");
    Check(visible == 1, "overlays counted as visible layers");

    std::set<std::string> mounts;
    zq::VFS::Get()->ForEachMount([&](const zq::VFS::MountNode& node) { mounts.insert(node.mMountPoint.c_str()); });
    for (const char* point : {"/var", "/tmp", "/cache"})
        Check(mounts.count(point) == 1, std::string("mount ") + point);
    Pass();
}

[[noreturn]] void RunDeltaCap()
{
    auto environment = StartHost();
    std::atomic<uint64_t> now{1000};
    TestApplication app([&] { return now.load(); });
    Notify(&zq::IPlatformDelegate::OnActivate);
    app.WaitFor([&] { return app.frames > 0; }, "first frame");
    {
        std::lock_guard lock(app.mutex);
        app.deltas.clear();
    }
    const struct
    {
        uint64_t step;
        int32_t expected;
    } cases[] = {{100, 100}, {250, 250}, {251, 250}, {5000, 250}, {1, 1}};
    size_t seen = 0;
    for (const auto& c : cases) {
        now += c.step;
        app.WaitFor([&] { return app.deltas.size() > seen; }, "a frame with the new delta");
        std::lock_guard lock(app.mutex);
        Check(app.deltas[seen] == c.expected,
              "step " + std::to_string(c.step) + " gave " + std::to_string(app.deltas[seen]));
        seen = app.deltas.size();
    }
    Pass();
}

// early: the trip starts while the first frame, which ran start-up, is still running.
[[noreturn]] void RunBackgroundTrip(bool early)
{
    auto environment = StartHost();
    TestApplication app;
    app.holdFirstFrame = early;
    Notify(&zq::IPlatformDelegate::OnActivate);
    if (early)
        while (!app.holding.load())
            std::this_thread::sleep_for(1ms);
    else // past the first frame, so the frame thread has reported itself running
        app.WaitFor([&] { return app.frames > 2; }, "running frames");
    std::thread::id frameThread;
    {
        std::lock_guard lock(app.mutex);
        frameThread = app.threads.front(); // start-up's
        app.log.clear();
        app.threads.clear();
    }
    Notify(&zq::IPlatformDelegate::OnDeactivate);
    app.holdFirstFrame = false;
    Notify(&zq::IPlatformDelegate::OnEnterBackground);
    Notify(&zq::IPlatformDelegate::OnEnterForeground);
    Notify(&zq::IPlatformDelegate::OnActivate);
    app.WaitFor([&] { return app.log.size() >= 5; }, "the trip's events");
    const int frames = app.frames;
    app.WaitFor([&] { return app.frames > frames + 2; }, "frames after the trip");

    std::lock_guard lock(app.mutex);
    const std::vector<std::string> expected = {"deactivate", "suspend", "resume", "resume", "activate"};
    std::string got;
    for (const auto& entry : app.log)
        got += entry + " ";
    Check(app.log == expected, "order: " + got);
    const auto main = std::this_thread::get_id();
    const std::vector<std::thread::id> threads = {frameThread, main, main, frameThread, frameThread};
    Check(app.threads == threads, "threads of the trip's events");
    Pass();
}

// Start-up computes the display metrics from the device record, and every device change computes
// them again through the overridable update.
[[noreturn]] void RunDisplayMetrics()
{
    auto environment = StartHost();
    zq::Device& device = zq::Device::GetMutable();
    device.screenWidth = 1334;
    device.screenHeight = 750;
    device.contentScale = 0.0f;
    device.dpi = 326.0f;
    zq::DisplayMetrics before;
    before.frameBufferWidth = 77; // an explicit frame-buffer size carries over
    before.safeArea = {1, 2, 3, 4};
    zq::Display::SetMetrics(before);
    {
        TestApplication app;
        Notify(&zq::IPlatformDelegate::OnActivate);
        app.WaitFor([&] { return app.frames > 0; }, "first frame");
        const zq::DisplayMetrics& metrics = zq::Display::GetMetrics();
        Check(app.metricsUpdates.load() == 1, "start-up updates the metrics once");
        Check(metrics.contentScale == 2.0f && metrics.width == 667 && metrics.height == 375, "start-up metrics");
        Check(metrics.frameBufferWidth == 77, "frame-buffer override carried over");
        Check(metrics.safeArea == zq::Rectangle{0, 0, 667, 375}, "safe rectangle derived again");

        const struct
        {
            float nativeScale;
            float dpi;
            int32_t width, height;
            float scale;
            int32_t logicalWidth, logicalHeight;
        } cases[] = {
            {0.0f, 200.0f, 1024, 768, 1.0f, 1024, 768}, // 200 itself is not above 200
            {-1.0f, -1.0f, 999, 555, 1.0f, 999, 555},   // no density known
            {0.0f, 0.0f, 640, 480, 1.0f, 640, 480},     {0.0f, 326.0f, 1243, 751, 2.0f, 621, 375}, // halves truncated
            {3.0f, 500.0f, 2436, 1125, 3.0f, 812, 375}, // the native scale wins
            {2.35f, 0.0f, 1000, 500, 2.35f, 425, 212},
        };
        int updates = app.metricsUpdates.load();
        for (const auto& c : cases) {
            device.contentScale = c.nativeScale;
            device.dpi = c.dpi;
            zq::Device::OverrideScreenSize(c.width, c.height);
            const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
            Check(app.metricsUpdates.load() == ++updates, "device change updates the metrics: " + label);
            Check(metrics.contentScale == c.scale, "content scale of " + label);
            Check(metrics.width == c.logicalWidth && metrics.height == c.logicalHeight,
                  "logical size of " + label + ": " + std::to_string(metrics.width) + "x" +
                      std::to_string(metrics.height));
            Check(metrics.frameBufferWidth == 77, "frame-buffer override kept for " + label);
        }
    }
    // The subscription ends with the application.
    zq::Device::OverrideScreenSize(800, 600);
    Check(zq::Display::GetMetrics().width == 425, "a device change after tear-down changed the metrics");
    Pass();
}

// A resize given to the application resizes it and the layer stack and is not offered to the layers
// a second time; deactivation without a renderer returns and tells the layers.
[[noreturn]] void RunResizeAndDeactivate()
{
    auto environment = StartHost();
    TestApplication app;
    app.pushLayerOnCreate = true;
    Notify(&zq::IPlatformDelegate::OnActivate);
    app.WaitFor([&] { return app.frames > 0; }, "first frame");

    int bySetSize = 0;
    int byEvent = 0;
    bool handled = true;
    int32_t stackWidth = 0;
    int32_t stackHeight = 0;
    int deactivations = 0;
    app.GetGameThreadFutureQueue().PostAndWait([&] {
        RecordingLayer& layer = *app.layer;
        layer.events.clear();
        app.GetLayerStack().SetSize(10, 20);
        bySetSize = layer.Count(zq::LayerResizeEvent::kEventTypeId);
        layer.events.clear();
        handled = app.OnEvent(zq::LayerResizeEvent(320, 200));
        byEvent = layer.Count(zq::LayerResizeEvent::kEventTypeId);
        stackWidth = app.GetLayerStack().GetWidth();
        stackHeight = app.GetLayerStack().GetHeight();
        layer.events.clear();
        app.OnDeactivate();
        deactivations = layer.Count(zq::AppDeactivateEvent::kEventTypeId);
    });
    Check(!handled, "a resize reported handled");
    Check(bySetSize > 0 && byEvent == bySetSize, "the resize was offered to the layers again: " +
                                                     std::to_string(byEvent) + " against " + std::to_string(bySetSize));
    Check(stackWidth == 320 && stackHeight == 200, "layer stack size");
    Check(app.resizedWidth.load() == 320 && app.resizedHeight.load() == 200, "application resize");
    Check(deactivations == 1, "deactivation event");
    Pass();
}

// The splash screen goes from the third frame that counts: rendered, not suppressed, with a visible
// normal layer while the splash screen is up.
[[noreturn]] void RunSplashCounting()
{
    auto environment = StartHost();
    zq::Platform& platform = zq::Platform::Get();
    platform.ShowSplashScreen(true);
    platform.SetSplashScreenRemovable(true);
    Check(platform.IsSplashScreenShown(), "splash screen shown");
    TestApplication app;
    app.pushLayerOnCreate = true;
    app.plan = {
        {true, true, true},   // suppressed
        {false, false, true}, // nothing rendered
        {false, true, true},  // counts: 1
        {false, true, false}, // no visible layer
        {true, true, true},   // suppressed
        {false, true, true},  // counts: 2
        {false, true, true},  // counts: 3, hides
    };
    Notify(&zq::IPlatformDelegate::OnActivate);
    app.WaitFor([&] { return app.splashShown.size() > app.plan.size() + 1; }, "frames past the plan");
    std::lock_guard lock(app.mutex);
    for (size_t frame = 0; frame <= app.plan.size(); ++frame) {
        const bool expected = frame < app.plan.size();
        Check(app.splashShown[frame] == expected, "splash screen at the start of frame " + std::to_string(frame));
    }
    Pass();
}

// Tear-down lets a frame thread blocked on the application lock go and ends the loop.
[[noreturn]] void RunTearDown(bool inactive)
{
    auto environment = StartHost();
    {
        TestApplication app;
        Notify(&zq::IPlatformDelegate::OnActivate);
        app.WaitFor([&] { return app.frames > 2; }, "running frames");
        if (inactive)
            Notify(&zq::IPlatformDelegate::OnDeactivate);
    }
    Check(zq::BaseApplication::Get() == nullptr, "global application pointer cleared");
    Pass();
}

// Termination leaves the platform's delegates and drops the layers; the frame thread never runs again,
// and destroying the application afterwards still ends cleanly.
[[noreturn]] void RunTermination()
{
    auto environment = StartHost();
    auto occupiedSlots = [] {
        int count = 0;
        for (int slot = 0; slot < zq::Platform::kMaxDelegates; ++slot)
            count += zq::Platform::Get().GetDelegate(slot) != nullptr ? 1 : 0;
        return count;
    };
    {
        TestApplication app;
        app.pushLayerOnCreate = true;
        Notify(&zq::IPlatformDelegate::OnActivate);
        app.WaitFor([&] { return app.frames > 2; }, "running frames");
        const int before = occupiedSlots();
        zq::Ref<RecordingLayer> layer = app.layer;
        Notify(&zq::IPlatformDelegate::OnDestroy);
        // Joined before anything was torn down, so nothing can run on a half-destroyed application.
        Check(gFrameThreadEnded.load(), "the frame thread still runs after termination");
        Check(occupiedSlots() == before - 1, "the application still listens to the platform");
        Check(layer->GetRefCount() == 2, "the layer stack still holds its layers");
        const int frames = app.frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Check(app.frames == frames, "a frame ran after termination");
        app.layer = nullptr;
    }
    Check(zq::BaseApplication::Get() == nullptr, "global application pointer cleared");
    Pass();
}

// A host whose main run loop ticks the threaded display-link kind once per pass; the test drives
// the passes. A hang fails the test instead of stalling the suite.
struct PacedHost
{
    PacedHost() : environment(StartHost())
    {
        alarm(60);
        zq::SetRunLoopKindSetting(static_cast<int>(zq::RunLoopKind::ThreadedDisplayLink));
        mainLoop.BindToCurrentThread();
        mainLoop.SetUnpaced(true);
    }
    ~PacedHost() { zq::SetRunLoopKindSetting(static_cast<int>(zq::RunLoopKind::Threaded)); }

    // Activates the application and ticks once: returns when the first frame's start-up waits for
    // the main thread to create the view, which no further pass is run to serve.
    void StartUntilTheViewIsRequested()
    {
        Notify(&zq::IPlatformDelegate::OnActivate);
        mainLoop.RunOnce(0.0);
        while (mainLoop.GetWaitingCount() == 0)
            std::this_thread::yield();
    }

    std::unique_ptr<host::foundation::Environment> environment;
    host::uikit::MainRunLoop mainLoop;
};

// Termination while the frame thread's start-up waits for the main thread to create the view: the
// main thread refuses the request instead of serving it, its handlers never wait for the frame
// thread meanwhile, and the frame thread has ended before anything is torn down.
[[noreturn]] void RunTerminationDuringStartUp()
{
    PacedHost host;
    {
        TestApplication app;
        host.StartUntilTheViewIsRequested();
        // What the host's termination does, without another pass of the main loop.
        host.mainLoop.RefuseWaits();
        Notify(&zq::IPlatformDelegate::OnDeactivate);
        Notify(&zq::IPlatformDelegate::OnEnterBackground);
        Notify(&zq::IPlatformDelegate::OnDestroy);
        Check(gFrameThreadEnded.load(), "the frame thread still runs after termination");
        Check(!app.viewCreated.load(), "the view was created after termination began");
        std::lock_guard lock(app.mutex);
        Check(app.frames == 0, "a frame ran after start-up was refused");
    }
    Pass();
}

// A trip to the background while the frame thread's start-up waits for its view: the main thread's
// suspend event waits for the layer stack to be built and activated, creating the view meanwhile,
// so the layers hear activate, then suspend, and never both threads at once.
[[noreturn]] void RunBackgroundDuringStartUp()
{
    PacedHost host;
    {
        TestApplication app;
        app.pushLayerOnCreate = true;
        host.StartUntilTheViewIsRequested();
        Notify(&zq::IPlatformDelegate::OnDeactivate);
        Notify(&zq::IPlatformDelegate::OnEnterBackground);
        Check(app.viewCreated.load(), "the suspend event did not wait for start-up");
        Notify(&zq::IPlatformDelegate::OnDestroy); // ends the frame thread, so its layer may be read
        Check(app.layer != nullptr, "no layer pushed at start-up");
        std::vector<int32_t> heard;
        for (int32_t type : app.layer->events)
            if (type == zq::AppActivateEvent::kEventTypeId || type == zq::AppSuspendEvent::kEventTypeId)
                heard.push_back(type);
        Check(heard == std::vector<int32_t>{zq::AppActivateEvent::kEventTypeId, zq::AppSuspendEvent::kEventTypeId},
              "the layer did not hear activate, then suspend");
        app.layer = nullptr;
    }
    Pass();
}

class BaseApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BaseApplicationProcess, FirstActiveFrameRunsStartUpOnTheFrameThread)
{
    EXPECT_EXIT(RunStartUp(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, FrameDeltaIsCappedAt250Milliseconds)
{
    EXPECT_EXIT(RunDeltaCap(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, BackgroundTripOrdersLifeCycleEvents)
{
    EXPECT_EXIT(RunBackgroundTrip(false), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, BackgroundTripRightAfterStartUpKeepsEveryEvent)
{
    EXPECT_EXIT(RunBackgroundTrip(true), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, DisplayMetricsFollowTheDevice)
{
    EXPECT_EXIT(RunDisplayMetrics(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, ResizeIsNotForwardedAndDeactivationDoesNotBlock)
{
    EXPECT_EXIT(RunResizeAndDeactivate(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, SplashScreenGoesFromTheThirdCountedFrame)
{
    EXPECT_EXIT(RunSplashCounting(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, TerminationLeavesThePlatformAndDropsTheLayers)
{
    EXPECT_EXIT(RunTermination(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, TerminationDuringStartUpRefusesTheViewAndEndsTheFrameThread)
{
    EXPECT_EXIT(RunTerminationDuringStartUp(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, BackgroundDuringStartUpWaitsForTheLayersAndServesTheView)
{
    EXPECT_EXIT(RunBackgroundDuringStartUp(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(BaseApplicationProcess, TearDownEndsTheFrameThread)
{
    EXPECT_EXIT(RunTearDown(false), testing::ExitedWithCode(0), "PASSED");
    EXPECT_EXIT(RunTearDown(true), testing::ExitedWithCode(0), "PASSED");
}

} // namespace
