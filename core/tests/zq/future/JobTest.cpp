// Tests for jobs, job queues, the thread registry and job threads.
#include "zq/future/Job.h"
#include "zq/IThread.h"
#include "zq/future/JobQueue.h"
#include "zq/future/JobThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::IThread;
using zq::Ref;
using zq::thalo::CreateJob;
using zq::thalo::Job;
using zq::thalo::JobQueue;
using zq::thalo::JobSystem;
using zq::thalo::JobWaitHandle;

void EnsureJobSystem()
{
    if (!JobSystem::IsRunning()) {
        JobSystem::Init(2);
    }
}

// Counts live instances of a job's capture, to see that jobs are destroyed.
struct Tracked
{
    static inline std::atomic<int> sLive{0};
    Tracked() { ++sLive; }
    Tracked(const Tracked&) { ++sLive; }
    ~Tracked() { --sLive; }
};

TEST(Job, AnyThreadIndexRunsInsideDispatchOnEveryThread)
{
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t ranOn = 0;
        auto run = [&] {
            Ref<Job> job = CreateJob(zq::thalo::kThreadAny, [&] { ranOn = IThread::GetCurrentThreadId(); });
            Job::Dispatch(job.Get());
            EXPECT_TRUE(job->IsDone());
            EXPECT_EQ(job->GetStatus(), zq::FutureResult::Success);
            EXPECT_EQ(ranOn, IThread::GetCurrentThreadId());
        };
        if (pass == 0) {
            run();
        } else {
            std::thread(run).join();
        }
    }
}

TEST(Job, DefaultIndexIsThePool)
{
    Ref<Job> job = CreateJob(zq::thalo::kThreadDefault, [] {});
    EXPECT_EQ(job->GetThreadIndex(), 4);
}

TEST(Job, QueueRunsNewestFirst)
{
    // A custom queue served by this thread only.
    JobQueue* queue = zq::thalo::CreateCustomQueue(-7);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(zq::thalo::GetThreadQueue(-7), queue);
    std::string order;
    std::vector<Ref<Job>> jobs;
    for (char c : std::string("ABC")) {
        jobs.push_back(CreateJob(-7, [&order, c] { order += c; }));
        JobQueue::Push(queue, jobs.back().Get(), true);
    }
    EXPECT_EQ(queue->GetCount(), 3);
    JobQueue::Process(queue);
    EXPECT_EQ(order, "CBA");
    EXPECT_EQ(queue->GetCount(), 0);
    // Process registered this thread for -7: dispatching here now runs at once.
    EXPECT_TRUE(zq::thalo::IsOnThread(-7));
    bool ran = false;
    Job::Dispatch(CreateJob(-7, [&] { ran = true; }).Get());
    EXPECT_TRUE(ran);
}

TEST(Job, CustomIndexWithoutQueueIsCancelled)
{
    Ref<Job> job = CreateJob(-12345, [] { FAIL() << "no thread serves this index"; });
    Job::Dispatch(job.Get());
    EXPECT_TRUE(job->IsDone());
    EXPECT_EQ(job->GetStatus(), zq::FutureResult::Cancelled);
}

// The render thread runs its jobs at once; others wait for its next frame.
TEST(JobConcurrency, RenderIndexRunsAtOnceOnlyOnTheRenderThread)
{
    JobQueue* render = zq::thalo::GetThreadQueue(1);
    std::atomic<int> ranInline{0};
    uint64_t renderId = 0;
    std::thread renderThread([&] {
        renderId = IThread::GetCurrentThreadId();
        zq::thalo::RegisterThread(1, renderId);
        Ref<Job> job = CreateJob(1, [&] { ++ranInline; });
        Job::Dispatch(job.Get());
        EXPECT_TRUE(job->IsDone());
    });
    renderThread.join();
    EXPECT_EQ(ranInline.load(), 1);

    uint64_t ranOn = 0;
    Ref<Job> later = CreateJob(1, [&] { ranOn = IThread::GetCurrentThreadId(); });
    Job::Dispatch(later.Get());
    EXPECT_FALSE(later->IsDone());
    EXPECT_EQ(render->GetCount(), 1);
    std::thread nextFrame([&] {
        zq::thalo::RegisterThread(1, IThread::GetCurrentThreadId());
        JobQueue::Process(render);
    });
    nextFrame.join();
    EXPECT_TRUE(later->IsDone());
    EXPECT_NE(ranOn, 0u);
    EXPECT_NE(ranOn, IThread::GetCurrentThreadId());
}

TEST(JobConcurrency, InitStartsNamedRunningJobThreads)
{
    EnsureJobSystem();
    ASSERT_EQ(JobSystem::GetThreadCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(JobSystem::GetThread(i)->GetState(), zq::thalo::JobThread::kRunning);
        EXPECT_EQ(std::string(JobSystem::GetThread(i)->GetName()), "JobThread" + std::to_string(i));
    }
    std::string seenName;
    Ref<Job> job = CreateJob(zq::thalo::kThreadDefault, [&] {
        EXPECT_TRUE(zq::thalo::IsOnThread(4));
        seenName = IThread::GetCurrentThreadName();
    });
    Job::Dispatch(job.Get());
    job->Wait();
    EXPECT_TRUE(seenName == "JobThread0" || seenName == "JobThread1") << seenName;
    EXPECT_FALSE(zq::thalo::IsOnThread(4));
}

TEST(JobConcurrency, PoolJobDispatchedOnAJobThreadRunsInline)
{
    EnsureJobSystem();
    std::atomic<bool> innerInline{false};
    Ref<Job> outer = CreateJob(4, [&] {
        bool ran = false;
        Job::Dispatch(CreateJob(4, [&] { ran = true; }).Get());
        innerInline = ran;
    });
    Job::Dispatch(outer.Get());
    outer->Wait();
    EXPECT_TRUE(innerInline.load());
}

TEST(Job, DisabledQueueKeepsItsJobsUntilEnabled)
{
    JobQueue* tick = zq::thalo::GetThreadQueue(2);
    zq::thalo::RegisterThread(2, IThread::GetCurrentThreadId() + 1); // some other thread
    int ran = 0;
    Ref<Job> job = CreateJob(2, [&] { ++ran; });
    Job::Dispatch(job.Get());
    tick->SetEnabled(false);
    JobQueue::Process(tick);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(tick->GetCount(), 1);
    tick->SetEnabled(true);
    JobQueue::Process(tick);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(job->IsDone());
}

TEST(JobConcurrency, JobAfterWaitHandleOverThreeJobsIsDispatchedOnceAfterTheThird)
{
    EnsureJobSystem();
    std::atomic<int> done{0};
    std::atomic<int> after{0};
    std::atomic<int> doneWhenAfterRan{-1};
    std::vector<Ref<Job>> deps;
    for (int i = 0; i < 3; ++i) {
        deps.push_back(CreateJob(4, [&] { ++done; }));
    }
    Ref<JobWaitHandle> all = JobWaitHandle::WhenAll({deps[0].Get(), deps[1].Get(), deps[2].Get()});
    Ref<Job> last = CreateJob(4, [&] {
        doneWhenAfterRan = done.load();
        ++after;
    });
    JobWaitHandle::Then(all.Get(), last.Get());
    for (auto& d : deps) {
        Job::Dispatch(d.Get());
    }
    last->Wait();
    EXPECT_EQ(after.load(), 1);
    EXPECT_EQ(doneWhenAfterRan.load(), 3);
}

TEST(Job, NextJobRunsAfterSuccessAndGetsTheStatusOnFailure)
{
    std::string order;
    Ref<Job> first = CreateJob(zq::thalo::kThreadAny, [&] { order += '1'; });
    Ref<Job> second = CreateJob(zq::thalo::kThreadAny, [&] { order += '2'; });
    first->SetNext(second.Get());
    Job::Dispatch(first.Get());
    EXPECT_EQ(order, "12");
    EXPECT_TRUE(second->IsDone());

    order.clear();
    int handled = 0;
    Ref<Job> failing = CreateJob(zq::thalo::kThreadAny, [&](Job& self) {
        order += 'F';
        self.SetStatus(zq::FutureResult::Failed);
    });
    failing->SetCompletionHandler(zq::thalo::kThreadAny, [&] { ++handled; });
    Ref<Job> skipped = CreateJob(zq::thalo::kThreadAny, [&] { order += 'S'; });
    failing->SetNext(skipped.Get());
    Job::Dispatch(failing.Get());
    // The completion path runs without locking against the job's own Execute.
    EXPECT_EQ(order, "F");
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(failing->IsDone());
    EXPECT_EQ(failing->GetStatus(), zq::FutureResult::Failed);
    EXPECT_TRUE(skipped->IsDone());
    EXPECT_EQ(skipped->GetStatus(), zq::FutureResult::Failed);
}

TEST(JobConcurrency, FailedPoolJobWakesItsWaiter)
{
    EnsureJobSystem();
    Ref<Job> job = CreateJob(4, [](Job& self) { self.SetStatus(zq::FutureResult::Cancelled); });
    Job::Dispatch(job.Get());
    job->Wait();
    EXPECT_EQ(job->GetStatus(), zq::FutureResult::Cancelled);
}

// Shutdown with work still queued: every queued job is cancelled and released (its
// capture destroyed), its waiter wakes, and pool jobs dispatched later are cancelled.
TEST(JobConcurrency, ShutdownCancelsQueuedJobsAndReleasesThem)
{
    EnsureJobSystem();
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    // Keep both job threads busy so that the next jobs stay queued.
    std::vector<Ref<Job>> blockers;
    for (int i = 0; i < 2; ++i) {
        blockers.push_back(CreateJob(4, [&] {
            started = true;
            while (!release.load()) {
                IThread::Sleep(0.001f);
            }
        }));
        Job::Dispatch(blockers.back().Get());
    }
    while (!started.load()) {
        IThread::Sleep(0.001f);
    }
    const int liveBefore = Tracked::sLive.load();
    std::atomic<int> ran{0};
    Ref<Job> waited = CreateJob(4, [&, t = Tracked()] { ++ran; });
    Job::Dispatch(waited.Get());
    for (int i = 0; i < 50; ++i) {
        Job::Dispatch(CreateJob(4, [&, t = Tracked()] { ++ran; }).Get());
    }
    Job::Dispatch(CreateJob(3, [&, t = Tracked()] { ++ran; }).Get()); // a frame job nobody runs
    std::thread waiter([&] { waited->Wait(); });
    release = true;
    JobSystem::Shutdown();
    waiter.join();
    EXPECT_FALSE(JobSystem::IsRunning());
    EXPECT_TRUE(waited->IsDone());
    const int ranBeforeShutdown = ran.load();
    EXPECT_LE(ranBeforeShutdown, 52);
    if (ran.load() == 0) {
        EXPECT_EQ(waited->GetStatus(), zq::FutureResult::Cancelled);
    }
    waited.Reset();
    EXPECT_EQ(Tracked::sLive.load(), liveBefore);
    EXPECT_EQ(zq::thalo::GetThreadQueue(4)->GetCount(), 0);
    EXPECT_EQ(zq::thalo::GetThreadQueue(3)->GetCount(), 0);

    Ref<Job> late = CreateJob(4, [&] { ++ran; });
    Job::Dispatch(late.Get());
    EXPECT_TRUE(late->IsDone());
    EXPECT_EQ(late->GetStatus(), zq::FutureResult::Cancelled);
    EXPECT_EQ(ran.load(), ranBeforeShutdown);

    // The system starts again.
    JobSystem::Init(2);
    Ref<Job> again = CreateJob(4, [&] { ++ran; });
    Job::Dispatch(again.Get());
    again->Wait();
    EXPECT_EQ(again->GetStatus(), zq::FutureResult::Success);
}

// Several producers and both job threads. Every job runs once, is completed once, and
// every continuation (added before dispatch, racing with completion, or through a wait
// handle) is told exactly once. A lost wake-up of the job threads shows as a hang of
// a dispatch-and-wait round.
TEST(JobConcurrency, StressEveryFutureCompletedOnceEveryContinuationOnce)
{
    EnsureJobSystem();
    constexpr int kProducers = 4;
    constexpr int kRounds = 600;
    constexpr int kBatch = 6;
    constexpr int kJobs = kProducers * kRounds * kBatch;

    struct Counting : zq::thalo::Future
    {
        std::atomic<int> mCalls{0};
        void OnDependencyComplete() override { mCalls.fetch_add(1, std::memory_order_relaxed); }
    };

    std::vector<std::atomic<int>> runs(kJobs);
    std::vector<Ref<Counting>> before(kJobs);
    std::vector<Ref<Counting>> racing(kJobs);
    std::vector<std::atomic<int>> thenRuns(kProducers * kRounds);
    std::atomic<int> failures{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int r = 0; r < kRounds; ++r) {
                const int round = p * kRounds + r;
                Ref<Job> batch[kBatch];
                for (int b = 0; b < kBatch; ++b) {
                    const int id = round * kBatch + b;
                    // Mostly pool jobs; a few run on the producer itself.
                    const int32_t target = b == kBatch - 1 ? zq::thalo::kThreadAny : 4;
                    batch[b] = CreateJob(target, [&runs, id] { runs[id].fetch_add(1, std::memory_order_relaxed); });
                    before[id] = Ref<Counting>(new Counting());
                    racing[id] = Ref<Counting>(new Counting());
                    zq::thalo::Future::AddContinuation(batch[b].Get(), before[id].Get());
                }
                Ref<JobWaitHandle> all = JobWaitHandle::WhenAll(
                    {batch[0].Get(), batch[1].Get(), batch[2].Get(), batch[3].Get(), batch[4].Get(), batch[5].Get()});
                Ref<Job> then =
                    CreateJob(4, [&thenRuns, round] { thenRuns[round].fetch_add(1, std::memory_order_relaxed); });
                JobWaitHandle::Then(all.Get(), then.Get());
                for (int b = 0; b < kBatch; ++b) {
                    Job::Dispatch(batch[b].Get());
                    // Races with the job's completion on a job thread.
                    zq::thalo::Future::AddContinuation(batch[b].Get(), racing[round * kBatch + b].Get());
                }
                all->Wait();
                then->Wait();
                for (int b = 0; b < kBatch; ++b) {
                    if (!batch[b]->IsDone() || batch[b]->GetStatus() != zq::FutureResult::Success) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // A completion wakes its waiters before it tells the rest of its continuations, so the
    // last rounds' continuations may still be on their way on a job thread: let them land
    // (bounded) before counting. A lost one still shows as a count of 0.
    const auto settleBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto settled = [&] {
        for (int i = 0; i < kJobs; ++i) {
            if (before[i]->mCalls.load() == 0 || racing[i]->mCalls.load() == 0) {
                return false;
            }
        }
        return true;
    };
    while (!settled() && std::chrono::steady_clock::now() < settleBy) {
        std::this_thread::yield();
    }
    int bad = 0;
    for (int i = 0; i < kJobs; ++i) {
        bad += runs[i].load() != 1 || before[i]->mCalls.load() != 1 || racing[i]->mCalls.load() != 1;
    }
    EXPECT_EQ(bad, 0);
    int badThen = 0;
    for (auto& t : thenRuns) {
        badThen += t.load() != 1;
    }
    EXPECT_EQ(badThen, 0);
}

// Idle job threads woken by single pushes: each round trip needs its own wake-up.
TEST(JobConcurrency, EveryPushIsSeenByIdleJobThreads)
{
    EnsureJobSystem();
    std::vector<std::thread> producers;
    std::atomic<int> ran{0};
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                Ref<Job> job = CreateJob(4, [&] { ran.fetch_add(1, std::memory_order_relaxed); });
                Job::Dispatch(job.Get());
                job->Wait();
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_EQ(ran.load(), 3000);
}

} // namespace
