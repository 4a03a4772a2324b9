// Tests of the run loops: the factory, display-link pacing of the frame thread, and main-thread hand-over.
#include "zq/RunLoop.h"
#include "zq/IThread.h"
#include "zq/Platform.h"

#include "uikit/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records frames and blocking-wait brackets from whatever thread raises them.
struct FrameRecorder : zq::IPlatformDelegate
{
    FrameRecorder() { zq::Platform::Get().AddDelegate(this); }
    ~FrameRecorder() override { zq::Platform::Get().RemoveDelegate(this); }

    void OnFrame() override
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            ++frames;
            log.push_back("frame");
            threads.insert(std::this_thread::get_id());
            const char* name = zq::IThread::GetCurrentThreadName();
            threadName = name ? name : "";
            hook = onFrame;
        }
        changed.notify_all();
        if (hook) {
            hook();
        }
    }
    void BeginBlockingWait() override { Note("begin"); }
    void EndBlockingWait() override { Note("end"); }

    void Note(const char* what)
    {
        {
            std::lock_guard lock(mutex);
            log.push_back(what);
            if (what[0] == 'b') {
                ++waits;
            }
        }
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, done);
    }
    int Frames()
    {
        std::lock_guard lock(mutex);
        return frames;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    int waits = 0;
    std::vector<std::string> log;
    std::set<std::thread::id> threads;
    std::string threadName;
    std::function<void()> onFrame; // runs on the frame thread, outside the lock
};

// The renderer's frame driver without the renderer: names the thread and notifies OnFrame.
void UseTestFrameDriver()
{
    zq::SetFrameDriver({[] { zq::IThread::SetCurrentThreadName("Vireo Platform Thread"); },
                        [] { zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnFrame); }});
}

class PacedRunLoopConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseTestFrameDriver();
        mainLoop.BindToCurrentThread();
        mainLoop.UseManualClock(); // vsyncs come when a test says
    }
    void TearDown() override
    {
        zq::SetRunLoopKindSetting(2);
        zq::ResetFrameDriver();
    }
    // One main-thread pass a vsync period later: one display-link tick (a link never catches up).
    void Tick()
    {
        mainLoop.AdvanceClock(1.0);
        mainLoop.RunOnce(0.0);
    }

    host::uikit::MainRunLoop mainLoop;
};

TEST(RunLoopFactory, WithoutADisplayLinkEveryKindIsUnpaced)
{
    ASSERT_EQ(host::uikit::MainRunLoop::Current(), nullptr);
    for (int kind : {0, 1, 2}) {
        zq::SetRunLoopKindSetting(kind);
        auto loop = zq::CreateRunLoop();
        EXPECT_NE(dynamic_cast<zq::ThreadedRunLoop*>(loop.get()), nullptr) << kind;
        EXPECT_EQ(zq::IRunLoop::Get(), loop.get());
    }
    zq::SetRunLoopKindSetting(2);
}

TEST_F(PacedRunLoopConcurrency, SettingChoosesTheKindWhenADisplayLinkExists)
{
    zq::SetRunLoopKindSetting(1);
    EXPECT_NE(dynamic_cast<zq::DisplayLinkRunLoop*>(zq::CreateRunLoop().get()), nullptr);
    zq::SetRunLoopKindSetting(2);
    auto loop = zq::CreateRunLoop();
    EXPECT_NE(dynamic_cast<zq::ThreadedDisplayLinkRunLoop*>(loop.get()), nullptr);
    EXPECT_EQ(zq::IRunLoop::Get(), loop.get());
    EXPECT_EQ(loop->GetFrameRate(), 30);
    EXPECT_TRUE(loop->IsThreaded());
    zq::SetRunLoopKindSetting(7);
    EXPECT_NE(dynamic_cast<zq::ThreadedRunLoop*>(zq::CreateRunLoop().get()), nullptr);
}

TEST_F(PacedRunLoopConcurrency, DisplayLinkKindRunsFramesOnTheMainThreadOnlyWhileStarted)
{
    FrameRecorder recorder;
    zq::DisplayLinkRunLoop loop(mainLoop);
    Tick();
    EXPECT_EQ(recorder.Frames(), 0);
    loop.Start();
    Tick();
    Tick();
    EXPECT_EQ(recorder.Frames(), 2);
    EXPECT_EQ(recorder.threads, std::set{std::this_thread::get_id()});
    EXPECT_TRUE(loop.IsLoopThread());
    EXPECT_FALSE(loop.IsThreaded());
    loop.Stop();
    Tick();
    EXPECT_EQ(recorder.Frames(), 2);
}

TEST_F(PacedRunLoopConcurrency, ThreadedDisplayLinkRunsEachFrameOnItsOwnNamedThreadInsideTheWaitBracket)
{
    FrameRecorder recorder;
    std::atomic<bool> onLoopThread{false};
    zq::ThreadedDisplayLinkRunLoop loop(mainLoop);
    recorder.onFrame = [&] { onLoopThread = loop.IsLoopThread(); };
    loop.Start();
    loop.Start(); // a second start makes no second thread
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.waits == frame; }));
        Tick();
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == frame; }));
    }
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.waits == 4; }));
    loop.Stop(); // wakes the waiting thread for one last frame
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == 4; }));
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.threads.size(), 1u);
    EXPECT_EQ(recorder.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(recorder.threadName, "Vireo Platform Thread");
    EXPECT_TRUE(onLoopThread);
    EXPECT_FALSE(loop.IsLoopThread());
    std::vector<std::string> first(recorder.log.begin(), recorder.log.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"begin", "end", "frame", "begin", "end", "frame"}));
}

TEST_F(PacedRunLoopConcurrency, ASlowFrameOverSeveralTicksIsFollowedByExactlyOneFrame)
{
    FrameRecorder recorder;
    std::mutex gate;
    std::unique_lock closed(gate);
    zq::ThreadedDisplayLinkRunLoop loop(mainLoop);
    recorder.onFrame = [&] { std::lock_guard wait(gate); };
    loop.Start();
    Tick();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == 1; }));
    Tick();
    Tick();
    Tick();
    closed.unlock();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.waits == 3; })); // waiting after frame 2
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(recorder.Frames(), 2);
    loop.Stop();
}

TEST_F(PacedRunLoopConcurrency, RunOnMainThreadRunsAtTheNextTickWhichAlsoPacesTheNextFrame)
{
    FrameRecorder recorder;
    zq::ThreadedDisplayLinkRunLoop loop(mainLoop);
    std::atomic<bool> firstTickOver{false};
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    recorder.onFrame = [&] {
        if (recorder.Frames() == 1) {
            // Ask only once the tick that started this frame is over, so a later tick must serve it.
            while (!firstTickOver.load()) {
                std::this_thread::sleep_for(1ms);
            }
            loop.RunOnMainThread([&] {
                ranOn = std::this_thread::get_id();
                ran = true;
            });
        }
    };
    loop.Start();
    Tick();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == 1; }));
    firstTickOver = true;
    for (int i = 0; i < 2000 && !ran.load(); ++i) {
        std::this_thread::sleep_for(2ms);
        Tick();
    }
    ASSERT_TRUE(ran.load());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // No further tick: the one that ran the function lets frame 2 run.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == 2; }));
    loop.Stop();
}

TEST_F(PacedRunLoopConcurrency, DestroyingAStoppedLoopServesAFrameWaitingForTheMainThread)
{
    FrameRecorder recorder;
    std::atomic<bool> ran{false};
    {
        zq::ThreadedDisplayLinkRunLoop loop(mainLoop);
        recorder.onFrame = [&] {
            loop.Stop();
            loop.RunOnMainThread([&] { ran = true; });
        };
        loop.Start();
        Tick();
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames == 1; }));
    }
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(recorder.Frames(), 1);
}

TEST(RunLoopConcurrency, ThreadedKindRunsFramesBackToBackUntilStopAndWait)
{
    UseTestFrameDriver();
    FrameRecorder recorder;
    zq::ThreadedRunLoop loop;
    loop.Start();
    loop.Start();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames >= 5; }));
    loop.StopAndWait();
    int frames = recorder.Frames();
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(recorder.Frames(), frames);
    EXPECT_EQ(recorder.threads.size(), 1u);
    EXPECT_EQ(loop.GetTimestamp(), 0.0);
    loop.Start(); // restartable after a full stop
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.frames > frames; }));
    loop.StopAndWait();
    zq::ResetFrameDriver();
}

} // namespace
