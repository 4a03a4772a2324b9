// The alarm manager: firing, replacing, cancelling and tearing down.
#include "gameplay/managers/AlarmManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pallo::AlarmManager;

struct Call
{
    uint64_t id;
    uint64_t value;
    bool cancelled;
    bool operator==(const Call&) const = default;
};

AlarmManager::AlarmKey Key(uint64_t id, uint32_t kind, std::vector<Call>& calls)
{
    return {id, kind, [&calls](uint64_t& i, uint64_t& v, bool& c) { calls.push_back({i, v, c}); }};
}

TEST(AlarmManager, FiresOnceWhenItsTimeRunsOut)
{
    std::vector<Call> calls;
    AlarmManager manager;
    EXPECT_EQ(AlarmManager::Get(), &manager);
    manager.SetAlarm(Key(7, 1, calls), 42, 1.5f);
    manager.Update(1.0f);
    EXPECT_TRUE(calls.empty());
    manager.Update(1.0f);
    EXPECT_EQ(calls, (std::vector<Call>{{7, 42, false}}));
    EXPECT_EQ(manager.FindAlarm(Key(7, 1, calls)), nullptr);
    manager.Update(1.0f);
    EXPECT_EQ(calls.size(), 1u);

    manager.SetAlarm(Key(8, 1, calls), 0, 0.0f); // fires at the next tick
    manager.Update(0.0f);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(AlarmManager, KindsAreIndependentAndSetReplacesTimeAndValueOnly)
{
    std::vector<Call> first, second;
    AlarmManager manager;
    manager.SetAlarm(Key(7, 1, first), 1, 5.0f);
    manager.SetAlarm(Key(7, 2, first), 2, 1.0f);
    manager.SetAlarm(Key(7, 1, second), 3, 0.5f); // same id and kind: the callback stays
    ASSERT_NE(manager.FindAlarm(Key(7, 1, first)), nullptr);
    EXPECT_EQ(manager.FindAlarm(Key(7, 1, first))->mValue, 3u);
    manager.Update(0.75f);
    EXPECT_EQ(first, (std::vector<Call>{{7, 3, false}}));
    EXPECT_TRUE(second.empty());
    manager.Update(0.75f);
    EXPECT_EQ(first.back(), (Call{7, 2, false}));
}

TEST(AlarmManager, CancelAndTeardownCallWithTheCancelledFlag)
{
    std::vector<Call> calls;
    {
        AlarmManager manager;
        EXPECT_FALSE(manager.CancelAlarm(Key(1, 1, calls)));
        EXPECT_TRUE(calls.empty());
        // Enough alarms to make the table grow several times.
        for (uint64_t id = 0; id < 100; ++id) {
            manager.SetAlarm(Key(id, 3, calls), id, 10.0f);
        }
        EXPECT_EQ(manager.GetCount(), 100u);
        EXPECT_TRUE(manager.CancelAlarm(Key(5, 3, calls)));
        EXPECT_EQ(calls, (std::vector<Call>{{5, 5, true}}));
        EXPECT_EQ(manager.FindAlarm(Key(5, 3, calls)), nullptr);
        ASSERT_NE(manager.FindAlarm(Key(99, 3, calls)), nullptr);
    }
    EXPECT_EQ(calls.size(), 100u);
    for (const Call& call : calls) {
        EXPECT_TRUE(call.cancelled);
    }
    EXPECT_EQ(AlarmManager::Get(), nullptr);
}

TEST(AlarmManager, TicksOnTheUpdater)
{
    std::vector<Call> calls;
    Pallo::Updater updater;
    AlarmManager manager;
    manager.ScheduleOn(updater);
    manager.SetAlarm(Key(1, 1, calls), 9, 0.25f);
    updater.Update(0.1f, 0.1f);
    updater.Update(0.2f, 0.1f);
    EXPECT_TRUE(calls.empty());
    updater.Update(0.3f, 0.1f);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(updater.Unschedule(reinterpret_cast<uint64_t>(&manager)));
}

} // namespace
