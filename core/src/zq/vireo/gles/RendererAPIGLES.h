// The OpenGL ES device: the device operations on the GL entry layer and the state cache.
#pragma once

#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/gles/ContextBinder.h"
#include "zq/vireo/gles/DeviceCapabilitiesGLES.h"

#include <atomic>

#include <GLES3/gl3.h>

namespace zq::vireo {

// Constructed on any thread (it touches no GL); every other operation but GetDeviceConfig and
// the depth formats runs on the render thread with the context current there.
class RendererAPIGLES : public RendererAPI
{
public:
    RendererAPIGLES() = default;
    // Releases the uniform policy and system-uniform runtime its Init installed.
    ~RendererAPIGLES() override;

#define ZQ_DEVICE_CALL(result, Name, params, args, kind) result Name params override;
#define ZQ_DEVICE_COMMAND(Name, params, args, kind) void Name params override;
#include "zq/vireo/DeviceCommandList.inc"

    // Render thread: the frame buffer (and its size) that passes on level 0 of the frame-buffer
    // stack draw into: the platform view's frame buffer around the screen's render buffer.
    void SetPresentTarget(GLuint framebuffer, int32_t width, int32_t height);

    // The render view's binder of the process GL context; the device binds through it on the
    // render side before initialising and at the start of every frame. Null: the context is made
    // current by other means (tests). Set before the device initialises; the view outlives the
    // renderer.
    void SetContextBinder(gles::ContextBinder* binder)
    {
        mpContextBinder.store(binder);
    }

    const GLESCapabilities& GetGLESCapabilities() const
    {
        return mCapabilities;
    }

private:
    // glViewport and glScissor count y from the bottom; the device's rectangles from the top.
    GLint FlipY(int32_t y, int32_t height) const
    {
        return mTargetHeight - (y + height);
    }

    void BindContext()
    {
        if (gles::ContextBinder* binder = mpContextBinder.load()) {
            binder->Bind();
        }
    }

    std::atomic<gles::ContextBinder*> mpContextBinder{nullptr};
    GLESCapabilities mCapabilities{};
    bool mReversedDepth = false;
    bool mInitialised = false;
    GLuint mPresentFramebuffer = 0;
    int32_t mPresentWidth = 0;
    int32_t mPresentHeight = 0;
    // Height of the frame buffer bound by the current pass.
    int32_t mTargetHeight = 0;
};

} // namespace zq::vireo
