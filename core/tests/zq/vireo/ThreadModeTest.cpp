// Tests for the thread modes: start-up handshakes, the per-tick frame function and the update thread's pause, over a
// fake renderer and frame loop.
#include "zq/vireo/ThreadMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::ThreadMonitor;
using zq::vireo::ThreadModeDriver;

std::string ThreadName()
{
    const char* name = zq::IThread::GetCurrentThreadName();
    return name ? name : "";
}

// A renderer and platform that log what the mode asks of them, with the thread that asked.
// The start hand-over follows the renderer's: the main thread hands the start function over
// and waits; the thread that initialises without a render thread runs it.
struct FakeServices
{
    std::mutex mMutex;
    std::vector<std::string> mLog;
    std::function<void()> mStart;
    ThreadMonitor mStartMonitor{0};
    std::atomic<int> mNotifications{0};
    bool mHandsOver = false; // mode 2: the start function comes from another thread

    explicit FakeServices(int mode = 1) : mHandsOver(mode == 2) {}

    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mLog.push_back(std::move(entry));
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mLog;
    }

    zq::vireo::ThreadModeServices Make()
    {
        zq::vireo::ThreadModeServices s;
        s.mCreateStartMonitor = [this] { Add("createStartMonitor"); };
        s.mSetStartFunction = [this](std::function<void()> fn) {
            Add("setStart");
            mStart = std::move(fn);
        };
        s.mHandOverStartFunction = [this](std::function<void()> fn) {
            Add("handOver");
            mStart = std::move(fn);
            mStartMonitor.SetCondition(1);
            mStartMonitor.WaitAndSet(2, 3);
        };
        s.mInit = [this](bool threaded, int32_t resource, int32_t render) {
            Add(std::string("init ") + (threaded ? "threaded " : "inline ") + std::to_string(resource) + " " +
                std::to_string(render));
            if (threaded) {
                std::thread([this] { mStart(); }).join(); // the render thread runs it
            } else if (!mHandsOver) {
                mStart();
            } else {
                mStartMonitor.WaitAndSet(1, 1);
                mStart();
                mStartMonitor.SetCondition(2);
            }
        };
        s.mInitAPI = [this] { Add("initAPI"); };
        s.mTryExecuteReadyFrame = [this] { Add("tryExecute on " + ThreadName()); };
        s.mNotifyFrame = [this] {
            ++mNotifications;
            Add("notify on " + ThreadName());
        };
        return s;
    }
};

TEST(ThreadMode, EngineModeIsTheRenderThreadModeWithoutAnUpdateThread)
{
    EXPECT_EQ(zq::vireo::ThreadMode, 1);
    EXPECT_TRUE(zq::vireo::IsThreadedMode());
    EXPECT_EQ(zq::vireo::GetThreadModeDriver().GetUpdateThread(), nullptr);
    zq::vireo::SignalUpdateThread(); // nothing to pause
    zq::vireo::AcknowledgeUpdateThread();
    for (int mode : {0, 1, 2}) {
        FakeServices fake;
        EXPECT_EQ(ThreadModeDriver(mode, fake.Make()).IsThreadedMode(), mode != 0);
    }
}

TEST(ThreadMode, MainThreadStartUpPerMode)
{
    struct Case
    {
        int mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"setStart", "init inline 32768 262144", "start", "app"}},
        {1, {"setStart", "init threaded 32768 262144", "start", "app", "initAPI"}},
    };
    for (const Case& c : cases) {
        FakeServices fake(c.mode);
        ThreadModeDriver driver(c.mode, fake.Make());
        std::string mainName;
        std::thread([&] {
            driver.RunMainThread([&] { fake.Add("start"); }, [&] { fake.Add("app"); });
            mainName = ThreadName();
        }).join();
        EXPECT_EQ(mainName, "Vireo Main Thread");
        EXPECT_EQ(fake.Log(), c.expected) << "mode " << c.mode;
    }
}

TEST(ThreadMode, RenderThreadModeTicksCallTheFrameCallbackThenNotify)
{
    FakeServices fake;
    ThreadModeDriver driver(1, fake.Make());
    int frames = 0;
    std::vector<bool> ticks;
    std::string loopName;
    std::thread([&] {
        driver.InitPlatformThread([&] {
            fake.Add("frame");
            return ++frames < 3;
        });
        loopName = ThreadName();
        for (int i = 0; i < 3; ++i) {
            ticks.push_back(driver.FrameTick());
        }
    }).join();
    EXPECT_EQ(loopName, "Vireo Platform Thread");
    EXPECT_EQ(driver.GetUpdateThread(), nullptr);
    driver.SignalUpdateThread();
    EXPECT_EQ(ticks, (std::vector<bool>{true, true, false}));
    const std::string notify = "notify on Vireo Platform Thread";
    // The callback that returns false sends no notification.
    EXPECT_EQ(fake.Log(), (std::vector<std::string>{"createStartMonitor", "frame", notify, "frame", notify, "frame"}));
}

TEST(ThreadModeConcurrency, UpdateThreadModeHandsTheStartFunctionToTheRunLoopAndRunsFramesOnTheUpdateThread)
{
    FakeServices fake(2);
    ThreadModeDriver driver(2, fake.Make());
    std::atomic<int> frames{0};
    std::atomic<int> notificationsAtFirstFrame{-1};
    std::string startThread;
    std::string loopName;

    std::thread mainThread(
        [&] { driver.RunMainThread([&] { startThread = ThreadName(); }, [&] { fake.Add("app"); }); });
    std::thread runLoop([&] {
        driver.InitPlatformThread([&] {
            if (frames.load() == 0) {
                notificationsAtFirstFrame = fake.mNotifications.load();
            }
            return ++frames < 3;
        });
        loopName = ThreadName();
        EXPECT_TRUE(driver.FrameTick()); // only executes a handed-over frame
    });
    runLoop.join();
    mainThread.join();

    zq::vireo::UpdateThread* update = driver.GetUpdateThread();
    ASSERT_NE(update, nullptr);
    update->GetFrameMonitor().WaitAndSet(3, 3); // the third callback said stop
    EXPECT_EQ(startThread, "Vireo Platform/Render Thread");
    EXPECT_EQ(loopName, "Vireo Platform/Render Thread");
    EXPECT_EQ(notificationsAtFirstFrame.load(), 1); // one notification before frames are allowed
    EXPECT_EQ(frames.load(), 3);
    EXPECT_EQ(fake.mNotifications.load(), 3); // the first, then one per frame that went on

    int updateNotifications = 0;
    for (const std::string& entry : fake.Log()) {
        updateNotifications += entry == "notify on Vireo Main Thread";
    }
    EXPECT_EQ(updateNotifications, 3);
    const std::vector<std::string> log = fake.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "tryExecute on Vireo Platform/Render Thread"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "handOver"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "initAPI"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "init inline 32768 262144"), log.end());
}

TEST(ThreadModeConcurrency, PauseHandshakeHoldsFramesUntilAcknowledged)
{
    FakeServices fake(2);
    ThreadModeDriver driver(2, fake.Make());
    ThreadMonitor gate{0}; // 1: the update thread is inside a frame; 2: the test lets it finish
    std::atomic<int> frames{0};
    std::thread mainThread([&] { driver.RunMainThread([] {}, [] {}); });
    std::thread runLoop([&] {
        driver.InitPlatformThread([&] {
            ++frames;
            gate.SetCondition(1);
            gate.WaitAndSet(2, 0);
            return true;
        });
    });
    runLoop.join();
    mainThread.join();
    ThreadMonitor& monitor = driver.GetUpdateThread()->GetFrameMonitor();

    gate.WaitAndSet(1, 1); // inside frame 1, frames allowed
    EXPECT_EQ(monitor.GetCondition(), 2);
    driver.AcknowledgeUpdateThread(); // not paused: stays 2
    EXPECT_EQ(monitor.GetCondition(), 2);
    driver.SignalUpdateThread();
    EXPECT_EQ(monitor.GetCondition(), 4);
    driver.SignalUpdateThread(); // already paused: stays 4
    EXPECT_EQ(monitor.GetCondition(), 4);

    const int notificationsBefore = fake.mNotifications.load();
    gate.SetCondition(2); // finish frame 1; the thread then waits for permission
    while (fake.mNotifications.load() == notificationsBefore) {
        std::this_thread::yield();
    }
    EXPECT_EQ(frames.load(), 1);
    EXPECT_EQ(monitor.GetCondition(), 4);

    driver.AcknowledgeUpdateThread();
    gate.WaitAndSet(1, 1); // frame 2 runs once released
    EXPECT_EQ(frames.load(), 2);
    // Leave the thread stopped: the driver's destructor stops it after this frame.
    driver.GetUpdateThread()->RequestStop();
    gate.SetCondition(2);
    monitor.WaitAndSet(3, 3);
}

} // namespace
