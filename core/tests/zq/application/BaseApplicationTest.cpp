// Tests of the application base driven headless through the host stand-in on an unpaced run loop.
#include "zq/application/BaseApplication.h"

#include "zq/IThread.h"
#include "zq/Platform.h"
#include "zq/RunLoop.h"
#include "zq/VFS.h"
#include "zq/asset/AssetManager.h"
#include "zq/debug/Bridge.h"

#include "foundation/Environment.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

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
                            zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
                            std::this_thread::sleep_for(1ms);
                        }});
    return environment;
}

// Records what the frame thread and the life-cycle handlers saw.
class TestApplication : public zq::BaseApplication
{
public:
    explicit TestApplication(zq::GameTimer::Clock clock = {}) : zq::BaseApplication(std::move(clock)) {}

    void OnCreate() override
    {
        zq::BaseApplication::OnCreate();
        Note("create");
    }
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
        FlushPlatformDelegate();
        FlushEvents();
        Update();
        std::lock_guard lock(mutex);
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
        return false;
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
    int frames = 0;
    std::atomic<bool> viewCreated{false};
    std::atomic<bool> holdFirstFrame{false};
    std::atomic<bool> holding{false};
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

    std::lock_guard lock(app.mutex);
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

TEST_F(BaseApplicationProcess, TearDownEndsTheFrameThread)
{
    EXPECT_EXIT(RunTearDown(false), testing::ExitedWithCode(0), "PASSED");
    EXPECT_EXIT(RunTearDown(true), testing::ExitedWithCode(0), "PASSED");
}

} // namespace
