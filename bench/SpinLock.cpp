// The engine's spin locks beside the standard mutexes, uncontended and under contention.
#include "zq/AtomicLock.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

template <typename Lock>
void LockUnlock(benchmark::State& state)
{
    static Lock lock;
    long counter = 0;
    for (auto _ : state) {
        lock.lock();
        benchmark::DoNotOptimize(++counter);
        lock.unlock();
    }
}

// Adapts the engine's locks to the standard lock/unlock names.
template <typename EngineLock>
struct Std : EngineLock
{
    void lock() { this->Lock(); }
    void unlock() { this->Unlock(); }
};

template <typename Lock>
void NestedLockUnlock(benchmark::State& state)
{
    Lock lock;
    for (auto _ : state) {
        lock.lock();
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
        lock.unlock();
    }
}

BENCHMARK(LockUnlock<Std<zq::AtomicLock>>);
BENCHMARK(LockUnlock<std::mutex>);
BENCHMARK(LockUnlock<Std<zq::AtomicLock>>)->Threads(4);
BENCHMARK(LockUnlock<std::mutex>)->Threads(4);
BENCHMARK(NestedLockUnlock<Std<zq::RecursiveAtomicLock>>);
BENCHMARK(NestedLockUnlock<std::recursive_mutex>);
BENCHMARK(LockUnlock<Std<zq::RecursiveAtomicLock>>)->Threads(4);
BENCHMARK(LockUnlock<std::recursive_mutex>)->Threads(4);

} // namespace

BENCHMARK_MAIN();
