// Frame buffers bound, cleared and read back on Mesa's OpenGL ES through the render thread, and screenshots written
// from them.
#include "../RendererTestHarness.h"

#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/RenderCommand.h"
#include "zq/vireo/Screenshot.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/RendererAPIGLES.h"
#include "zq/vireo/gles/StateCache.h"

#include "eagl/EAGLContext.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using host::eagl::EAGLContext;

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 8;

class FrameBufferGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mContext = EAGLContext::Create(host::eagl::EAGLRenderingAPI::OpenGLES3);
        ASSERT_NE(mContext, nullptr);
        mHarness.Start(new RendererAPIGLES(), RendererThreadMode::RenderThread, [this] {
            if (EAGLContext::SetCurrentContext(mContext)) {
                gles::ProbeVersion();
                gles::StateCache::Reset();
            }
        });
    }
    void TearDown() override { mHarness.Stop(); }

    // Reads the frame buffer back on the render side at the end of the recorded frame.
    struct ReadBack
    {
        bool ok = false;
        GLenum status = 0;
        std::vector<uint8_t> pixels;
    };
    static void RecordReadBack(const Ref<FrameBuffer>& frameBuffer, ReadBack* out)
    {
        Renderer::EnqueueRenderCommand([frameBuffer, out] {
            out->pixels.assign(static_cast<size_t>(frameBuffer->GetWidth() * frameBuffer->GetHeight() * 4), 0);
            out->ok = RendererAPI::GetActive()->ReadFrameBufferPixels(frameBuffer.Get(), out->pixels.data());
            out->status = gles::CheckFramebufferStatus(GL_FRAMEBUFFER);
        });
    }
    static std::array<uint8_t, 4> PixelAt(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y)
    {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
    static Ref<FrameBuffer> MakeTarget()
    {
        Ref<FrameBuffer> frameBuffer = CreateFrameBuffer(kWidth, kHeight, "Test FB");
        frameBuffer->SetColorTexture(CreateRenderBufferCall(ImageFormat::RGBA, kWidth, kHeight, 1));
        frameBuffer->SetDepthFormat(ImageFormat::DEPTH24_STENCIL8);
        return frameBuffer;
    }

    std::shared_ptr<EAGLContext> mContext;
    test::RendererHarness mHarness;
};

TEST_F(FrameBufferGLES, BindingClearsOnlyWhatTheFlagsNameAndFollowsAttachmentChanges)
{
    Ref<FrameBuffer> frameBuffer = MakeTarget();
    const float blue[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};

    ReadBack cleared;
    test::RendererHarness::Frame([&] {
        RenderCommand::PushFrameBuffer(frameBuffer, true, true, true, blue);
        RecordReadBack(frameBuffer, &cleared);
    });
    Renderer::WaitForRenderIdle();
    ASSERT_TRUE(cleared.ok);
    EXPECT_EQ(cleared.status, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(PixelAt(cleared.pixels, kWidth, 0, 0), (std::array<uint8_t, 4>{51, 102, 153, 255}));
    EXPECT_EQ(PixelAt(cleared.pixels, kWidth, kWidth - 1, kHeight - 1), (std::array<uint8_t, 4>{51, 102, 153, 255}));

    // Nothing to clear: the contents stay.
    ReadBack kept;
    test::RendererHarness::Frame([&] {
        RenderCommand::PushFrameBuffer(frameBuffer, false, false, false, red);
        RecordReadBack(frameBuffer, &kept);
    });
    Renderer::WaitForRenderIdle();
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(PixelAt(kept.pixels, kWidth, 3, 3), (std::array<uint8_t, 4>{51, 102, 153, 255}));

    // A new colour attachment of another size is picked up: the objects are rebuilt.
    frameBuffer->SetSize(kWidth * 2, kHeight);
    frameBuffer->SetColorTexture(CreateRenderBufferCall(ImageFormat::RGBA, kWidth * 2, kHeight, 1));
    ReadBack rebuilt;
    test::RendererHarness::Frame([&] {
        RenderCommand::PushFrameBuffer(frameBuffer, true, false, false, red);
        RecordReadBack(frameBuffer, &rebuilt);
    });
    Renderer::WaitForRenderIdle();
    ASSERT_TRUE(rebuilt.ok);
    EXPECT_EQ(rebuilt.status, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(PixelAt(rebuilt.pixels, kWidth * 2, kWidth * 2 - 1, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    // Dropping the last reference on the update side hands the GL objects to the render side.
    frameBuffer = nullptr;
    test::RendererHarness::Frame([] {});
    Renderer::WaitForRenderIdle();
}

TEST_F(FrameBufferGLES, ScreenBufferNamedLateReplacesTheStandInStorage)
{
    Ref<IRenderBuffer> screen = CreateRenderBufferCall(ImageFormat::RGBA, kWidth, kHeight, 1);
    Ref<FrameBuffer> frameBuffer = CreateFrameBuffer(kWidth, kHeight, "Present FB");
    frameBuffer->SetColorTexture(screen);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Bound before the view gave the screen buffer its storage: the device stands in with its own.
    test::RendererHarness::Frame([&] { RenderCommand::PushFrameBuffer(frameBuffer, true, false, false, red); });
    Renderer::WaitForRenderIdle();

    // The view's storage arrives (as the render view does on the render thread).
    Renderer::EnqueueResourceCommand([screen] {
        GLuint name = 0;
        gles::GenRenderbuffers(1, &name);
        gles::BindRenderbuffer(GL_RENDERBUFFER, name);
        gles::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        screen->AsRenderBuffer()->SetGLName(name);
    });
    std::array<uint8_t, 4> pixel{};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    test::RendererHarness::Frame([&] {
        RenderCommand::PushFrameBuffer(frameBuffer, true, false, false, green);
        // Reads the view's own buffer through a frame buffer of the test's.
        Renderer::EnqueueRenderCommand([screen, &pixel] {
            GLuint probe = 0;
            gles::GenFramebuffers(1, &probe);
            gles::StateCache::BindFramebuffer(probe);
            gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          screen->AsRenderBuffer()->GetGLName());
            gles::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
            gles::StateCache::BindFramebuffer(0);
            gles::DeleteFramebuffers(1, &probe);
        });
    });
    Renderer::WaitForRenderIdle();
    EXPECT_EQ(pixel, (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(FrameBufferGLES, ScreenshotWritesWhatTheRenderFunctionDrewAsPngOrBmp)
{
    char folder[] = "/tmp/zq-shot-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string png = std::string(folder) + "/shot.png";
    const std::string bmp = std::string(folder) + "/shot.BMP";

    Ref<FrameBuffer> frameBuffer = MakeTarget();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Stands in for the layer stack: "draws" by clearing whatever frame buffer is current.
    const auto render = [&] {
        Ref<FrameBuffer> current(Renderer::GetCurrentFrameBuffer());
        RenderCommand::PushFrameBuffer(current, true, false, false, green);
    };
    ReadBack after;
    test::RendererHarness::Frame([&] {
        Renderer::PushCurrentFrameBuffer(frameBuffer);
        RenderCommand::PushFrameBuffer(frameBuffer, true, true, true, black);
        postfx::TakeScreenshot(render, quarrostl::string(png.c_str()), "");
        postfx::TakeScreenshot(render, "", quarrostl::string(bmp.c_str()));
        postfx::TakeScreenshot(render, "", ""); // no name: nothing
        EXPECT_EQ(Renderer::GetCurrentFrameBuffer(), frameBuffer.Get());
        RecordReadBack(frameBuffer, &after);
    });
    Renderer::WaitForRenderIdle();

    for (const std::string& path : {png, bmp}) {
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* image = stbi_load(path.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(image, nullptr) << path;
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(image[1], 255) << path;
        EXPECT_EQ(image[0], 0) << path;
        stbi_image_free(image);
    }
    // The frame went on in its own frame buffer, which the screenshot's drawing did not touch.
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(PixelAt(after.pixels, kWidth, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_TRUE(postfx::HasBmpExtension("a.bMp"));
    EXPECT_FALSE(postfx::HasBmpExtension("bmp"));
    EXPECT_FALSE(postfx::HasBmpExtension("a.bmp.png"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zq::vireo
