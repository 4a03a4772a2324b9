// Context creation, current context, layer-backed storage, present and read-back.
#include "EAGLTestSupport.h"

#include "eagl/EAGLContext.h"

#include <gtest/gtest.h>

#include <string>

namespace host::eagl::test {
namespace {

TEST(EAGLContext, CreatesBothAPIVersionsAndTracksTheCurrentOne)
{
    for (EAGLRenderingAPI api : {EAGLRenderingAPI::OpenGLES3, EAGLRenderingAPI::OpenGLES2}) {
        auto context = EAGLContext::Create(api, {EAGLDeviceProfile::Native});
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->GetAPI(), api);
        EXPECT_EQ(EAGLContext::CurrentContext(), nullptr);
        ASSERT_TRUE(EAGLContext::SetCurrentContext(context));
        EXPECT_EQ(EAGLContext::CurrentContext(), context.get());
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u) << version;
        EXPECT_TRUE(EAGLContext::SetCurrentContext(nullptr));
        EXPECT_EQ(EAGLContext::CurrentContext(), nullptr);
    }
}

TEST(EAGLContext, RendersHeadlessOnEGLSurfaceless)
{
    // CI has no display and no GPU: Mesa's surfaceless platform is what makes that work.
    EXPECT_STREQ(EAGLContext::GetDisplayPlatform(), "surfaceless");
    auto context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->UsesPbuffer());
}

TEST(EAGLContext, RejectsAnAPIVersionOtherThanTwoAndThree)
{
    EXPECT_EQ(EAGLContext::Create(static_cast<EAGLRenderingAPI>(1)), nullptr);
    EXPECT_EQ(EAGLContext::Create(static_cast<EAGLRenderingAPI>(4)), nullptr);
}

TEST(EAGLContext, CurrentContextKeepsTheContextAliveUntilReleased)
{
    auto context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
    ASSERT_NE(context, nullptr);
    std::weak_ptr<EAGLContext> watch = context;
    ASSERT_TRUE(EAGLContext::SetCurrentContext(context));
    context.reset();
    ASSERT_FALSE(watch.expired());
    ClearTo(1, 2, 3, 4); // still usable through the thread's reference
    EXPECT_TRUE(EAGLContext::SetCurrentContext(nullptr));
    EXPECT_TRUE(watch.expired());
}

using EAGLPresent = CurrentContextTest;

TEST_F(EAGLPresent, ClearedColourReadsBackExactly)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 5, 3));
    ClearTo(32, 64, 128, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));

    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.width, 5);
    EXPECT_EQ(frame.height, 3);
    EXPECT_EQ(frame.presentNumber, 1u);
    ASSERT_EQ(frame.pixels.size(), 5u * 3u * 4u);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(frame.PixelAt(x, y), 0x204080FFu) << x << "," << y;
        }
    }
}

TEST_F(EAGLPresent, FrameRowsRunFromTheScreenTopDown)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 4, 4));
    ClearTo(0, 0, 255, 255);
    // GL's origin is the bottom left: the scissored bottom row is the frame's last row.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 1);
    ClearTo(255, 0, 0, 255);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));

    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.PixelAt(0, 0), 0x0000FFFFu);
    EXPECT_EQ(frame.PixelAt(3, 2), 0x0000FFFFu);
    EXPECT_EQ(frame.PixelAt(0, 3), 0xFF0000FFu);
    EXPECT_EQ(frame.PixelAt(3, 3), 0xFF0000FFu);
}

TEST_F(EAGLPresent, RGB565LayerReadsBackWidenedWithOpaqueAlpha)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2, EAGLColorFormat::RGB565));
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGB565);
    ClearTo(255, 0, 255, 0);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.PixelAt(1, 1), 0xFF00FFFFu);
}

TEST_F(EAGLPresent, EachPresentReplacesTheFrameAndCounts)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2));
    ClearTo(10, 20, 30, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    ClearTo(40, 50, 60, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.presentNumber, 2u);
    EXPECT_EQ(frame.PixelAt(0, 0), 0x28323CFFu);

    screen.layer->SetCaptureEnabled(false);
    ClearTo(70, 80, 90, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(screen.layer->GetPresentCount(), 3u);
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.presentNumber, 2u); // capture off: the last captured frame stays
}

TEST_F(EAGLPresent, LeavesTheCallersBindingsAndPackStateAsTheyWere)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 3, 3));
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other);
    GLuint pack = 0;
    glGenBuffers(1, &pack);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    ClearTo(1, 2, 3, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));

    GLint value = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), screen.framebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), other);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), screen.renderbuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLuint>(value), pack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 8);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.PixelAt(2, 2), 0x010203FFu);
}

TEST_F(EAGLPresent, StorageFailuresLeaveTheLayerUnbound)
{
    struct Case
    {
        const char* what;
        int32_t width;
        int32_t height;
        GLenum target;
        bool bindRenderbuffer;
        bool withLayer;
    };
    const Case cases[] = {
        {"zero width", 0, 4, GL_RENDERBUFFER, true, true},
        {"zero height", 4, 0, GL_RENDERBUFFER, true, true},
        {"negative size", -4, -4, GL_RENDERBUFFER, true, true},
        {"beyond the largest render buffer", 1 << 20, 4, GL_RENDERBUFFER, true, true},
        {"wrong target", 4, 4, GL_FRAMEBUFFER, true, true},
        {"no render buffer bound", 4, 4, GL_RENDERBUFFER, false, true},
        {"no layer", 4, 4, GL_RENDERBUFFER, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = std::make_shared<EAGLLayer>();
        layer->SetPixelSize(c.width, c.height);
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, c.bindRenderbuffer ? renderbuffer : 0);
        EXPECT_FALSE(mContext->RenderbufferStorage(c.target, c.withLayer ? layer : nullptr));
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        EXPECT_FALSE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
        EXPECT_EQ(layer->GetPresentCount(), 0u);
        glDeleteRenderbuffers(1, &renderbuffer);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

TEST_F(EAGLPresent, PresentFailsWithoutALayerBackedRenderbuffer)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2));
    EXPECT_FALSE(mContext->PresentRenderbuffer(GL_FRAMEBUFFER));

    GLuint plain = 0; // storage of its own, not from a layer
    glGenRenderbuffers(1, &plain);
    glBindRenderbuffer(GL_RENDERBUFFER, plain);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 2, 2);
    EXPECT_FALSE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(screen.layer->GetPresentCount(), 0u);
}

TEST_F(EAGLPresent, ALayerBacksOnlyItsLatestRenderbuffer)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2));
    GLuint second = 0;
    glGenRenderbuffers(1, &second);
    glBindRenderbuffer(GL_RENDERBUFFER, second);
    ASSERT_TRUE(mContext->RenderbufferStorage(GL_RENDERBUFFER, screen.layer));
    EXPECT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    glBindRenderbuffer(GL_RENDERBUFFER, screen.renderbuffer);
    EXPECT_FALSE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(screen.layer->GetPresentCount(), 1u);
}

TEST_F(EAGLPresent, StorageGivenByGLEndsTheLayersBacking)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2));
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 3, 3);
    EXPECT_FALSE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(screen.layer->GetPresentCount(), 0u);
    ASSERT_TRUE(mContext->RenderbufferStorage(GL_RENDERBUFFER, screen.layer)); // backed again
    EXPECT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
}

TEST_F(EAGLPresent, ADestroyedLayerIsNotPresentedInto)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2));
    screen.layer.reset();
    EXPECT_FALSE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
}

TEST_F(EAGLPresent, NothingPresentedMeansNothingToCopy)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 2, 2));
    EAGLFrame frame;
    frame.width = 77;
    EXPECT_FALSE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.width, 77);
}

TEST_F(EAGLPresent, StorageFollowsTheLayerSizeAtTheTimeOfTheCall)
{
    Screen screen;
    ASSERT_TRUE(screen.Create(*mContext, 4, 2));
    screen.layer->SetPixelSize(6, 6); // a layout change after storage changes nothing yet
    ClearTo(9, 9, 9, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(frame.height, 2);
    ASSERT_TRUE(mContext->RenderbufferStorage(GL_RENDERBUFFER, screen.layer));
    ClearTo(9, 9, 9, 255);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.width, 6);
    EXPECT_EQ(frame.height, 6);
}

TEST(EAGLContext, StorageAndPresentNeedTheContextCurrentOnTheCallingThread)
{
    auto a = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
    auto b = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(EAGLContext::SetCurrentContext(a));
    Screen screen;
    ASSERT_TRUE(screen.Create(*a, 2, 2));
    EXPECT_FALSE(b->RenderbufferStorage(GL_RENDERBUFFER, screen.layer));
    EXPECT_FALSE(b->PresentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_TRUE(a->PresentRenderbuffer(GL_RENDERBUFFER));
    EAGLContext::SetCurrentContext(nullptr);
    EXPECT_FALSE(a->PresentRenderbuffer(GL_RENDERBUFFER));
}

TEST(EAGLContext, PbufferBindingRendersLikeSurfaceless)
{
    EAGLContextOptions options;
    options.profile = EAGLDeviceProfile::Native;
    options.forcePbuffer = true;
    for (EAGLRenderingAPI api : {EAGLRenderingAPI::OpenGLES3, EAGLRenderingAPI::OpenGLES2}) {
        auto context = EAGLContext::Create(api, options);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(context->UsesPbuffer());
        ASSERT_TRUE(EAGLContext::SetCurrentContext(context));
        Screen screen;
        ASSERT_TRUE(screen.Create(*context, 3, 2));
        ClearTo(200, 100, 50, 255);
        ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
        EAGLFrame frame;
        ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
        EXPECT_EQ(frame.PixelAt(2, 1), 0xC86432FFu);
        EAGLContext::SetCurrentContext(nullptr);
    }
}

} // namespace
} // namespace host::eagl::test
