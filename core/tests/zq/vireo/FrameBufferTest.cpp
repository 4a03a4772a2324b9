// Frame buffers' attachment and sample rules, the frame-buffer stack, and present and binding through the render
// thread.
#include "RendererTestHarness.h"

#include "zq/IViewVireo.h"
#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/NullRendererAPI.h"
#include "zq/vireo/RenderCommand.h"
#include "zq/vireo/Renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zq::vireo {
namespace {

TEST(FrameBuffer, SampleCountIsTheLargestPowerOfTwoWithinTheRequestAndTheDevice)
{
    const struct
    {
        int32_t requested;
        int32_t deviceMaximum;
        int32_t expected;
    } cases[] = {{-2, 4, 1}, {0, 4, 1}, {1, 4, 1}, {2, 4, 2},  {3, 4, 2}, {4, 4, 4},
                 {5, 8, 4},  {7, 8, 4}, {8, 8, 8}, {16, 4, 4}, {8, 1, 1}, {4, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseSampleCount(c.requested, c.deviceMaximum), c.expected)
            << "request " << c.requested << ", device " << c.deviceMaximum;
    }
}

TEST(FrameBuffer, DepthAndStencilFormatsShareACombinedBuffer)
{
    FrameBuffer frameBuffer(32, 16, "Test FB");
    EXPECT_EQ(frameBuffer.GetName(), "Test FB");
    frameBuffer.SetName("Renamed");
    EXPECT_EQ(frameBuffer.GetName(), "Renamed");

    frameBuffer.SetDepthFormat(ImageFormat::DEPTH24_STENCIL8);
    ASSERT_TRUE(frameBuffer.GetDepthAttachment());
    EXPECT_EQ(frameBuffer.GetStencilAttachment(), frameBuffer.GetDepthAttachment());
    EXPECT_EQ(frameBuffer.GetDepthAttachment()->GetWidth(), 32);
    EXPECT_EQ(frameBuffer.GetDepthAttachment()->GetHeight(), 16);

    // A depth-only format takes the combined buffer's stencil part away with it.
    frameBuffer.SetDepthFormat(ImageFormat::DEPTH24);
    EXPECT_EQ(frameBuffer.GetDepthAttachment()->GetFormat(), ImageFormat::DEPTH24);
    EXPECT_FALSE(frameBuffer.GetStencilAttachment());

    frameBuffer.SetStencilFormat(ImageFormat::STENCIL8);
    ASSERT_TRUE(frameBuffer.GetStencilAttachment());
    EXPECT_NE(frameBuffer.GetStencilAttachment(), frameBuffer.GetDepthAttachment());
    EXPECT_EQ(frameBuffer.GetDepthFormat(), ImageFormat::DEPTH24);

    frameBuffer.SetStencilFormat(ImageFormat::DEPTH32F_STENCIL8);
    EXPECT_EQ(frameBuffer.GetDepthAttachment(), frameBuffer.GetStencilAttachment());
}

TEST(FrameBuffer, ResizingRemakesItsOwnBuffersButKeepsAttachedTextures)
{
    FrameBuffer frameBuffer(32, 16, "Test FB");
    Ref<IRenderBuffer> colour = CreateRenderBufferCall(ImageFormat::RGBA, 32, 16, 1);
    frameBuffer.SetColorTexture(colour);
    frameBuffer.SetDepthFormat(ImageFormat::DEPTH24);
    frameBuffer.SetStencilFormat(ImageFormat::STENCIL8);
    const uint32_t generation = frameBuffer.GetGeneration();

    frameBuffer.SetSize(64, 48);
    EXPECT_EQ(frameBuffer.GetWidth(), 64);
    EXPECT_EQ(frameBuffer.GetHeight(), 48);
    EXPECT_EQ(frameBuffer.GetColorAttachment(0), colour);
    EXPECT_EQ(frameBuffer.GetDepthAttachment()->GetWidth(), 64);
    EXPECT_EQ(frameBuffer.GetStencilAttachment()->GetHeight(), 48);
    EXPECT_EQ(frameBuffer.GetStencilAttachment()->GetFormat(), ImageFormat::STENCIL8);
    EXPECT_NE(frameBuffer.GetGeneration(), generation);
    EXPECT_FALSE(frameBuffer.GetColorAttachment(FrameBuffer::kMaxColorAttachments));
    EXPECT_FALSE(frameBuffer.GetColorAttachment(-1));
}

class FakeView : public IViewVireo
{
public:
    std::shared_ptr<host::uikit::View> GetNativeView() const override { return nullptr; }
    void SetSize(int, int) override {}
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    int GetScreenID() const override { return 0; }
    Ref<IRenderBuffer> GetRenderBuffer() override { return nullptr; }
    const Ref<IRenderBuffer>& GetRenderBufferSlot() override { return mEmpty; }
    void Present(IRenderBuffer* renderBuffer) override
    {
        mPresented.store(renderBuffer);
        mThread.store(IThread::GetCurrentThreadId());
    }
    gles::ContextBinder* GetContextBinder() const override { return nullptr; }

    Ref<IRenderBuffer> mEmpty;
    std::atomic<IRenderBuffer*> mPresented{nullptr};
    std::atomic<uint64_t> mThread{0};
};

TEST(FrameBufferStack, EndFrameEmptiesTheStackAndPresentRunsOnTheRenderThread)
{
    auto* device = new NullRendererAPI();
    test::RendererHarness harness;
    harness.Start(device, RendererThreadMode::RenderThread);

    Ref<FrameBuffer> frameBuffer = CreateFrameBuffer(8, 8, "Test FB");
    Ref<IRenderBuffer> colour = CreateRenderBufferCall(ImageFormat::RGBA, 8, 8, 1);
    frameBuffer->SetColorTexture(colour);
    Ref<FakeView> view = MakeRef<FakeView>();
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};

    Renderer::BeginFrame();
    Renderer::PushCurrentFrameBuffer(frameBuffer);
    EXPECT_EQ(Renderer::GetCurrentFrameBuffer(), frameBuffer.Get());
    RenderCommand::PushFrameBuffer(frameBuffer, true, false, true, clear);
    Renderer::Present(colour.Get(), view.Get());
    Renderer::EndFrame();
    EXPECT_EQ(Renderer::GetFrameBufferStackDepth(), 0u);
    EXPECT_EQ(Renderer::GetCurrentFrameBuffer(), nullptr);
    EXPECT_EQ(view->mPresented.load(), nullptr) << "presented before the render side ran the frame";

    Renderer::SwapFrames();
    Renderer::WaitForRenderIdle();
    EXPECT_EQ(view->mPresented.load(), colour.Get());
    ASSERT_NE(Renderer::GetRenderThread(), nullptr);
    EXPECT_EQ(view->mThread.load(), Renderer::GetRenderThread()->GetThreadId());
    // Colour and stencil were cleared with the given colour; the null device has no objects (0).
    bool bound = false;
    for (const std::string& call : device->GetCalls()) {
        bound = bound || call.rfind("BeginRenderPass(fb 0 clear 5", 0) == 0;
    }
    EXPECT_TRUE(bound);
    EXPECT_EQ(device->GetClearedColour()[2], 0.75f);
    harness.Stop();
}

} // namespace
} // namespace zq::vireo
