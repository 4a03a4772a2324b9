// End-to-end test of the start-up: the process entry launches a renderer application, then touches, a trip to the
// background and termination go through the host's test API.
#include "zq/AppDelegate.h"
#include "zq/AppMain.h"
#include "zq/AppStartup.h"
#include "zq/Display.h"
#include "zq/Platform.h"
#include "zq/System.h"
#include "zq/SystemShutdownItem.h"
#include "zq/application/AppEvents.h"
#include "zq/application/Layer.h"
#include "zq/application/PointerEvent.h"
#include "zq/application/VireoApplication.h"

#include "foundation/Log.h"
#include "uikit/Application.h"
#include "uikit/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- Child-process harness: the run shuts the engine down, so it gets a process of its own ----

[[noreturn]] void Fail(const std::string& what);

// What happened, in order, from every thread: host log lines, engine phases, and what the
// application, its layer, a component and a platform delegate heard.
std::mutex gTimelineMutex;
std::vector<std::string> gTimeline;

void Record(std::string event)
{
    std::lock_guard hold(gTimelineMutex);
    gTimeline.push_back(std::move(event));
}

std::vector<std::string> Timeline()
{
    std::lock_guard hold(gTimelineMutex);
    return gTimeline;
}

std::string Describe(const std::vector<std::string>& events)
{
    std::string all;
    for (const std::string& event : events)
        all += "\n  " + event;
    return all;
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\ntimeline:%s\n", what.c_str(), Describe(Timeline()).c_str());
    std::fflush(stderr);
    _exit(1);
}

void Check(bool condition, const std::string& what)
{
    if (!condition)
        Fail(what);
}

// The first index of an event, failing when there is none.
size_t IndexOf(const std::vector<std::string>& events, const std::string& event)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == event)
            return i;
    Fail("no event \"" + event + "\"");
}

// The expected events occur in this order (others may come between them).
void CheckOrder(const std::vector<std::string>& expected)
{
    const std::vector<std::string> events = Timeline();
    size_t next = 0;
    for (const std::string& event : expected) {
        while (next < events.size() && events[next] != event)
            ++next;
        Check(next < events.size(), "\"" + event + "\" missing or out of order");
        ++next;
    }
}

// ---- What the layer receives ----

struct LayerEvent
{
    int32_t type = 0;
    int32_t pointer = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool onFrameThread = false;
};

std::mutex gLayerMutex;
std::vector<LayerEvent> gLayerEvents;
std::atomic<int> gFrames{0};
std::atomic<int> gFramesAtDestroy{-1};

std::vector<LayerEvent> LayerEvents()
{
    std::lock_guard hold(gLayerMutex);
    return gLayerEvents;
}

const char* LifeCycleName(int32_t type)
{
    switch (type) {
    case zq::AppActivateEvent::kEventTypeId:
        return "activate";
    case zq::AppDeactivateEvent::kEventTypeId:
        return "deactivate";
    case zq::AppSuspendEvent::kEventTypeId:
        return "suspend";
    case zq::AppResumeEvent::kEventTypeId:
        return "resume";
    default:
        return nullptr;
    }
}

bool IsPointerEvent(int32_t type)
{
    return type == zq::PointerPressEvent::kEventTypeId || type == zq::PointerMoveEvent::kEventTypeId ||
           type == zq::PointerReleaseEvent::kEventTypeId || type == zq::PointerCancelEvent::kEventTypeId;
}

// Pushed by the application when it is created; keeps the pointer and life-cycle events it is offered.
class RecordingLayer : public zq::Layer
{
public:
    explicit RecordingLayer(zq::BaseApplication& application) : zq::Layer("Recording"), mApplication(application) {}
    ~RecordingLayer() override { Record("layer released"); }

    void Render(const zq::SceneRendererRef& renderer) override { (void)renderer; }
    bool OnEvent(const zq::Event& event) override
    {
        const int32_t type = event.GetEventType();
        LayerEvent seen;
        seen.type = type;
        if (IsPointerEvent(type)) {
            const auto& pointer = static_cast<const zq::PointerEvent&>(event);
            seen.onFrameThread = mApplication.IsGameThread();
            seen.pointer = pointer.m_Pointer;
            seen.x = pointer.m_X;
            seen.y = pointer.m_Y;
        } else if (const char* name = LifeCycleName(type)) {
            Record(std::string("layer ") + name);
        } else {
            return false;
        }
        std::lock_guard hold(gLayerMutex);
        gLayerEvents.push_back(seen);
        return false;
    }

private:
    zq::BaseApplication& mApplication;
};

// The renderer application with the recording layer on top of what the engine pushes.
class StartupApplication : public zq::VireoApplication
{
public:
    ~StartupApplication() override { Record("application deleted"); }

    void OnCreate() override
    {
        zq::VireoApplication::OnCreate();
        GetLayerStack().Push(zq::MakeRef<RecordingLayer>(*this));
        Record("application OnCreate");
    }
    void OnDestroy() override
    {
        Record("application OnDestroy");
        gFramesAtDestroy.store(gFrames.load());
        zq::VireoApplication::OnDestroy();
    }
    bool RunFrame() override
    {
        const bool rendered = zq::VireoApplication::RunFrame();
        gFrames.fetch_add(1);
        return rendered;
    }
};

// Registered after the application, so it hears termination after the application did.
class RecordingDelegate : public zq::IPlatformDelegate
{
public:
    void OnDestroy() override { Record("delegate OnDestroy"); }
};

class RecordingComponent : public IApplicationComponent
{
public:
    bool WillTerminate(Application*) override
    {
        Record("component WillTerminate");
        return true;
    }
};

RecordingDelegate gDelegate;

// ---- Driving the host ----

host::uikit::Application& Host()
{
    host::uikit::Application* application = host::uikit::Application::Shared();
    Check(application != nullptr, "no host application");
    return *application;
}

// Runs the main run loop (nested in the current pass) until done, or fails naming what it waited for.
void WaitFor(const std::function<bool()>& done, const std::string& what)
{
    if (!Host().GetMainRunLoop().RunUntil(done, 20.0))
        Fail("timed out waiting for " + what);
}

void WaitForFrames(int count, const std::string& what)
{
    const int target = gFrames.load() + count;
    WaitFor([&] { return gFrames.load() >= target; }, std::to_string(count) + " frames " + what);
}

size_t CountLayerEvents(bool (*matches)(int32_t))
{
    size_t count = 0;
    for (const LayerEvent& event : LayerEvents())
        count += matches(event.type) ? 1 : 0;
    return count;
}

// A finger of the one touch device, at a fraction of the window's size.
void Finger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.windowID = AppDelegate::Get()->GetWindow()->GetSDLWindowId();
    Check(SDL_PushEvent(&event) == 1, std::string("SDL_PushEvent: ") + SDL_GetError());
}

struct Expected
{
    int32_t type;
    int32_t pointer;
    double x; // window points
    double y;
};

void CheckPointerEvents(const std::vector<Expected>& expected)
{
    // The view reports display units: points times the display's logical width over the screen's.
    const host::uikit::Rect bounds = Host().GetMainScreen().GetBounds();
    const double scale = zq::Display::GetMetrics().width / bounds.size.width;
    Check(std::fabs(scale - 1.5) < 1e-9,
          "the profile's display should be 1.5 times wider than its points, not " + std::to_string(scale));
    std::vector<LayerEvent> seen;
    for (const LayerEvent& event : LayerEvents())
        if (IsPointerEvent(event.type))
            seen.push_back(event);
    Check(seen.size() == expected.size(), "pointer events at the layer: " + std::to_string(seen.size()) +
                                              " instead of " + std::to_string(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const LayerEvent& s = seen[i];
        const std::string label = "pointer event " + std::to_string(i) + " (type " + std::to_string(s.type) +
                                  ", pointer " + std::to_string(s.pointer) + " at " + std::to_string(s.x) + ", " +
                                  std::to_string(s.y) + ")";
        Check(s.type == e.type, label + ": expected type " + std::to_string(e.type));
        Check(s.pointer == e.pointer, label + ": expected pointer " + std::to_string(e.pointer));
        Check(std::fabs(s.x - e.x * scale) < 1e-3 && std::fabs(s.y - e.y * scale) < 1e-3,
              label + ": expected " + std::to_string(e.x * scale) + ", " + std::to_string(e.y * scale));
        Check(s.onFrameThread, label + ": not delivered on the frame thread");
    }
}

std::vector<std::string> LayerLifeCycle()
{
    std::vector<std::string> names;
    for (const LayerEvent& event : LayerEvents())
        if (const char* name = LifeCycleName(event.type))
            names.emplace_back(name);
    return names;
}

// Posted to the main run loop at launch: runs while Application::Run does.
void RunScenario()
{
    host::uikit::Application& host = Host();

    // Launch: the application is created on the frame thread, its view placed in the window.
    WaitFor([] { return zq::VireoApplication::Get() && zq::VireoApplication::Get()->GetMainView(); }, "the main view");
    WaitFor([] { return CountLayerEvents([](int32_t t) { return t == zq::AppActivateEvent::kEventTypeId; }) == 1; },
            "the layer's activation");
    WaitForFrames(3, "after launch");
    Check(LayerLifeCycle() == std::vector<std::string>{"activate"}, "launch reaches the layer as one activation");
    Check(zq::Platform::Get().GetViews(0).size() == 1, "one view on the device's screen");

    // Two fingers down together, both moved, both lifted; the second lifts away from where it last
    // moved. Finger positions are fractions of the window (bounds 320 x 160).
    Finger(SDL_FINGERDOWN, 11, 0.25f, 0.5f);  // 80, 80
    Finger(SDL_FINGERDOWN, 22, 0.75f, 0.25f); // 240, 40
    WaitFor([] { return CountLayerEvents(IsPointerEvent) == 2; }, "two presses at the layer");
    Finger(SDL_FINGERMOTION, 11, 0.3125f, 0.625f); // 100, 100
    Finger(SDL_FINGERMOTION, 22, 0.625f, 0.375f);  // 200, 60
    WaitFor([] { return CountLayerEvents(IsPointerEvent) == 4; }, "two moves at the layer");
    Finger(SDL_FINGERUP, 11, 0.3125f, 0.625f);  // 100, 100
    Finger(SDL_FINGERUP, 22, 0.6875f, 0.4375f); // 220, 70
    WaitFor([] { return CountLayerEvents(IsPointerEvent) == 6; }, "two releases at the layer");
    WaitForFrames(2, "after the touches");
    CheckPointerEvents({
        {zq::PointerPressEvent::kEventTypeId, 0, 80, 80},
        {zq::PointerPressEvent::kEventTypeId, 1, 240, 40},
        {zq::PointerMoveEvent::kEventTypeId, 0, 100, 100},
        {zq::PointerMoveEvent::kEventTypeId, 1, 200, 60},
        {zq::PointerReleaseEvent::kEventTypeId, 0, 100, 100},
        {zq::PointerReleaseEvent::kEventTypeId, 1, 200, 60}, // where it last moved
    });

    // To the background and back, the resignation and the move to the background back to back: the
    // suspension still waits for the frame thread's deactivation.
    host.EnterBackground();
    const int framesInBackground = gFrames.load();
    host.GetMainRunLoop().RunUntil([] { return false; }, 0.1);
    Check(gFrames.load() == framesInBackground, "a frame ran in the background");
    host.EnterForeground();
    Check(host.GetState() == host::uikit::ApplicationState::Active, "the host active again");
    WaitFor([] { return CountLayerEvents([](int32_t t) { return t == zq::AppActivateEvent::kEventTypeId; }) == 2; },
            "the layer's second activation");
    WaitForFrames(2, "after the return to the foreground");
    Check(LayerLifeCycle() ==
              std::vector<std::string>{"activate", "deactivate", "suspend", "resume", "resume", "activate"},
          "the background trip at the layer: deactivate, suspend, resume twice, activate; seen:" +
              Describe(LayerLifeCycle()));
    Check(CountLayerEvents(IsPointerEvent) == 6, "pointer events during the background trip");

    // Termination: the host's whole sequence (resign, background, will-terminate) at once.
    Record("terminating");
    host.Terminate();
}

// The whole start-up through the process entry, as the game's main runs it.
[[noreturn]] void RunStartup()
{
    std::string data = (std::filesystem::temp_directory_path() / "zq-startup-XXXXXX").string();
    Check(mkdtemp(data.data()) != nullptr, "temporary folder");
    host::foundation::SetLogSink([](std::string_view line) { Record(std::string(line)); });
    zq::SetSystemPhaseObserver([](std::string_view phase) { Record("phase " + std::string(phase)); });
    zq::SetApplicationFactory([]() -> zq::IApplication* {
        Record("factory");
        auto* application = new StartupApplication();
        // The engine's shutdown deletes it, as the game's registration does.
        new zq::SystemShutdownPointer<StartupApplication>(application);
        zq::Platform::Get().AddDelegate(&gDelegate);
        AppDelegate::Get()->AddComponent(std::make_shared<RecordingComponent>());
        Host().GetMainRunLoop().Post(RunScenario);
        return application;
    });

    // A landscape screen of 320 x 160 points whose display is 480 x 240 in its own units, so
    // touches are scaled on their way to the layer.
    std::vector<std::string> arguments = {
        "zq_core_tests",
        "--host-headless",
        "--host-unpaced",
        "--host-data=" + data,
        "--host-set=orientation=landscape_left",
        "--host-set=width=160",
        "--host-set=height=320",
        "--host-set=scale=1",
        "--host-set=native_scale=1",
        "--host-set=native_width=240",
        "--host-set=native_height=480",
        "--host-set=safe_top=0",
        "--host-set=safe_bottom=0",
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int status = zq::AppMain(static_cast<int>(arguments.size()), argv.data());

    Check(status == 0, "AppMain returned " + std::to_string(status));
    CheckOrder({
        "life cycle: launch",
        "phase init: open-file limit",
        "factory",
        "life cycle: did-become-active",
        "application OnCreate",
        "layer activate",
        "terminating",
        "life cycle: did-enter-background",
        "life cycle: will-terminate",
        "component WillTerminate",
        "application OnDestroy",
        "layer released",
        "delegate OnDestroy",
        "phase shutdown: shutting-down flag",
        "application deleted",
        "phase shutdown: shutdown event (true)",
    });
    // Termination passes through resignation and the background: the layer hears both before it goes.
    const std::vector<std::string> events = Timeline();
    const size_t terminating = IndexOf(events, "terminating");
    std::vector<std::string> afterTermination;
    for (size_t i = terminating + 1; i < events.size(); ++i)
        if (events[i].starts_with("layer "))
            afterTermination.push_back(events[i]);
    Check(afterTermination == std::vector<std::string>{"layer deactivate", "layer suspend", "layer released"},
          "the layer at termination: deactivated, suspended, then released; seen:" + Describe(afterTermination));
    Check(gFrames.load() == gFramesAtDestroy.load(), "a frame ran after termination");
    Check(zq::BaseApplication::Get() == nullptr, "the application outlived the shutdown");
    Check(AppDelegate::Get() == nullptr, "the application delegate outlived the run");

    zq::SetSystemPhaseObserver(nullptr);
    host::foundation::SetLogSink({});
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    std::fprintf(stderr, "PASSED\n");
    std::fflush(stderr);
    _exit(0);
}

TEST(StartupConcurrency, LaunchTouchesBackgroundTripAndTerminationInOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunStartup(), testing::ExitedWithCode(0), "PASSED");
}

} // namespace
