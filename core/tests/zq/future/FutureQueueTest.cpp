// Tests for queue-based futures and the game-thread, main-thread, manual and background future queues.
#include "zq/future/FutureQueue.h"
#include "zq/MainThreadFutureQueue.h"
#include "zq/Platform.h"
#include "zq/future/GameThreadFutureQueue.h"
#include "zq/reflect/TypeRegistry.h"

#include "uikit/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::EmptyFuture;
using zq::FutureResult;
using zq::Ref;

// Counts destructions so tests can see that dropped entries free their futures.
struct Tracked : EmptyFuture
{
    explicit Tracked(int* destroyed) : mpDestroyed(destroyed) {}
    ~Tracked() override { ++*mpDestroyed; }
    int* mpDestroyed;
};

TEST(FutureQueue, PostsRunInOrderAndPostsFromRunningWorkRunInTheSameFlush)
{
    zq::ManualFutureQueue queue;
    std::vector<std::string> log;
    queue.Post([&] { log.push_back("a"); });
    queue.Post([&] {
        log.push_back("b");
        queue.Post([&] { log.push_back("c"); });
    });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    queue.Flush();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

TEST(FutureQueue, ClearAndDestructionDropEntriesUnrunAndFreeTheirFutures)
{
    int destroyed = 0;
    int ran = 0;
    {
        zq::ManualFutureQueue queue;
        for (int i = 0; i < 40; ++i) { // several blocks' worth
            queue.Enqueue([](zq::FutureBase*) { FAIL() << "cleared entries must not run"; }, new Tracked(&destroyed));
        }
        queue.Post([&] { ++ran; });
        queue.Clear();
        EXPECT_EQ(destroyed, 40);
        EXPECT_EQ(queue.GetPendingCount(), 0u);
        queue.Flush();
        queue.Enqueue([](zq::FutureBase*) {}, new Tracked(&destroyed));
    }
    EXPECT_EQ(destroyed, 41);
    EXPECT_EQ(ran, 0);
}

TEST(Future, ResultCodesAndCallbackScheduling)
{
    zq::ManualFutureQueue queue;
    int calls = 0;
    auto count = [&](EmptyFuture* f) {
        ++calls;
        EXPECT_TRUE(f->IsFinished());
    };

    // Callback attached before finishing: the finish schedules it.
    Ref<EmptyFuture> before(new EmptyFuture);
    EXPECT_EQ(before->GetFutureResult(), FutureResult::Incomplete);
    EXPECT_FALSE(before->IsFinished());
    before->SetCallback(count);
    before->SetSucceeded(&queue);
    EXPECT_EQ(before->GetFutureResult(), FutureResult::Success);
    EXPECT_EQ(calls, 0); // only on the queue's thread
    queue.Flush();
    EXPECT_EQ(calls, 1);

    // Finished earlier: attaching schedules on the remembered queue exactly once.
    Ref<EmptyFuture> after(new EmptyFuture);
    after->SetFailed(&queue);
    EXPECT_EQ(after->GetFutureResult(), FutureResult::Failed);
    EXPECT_EQ(after->GetRememberedQueue(), &queue);
    after->SetCallback(count);
    after->PostPendingCallback(); // nothing remembered any more
    EXPECT_EQ(after->GetRememberedQueue(), nullptr);
    queue.Flush();
    EXPECT_EQ(calls, 2);

    // Cancelled, then reset to unfinished.
    Ref<EmptyFuture> cancelled(new EmptyFuture);
    cancelled->Cancel(&queue);
    EXPECT_EQ(cancelled->GetFutureResult(), FutureResult::Cancelled);
    cancelled->Reset();
    EXPECT_FALSE(cancelled->IsFinished());
    EXPECT_EQ(cancelled->GetFutureResult(), FutureResult::Incomplete);
    EXPECT_EQ(cancelled->GetRememberedQueue(), nullptr);

    // A callback finished without a queue runs at once rather than being lost.
    Ref<EmptyFuture> noQueue(new EmptyFuture);
    noQueue->SetCallback(count);
    noQueue->SetSucceeded(nullptr);
    EXPECT_EQ(calls, 3);
    queue.Flush();
    EXPECT_EQ(calls, 3);
}

TEST(Future, ReflectedTypeAndResultEnum)
{
    if (!zq::reflect::TypeRegistry::IsInitialized()) {
        zq::reflect::TypeRegistry::Init();
    }
    zq::reflect::Type* type = zq::FutureBase::StaticType();
    ASSERT_NE(type, nullptr);
    Ref<EmptyFuture> future(new EmptyFuture);
    EXPECT_EQ(future->GetType(), type);
    zq::reflect::Enum* results = zq::GetFutureResultEnum();
    ASSERT_NE(results, nullptr);
    const char* names[] = {"Incomplete", "Failed", "Success", "Cancelled", "Max"};
    for (int32_t value = 0; value < 5; ++value) {
        EXPECT_EQ(results->GetValueByName(names[value]), value) << names[value];
        EXPECT_STREQ(results->GetValueName(value), names[value]);
    }
}

TEST(GameThreadFutureQueue, PausedQueueKeepsEntriesAndRunsThemOnTheFirstFrameAfterResume)
{
    zq::GameThreadFutureQueue queue;
    int ran = 0;
    queue.Post([&] { ++ran; });
    queue.OnFrame();
    EXPECT_EQ(ran, 1);
    queue.Pause();
    queue.Post([&] { ++ran; });
    queue.OnFrame();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    queue.Resume();
    queue.OnFrame();
    EXPECT_EQ(ran, 2);
}

TEST(GameThreadFutureQueue, FrameNotificationFlushesWhileRegistered)
{
    int ran = 0;
    {
        zq::GameThreadFutureQueue queue;
        queue.Post([&] { ++ran; });
        zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
        EXPECT_EQ(ran, 1);
        queue.Post([&] { ++ran; });
    }
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnFrame); // unregistered: nothing
    EXPECT_EQ(ran, 1);
}

// A main thread of the test's own: closures handed to it run when the test says.
struct CollectingDispatcher
{
    std::vector<std::function<void()>> mPending;
    void RunAll()
    {
        auto pending = std::move(mPending);
        for (auto& fn : pending) {
            fn();
        }
    }
};

TEST(MainThreadFutureQueue, EveryEnqueueSchedulesOneFlushAndLateFlushesFindItEmpty)
{
    CollectingDispatcher main;
    int ran = 0;
    {
        zq::MainThreadFutureQueue queue([&](std::function<void()> fn) { main.mPending.push_back(std::move(fn)); });
        queue.Post([&] { ++ran; });
        queue.Post([&] { ++ran; });
        EXPECT_EQ(main.mPending.size(), 2u);
        EXPECT_EQ(ran, 0);
        main.RunAll();
        EXPECT_EQ(ran, 2);
        queue.Post([&] { ++ran; });
    }
    // The queue is gone: its scheduled flush does nothing.
    main.RunAll();
    EXPECT_EQ(ran, 2);
}

TEST(MainThreadFutureQueueConcurrency, PostAndWaitFromAnotherThreadReturnsAfterTheMainRunLoopFlushed)
{
    host::uikit::MainRunLoop loop;
    loop.BindToCurrentThread();
    zq::MainThreadFutureQueue queue;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    const std::thread::id mainId = std::this_thread::get_id();
    std::thread frame([&] {
        queue.PostAndWait([&] { ranOnMain = std::this_thread::get_id() == mainId; });
        EXPECT_TRUE(ranOnMain.load());
        returned = true;
    });
    EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }, 30.0));
    frame.join();
    EXPECT_TRUE(ranOnMain.load());
}

TEST(FutureQueueConcurrency, CallbacksRunOnTheBackgroundWorkerAndPostsFromManyThreadsAllRun)
{
    zq::BackgroundThreadFutureQueue queue;
    EXPECT_FALSE(queue.IsWorkerStarted());
    const std::thread::id self = std::this_thread::get_id();

    Ref<EmptyFuture> future(new EmptyFuture);
    zq::ThreadMonitor called{0};
    std::atomic<bool> onWorker{false};
    future->SetCallback([&](EmptyFuture* f) {
        onWorker = std::this_thread::get_id() != self && f->GetFutureResult() == FutureResult::Success;
        called.SetCondition(1);
    });
    future->SetSucceeded(&queue);
    called.WaitAndSet(1, 1);
    EXPECT_TRUE(onWorker.load());
    EXPECT_TRUE(queue.IsWorkerStarted());

    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                queue.Post([&] { ++ran; });
            }
            queue.PostAndWait([&] { ++ran; });
        });
    }
    for (auto& t : posters) {
        t.join();
    }
    EXPECT_EQ(ran.load(), 404);
}

TEST(FutureQueueConcurrency, CallbackAttachedWhileAnotherThreadFinishesRunsExactlyOnce)
{
    zq::ManualFutureQueue queue;
    for (int round = 0; round < 200; ++round) {
        Ref<EmptyFuture> future(new EmptyFuture);
        std::atomic<int> calls{0};
        std::thread finisher([&] { future->SetSucceeded(&queue); });
        future->SetCallback([&](EmptyFuture*) { ++calls; });
        finisher.join();
        queue.Flush();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
    }
}

} // namespace
