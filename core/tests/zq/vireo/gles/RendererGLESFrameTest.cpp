// A recorded frame replayed by the render thread on Mesa's OpenGL ES: the cleared colour read back from the presented
// layer.
#include "../RendererTestHarness.h"

#include "zq/vireo/DeviceCommands.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/RendererAPIGLES.h"
#include "zq/vireo/gles/StateCache.h"

#include "eagl/EAGLContext.h"
#include "eagl/EAGLLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace zq::vireo {
namespace {

using host::eagl::EAGLContext;
using host::eagl::EAGLFrame;
using host::eagl::EAGLLayer;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;

// The platform's GL view: on the render thread, makes the context current and gives the
// screen's render buffer storage from the layer, inside a frame buffer the device draws to.
struct GLView
{
    std::shared_ptr<EAGLContext> mContext;
    std::shared_ptr<EAGLLayer> mLayer = std::make_shared<EAGLLayer>();
    GLuint mFramebuffer = 0;
    GLuint mRenderbuffer = 0;
    std::atomic<bool> mReady{false};

    void StartOnRenderThread()
    {
        if (!EAGLContext::SetCurrentContext(mContext)) {
            return;
        }
        gles::ProbeVersion();
        gles::StateCache::Reset();
        gles::GenRenderbuffers(1, &mRenderbuffer);
        gles::BindRenderbuffer(GL_RENDERBUFFER, mRenderbuffer);
        if (!mContext->RenderbufferStorage(GL_RENDERBUFFER, mLayer)) {
            return;
        }
        gles::GenFramebuffers(1, &mFramebuffer);
        gles::BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mRenderbuffer);
        if (gles::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return;
        }
        static_cast<RendererAPIGLES*>(RendererAPI::GetActive())->SetPresentTarget(mFramebuffer, kWidth, kHeight);
        mReady = true;
    }
};

TEST(RendererGLESFrame, RenderThreadReplaysAClearOnMesaAndPresentsIt)
{
    GLView view;
    view.mContext = EAGLContext::Create(host::eagl::EAGLRenderingAPI::OpenGLES3);
    ASSERT_NE(view.mContext, nullptr);
    view.mLayer->SetPixelSize(kWidth, kHeight);

    test::RendererHarness harness;
    harness.Start(new RendererAPIGLES(), RendererThreadMode::RenderThread, [&view] { view.StartOnRenderThread(); });
    ASSERT_TRUE(view.mReady.load());
    EXPECT_TRUE(GetDeviceCapabilities().mValid);

    const float colours[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.2f, 0.4f, 0.6f, 1.0f}};
    for (const auto& colour : colours) {
        test::RendererHarness::Frame([&] {
            RenderFrameBuffer level;
            level.mWidth = kWidth;
            level.mHeight = kHeight;
            level.mClearFlags = RenderFrameBuffer::kClearColour | RenderFrameBuffer::kClearDepth;
            for (int i = 0; i < 4; ++i) {
                level.mClearColour[i] = colour[i];
            }
            DeviceCommands::BeginRenderPass(level, 0, 0, kWidth, kHeight);
            // A scissored clear of the top-left quarter to white: rectangles count from the top.
            DeviceCommands::SetScissor(0, 0, kWidth / 2, kHeight / 2, true);
            Renderer::EnqueueRenderCommand([] {
                gles::StateCache::ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
                gles::StateCache::Apply();
                gles::StateCache::Clear(GL_COLOR_BUFFER_BIT);
            });
            DeviceCommands::SetScissor(0, 0, 0, 0, false);
            DeviceCommands::EndRenderPass(level);
            Renderer::EnqueueRenderCommand([&view] {
                gles::BindRenderbuffer(GL_RENDERBUFFER, view.mRenderbuffer);
                EAGLContext::CurrentContext()->PresentRenderbuffer(GL_RENDERBUFFER);
            });
        });
        Renderer::WaitForRenderIdle();

        EAGLFrame frame;
        ASSERT_TRUE(view.mLayer->CopyPresentedFrame(frame));
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        const auto byte = [](float c) { return static_cast<uint32_t>(c * 255.0f + 0.5f); };
        const uint32_t expected =
            byte(colour[0]) << 24 | byte(colour[1]) << 16 | byte(colour[2]) << 8 | byte(colour[3]);
        EXPECT_EQ(frame.PixelAt(kWidth - 1, kHeight - 1), expected);
        EXPECT_EQ(frame.PixelAt(kWidth / 2, 0), expected);
        EXPECT_EQ(frame.PixelAt(0, 0), 0xFFFFFFFFu);                            // top-left quarter
        EXPECT_EQ(frame.PixelAt(kWidth / 2 - 1, kHeight / 2 - 1), 0xFFFFFFFFu); // its last pixel
        EXPECT_EQ(frame.PixelAt(0, kHeight / 2), expected);
    }
    harness.Stop();
}

} // namespace
} // namespace zq::vireo
