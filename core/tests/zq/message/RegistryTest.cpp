// Tests for the message registry: subscribing, posting, releasing and delivery to other threads.
#include "zq/message/Registry.h"
#include "zq/IThread.h"
#include "zq/SystemShutdownItem.h"
#include "zq/future/JobQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using zq::IThread;
using zq::message::Post;
using zq::message::Subscribe;
using zq::message::SubscriptionList;

struct Unheard
{
    int mValue;
};

struct Ping
{
    int mValue;
};

struct Named
{
    std::string mText;
};

TEST(MessageRegistry, PostWithoutSubscribersCreatesNoEvent)
{
    Post(Unheard{1});
    EXPECT_EQ(zq::message::FindEvent(typeid(Unheard)), nullptr);
}

TEST(MessageRegistry, EverySubscriberReceivesOnThePostingThread)
{
    SubscriptionList first;
    SubscriptionList second;
    int firstSum = 0;
    int secondSum = 0;
    uint64_t firstOn = 0;
    Subscribe<Ping>(first, [&](const Ping& p) {
        firstSum += p.mValue;
        firstOn = IThread::GetCurrentThreadId();
    });
    Subscribe<Ping>(second, [&](const Ping& p) { secondSum += p.mValue; });
    EXPECT_NE(zq::message::FindEvent(typeid(Ping)), nullptr);
    Post(Ping{2});
    Post(Ping{3});
    EXPECT_EQ(firstSum, 5);
    EXPECT_EQ(secondSum, 5);
    EXPECT_EQ(firstOn, IThread::GetCurrentThreadId());

    // Releasing one list stops only its handlers.
    first.Release();
    EXPECT_TRUE(first.IsEmpty());
    Post(Ping{10});
    EXPECT_EQ(firstSum, 5);
    EXPECT_EQ(secondSum, 15);
}

TEST(MessageRegistry, ListEndsEverySubscriptionWhenDestroyed)
{
    int calls = 0;
    {
        SubscriptionList list;
        Subscribe<Ping>(list, [&](const Ping&) { ++calls; });
        Subscribe<Ping>(list, [&](const Ping&) { ++calls; });
        Post(Ping{0});
        EXPECT_EQ(calls, 2);
    }
    Post(Ping{0});
    EXPECT_EQ(calls, 2);
}

// Posts from several threads reach a subscriber made on another thread, each on its
// poster's thread; a subscriber bound to the frame thread gets its own copy there.
TEST(MessageRegistryConcurrency, PostsFromOtherThreadsReachSubscribers)
{
    SubscriptionList list;
    std::atomic<int> sum{0};
    std::atomic<int> onPoster{0};
    Subscribe<Ping>(list, [&](const Ping& p) {
        sum += p.mValue;
        onPoster += 1;
    });
    std::string framed;
    Subscribe<Named>(
        list, [&](const Named& n) { framed += n.mText; }, zq::thalo::kThreadFrame);
    zq::thalo::RegisterThread(3, IThread::GetCurrentThreadId() + 0x20000);

    std::thread posters[3];
    for (int t = 0; t < 3; ++t) {
        posters[t] = std::thread([t] {
            for (int i = 0; i < 100; ++i) {
                Post(Ping{1});
            }
            Named message{std::string(1, static_cast<char>('a' + t))};
            Post(message);
            message.mText = "gone"; // the frame job holds its own copy
        });
    }
    for (auto& p : posters) {
        p.join();
    }
    EXPECT_EQ(sum.load(), 300);
    EXPECT_EQ(framed, "");
    zq::thalo::RegisterThread(3, IThread::GetCurrentThreadId());
    zq::thalo::JobQueue::Process(zq::thalo::GetThreadQueue(3));
    std::sort(framed.begin(), framed.end());
    EXPECT_EQ(framed, "abc");
}

TEST(MessageRegistryDeathTest, ReleaseAfterShutdownBeganLeavesTheListUntouched)
{
    EXPECT_EXIT(
        {
            auto* list = new SubscriptionList();
            int calls = 0;
            Subscribe<Ping>(*list, [&](const Ping&) { ++calls; });
            zq::SetSystemShuttingDown();
            list->Release();
            Post(Ping{1});
            std::exit(list->IsEmpty() || calls != 1 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MessageRegistryDeathTest, RegistryReleaseEndsEverySubscription)
{
    EXPECT_EXIT(
        {
            SubscriptionList list;
            int calls = 0;
            Subscribe<Ping>(list, [&](const Ping&) { ++calls; });
            zq::message::Registry::Release();
            Post(Ping{1});
            list.Release(); // harmless after the registry is gone
            std::exit(calls == 0 && zq::message::FindEvent(typeid(Ping)) == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
