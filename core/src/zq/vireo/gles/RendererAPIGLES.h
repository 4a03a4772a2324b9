// The OpenGL ES device: the device operations on the GL entry layer and the state cache.
#pragma once

#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/gles/DeviceCapabilitiesGLES.h"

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
