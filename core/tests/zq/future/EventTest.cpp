// Tests for events and keyed events: binding, raising, changes during a raise, thread delivery.
#include "zq/future/Event.h"
#include "zq/IThread.h"
#include "zq/future/JobQueue.h"
#include "zq/util/StableList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::IThread;
using zq::Ref;
using zq::thalo::EventBase;
using zq::thalo::EventBinder;
using zq::thalo::KeyedEventBase;
using zq::thalo::kThreadAny;

using IntEvent = EventBase<int>;

// Makes the calling thread thread 0 and some other thread thread 1 for one test.
struct EventFixture : ::testing::Test
{
    void SetUp() override
    {
        zq::thalo::RegisterThread(0, IThread::GetCurrentThreadId());
        zq::thalo::RegisterThread(1, IThread::GetCurrentThreadId() + 0x10000);
    }
};

TEST(StableList, ChunksDoubleAndEntriesKeepTheirAddresses)
{
    zq::thalo::StableList<int> list;
    int* first[4];
    for (int i = 0; i < 4; ++i) {
        list.EmplaceBack(i);
        first[i] = &list[i];
    }
    EXPECT_EQ(list.GetCapacity(), 4u);
    list.EmplaceBack(4);
    EXPECT_EQ(list.GetChunkCount(), 2u);
    EXPECT_EQ(list.GetCapacity(), 12u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(&list[i], first[i]);
        EXPECT_EQ(list[i], i);
    }
    for (int i = 5; i < 100; ++i) {
        list.EmplaceBack(i);
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(list[i], i);
    }
    EXPECT_EQ(zq::thalo::StableList<int>::ChunkOf(3), 0u);
    EXPECT_EQ(zq::thalo::StableList<int>::ChunkOf(4), 1u);
    EXPECT_EQ(zq::thalo::StableList<int>::ChunkOf(11), 1u);
    EXPECT_EQ(zq::thalo::StableList<int>::ChunkOf(12), 2u);
    list.PopBack(90);
    EXPECT_EQ(list.GetCount(), 10u);
}

TEST_F(EventFixture, SameThreadSubscribersRunSynchronouslyInBindingOrder)
{
    Ref<IntEvent> event(new IntEvent());
    std::string calls;
    EventBinder a, b, c;
    event->Bind(
        a, [&](int v) { calls += "a" + std::to_string(v); }, 0);
    event->Bind(
        b, [&](int v) { calls += "b" + std::to_string(v); }, kThreadAny);
    event->Bind(
        c, [&](int v) { calls += "c" + std::to_string(v); }, 0);
    event->Raise(1);
    EXPECT_EQ(calls, "a1b1c1");
    // Removing a outside a raise moves the last entry (c) into its place.
    a.Unbind();
    EXPECT_FALSE(a.IsBound());
    EXPECT_EQ(c.GetIndex(), 0u);
    calls.clear();
    event->Raise(2);
    EXPECT_EQ(calls, "c2b2");
}

TEST_F(EventFixture, HandlerUnbindingItselfIsRemovedWhenTheRaiseEnds)
{
    Ref<IntEvent> event(new IntEvent());
    std::string calls;
    EventBinder a, b, c;
    event->Bind(
        a,
        [&](int) {
            calls += 'a';
            a.Unbind();
            EXPECT_FALSE(a.IsBound());             // reset at once
            EXPECT_EQ(event->GetEntryCount(), 3u); // removed only when the raise ends
            event->Raise(0);                       // a nested raise no longer calls a
        },
        0);
    event->Bind(
        b, [&](int) { calls += 'b'; }, 0);
    event->Bind(
        c, [&](int) { calls += 'c'; }, 0);
    event->Raise(0);
    EXPECT_EQ(calls, "abcbc");
    EXPECT_EQ(event->GetEntryCount(), 2u);
    EXPECT_EQ(c.GetIndex(), 0u);
    EXPECT_EQ(b.GetIndex(), 1u);
    calls.clear();
    event->Raise(0);
    EXPECT_EQ(calls, "cb");
}

TEST_F(EventFixture, SeveralRemovalsDuringARaiseLeaveOnlyLiveEntries)
{
    Ref<IntEvent> event(new IntEvent());
    std::vector<std::unique_ptr<EventBinder>> binders;
    std::string calls;
    for (int i = 0; i < 9; ++i) {
        binders.push_back(std::make_unique<EventBinder>());
        event->Bind(
            *binders.back(), [&calls, i](int) { calls += static_cast<char>('0' + i); }, 0);
    }
    EventBinder remover;
    event->Bind(
        remover,
        [&](int) {
            for (int i : {3, 8, 0, 5}) {
                binders[i]->Unbind();
            }
        },
        0);
    event->Raise(0);
    EXPECT_EQ(event->GetEntryCount(), 6u);
    calls.clear();
    event->Raise(0);
    std::string sorted = calls;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "12467");
    for (int i : {1, 2, 4, 6, 7}) {
        EXPECT_TRUE(binders[i]->IsBound());
        EXPECT_LT(binders[i]->GetIndex(), 6u);
    }
}

TEST_F(EventFixture, HandlerBindingDuringARaiseIsCalledFromTheNextRaise)
{
    Ref<IntEvent> event(new IntEvent());
    int added = 0;
    EventBinder first, second;
    event->Bind(
        first,
        [&](int) {
            if (!second.IsBound()) {
                event->Bind(
                    second, [&](int) { ++added; }, 0);
            }
        },
        0);
    event->Raise(0);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(second.IsBound());
    event->Raise(0);
    EXPECT_EQ(added, 1);
}

TEST_F(EventFixture, OtherThreadGetsOneJobPerRaiseCallingAllItsSubscribers)
{
    Ref<IntEvent> event(new IntEvent());
    zq::thalo::JobQueue* render = zq::thalo::GetThreadQueue(1);
    const int32_t queued = render->GetCount();
    std::atomic<int> sum{0};
    EventBinder b[3];
    for (auto& binder : b) {
        event->Bind(
            binder, [&](int v) { sum += v; }, 1);
    }
    event->Raise(5);
    EXPECT_EQ(render->GetCount(), queued + 1);
    EXPECT_EQ(sum.load(), 0);
    std::thread renderThread([&] {
        zq::thalo::RegisterThread(1, IThread::GetCurrentThreadId());
        zq::thalo::JobQueue::Process(render);
    });
    renderThread.join();
    EXPECT_EQ(sum.load(), 15);
}

TEST_F(EventFixture, KeyedRaiseReachesOnlyItsKey)
{
    using Keyed = KeyedEventBase<int, std::string>;
    Ref<Keyed> event(new Keyed());
    std::vector<std::string> got;
    EventBinder k1, k2, k1Render, k2Render;
    event->Bind(
        1, k1, [&](const int& key, std::string s) { got.push_back(std::to_string(key) + s); }, 0);
    event->Bind(
        2, k2, [&](const int& key, std::string s) { got.push_back(std::to_string(key) + s); }, 0);
    std::atomic<int> renderCalls{0};
    int renderKey = 0;
    event->Bind(
        1, k1Render, [&](const int& key, std::string) { ++renderCalls, renderKey = key; }, 1);
    event->Bind(
        2, k2Render, [&](const int&, std::string) { renderCalls += 100; }, 1);
    event->Raise(1, "x");
    EXPECT_EQ(got, std::vector<std::string>{"1x"});
    std::thread renderThread([&] {
        zq::thalo::RegisterThread(1, IThread::GetCurrentThreadId());
        zq::thalo::JobQueue::Process(zq::thalo::GetThreadQueue(1));
    });
    renderThread.join();
    EXPECT_EQ(renderCalls.load(), 1);
    EXPECT_EQ(renderKey, 1);
}

TEST_F(EventFixture, BindersAndEventLifetimes)
{
    {
        EventBinder unbound; // destroying an unbound binder does nothing
    }
    EventBinder kept;
    int calls = 0;
    {
        Ref<IntEvent> event(new IntEvent());
        event->Bind(
            kept, [&](int) { ++calls; }, 0);
        EXPECT_TRUE(kept.IsBound());
        // Moving a binder moves the subscription.
        EventBinder moved(std::move(kept));
        EXPECT_FALSE(kept.IsBound());
        event->Raise(0);
        EXPECT_EQ(calls, 1);
        kept = std::move(moved);
        event->Raise(0);
        EXPECT_EQ(calls, 2);
    }
    // The event died: its binder was reset.
    EXPECT_FALSE(kept.IsBound());
}

TEST_F(EventFixture, InvalidThreadIndexIsRefused)
{
    Ref<IntEvent> event(new IntEvent());
    EventBinder b;
    event->Bind(
        b, [](int) {}, 5);
    EXPECT_FALSE(b.IsBound());
    EXPECT_EQ(event->GetEntryCount(), 0u);
    event->Bind(
        b, [](int) { FAIL(); }, -1); // stored, never delivered
    event->Raise(0);
}

// Raises on several threads while subscribers come and go on others.
TEST(EventConcurrency, RaisesSurviveConcurrentBindAndUnbind)
{
    Ref<IntEvent> event(new IntEvent());
    std::atomic<int> stable{0};
    EventBinder always;
    event->Bind(
        always, [&](int) { stable.fetch_add(1, std::memory_order_relaxed); }, kThreadAny);
    std::vector<std::thread> churn;
    for (int t = 0; t < 2; ++t) {
        churn.emplace_back([&] {
            std::atomic<int> mine{0};
            // Bounded: removals made while raises overlap wait for the last raiser to leave.
            for (int round = 0; round < 300; ++round) {
                EventBinder b[4];
                for (auto& binder : b) {
                    event->Bind(
                        binder, [&](int) { mine.fetch_add(1, std::memory_order_relaxed); }, kThreadAny);
                }
                b[1].Unbind();
            }
        });
    }
    constexpr int kRaises = 3000;
    std::vector<std::thread> raisers;
    for (int t = 0; t < 3; ++t) {
        raisers.emplace_back([&] {
            for (int i = 0; i < kRaises; ++i) {
                event->Raise(i);
            }
        });
    }
    for (auto& r : raisers) {
        r.join();
    }
    for (auto& c : churn) {
        c.join();
    }
    event->Raise(0); // the last reader applies what is still pending
    EXPECT_EQ(stable.load(), 3 * kRaises + 1);
    EXPECT_EQ(event->GetEntryCount(), 1u);
    EXPECT_EQ(always.GetIndex(), 0u);
}

} // namespace
