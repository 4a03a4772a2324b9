// Measures the engine's hash map and red-black tree map beside std::unordered_map and
// std::map: insert, find and erase of a million random keys.
#include "zq/QuarroSTLAllocator.h"
#include "zq/stdc/hash_map.h"
#include "zq/stdc/map.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kKeyCount = 1000000;

// Both sides allocate through the engine's container allocator, so the comparison is
// of the data structures, not of the heap paths.
template <class T>
using EngineStdAllocator = zq::StdAllocator<T, zq::QuarroSTLAllocator>;

using OurHashMap = quarrostl::hash_map<uint64_t, uint64_t>;
using StdHashMap = std::unordered_map<uint64_t, uint64_t, std::hash<uint64_t>, std::equal_to<uint64_t>,
                                      EngineStdAllocator<std::pair<const uint64_t, uint64_t>>>;
using OurTreeMap = quarrostl::map<uint64_t, uint64_t>;
using StdTreeMap =
    std::map<uint64_t, uint64_t, std::less<uint64_t>, EngineStdAllocator<std::pair<const uint64_t, uint64_t>>>;

const std::vector<uint64_t>& Keys()
{
    static const std::vector<uint64_t> keys = [] {
        std::mt19937_64 rng(42);
        std::vector<uint64_t> v(kKeyCount);
        for (uint64_t& k : v) {
            k = rng();
        }
        return v;
    }();
    return keys;
}

// The same keys in another order, so lookups and erasures do not follow insertion order.
const std::vector<uint64_t>& ShuffledKeys()
{
    static const std::vector<uint64_t> keys = [] {
        std::vector<uint64_t> v = Keys();
        std::shuffle(v.begin(), v.end(), std::mt19937_64(7));
        return v;
    }();
    return keys;
}

template <class Map>
void Fill(Map& map)
{
    for (uint64_t k : Keys()) {
        map[k] = k;
    }
}

template <class Map>
void BM_Insert(benchmark::State& state)
{
    for (auto _ : state) {
        Map map;
        Fill(map);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming(); // destruction is not part of the insert cost
        {
            Map doomed(std::move(map));
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeyCount));
}

template <class Map>
void BM_Find(benchmark::State& state)
{
    Map map;
    Fill(map);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint64_t k : ShuffledKeys()) {
            sum += map.find(k)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeyCount));
}

template <class Map>
void BM_Erase(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Map map;
        Fill(map);
        state.ResumeTiming();
        for (uint64_t k : ShuffledKeys()) {
            map.erase(k);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeyCount));
}

BENCHMARK_TEMPLATE(BM_Insert, OurHashMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, StdHashMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, OurHashMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, StdHashMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, OurHashMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, StdHashMap)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_Insert, OurTreeMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Insert, StdTreeMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, OurTreeMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Find, StdTreeMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, OurTreeMap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Erase, StdTreeMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<zqbench::RatioPair> pairs;
    for (const char* op : {"Insert", "Find", "Erase"}) {
        for (const char* kind : {"HashMap", "TreeMap"}) {
            const std::string stem = std::string("BM_") + op + "<";
            pairs.push_back({stem + "Our" + kind + ">", stem + "Std" + kind + ">"});
        }
    }
    return zqbench::RunWithRatios(argc, argv, std::move(pairs));
}
