// Renderer tests' start-up and shut-down of the whole renderer around one device.
#pragma once

#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"

#include <functional>
#include <thread>

namespace zq::vireo::test {

// Starts the renderer as the platform layer does (start monitor, state, device, Init, InitAPI)
// and shuts it down again. The device is owned by the renderer from Start on.
class RendererHarness
{
public:
    ~RendererHarness() { Stop(); }

    void Start(RendererAPI* device, RendererThreadMode mode, std::function<void()> startHook = {})
    {
        Renderer::SetThreadMode(mode);
        Renderer::CreateStartMonitor();
        Renderer::CreateState();
        RendererAPI::SetActive(device, 2);
        if (!startHook) {
            startHook = [] {};
        }
        if (mode == RendererThreadMode::DisplayLink) {
            // Init runs on the display-link thread; the platform thread's hook call waits
            // for the render side and completes the handshake.
            std::thread platform([&] { Renderer::SetRenderThreadStartHook(startHook, true); });
            Renderer::Init(false, 0x8000, 0x40000);
            platform.join();
        } else {
            Renderer::SetRenderThreadStartHook(startHook);
            Renderer::Init(mode == RendererThreadMode::RenderThread, 0x8000, 0x40000);
        }
        if (mode != RendererThreadMode::DisplayLink) {
            Renderer::InitAPI();
        }
        mStarted = true;
    }

    // Records one frame with `record` and hands it over.
    static void Frame(const std::function<void()>& record)
    {
        Renderer::BeginFrame();
        record();
        Renderer::EndFrame();
        Renderer::SwapFrames();
    }

    void Stop()
    {
        if (mStarted) {
            Renderer::Shutdown();
            RendererAPI::SetActive(nullptr, 0);
            Renderer::SetThreadMode(RendererThreadMode::RenderThread);
            mStarted = false;
        }
    }

private:
    bool mStarted = false;
};

} // namespace zq::vireo::test
