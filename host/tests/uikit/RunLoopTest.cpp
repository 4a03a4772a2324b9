// Tests of the main run loop and the display link: unpaced tick counting, the vsync grid on a manual clock, timers and
// posted work.
#include "uikit/RunLoop.h"
#include "uikit/DisplayLink.h"
#include "uikit/Screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace host::uikit {
namespace {

TEST(DisplayLink, UnpacedLinksFireOncePerPassWhileUnpaused)
{
    MainRunLoop loop;
    loop.SetUnpaced(true);
    int ticks = 0;
    DisplayLink link([&](DisplayLink&) { ++ticks; });
    link.SetFrameInterval(2);
    link.AddToRunLoop(loop);
    for (int i = 0; i < 100; ++i) {
        loop.RunOnce();
    }
    EXPECT_EQ(ticks, 100);
    EXPECT_EQ(link.GetTickCount(), 100u);
    link.SetPaused(true);
    loop.RunOnce();
    EXPECT_EQ(ticks, 100);
    link.SetPaused(false);
    link.Invalidate();
    loop.RunOnce();
    EXPECT_EQ(ticks, 100);
}

TEST(DisplayLink, UnpacedLinkRunsTheLoopUntilItStopsIt)
{
    MainRunLoop loop;
    loop.SetUnpaced(true);
    int ticks = 0;
    DisplayLink link([&](DisplayLink&) {
        if (++ticks == 500) {
            loop.Stop();
        }
    });
    link.AddToRunLoop(loop);
    loop.Run();
    EXPECT_EQ(ticks, 500);
}

TEST(DisplayLink, UnpacedLinkTickingOnRequestFiresOncePerBatchOfRequests)
{
    MainRunLoop loop;
    loop.SetUnpaced(true);
    int ticks = 0;
    DisplayLink link([&](DisplayLink&) { ++ticks; });
    link.SetTicksOnRequest(true);
    link.AddToRunLoop(loop);
    loop.RunOnce();
    EXPECT_EQ(ticks, 0);
    loop.RequestTick(link);
    loop.RequestTick(link);
    loop.RunOnce();
    loop.RunOnce();
    EXPECT_EQ(ticks, 1);
    link.SetPaused(true);
    loop.RequestTick(link);
    loop.RunOnce();
    EXPECT_EQ(ticks, 1); // kept for when it resumes
    link.SetPaused(false);
    loop.RunOnce();
    EXPECT_EQ(ticks, 2);
    DisplayLink other([](DisplayLink&) {});
    loop.RequestTick(other); // not on this loop: ignored
    EXPECT_EQ(loop.RunOnce(), 0);
}

TEST(DisplayLink, FrameIntervalTwoTicksOnEverySecondVsyncAndNeverCatchesUp)
{
    MainRunLoop loop;
    loop.UseManualClock(100.0);
    std::vector<double> stamps;
    DisplayLink link([&](DisplayLink& l) { stamps.push_back(l.GetTimestamp()); });
    link.SetFrameInterval(2);
    link.AddToRunLoop(loop);
    const double vsync = 1.0 / 60.0;

    loop.AdvanceClock(vsync * 1.5);
    loop.RunOnce();
    EXPECT_TRUE(stamps.empty()); // only the first vsync has passed
    loop.AdvanceClock(vsync);
    loop.RunOnce();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_DOUBLE_EQ(stamps[0], 100.0 + 2 * vsync);
    loop.RunOnce();
    EXPECT_EQ(stamps.size(), 1u);

    // A slow pass spanning many ticks is followed by one tick, on the grid.
    loop.AdvanceClock(10 * vsync);
    loop.RunOnce();
    loop.RunOnce();
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_NEAR(stamps[1], 100.0 + 12 * vsync, 1e-9);
    EXPECT_DOUBLE_EQ(link.GetDuration(), vsync);
}

TEST(DisplayLink, AScreensLinkFollowsTheProfilesRefreshRate)
{
    foundation::DeviceProfile profile;
    ASSERT_TRUE(profile.Set("refresh_rate", "120", nullptr));
    Screen screen(profile);
    MainRunLoop loop;
    loop.UseManualClock();
    int ticks = 0;
    auto link = screen.CreateDisplayLink([&](DisplayLink&) { ++ticks; });
    link->SetFrameInterval(4); // 30 Hz on a 120 Hz display
    link->AddToRunLoop(loop);
    for (int i = 0; i < 120; ++i) {
        loop.AdvanceClock(1.0 / 120.0);
        loop.RunOnce();
    }
    EXPECT_NEAR(ticks, 30, 1);
    EXPECT_DOUBLE_EQ(link->GetDuration(), 1.0 / 120.0);
}

TEST(RunLoop, TimersFireOnTheirTimesAndStopWhenInvalidated)
{
    MainRunLoop loop;
    loop.UseManualClock();
    int once = 0, repeating = 0, cancelled = 0;
    TimerId a = loop.AddTimer(3.0, false, [&] { ++once; });
    TimerId b = loop.AddTimer(1.0, true, [&] { ++repeating; });
    TimerId c = loop.AddTimer(1.0, false, [&] { ++cancelled; });
    loop.InvalidateTimer(c);
    EXPECT_FALSE(loop.IsTimerValid(c));
    loop.AdvanceClock(2.5);
    loop.RunOnce();
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeating, 1); // behind by two periods: fires once
    EXPECT_TRUE(loop.IsTimerValid(a));
    loop.AdvanceClock(0.5);
    loop.RunOnce();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeating, 2);
    EXPECT_FALSE(loop.IsTimerValid(a));
    loop.InvalidateTimer(b);
    loop.AdvanceClock(5);
    loop.RunOnce();
    EXPECT_EQ(repeating, 2);
    EXPECT_EQ(cancelled, 0);
}

TEST(RunLoop, PostedWorkRunsInOrderAndWorkPostedDuringAPassWaitsForTheNext)
{
    MainRunLoop loop;
    std::vector<int> order;
    loop.Post([&] {
        order.push_back(1);
        loop.Post([&] { order.push_back(3); });
    });
    loop.Post([&] { order.push_back(2); });
    EXPECT_EQ(loop.RunOnce(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop.RunOnce();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    int ran = 0;
    loop.PerformAndWait([&] { ++ran; }); // on the main thread: at once
    EXPECT_EQ(ran, 1);
}

TEST(RunLoopConcurrency, OtherThreadsWaitForTheirWorkOnTheMainThread)
{
    MainRunLoop loop;
    loop.BindToCurrentThread();
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> allOnMain{true};
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                loop.PerformAndWait([&] {
                    if (std::this_thread::get_id() != mainId) {
                        allOnMain = false;
                    }
                });
            }
            ++done;
        });
    }
    EXPECT_TRUE(loop.RunUntil([&] { return done.load() == 4; }, 30.0));
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_TRUE(allOnMain.load());
}

// A request only ServeWaits runs (a tick, or a main thread waiting for its worker) waits through
// plain passes; once the main thread refuses waits, a waiting request and every later one return false at once and
// never run.
TEST(RunLoopConcurrency, WaitsAreServedByAWaitingMainThreadOrRefused)
{
    MainRunLoop loop;
    loop.BindToCurrentThread();
    auto waitUntilQueued = [&] {
        while (loop.GetWaitingCount() == 0) {
            std::this_thread::yield();
        }
    };
    bool posted = false;
    loop.Post([&] { posted = true; });
    std::atomic<bool> ran{false};
    bool served = false;
    std::thread worker([&] { served = loop.WaitUntilServed([&] { ran = true; }); });
    waitUntilQueued();
    EXPECT_EQ(loop.RunOnce(), 1); // the post alone: the request waits for ServeWaits
    EXPECT_TRUE(posted);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(loop.ServeWaits(), 1);
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_TRUE(ran.load());

    ran = false;
    served = true;
    worker = std::thread([&] { served = loop.PerformAndWait([&] { ran = true; }); });
    waitUntilQueued();
    loop.RefuseWaits();
    worker.join();
    EXPECT_FALSE(served);
    loop.RunOnce(); // its queued turn finds it refused
    EXPECT_FALSE(ran.load());
    std::thread([&] { served = loop.PerformAndWait([&] { ran = true; }); }).join(); // at once
    EXPECT_FALSE(served);
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(loop.IsRefusingWaits());
    served = false;
    EXPECT_TRUE(loop.PerformAndWait([&] { served = true; })); // the main thread itself runs it
    EXPECT_TRUE(served);
}

TEST(RunLoopConcurrency, ASleepingUnpacedLoopTicksForRequestsAndWaitsOfAnotherThread)
{
    MainRunLoop loop;
    loop.BindToCurrentThread();
    loop.SetUnpaced(true);
    std::atomic<int> ticks{0};
    DisplayLink link([&](DisplayLink&) {
        ++ticks;
        loop.ServeWaits();
    });
    link.SetTicksOnRequest(true);
    link.AddToRunLoop(loop);
    bool served = false;
    std::thread frames([&] {
        for (int i = 0; i < 3; ++i) {
            const int before = ticks.load();
            loop.RequestTick(link);
            while (ticks.load() == before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Only a tick serves this wait; the waiting request itself asks for one.
        EXPECT_TRUE(loop.WaitUntilServed([&] { served = true; }));
        loop.Stop();
    });
    loop.Run(); // sleeps between the requests
    frames.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(ticks.load(), 4);
}

TEST(RunLoopConcurrency, UnpausingFromAnotherThreadWakesASleepingLoop)
{
    MainRunLoop loop;
    loop.BindToCurrentThread();
    loop.SetUnpaced(true);
    std::atomic<int> ticks{0};
    DisplayLink link([&](DisplayLink&) {
        if (++ticks == 3) {
            loop.Stop();
        }
    });
    link.SetPaused(true);
    link.AddToRunLoop(loop);
    std::thread resumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        link.SetPaused(false);
    });
    loop.Run(); // sleeps with nothing due until the link is unpaused
    resumer.join();
    EXPECT_EQ(ticks.load(), 3);
}

} // namespace
} // namespace host::uikit
