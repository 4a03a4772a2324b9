// Tests for job futures: pools, waiting, completion, continuations and wait handles.
#include "zq/future/Future.h"
#include "zq/IThread.h"
#include "zq/future/BlockPool.h"
#include "zq/future/Job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using zq::Ref;
using zq::thalo::Future;
using zq::thalo::JobWaitHandle;

// A future that counts how often it is told a dependency completed.
struct Counting : Future
{
    std::atomic<int> mCalls{0};
    std::atomic<uint64_t> mCaller{0};
    void OnDependencyComplete() override
    {
        mCaller = zq::IThread::GetCurrentThreadId();
        ++mCalls;
    }
};

struct Big : Future
{
    char mPayload[1025 - sizeof(Future)];
};

TEST(BlockPool, FreedBlockIsReusedAndZeroFilledAgain)
{
    static constinit zq::thalo::BlockPool pool(48, 8);
    auto* first = static_cast<unsigned char*>(pool.AllocateZeroed());
    EXPECT_TRUE(std::all_of(first, first + 48, [](unsigned char c) { return c == 0; }));
    std::memset(first, 0xAB, 48);
    pool.Free(first);
    auto* again = static_cast<unsigned char*>(pool.AllocateZeroed());
    EXPECT_EQ(again, first);
    EXPECT_TRUE(std::all_of(again, again + 48, [](unsigned char c) { return c == 0; }));
    EXPECT_EQ(pool.GetCarvedCount(), 1u);
    // A kept block keeps its contents.
    again[0] = 7;
    pool.Free(again, true);
    auto* kept = static_cast<unsigned char*>(pool.AllocateZeroed());
    EXPECT_EQ(kept[0], 7);
    pool.Free(kept);
}

TEST(BlockPool, ManyBlocksGetDistinctAddressesAcrossChunks)
{
    static constinit zq::thalo::BlockPool pool(16, 8);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) {
        blocks.push_back(pool.Allocate());
    }
    std::vector<void*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (void* b : blocks) {
        pool.Free(b);
    }
    for (int i = 0; i < 1000; ++i) {
        blocks[i] = pool.Allocate();
    }
    EXPECT_EQ(pool.GetCarvedCount(), 1000u);
    for (void* b : blocks) {
        pool.Free(b);
    }
}

// Threads allocate, own a block for a moment and free it; a block handed to two owners
// at once (the ABA fault of a lock-free free list) shows as a foreign stamp.
TEST(BlockPoolConcurrency, NoBlockHasTwoOwners)
{
    static constinit zq::thalo::BlockPool pool(16, 8);
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::array<void*, 4> held{};
            for (int r = 0; r < kRounds; ++r) {
                auto*& slot = held[r % held.size()];
                if (slot != nullptr) {
                    auto* stamp = static_cast<std::atomic<int>*>(slot);
                    if (stamp->load(std::memory_order_relaxed) != t + 1) {
                        ++faults;
                    }
                    stamp->store(0, std::memory_order_relaxed);
                    pool.Free(slot);
                }
                // Zeroed: fresh arena memory is not, and a second owner's zeroing
                // shows at the first owner's check.
                slot = pool.AllocateZeroed();
                auto* stamp = static_cast<std::atomic<int>*>(slot);
                if (stamp->exchange(t + 1, std::memory_order_relaxed) != 0) {
                    ++faults;
                }
            }
            for (void* b : held) {
                static_cast<std::atomic<int>*>(b)->store(0, std::memory_order_relaxed);
                pool.Free(b);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(faults.load(), 0);
}

TEST(FuturePool, SizeClasses)
{
    struct Case
    {
        size_t size;
        int cls;
    };
    for (const Case& c : {Case{1, 5}, Case{128, 5}, Case{129, 1}, Case{192, 1}, Case{193, 2}, Case{256, 2},
                          Case{257, 3}, Case{512, 3}, Case{513, 4}, Case{1024, 4}, Case{1025, -1}}) {
        EXPECT_EQ(zq::thalo::FuturePool::ClassForSize(c.size), c.cls) << c.size;
    }
}

TEST(FuturePool, HeapFutureIsAllocatedAndFreedOnTheHeap)
{
    const uint32_t carved = zq::thalo::FuturePoolStats::CarvedInSizeClass(4);
    {
        Ref<Big> big(new Big());
        EXPECT_GT(sizeof(Big), 1024u);
        EXPECT_EQ(big->mPayload[100], 0);
        big->Complete();
        EXPECT_TRUE(big->IsDone());
    }
    // ASan reports a heap block handed to the wrong deallocator; no pool grew.
    EXPECT_EQ(zq::thalo::FuturePoolStats::CarvedInSizeClass(4), carved);
}

TEST(Future, WaitOnCompletedFutureReturnsAtOnce)
{
    Ref<Counting> f(new Counting());
    EXPECT_FALSE(f->IsDone());
    f->Complete();
    EXPECT_TRUE(f->IsDone());
    const uint32_t carved = zq::thalo::FuturePoolStats::CarvedWaiterRecords();
    f->Wait();
    EXPECT_EQ(zq::thalo::FuturePoolStats::CarvedWaiterRecords(), carved);
    f->Complete(); // a second completion changes nothing
    EXPECT_TRUE(f->IsDone());
}

TEST(Future, ContinuationOnCompletedFutureRunsAtOnceOnTheAddingThread)
{
    Ref<Counting> f(new Counting());
    Ref<Counting> d(new Counting());
    f->Complete();
    Future::AddContinuation(f.Get(), d.Get());
    EXPECT_EQ(d->mCalls.load(), 1);
    EXPECT_EQ(d->mCaller.load(), zq::IThread::GetCurrentThreadId());
}

TEST(Future, ContinuationsRunOnceEachMostRecentFirst)
{
    Ref<Counting> f(new Counting());
    std::vector<int> order;
    struct Recorder : Future
    {
        std::vector<int>* mpOrder;
        int mId;
        void OnDependencyComplete() override { mpOrder->push_back(mId); }
    };
    for (int i = 0; i < 3; ++i) {
        Ref<Recorder> r(new Recorder());
        r->mpOrder = &order;
        r->mId = i;
        Future::AddContinuation(f.Get(), r.Get()); // the record keeps it alive
    }
    f->Complete();
    f->Complete();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(Future, WaitHandleOverNothingCompletesAtCreation)
{
    Ref<JobWaitHandle> h = JobWaitHandle::WhenAll(nullptr, 0);
    EXPECT_TRUE(h->IsDone());
    EXPECT_EQ(h->GetPendingCount(), 0);
}

TEST(Future, WaitHandleOverThreeCompletesWithTheLastInAnyOrder)
{
    std::array<int, 3> order{0, 1, 2};
    do {
        std::array<Ref<Counting>, 3> f{Ref<Counting>(new Counting()), Ref<Counting>(new Counting()),
                                       Ref<Counting>(new Counting())};
        Ref<JobWaitHandle> h = JobWaitHandle::WhenAll({f[0].Get(), f[1].Get(), f[2].Get()});
        Ref<Counting> after(new Counting());
        Future::AddContinuation(h.Get(), after.Get());
        f[order[0]]->Complete();
        f[order[1]]->Complete();
        EXPECT_FALSE(h->IsDone());
        EXPECT_EQ(after->mCalls.load(), 0);
        f[order[2]]->Complete();
        EXPECT_TRUE(h->IsDone());
        EXPECT_EQ(after->mCalls.load(), 1);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Future, ThenOnCompletedHandleDispatchesAtOnce)
{
    Ref<JobWaitHandle> h = JobWaitHandle::WhenAll(nullptr, 0);
    int ran = 0;
    Ref<zq::thalo::Job> job = zq::thalo::CreateJob(zq::thalo::kThreadAny, [&] { ++ran; });
    Ref<zq::thalo::Job> same = JobWaitHandle::Then(h.Get(), job.Get());
    EXPECT_EQ(same.Get(), job.Get());
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(job->IsDone());
    EXPECT_EQ(h->GetPendingCount(), 0);
}

TEST(Future, ThenOnPendingHandleWaitsForIt)
{
    Ref<Counting> f(new Counting());
    Ref<JobWaitHandle> h = JobWaitHandle::WhenAll({f.Get()});
    int ran = 0;
    Ref<zq::thalo::Job> job = zq::thalo::CreateJob(zq::thalo::kThreadAny, [&] { ++ran; });
    JobWaitHandle::Then(h.Get(), job.Get());
    EXPECT_EQ(ran, 0);
    f->Complete();
    EXPECT_EQ(ran, 1);
}

TEST(FutureConcurrency, ManyWaitersAllWake)
{
    for (int round = 0; round < 50; ++round) {
        Ref<Counting> f(new Counting());
        std::atomic<int> woke{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 4; ++i) {
            waiters.emplace_back([&] {
                f->Wait();
                EXPECT_TRUE(f->IsDone());
                ++woke;
            });
        }
        f->Complete();
        for (auto& w : waiters) {
            w.join();
        }
        EXPECT_EQ(woke.load(), 4);
    }
}

// A continuation added while the future completes is called exactly once, by either side.
TEST(FutureConcurrency, ContinuationRacingCompletionRunsOnce)
{
    for (int round = 0; round < 2000; ++round) {
        Ref<Counting> f(new Counting());
        Ref<Counting> d(new Counting());
        std::atomic<bool> go{false};
        std::thread adder([&] {
            while (!go.load()) {
            }
            Future::AddContinuation(f.Get(), d.Get());
        });
        go = true;
        f->Complete();
        adder.join();
        ASSERT_EQ(d->mCalls.load(), 1) << round;
    }
}

TEST(FutureConcurrency, CompletionRacesAreWonOnce)
{
    for (int round = 0; round < 500; ++round) {
        Ref<Counting> f(new Counting());
        Ref<Counting> d(new Counting());
        Future::AddContinuation(f.Get(), d.Get());
        std::thread a([&] { f->Complete(); });
        std::thread b([&] { f->Complete(); });
        f->Wait();
        a.join();
        b.join();
        ASSERT_EQ(d->mCalls.load(), 1);
    }
}

} // namespace
