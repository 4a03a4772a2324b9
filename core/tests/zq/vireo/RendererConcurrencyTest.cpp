// The update side records the next frame while the render thread replays the previous one; loader threads add resource
// commands meanwhile.
#include "RendererTestHarness.h"

#include "zq/vireo/DeviceCommands.h"
#include "zq/vireo/NullRendererAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace zq::vireo {
namespace {

constexpr int kFrames = 60;
constexpr int kCommandsPerFrame = 500;
constexpr int kLoaders = 2;
constexpr int kResourceCommandsPerLoader = 400;

TEST(RendererConcurrency, RecordingOverlapsReplayAndEveryCommandRunsOnceInOrder)
{
    test::RendererHarness harness;
    harness.Start(new NullRendererAPI(), RendererThreadMode::RenderThread);

    // Touched only by the render side; read here after the render side went idle.
    struct Seen
    {
        std::vector<int> renderFrames;
        std::vector<int> renderCommands;
        std::vector<int> resourceLast[kLoaders];
        int resourceCount = 0;
        bool resourceAfterRender = false;
        int renderInFrame = 0;
        bool outOfOrder = false;
    } seen;
    for (auto& last : seen.resourceLast) {
        last.push_back(-1);
    }

    std::atomic<bool> go{false};
    std::vector<std::thread> loaders;
    for (int loader = 0; loader < kLoaders; ++loader) {
        loaders.emplace_back([&, loader] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kResourceCommandsPerLoader; ++i) {
                Renderer::EnqueueResourceCommand([&seen, loader, i] {
                    if (seen.resourceLast[loader].back() + 1 != i) {
                        seen.outOfOrder = true;
                    }
                    seen.resourceLast[loader].push_back(i);
                    seen.resourceCount += 1;
                    if (seen.renderInFrame != 0) {
                        seen.resourceAfterRender = true;
                    }
                });
                if (i % 50 == 0) {
                    std::this_thread::yield();
                }
            }
        });
    }
    go = true;
    for (int frame = 0; frame < kFrames; ++frame) {
        test::RendererHarness::Frame([&] {
            Renderer::EnqueueRenderCommand([&seen, frame] {
                seen.renderFrames.push_back(frame);
                seen.renderInFrame = 0;
            });
            for (int i = 0; i < kCommandsPerFrame; ++i) {
                Renderer::EnqueueRenderCommand([&seen, frame, i] {
                    const int value = frame * kCommandsPerFrame + i;
                    if (!seen.renderCommands.empty() && seen.renderCommands.back() + 1 != value) {
                        seen.outOfOrder = true;
                    }
                    seen.renderCommands.push_back(value);
                    ++seen.renderInFrame;
                });
            }
            Renderer::EnqueueRenderCommand([&seen] { seen.renderInFrame = 0; });
            DeviceCommands::SetViewport(frame, 0, 1, 1);
        });
    }
    for (std::thread& t : loaders) {
        t.join();
    }
    // Two more swaps: the last resource commands land in a frame that executes.
    test::RendererHarness::Frame([] {});
    test::RendererHarness::Frame([] {});
    Renderer::WaitForRenderIdle();

    EXPECT_FALSE(seen.outOfOrder);
    EXPECT_FALSE(seen.resourceAfterRender);
    ASSERT_EQ(seen.renderFrames.size(), static_cast<size_t>(kFrames));
    for (int frame = 0; frame < kFrames; ++frame) {
        EXPECT_EQ(seen.renderFrames[frame], frame);
    }
    EXPECT_EQ(seen.renderCommands.size(), static_cast<size_t>(kFrames * kCommandsPerFrame));
    EXPECT_EQ(seen.resourceCount, kLoaders * kResourceCommandsPerLoader);
    harness.Stop();
}

// The display-link hand-over: the platform thread's start hook and Init meet on the start monitor
// from two threads at once, many times. A lost step leaves both waiting for each other, so the
// rounds run on a thread of their own and a stall is reported instead of hanging the suite.
TEST(RendererStartConcurrency, StartHookHandOverIsNeverLost)
{
    constexpr int kRounds = 3000;
    std::atomic<int> round{0};
    auto rounds = std::async(std::launch::async, [&] {
        Renderer::SetThreadMode(RendererThreadMode::DisplayLink);
        for (; round.load() < kRounds; round.fetch_add(1)) {
            Renderer::CreateStartMonitor();
            Renderer::CreateState();
            // Init's entry sweeps across the instant of the platform thread's call.
            const int delay = (round.load() * 7) % 1500;
            std::atomic<bool> ready{false};
            std::atomic<bool> go{false};
            std::thread platform([&] {
                ready = true;
                while (!go.load()) {
                }
                Renderer::SetRenderThreadStartHook([] {}, true);
            });
            while (!ready.load()) {
            }
            go = true;
            for (volatile int spin = 0; spin < delay; spin = spin + 1) {
            }
            Renderer::Init(false, 0x1000, 0x1000);
            platform.join();
            Renderer::Shutdown();
        }
        Renderer::SetThreadMode(RendererThreadMode::RenderThread);
    });
    int last = -1;
    // Bounded by progress, not by time: each 10 s must finish at least one round.
    while (rounds.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int now = round.load();
        if (now == last) {
            std::fprintf(stderr, "start hand-over stalled in round %d\n", now);
            std::fflush(stderr);
            std::_Exit(1);
        }
        last = now;
    }
    EXPECT_EQ(round.load(), kRounds);
}

} // namespace
} // namespace zq::vireo
