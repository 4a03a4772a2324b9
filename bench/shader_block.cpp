// Turning a builder's 10,000-node tree into a registered block (fold, compact, derive the tables,
// de-duplicate) beside a plain memcpy of the same node buffer.
#include "zq/asset/AssetManager.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/vireo/shadercore/ShaderBlock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace zq::vireo::shadercore;

constexpr int kNodes = 10000;

// A tree of about kNodes nodes: sums of uniforms and constants, with repeated subexpressions.
NodeRef BuildTree(ShaderContext& context)
{
    NodeRef sum = context.Uniform(DataFormat::Float4, "base");
    int nodes = 1;
    int i = 0;
    while (nodes < kNodes) {
        const NodeRef scale = context.Constant(DataFormat::Float4, float(i % 7));
        const NodeRef term = context.Mul(context.Uniform(DataFormat::Float4, i % 2 ? "a" : "b"), scale);
        sum = context.Add(sum, context.Add(term, context.Constant(DataFormat::Float4, 1.0f)));
        nodes += 6;
        ++i;
    }
    return sum;
}

void CreateBlock(benchmark::State& state)
{
    if (!zq::reflect::TypeRegistry::IsInitialized()) {
        zq::reflect::TypeRegistry::Init();
    }
    zq::thalo::AssetManager::Init(true);
    int64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ShaderBuilder builder;
        builder.GetOutputPort("ProductionFragmentColor", 0, 0) = BuildTree(builder);
        state.ResumeTiming();
        // Every round's block equals the first, so from then on creation ends in the content set.
        benchmark::DoNotOptimize(builder.CreateShaderBlock("bench", 0, true));
        nodes += kNodes;
    }
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
    zq::thalo::AssetManager::DeInit();
}
BENCHMARK(CreateBlock)->Unit(benchmark::kMicrosecond);

void MemcpyNodeBuffer(benchmark::State& state)
{
    ShaderContext context;
    BuildTree(context);
    std::vector<uint8_t> copy(context.GetSize());
    int64_t nodes = 0;
    for (auto _ : state) {
        std::memcpy(copy.data(), context.GetData(), context.GetSize());
        benchmark::DoNotOptimize(copy.data());
        nodes += kNodes;
    }
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(MemcpyNodeBuffer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
