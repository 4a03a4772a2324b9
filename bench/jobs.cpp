// Dispatch-and-wait of small jobs on the engine's job pool beside a std::thread pool with a condition variable.
#include "zq/future/Future.h"
#include "zq/future/Job.h"
#include "zq/future/JobThread.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The peer: two workers on one locked queue, woken by a condition variable.
class StdPool
{
public:
    explicit StdPool(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            mWorkers.emplace_back([this] { Work(); });
        }
    }
    ~StdPool()
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mStop = true;
        }
        mWake.notify_all();
        for (auto& w : mWorkers) {
            w.join();
        }
    }
    void Submit(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_one();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> hold(mLock);
                mWake.wait(hold, [this] { return mStop || !mTasks.empty(); });
                if (mStop && mTasks.empty()) {
                    return;
                }
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            task();
        }
    }

    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    std::vector<std::thread> mWorkers;
    bool mStop = false;
};

// Completion the std pool's caller waits on.
struct Done
{
    std::mutex mLock;
    std::condition_variable mCv;
    int mRemaining = 0;
    void Finish()
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (--mRemaining == 0) {
            mCv.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(mLock);
        mCv.wait(hold, [this] { return mRemaining == 0; });
    }
};

void EnsureJobSystem()
{
    if (!zq::thalo::JobSystem::IsRunning()) {
        zq::thalo::JobSystem::Init(2);
    }
}

void JobPoolRoundTrip(benchmark::State& state)
{
    EnsureJobSystem();
    long counter = 0;
    for (auto _ : state) {
        zq::Ref<zq::thalo::Job> job = zq::thalo::DispatchJob(zq::thalo::kThreadJobPool, [&counter] { ++counter; });
        job->Wait();
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(JobPoolRoundTrip)->UseRealTime();

void StdPoolRoundTrip(benchmark::State& state)
{
    StdPool pool(2);
    long counter = 0;
    for (auto _ : state) {
        Done done;
        done.mRemaining = 1;
        pool.Submit([&] {
            ++counter;
            done.Finish();
        });
        done.Wait();
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(StdPoolRoundTrip)->UseRealTime();

// Steady state: a batch of small jobs dispatched together, waited for as one.
void JobPoolBatch(benchmark::State& state)
{
    EnsureJobSystem();
    const int batch = static_cast<int>(state.range(0));
    std::atomic<long> counter{0};
    std::vector<zq::Ref<zq::thalo::Job>> jobs(batch);
    std::vector<zq::thalo::Future*> futures(batch);
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            jobs[i] = zq::thalo::DispatchJob(zq::thalo::kThreadJobPool,
                                             [&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
            futures[i] = jobs[i].Get();
        }
        zq::thalo::JobWaitHandle::WhenAll(futures.data(), futures.size())->Wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(JobPoolBatch)->Arg(64)->UseRealTime();

void StdPoolBatch(benchmark::State& state)
{
    StdPool pool(2);
    const int batch = static_cast<int>(state.range(0));
    std::atomic<long> counter{0};
    for (auto _ : state) {
        Done done;
        done.mRemaining = batch;
        for (int i = 0; i < batch; ++i) {
            pool.Submit([&] {
                counter.fetch_add(1, std::memory_order_relaxed);
                done.Finish();
            });
        }
        done.Wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(StdPoolBatch)->Arg(64)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return zqbench::RunWithRatios(argc, argv,
                                  {{"JobPoolRoundTrip/real_time", "StdPoolRoundTrip/real_time"},
                                   {"JobPoolBatch/64/real_time", "StdPoolBatch/64/real_time"}},
                                  {{"JobPoolBatch/64/real_time", 64, "job"}, {"StdPoolBatch/64/real_time", 64, "job"}});
}
