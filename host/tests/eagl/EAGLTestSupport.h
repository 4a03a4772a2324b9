// Shared set-up for the OpenGL ES stand-in tests: a context with a layer-backed screen render buffer.
#pragma once

#include "eagl/EAGLContext.h"
#include "eagl/EAGLLayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace host::eagl::test {

// A render buffer with storage from a layer, and a frame buffer that draws into it: what the
// engine's GL view and present frame buffer make of the screen.
struct Screen
{
    std::shared_ptr<EAGLLayer> layer = std::make_shared<EAGLLayer>();
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;

    // Needs a current context. Leaves the frame buffer and the render buffer bound.
    bool Create(EAGLContext& context, int32_t width, int32_t height, EAGLColorFormat format = EAGLColorFormat::RGBA8)
    {
        layer->SetPixelSize(width, height);
        layer->SetColorFormat(format);
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        if (!context.RenderbufferStorage(GL_RENDERBUFFER, layer)) {
            return false;
        }
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

// Clears the bound frame buffer to an exactly representable colour (channels in 0..255).
inline void ClearTo(int r, int g, int b, int a)
{
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Makes a fresh context current for one test and releases it afterwards.
class CurrentContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mContext = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
        ASSERT_NE(mContext, nullptr);
        ASSERT_TRUE(EAGLContext::SetCurrentContext(mContext));
    }
    void TearDown() override { EAGLContext::SetCurrentContext(nullptr); }

    std::shared_ptr<EAGLContext> mContext;
};

} // namespace host::eagl::test
