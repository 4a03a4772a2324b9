// Recording and replaying 10,000 small commands per frame: the renderer's command queue beside a vector of
// std::function.
#include "zq/vireo/RenderCommandQueue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

namespace {

constexpr int kCommands = 10000;

// The small command: a device-like call with a few arguments.
struct Target
{
    uint64_t sum = 0;
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) { sum += uint64_t(x) + y + w + h; }
};

struct ViewportCommand
{
    Target* target;
    int32_t x, y, w, h;
    static void Execute(void* payload)
    {
        auto* c = static_cast<ViewportCommand*>(payload);
        c->target->SetViewport(c->x, c->y, c->w, c->h);
    }
};

void BM_CommandQueue(benchmark::State& state)
{
    Target target;
    zq::Ref<zq::vireo::RenderCommandQueue> queue = zq::MakeRef<zq::vireo::RenderCommandQueue>("renderQueue", 0x40000);
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            ::new (queue->Allocate(sizeof(ViewportCommand), &ViewportCommand::Execute))
                ViewportCommand{&target, i, 1, 2, 3};
        }
        queue->Execute();
    }
    benchmark::DoNotOptimize(target.sum);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandQueue);

void BM_StdFunctionVector(benchmark::State& state)
{
    Target target;
    std::vector<std::function<void()>> commands;
    commands.reserve(kCommands);
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            Target* t = &target;
            // Captures as large as the queue's payload (a pointer and four ints): beyond
            // std::function's small buffer, as most recorded commands are.
            commands.emplace_back([t, i, a = 1, b = 2, c = 3] { t->SetViewport(i, a, b, c); });
        }
        for (const std::function<void()>& command : commands) {
            command();
        }
        commands.clear();
    }
    benchmark::DoNotOptimize(target.sum);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_StdFunctionVector);

} // namespace

BENCHMARK_MAIN();
