// Reference copies and weak locks of zq::Ref / zq::WeakRef beside std::shared_ptr / std::weak_ptr.
#include "zq/RefCounted.h"
#include "zq/WeakRef.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Node : zq::RefCounted
{
    int mValue = 1;
};

struct StdNode
{
    int mValue = 1;
};

void RefCopy(benchmark::State& state)
{
    zq::Ref<Node> node(new Node);
    for (auto _ : state) {
        zq::Ref<Node> copy = node;
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(RefCopy)->ThreadRange(1, 4);

void SharedPtrCopy(benchmark::State& state)
{
    auto node = std::make_shared<StdNode>();
    for (auto _ : state) {
        std::shared_ptr<StdNode> copy = node;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(SharedPtrCopy)->ThreadRange(1, 4);

void WeakRefLock(benchmark::State& state)
{
    static zq::Ref<Node> sNode(new Node);
    zq::WeakRef<Node> weak(sNode);
    for (auto _ : state) {
        zq::Ref<Node> locked = weak.Lock();
        benchmark::DoNotOptimize(locked->mValue);
    }
}
BENCHMARK(WeakRefLock)->ThreadRange(1, 4);

void WeakPtrLock(benchmark::State& state)
{
    static auto sNode = std::make_shared<StdNode>();
    std::weak_ptr<StdNode> weak = sNode;
    for (auto _ : state) {
        std::shared_ptr<StdNode> locked = weak.lock();
        benchmark::DoNotOptimize(locked->mValue);
    }
}
BENCHMARK(WeakPtrLock)->ThreadRange(1, 4);

// Attaching and detaching an observer: the cost a callback capture pays.
void WeakRefAttachDetach(benchmark::State& state)
{
    zq::Ref<Node> node(new Node);
    for (auto _ : state) {
        zq::WeakRef<Node> weak(node);
        benchmark::DoNotOptimize(weak.Get());
    }
}
BENCHMARK(WeakRefAttachDetach);

void WeakPtrMakeDrop(benchmark::State& state)
{
    auto node = std::make_shared<StdNode>();
    for (auto _ : state) {
        std::weak_ptr<StdNode> weak = node;
        benchmark::DoNotOptimize(&weak);
    }
}
BENCHMARK(WeakPtrMakeDrop);

} // namespace

int main(int argc, char** argv)
{
    // The C++ library counts shared_ptr references without atomic operations until the
    // process starts its first thread; a game always has threads, so the peer is measured
    // as it runs there, whichever benchmarks are selected and in whatever order.
    std::thread([] {}).join();
    std::vector<zqbench::RatioPair> pairs;
    for (const char* threads : {"/threads:1", "/threads:2", "/threads:4"}) {
        pairs.push_back({std::string("RefCopy") + threads, std::string("SharedPtrCopy") + threads});
        pairs.push_back({std::string("WeakRefLock") + threads, std::string("WeakPtrLock") + threads});
    }
    pairs.push_back({"WeakRefAttachDetach", "WeakPtrMakeDrop"});
    return zqbench::RunWithRatios(argc, argv, std::move(pairs));
}
