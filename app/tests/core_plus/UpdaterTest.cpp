// The updater's scheduling orders, intervals, pausing and changes made from inside a run.
#include "core_plus/Updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pallo::Updater;
constexpr uint32_t kRepeat = Updater::ScheduledWrapperBase::kRepeating;

struct Owner
{
    std::string mName;
    std::vector<std::string>* mpLog = nullptr;
    std::function<void()> mOnRun;
    int mRuns = 0;
    float mLastTime = -1.0f;

    void Tick(float time, float)
    {
        ++mRuns;
        mLastTime = time;
        if (mpLog) {
            mpLog->push_back(mName);
        }
        if (mOnRun) {
            mOnRun();
        }
    }
};

using Wrapper = Updater::ScheduledWrapper<Owner, &Owner::Tick>;

uint64_t Key(const Owner& owner)
{
    return reinterpret_cast<uint64_t>(&owner);
}

Wrapper* Make(Owner& owner, float interval, int32_t priority, bool repeating, int32_t group = 0)
{
    const uint32_t word = (static_cast<uint32_t>(priority) & 0xFFFFFF) | (repeating ? kRepeat : 0);
    return new Wrapper(&owner, group, interval, word);
}

TEST(Updater, PriorityWordIsSignExtendedAndFlagsInTopByte)
{
    Owner o;
    Wrapper w(&o, 0, 0.0f, 0x01001388);
    EXPECT_EQ(w.GetPriority(), 5000);
    EXPECT_TRUE(w.IsRepeating());
    Wrapper n(&o, 0, 0.0f, 0x00FFFFFF);
    EXPECT_EQ(n.GetPriority(), -1);
    EXPECT_FALSE(n.IsRepeating());
}

// One table of interval kinds: how often each runs over updates at t = 0.1, 0.2, ... 1.0.
TEST(Updater, IntervalKindsRunAsScheduled)
{
    struct Case
    {
        float interval;
        bool repeating;
        int runs;
    };
    const Case cases[] = {
        {0.0f, true, 10},  // every frame
        {0.01f, true, 10}, // still the every-frame list
        {0.02f, true, 10}, // timed, due each frame at this pace
        {0.25f, true, 4},  // due at 0.25, 0.5, 0.75, 1.0
        {0.0f, false, 1},  // one-shot next frame
        {0.5f, false, 1},  // one-shot after half a second
    };
    for (const Case& c : cases) {
        Updater updater;
        Owner o;
        updater.Schedule(Make(o, c.interval, 0, c.repeating));
        for (int i = 1; i <= 10; ++i) {
            updater.Update(i * 0.1f + 0.0001f, 0.1f);
        }
        EXPECT_EQ(o.mRuns, c.runs) << "interval " << c.interval << " repeating " << c.repeating;
        EXPECT_EQ(updater.IsScheduled(Key(o)), c.repeating);
    }
}

TEST(Updater, SameDueTimeRunsByPriorityThenOwnerKey)
{
    std::vector<std::string> log;
    Owner owners[4];
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        owners[i].mName = names[i];
        owners[i].mpLog = &log;
    }
    // owners[] ascend in address, so a < b < c < d as keys.
    for (bool everyFrame : {false, true}) {
        log.clear();
        Updater updater;
        const float interval = everyFrame ? 0.0f : 1.0f;
        updater.Schedule(Make(owners[3], interval, 10, true));
        updater.Schedule(Make(owners[1], interval, 5, true));
        updater.Schedule(Make(owners[2], interval, 10, true));
        updater.Schedule(Make(owners[0], interval, 5, true));
        updater.Update(1.0f, 1.0f);
        EXPECT_EQ(log, (std::vector<std::string>{"c", "d", "a", "b"})) << "every frame " << everyFrame;
    }
}

TEST(Updater, MissedPeriodsAreSkippedNotCaughtUp)
{
    Updater updater;
    Owner o;
    updater.Update(0.0f, 0.0f);
    auto* w = Make(o, 1.0f, 0, true);
    updater.Schedule(w);
    updater.Update(0.5f, 0.5f);
    updater.Update(3.2f, 2.7f);
    EXPECT_EQ(o.mRuns, 1);
    EXPECT_FLOAT_EQ(w->mDueTime, 4.2f);
}

TEST(Updater, OneShotIsUnscheduledDuringItsRunAndFreed)
{
    Updater updater;
    Owner o;
    bool scheduledDuringRun = true;
    o.mOnRun = [&] { scheduledDuringRun = updater.IsScheduled(Key(o)); };
    updater.Schedule(Make(o, 0.0f, 0, false));
    updater.Update(0.1f, 0.1f);
    EXPECT_EQ(o.mRuns, 1);
    EXPECT_FALSE(scheduledDuringRun);
    EXPECT_TRUE(updater.FindGroup(0)->mMembers.empty());
}

TEST(Updater, WrapperScheduledInsideHeapPassWaitsForTheNextClockAdvance)
{
    Updater updater;
    Owner first, second;
    first.mOnRun = [&] { updater.Schedule(Make(second, 0.0f, 0, false)); };
    updater.Schedule(Make(first, 0.0f, 0, false));
    updater.Update(1.0f, 1.0f);
    EXPECT_EQ(second.mRuns, 0);
    updater.Update(1.0f, 0.0f); // clock did not advance
    EXPECT_EQ(second.mRuns, 0);
    updater.Update(1.1f, 0.1f);
    EXPECT_EQ(second.mRuns, 1);
}

TEST(Updater, DuplicateOwnerKeepsFirstRegistration)
{
    Updater updater;
    Owner o;
    auto* first = Make(o, 1.0f, 1, true);
    updater.Schedule(first);
    Wrapper second(&o, 7, 0.0f, kRepeat); // stays the caller's
    EXPECT_FALSE(updater.Schedule(&second));
    EXPECT_EQ(updater.FindGroup(7), nullptr);
    updater.Update(1.0f, 1.0f);
    EXPECT_EQ(o.mRuns, 1);
    EXPECT_FALSE(updater.Schedule(nullptr));
}

TEST(Updater, PauseCountsNestAndNeverGoBelowZero)
{
    Updater updater;
    Owner o;
    updater.Schedule(Make(o, 0.0f, 0, true, 2));
    updater.SetGroupPaused(2, true);
    updater.SetGroupPaused(2, true);
    updater.SetGroupPaused(2, false);
    EXPECT_TRUE(updater.IsGroupPaused(2));
    updater.SetGroupPaused(2, false);
    updater.SetGroupPaused(2, false);
    EXPECT_FALSE(updater.IsGroupPaused(2));
    updater.SetGroupPaused(2, true);
    EXPECT_TRUE(updater.IsGroupPaused(2));
    EXPECT_FALSE(updater.IsGroupPaused(99));
    updater.SetGroupPaused(99, true); // unknown: no effect
    EXPECT_EQ(updater.FindGroup(99), nullptr);

    // A resume of an updater that is not paused lowers every group's count.
    updater.SetPaused(false);
    EXPECT_FALSE(updater.IsGroupPaused(2));
    EXPECT_FALSE(updater.IsPaused());
}

TEST(Updater, UpdaterPauseReportsPreviousStateAndStillRecordsTime)
{
    Updater updater;
    Owner o;
    updater.Schedule(Make(o, 0.0f, 0, true));
    EXPECT_FALSE(updater.SetPaused(true));
    EXPECT_TRUE(updater.SetPaused(true));
    updater.Update(5.0f, 1.0f);
    EXPECT_EQ(o.mRuns, 0);
    updater.SetPaused(false);
    updater.SetPaused(false);
    updater.Update(6.0f, 1.0f);
    EXPECT_EQ(o.mRuns, 1);
    // Paused at the last update time 0 and resumed after the update at 5: 5 s paused.
    EXPECT_FLOAT_EQ(updater.GetClock(), 1.0f);
}

TEST(Updater, GroupClockStandsStillWhilePaused)
{
    Updater updater;
    Owner o;
    updater.Update(10.0f, 0.0f);
    updater.Schedule(Make(o, 0.4f, 0, false, 3)); // due at 10.4
    updater.SetGroupPaused(3, true);
    updater.Update(11.0f, 1.0f);
    updater.Update(12.0f, 1.0f);
    EXPECT_FLOAT_EQ(updater.FindGroup(3)->mClock, 10.0f);
    updater.SetGroupPaused(3, false);
    updater.Update(12.3f, 0.3f);
    EXPECT_NEAR(updater.FindGroup(3)->mClock, 10.3f, 1e-4);
    EXPECT_EQ(o.mRuns, 0);
    updater.Update(12.5f, 0.2f);
    EXPECT_EQ(o.mRuns, 1);
}

TEST(Updater, PauseHooksAndDelegatesRunOnStateChanges)
{
    Updater updater;
    Owner o;
    int pauses = 0, resumes = 0;
    updater.Schedule(Make(o, 0.0f, 0, true, 2));
    auto pause =
        std::make_shared<Updater::Delegate>(Updater::Delegate{&pauses, [](void* p) { ++*static_cast<int*>(p); }});
    auto resume =
        std::make_shared<Updater::Delegate>(Updater::Delegate{&resumes, [](void* p) { ++*static_cast<int*>(p); }});
    updater.SetPauseCallback(Key(o), pause);
    updater.SetResumeCallback(Key(o), resume);
    updater.SetPauseCallback(12345, pause); // unknown owner: ignored
    updater.SetGroupPaused(2, true);
    updater.SetGroupPaused(2, true); // no change of state, no hook
    updater.SetGroupPaused(2, false);
    updater.SetGroupPaused(2, false);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
}

TEST(Updater, UnscheduleInsideEveryFramePassDoesNotSkipOrRepeat)
{
    std::vector<std::string> log;
    Owner a, b, c, early;
    for (auto [owner, name] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&early, "early"}}) {
        owner->mName = name;
        owner->mpLog = &log;
    }
    Updater updater;
    // Priorities fix the order: a (30), b (20), c (10).
    updater.Schedule(Make(a, 0.0f, 30, true));
    updater.Schedule(Make(b, 0.0f, 20, true));
    updater.Schedule(Make(c, 0.0f, 10, true));
    b.mOnRun = [&] {
        updater.Unschedule(Key(a)); // before the current position
        updater.Unschedule(Key(b)); // the current wrapper itself
    };
    updater.Update(1.0f, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

    log.clear();
    c.mOnRun = [&] {
        if (c.mRuns == 2) {
            updater.Schedule(Make(early, 0.0f, 50, true)); // sorts before c
        }
    };
    updater.Update(2.0f, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
    log.clear();
    updater.Update(3.0f, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "c"}));
}

TEST(Updater, EveryFrameWrapperWhoseRepeatBitWasClearedRunsOnceMore)
{
    Updater updater;
    Owner o;
    auto* w = Make(o, 0.0f, 0, true);
    updater.Schedule(w);
    updater.Update(1.0f, 1.0f);
    w->mPriorityAndFlags &= ~kRepeat;
    updater.Update(2.0f, 1.0f);
    updater.Update(3.0f, 1.0f);
    EXPECT_EQ(o.mRuns, 2);
    EXPECT_FALSE(updater.IsScheduled(Key(o)));
}

TEST(Updater, UnscheduleOfParkedWrapperFreesItAtOnce)
{
    Updater updater;
    Owner o;
    updater.Schedule(Make(o, 0.5f, 0, true, 2));
    updater.SetGroupPaused(2, true);
    EXPECT_EQ(updater.FindGroup(2)->mParked.size(), 1u);
    EXPECT_TRUE(updater.Unschedule(Key(o)));
    EXPECT_TRUE(updater.FindGroup(2)->mParked.empty());
    updater.SetGroupPaused(2, false);
    updater.Update(5.0f, 5.0f);
    EXPECT_EQ(o.mRuns, 0);
    EXPECT_FALSE(updater.Unschedule(Key(o)));
}

TEST(Updater, UnscheduleDuringHeapPassOfWaitingWrapperEndsIt)
{
    Updater updater;
    Owner runner, waiting;
    updater.Schedule(Make(waiting, 5.0f, 0, true));
    runner.mOnRun = [&] { EXPECT_TRUE(updater.Unschedule(Key(waiting))); };
    updater.Schedule(Make(runner, 1.0f, 0, false));
    updater.Update(1.0f, 1.0f);
    EXPECT_FALSE(updater.IsScheduled(Key(waiting)));
    updater.Update(10.0f, 9.0f);
    EXPECT_EQ(waiting.mRuns, 0);
}

TEST(Updater, RepeatingWrapperMayUnscheduleItselfInsideRun)
{
    Updater updater;
    Owner o;
    o.mOnRun = [&] { updater.Unschedule(Key(o)); };
    updater.Schedule(Make(o, 0.5f, 0, true));
    updater.Update(1.0f, 1.0f);
    updater.Update(2.0f, 1.0f);
    EXPECT_EQ(o.mRuns, 1);
}

TEST(Updater, ClearFreesEverythingAndKeepsASinglePause)
{
    Updater updater;
    Owner a, b, c;
    updater.Schedule(Make(a, 0.0f, 0, true));
    updater.Schedule(Make(b, 1.0f, 0, true, 2));
    updater.Schedule(Make(c, 1.0f, 0, true, 3));
    updater.SetGroupPaused(3, true);
    updater.SetPaused(true);
    updater.Clear();
    EXPECT_FALSE(updater.IsScheduled(Key(a)));
    EXPECT_EQ(updater.FindGroup(2), nullptr);
    EXPECT_TRUE(updater.IsPaused());
    updater.SetPaused(true);
    updater.Clear();
    EXPECT_FALSE(updater.IsPaused());
}

// Another thread schedules and unschedules while the updating thread runs wrappers.
TEST(UpdaterConcurrency, ThreadSafeUpdaterAcceptsWorkFromAnotherThread)
{
    Pallo::ThreadSafeUpdater updater;
    EXPECT_TRUE(updater.IsThreadSafe());
    Owner ticker;
    std::atomic<int> innerCalls{0};
    ticker.mOnRun = [&] {
        // Re-entering from inside Run takes the lock again on this thread.
        innerCalls += updater.IsScheduled(Key(ticker)) ? 1 : 0;
    };
    updater.Schedule(Make(ticker, 0.0f, 0, true));
    std::atomic<bool> done{false};
    // Unscheduling does not wait for a run in flight on the updating thread, so the owners live
    // until that thread has stopped updating.
    std::vector<Owner> owners(200);
    std::thread other([&] {
        for (int round = 0; round < 20; ++round) {
            for (auto& o : owners) {
                // An owner whose removal a running pass still holds is refused; the
                // wrapper then stays ours.
                Wrapper* w = Make(o, (round % 2) ? 0.0f : 0.05f, round, true, round % 3);
                if (!updater.Schedule(w)) {
                    delete w;
                }
            }
            for (auto& o : owners) {
                updater.Unschedule(Key(o));
            }
        }
        done = true;
    });
    float t = 0.0f;
    while (!done) {
        t += 0.01f;
        updater.Update(t, 0.01f);
    }
    other.join();
    EXPECT_GT(ticker.mRuns, 0);
    EXPECT_EQ(innerCalls.load(), ticker.mRuns);
}

// Another thread may unschedule a wrapper while its Run executes (the lock is dropped then);
// the wrapper stays alive until its run returns and is freed right after.
TEST(UpdaterConcurrency, WrapperUnscheduledByAnotherThreadDuringItsRunOutlivesTheRun)
{
    struct Tracked : Updater::ScheduledWrapperBase
    {
        Tracked(Pallo::ThreadSafeUpdater& updater, int& alive)
            : ScheduledWrapperBase(&alive, 0, 0.5f, kRepeating), mUpdater(updater), mAlive(alive)
        {
            ++mAlive;
        }
        ~Tracked() override { --mAlive; }
        void Run(float, float) override
        {
            std::thread other([this] { mUnscheduled = mUpdater.Unschedule(GetOwnerKey()); });
            other.join();
            mAliveAfterUnschedule = mAlive; // still this object's own field: it must not be freed yet
            mResult = mUnscheduled && mAliveAfterUnschedule == 1;
            *mpResultOut = mResult;
        }
        Pallo::ThreadSafeUpdater& mUpdater;
        int& mAlive;
        bool mUnscheduled = false;
        int mAliveAfterUnschedule = 0;
        bool mResult = false;
        bool* mpResultOut = nullptr;
    };
    Pallo::ThreadSafeUpdater updater;
    int alive = 0;
    bool result = false;
    auto* wrapper = new Tracked(updater, alive);
    wrapper->mpResultOut = &result;
    updater.Schedule(wrapper);
    updater.Update(1.0f, 1.0f);
    EXPECT_TRUE(result);
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(updater.IsScheduled(reinterpret_cast<uint64_t>(&alive)));
}

TEST(UpdaterDeathTest, ThreadSafeRunWrapperWithoutLockAborts)
{
    Pallo::ThreadSafeUpdater updater;
    Owner o;
    Wrapper w(&o, 0, 0.0f, kRepeat);
    EXPECT_DEATH(updater.RunWrapper(&w, 0.0f, 0.0f), "without the updater's lock");
}

} // namespace
