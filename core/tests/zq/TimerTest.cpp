// Tests for the frame timers: deltas on an injected clock, clamping and timed waits.
#include "zq/Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zq::EmptyFuture;
using zq::Ref;

TEST(Timer, GameTimerDeltaAndSecondsFromAnInjectedClock)
{
    uint64_t now = 5000;
    zq::GameTimer timer([&] { return now; });
    EXPECT_EQ(timer.GetDelta(), 0);
    now += 16;
    EXPECT_EQ(timer.Update(), 16);
    EXPECT_FLOAT_EQ(timer.GetDeltaSeconds(), 0.016f);
    now += 16;
    EXPECT_EQ(timer.Update(), 16);
    EXPECT_EQ(timer.GetLastTicks(), 5032u);
}

TEST(Timer, DeltaClampingAndWrapAround)
{
    struct Case
    {
        uint64_t from, to;
        int32_t min, max, expected;
    };
    const Case cases[] = {
        {1000, 900, 0, 0x7FFFFFFF, 0},                      // clock went back: clamped to the minimum
        {1000, 900, -500, 0x7FFFFFFF, -100},                // ... unless the minimum allows it
        {1000, 1500, 0, 100, 100},                          // capped
        {0xFFFFFFF0ull, 0x100000010ull, 0, 0x7FFFFFFF, 32}, // low words wrap
        {10, 10, 5, 100, 5},                                // minimum delta
    };
    for (const Case& c : cases) {
        uint64_t now = c.from;
        zq::GameTimer timer([&] { return now; });
        timer.SetMinDelta(c.min);
        timer.SetMaxDelta(c.max);
        now = c.to;
        EXPECT_EQ(timer.Update(), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(timer.GetLastTicks(), c.to);
    }
}

TEST(Timer, WaitsCountDownAndCompleteInPlaceKeepingTheOthersInOrder)
{
    uint64_t now = 0;
    zq::PerformanceTimer timer([&] { return now; }, 1000000);
    EXPECT_FLOAT_EQ(timer.GetTicksPerSecond(), 1.0e6f);
    Ref<EmptyFuture> a = timer.AddWait(10);
    Ref<EmptyFuture> b = timer.AddWait(30);
    Ref<EmptyFuture> c = timer.AddWait(5);
    Ref<EmptyFuture> d = timer.AddWait(45);
    now += 10;
    timer.Update();
    EXPECT_TRUE(a->IsFinished()); // remaining equal to the delta completes
    EXPECT_EQ(a->GetFutureResult(), zq::FutureResult::Success);
    EXPECT_TRUE(c->IsFinished());
    EXPECT_FALSE(b->IsFinished());
    ASSERT_EQ(timer.GetWaitCount(), 2u);
    EXPECT_EQ(timer.GetWaitRemaining(0), 20u);
    EXPECT_EQ(timer.GetWaitRemaining(1), 35u);

    // A callback attached to a wait runs when the update completes it, and may add waits.
    Ref<EmptyFuture> chained;
    b->SetCallback([&](EmptyFuture*) { chained = timer.AddWait(1); });
    now += 25;
    timer.Update();
    EXPECT_TRUE(b->IsFinished());
    ASSERT_TRUE(chained);
    EXPECT_FALSE(chained->IsFinished()); // added during the update: counts from the next one
    ASSERT_EQ(timer.GetWaitCount(), 2u);
    EXPECT_EQ(timer.GetWaitRemaining(0), 10u);
    EXPECT_EQ(timer.GetWaitRemaining(1), 1u);
    now += 10;
    timer.Update();
    EXPECT_TRUE(d->IsFinished());
    EXPECT_TRUE(chained->IsFinished());
    EXPECT_EQ(timer.GetWaitCount(), 0u);
}

TEST(Timer, NegativeDeltaNeitherCompletesNorExtendsWaits)
{
    uint64_t now = 100;
    zq::GameTimer timer([&] { return now; });
    timer.SetMinDelta(-1000);
    Ref<EmptyFuture> wait = timer.AddWait(5);
    now = 50;
    EXPECT_EQ(timer.Update(), -50);
    EXPECT_FALSE(wait->IsFinished());
    EXPECT_EQ(timer.GetWaitRemaining(0), 5u);
}

TEST(Timer, DestroyingATimerLeavesItsWaitsUnfinished)
{
    Ref<EmptyFuture> wait;
    {
        zq::GameTimer timer([] { return uint64_t{0}; });
        wait = timer.AddWait(1);
        EXPECT_EQ(wait->GetRefCount(), 2);
    }
    EXPECT_EQ(wait->GetRefCount(), 1);
    EXPECT_FALSE(wait->IsFinished());
}

TEST(Timer, PlatformClocksAdvance)
{
    zq::GameTimer game;
    zq::PerformanceTimer perf;
    EXPECT_GT(game.GetLastTicks(), 1600000000000u); // milliseconds since 1970
    EXPECT_GT(perf.GetTicksPerSecond(), 0.f);
    EXPECT_GE(perf.GetTicks(), perf.GetLastTicks());
}

} // namespace
