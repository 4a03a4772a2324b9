// Render-target attachments: the interface frame buffers attach, and the OpenGL ES render buffer.
#pragma once

#include "zq/RefCounted.h"
#include "zq/vireo/ImageFormat.h"

#include <cstdint>

namespace zq::vireo {

class RenderBuffer;

// An attachment a frame buffer can render into: a render buffer or a view of a texture level.
class IRenderBuffer : public RefCounted
{
public:
    ~IRenderBuffer() override = default;

    virtual ImageFormat GetFormat() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetSamples() const { return 1; }
    // The OpenGL ES render buffer behind this attachment; null for other kinds (texture views).
    virtual RenderBuffer* AsRenderBuffer() { return nullptr; }
};

// Storage the OpenGL ES device names by a GL render-buffer name. The screen's render buffer gets
// that name and its storage from the render view's layer on the render thread; until then the
// name is 0.
class RenderBuffer : public IRenderBuffer
{
public:
    RenderBuffer(ImageFormat format, int32_t width, int32_t height, int32_t samples)
        : mFormat(format), mWidth(width), mHeight(height), mSamples(samples < 1 ? 1 : samples)
    {}

    ImageFormat GetFormat() const override { return mFormat; }
    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }
    int32_t GetSamples() const override { return mSamples; }
    RenderBuffer* AsRenderBuffer() override { return this; }

    // Render side only.
    uint32_t GetGLName() const { return mGLName; }
    void SetGLName(uint32_t name) { mGLName = name; }

private:
    ImageFormat mFormat;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mSamples;
    uint32_t mGLName = 0;
};

// A new render buffer made by the active device; a plain RenderBuffer when no device is active.
Ref<IRenderBuffer> CreateRenderBufferCall(ImageFormat format, int32_t width, int32_t height, int32_t samples);

} // namespace zq::vireo
