#include "LogCapture.h"
#include "ferro/base/FerroCppThreadManager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Quarro::Ferro::Base;
using namespace std::chrono_literals;

namespace {

// Waits until the predicate holds or the time is up; true when it held.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace

TEST(ThreadPoolConcurrency, SequentialTasksReuseIdleThreads)
{
    FerroCppThreadManager& pool = FerroCppThreadManager::getInstance();
    FerroCppThreadManager::execute([] {}, "first")->wait();
    std::this_thread::sleep_for(20ms); // the thread registers as idle just after its task
    const size_t before = pool.getThreadCount();
    std::set<pthread_t> threads;
    for (int i = 0; i < 10; ++i) {
        pthread_t ran{};
        FerroCppThreadManager::execute([&ran] { ran = pthread_self(); }, "seq")->wait();
        threads.insert(ran);
        std::this_thread::sleep_for(20ms);
    }
    // Idle threads are handed out oldest-idle first, so with one idle thread it is always that one.
    EXPECT_EQ(pool.getThreadCount(), before);
    EXPECT_LE(threads.size(), before);
}

TEST(ThreadPoolConcurrency, BusyThreadsGrowThePoolAndTheFirstIdleIsReused)
{
    std::mutex lock;
    std::condition_variable changed;
    bool releaseFirst = false, releaseSecond = false;
    pthread_t first{}, second{}, third{};
    auto a = FerroCppThreadManager::execute(
        [&] {
            first = pthread_self();
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return releaseFirst; });
        },
        "long-a");
    auto b = FerroCppThreadManager::execute(
        [&] {
            second = pthread_self();
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return releaseSecond; });
        },
        "long-b");
    {
        std::lock_guard<std::mutex> guard(lock);
        releaseSecond = true;
    }
    changed.notify_all();
    b->wait();
    std::this_thread::sleep_for(20ms);
    {
        std::lock_guard<std::mutex> guard(lock);
        releaseFirst = true;
    }
    changed.notify_all();
    a->wait();
    std::this_thread::sleep_for(20ms);
    FerroCppThreadManager::execute([&] { third = pthread_self(); }, nullptr)->wait();
    EXPECT_FALSE(pthread_equal(first, second));
    EXPECT_TRUE(pthread_equal(third, second));
}

TEST(ThreadPoolConcurrency, WaitingOnOwnTaskIsRefused)
{
    ferro_test::LogCapture capture(0);
    std::mutex lock;
    std::shared_ptr<FerroCppTask> self;
    std::atomic<bool> returned{false};
    std::unique_lock<std::mutex> hold(lock);
    self = FerroCppThreadManager::execute(
        [&] {
            std::shared_ptr<FerroCppTask> me;
            {
                std::lock_guard<std::mutex> guard(lock);
                me = self;
            }
            me->wait();
            returned = true;
        },
        "self-wait");
    hold.unlock();
    self->wait();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(capture.contains("Cannot wait on same thread"));
    capture.clear();
    self->wait(); // finished: returns at once
    EXPECT_TRUE(capture.contains("No task to wait on."));
}

TEST(TimerConcurrency, OneShotRepeatCancelAndEmpty)
{
    std::atomic<int> once{0};
    auto oneShot = FerroCppTimer::create(30, false, [&] { ++once; });
    EXPECT_TRUE(oneShot->isRunning());
    EXPECT_TRUE(eventually([&] { return once == 1; }));
    EXPECT_TRUE(eventually([&] { return !oneShot->isRunning(); }));
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(once, 1);

    std::atomic<int> repeated{0};
    auto repeating = FerroCppTimer::create(20, true, [&] { ++repeated; });
    EXPECT_TRUE(eventually([&] { return repeated >= 3; }));
    repeating->cancel();
    EXPECT_FALSE(repeating->isRunning());
    std::this_thread::sleep_for(30ms); // a call handed over just before cancel may still land
    const int after = repeated;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(repeated, after);

    std::atomic<int> never{0};
    auto cancelled = FerroCppTimer::create(50, false, [&] { ++never; });
    cancelled->cancel();
    cancelled->cancel();
    auto empty = FerroCppTimer::create(10, true, {});
    EXPECT_FALSE(empty->isRunning());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(never, 0);
}

TEST(TimerConcurrency, SlowCallbacksDoNotDelayARepeatingTimer)
{
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> calls;
    const auto start = std::chrono::steady_clock::now();
    auto timer = FerroCppTimer::create(40, true, [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(std::chrono::steady_clock::now());
        }
        std::this_thread::sleep_for(100ms); // longer than the interval: calls overlap
    });
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        return calls.size() >= 6;
    }));
    timer->cancel();
    std::lock_guard<std::mutex> guard(lock);
    // Due times advance from the schedule, not from the calls: the sixth call comes near 240 ms.
    const auto sixth = std::chrono::duration_cast<std::chrono::milliseconds>(calls[5] - start).count();
    EXPECT_GE(sixth, 235);
    EXPECT_LT(sixth, 235 + 400);
}

TEST(TimerConcurrency, ThousandTimersKeepThePoolBounded)
{
    FerroCppThreadManager::getInstance().setIdleTimeout(300ms);
    const size_t before = FerroCppThreadManager::getInstance().getThreadCount();
    std::atomic<int> fired{0};
    std::vector<std::shared_ptr<FerroCppTimer>> timers;
    for (int i = 0; i < 1000; ++i) {
        timers.push_back(FerroCppTimer::create(100 + 60 * (i % 10), false, [&fired] { ++fired; }));
    }
    // Waiting timers hold no pool thread.
    EXPECT_LE(FerroCppThreadManager::getInstance().getThreadCount(), before + 2);
    EXPECT_TRUE(eventually([&] { return fired == 1000; }));
    // Due calls borrow pool threads only while they run: far fewer than one per timer, and idle
    // threads end afterwards.
    EXPECT_LT(FerroCppThreadManager::getInstance().getThreadCount(), before + 500);
    EXPECT_TRUE(eventually([&] { return FerroCppThreadManager::getInstance().getThreadCount() <= before + 1; }));
    FerroCppThreadManager::getInstance().setIdleTimeout(10000ms);
}

TEST(TimerConcurrency, TimersFireInDueOrder)
{
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::shared_ptr<FerroCppTimer>> timers;
    // Created in scrambled order; due far enough apart that a pool thread delayed by a loaded
    // machine cannot let the next due call overtake it.
    for (int i : {5, 2, 8, 0, 9, 3, 7, 1, 6, 4}) {
        timers.push_back(FerroCppTimer::create(50 + 150 * i, false, [&, i] {
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(i);
        }));
    }
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        return order.size() == 10;
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ThreadPoolConcurrency, IdleThreadsEnd)
{
    FerroCppThreadManager& pool = FerroCppThreadManager::getInstance();
    pool.setIdleTimeout(100ms);
    std::atomic<int> running{0};
    std::atomic<bool> release{false};
    std::vector<std::shared_ptr<FerroCppTask>> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(FerroCppThreadManager::execute(
            [&] {
                ++running;
                while (!release) {
                    std::this_thread::sleep_for(1ms);
                }
            },
            "hold"));
    }
    EXPECT_TRUE(eventually([&] { return running == 6; }));
    EXPECT_GE(pool.getThreadCount(), 6u);
    release = true;
    for (auto& task : tasks) {
        task->wait();
    }
    EXPECT_TRUE(eventually([&] { return pool.getThreadCount() <= 1; }));
    // The pool grows again on demand.
    std::atomic<bool> ran{false};
    FerroCppThreadManager::execute([&] { ran = true; }, "after")->wait();
    EXPECT_TRUE(ran);
    pool.setIdleTimeout(10000ms);
}
