// Frame-buffer attachments, the sample-count rule and the hand-over of the back end's objects at destruction.
#include "zq/vireo/FrameBuffer.h"

#include "zq/Assert.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/Renderer.h"

namespace zq::vireo {

int32_t ChooseSampleCount(int32_t requested, int32_t deviceMaximum)
{
    int32_t samples = 1;
    while (samples <= requested / 2) {
        samples *= 2;
    }
    if (samples > deviceMaximum) {
        samples = deviceMaximum;
    }
    return samples < 1 ? 1 : samples;
}

bool HasDepthPart(ImageFormat format)
{
    switch (format) {
    case ImageFormat::DEPTH16:
    case ImageFormat::DEPTH24:
    case ImageFormat::DEPTH24_STENCIL8:
    case ImageFormat::DEPTH32F_STENCIL8:
    case ImageFormat::DEPTH32F:
        return true;
    default:
        return false;
    }
}

bool HasStencilPart(ImageFormat format)
{
    return format == ImageFormat::DEPTH24_STENCIL8 || format == ImageFormat::DEPTH32F_STENCIL8 ||
           format == ImageFormat::STENCIL8;
}

FrameBuffer::FrameBuffer(int32_t width, int32_t height, const char* name, int32_t samples)
    : mName(name != nullptr ? name : ""), mWidth(width), mHeight(height),
      mSamples(ChooseSampleCount(samples, GetDeviceCapabilities().mMSAAMaxSamples))
{}

FrameBuffer::~FrameBuffer()
{
    if (mDeviceObjects.IsEmpty()) {
        return;
    }
    const FrameBufferObjects objects = mDeviceObjects;
    if (Renderer::IsRenderThreadActive() || Renderer::GetThreadMode() == RendererThreadMode::Inline) {
        // On the render side (or without a render thread, where the caller is the render side).
        if (RendererAPI* device = RendererAPI::GetActive()) {
            device->ReleaseFrameBufferObjects(&objects);
        }
        return;
    }
    if (Renderer::GetState() == nullptr) {
        return; // the renderer and its context are gone, and with them these objects
    }
    Renderer::EnqueueResourceCommand([objects] {
        if (RendererAPI* device = RendererAPI::GetActive()) {
            device->ReleaseFrameBufferObjects(&objects);
        }
    });
}

Ref<IRenderBuffer> FrameBuffer::MakeBuffer(ImageFormat format) const
{
    return CreateRenderBufferCall(format, mWidth, mHeight, mSamples);
}

void FrameBuffer::SetSize(int32_t width, int32_t height)
{
    if (width == mWidth && height == mHeight) {
        return;
    }
    mWidth = width;
    mHeight = height;
    // The buffers this frame buffer made follow its size; attached textures are the owner's.
    const ImageFormat depth = mDepthFormat;
    const ImageFormat stencil = mStencilFormat;
    if (depth != ImageFormat::UNKNOWN) {
        SetDepthFormat(depth);
    }
    if (stencil != ImageFormat::UNKNOWN && stencil != depth) {
        SetStencilFormat(stencil);
    }
    Changed();
}

Ref<IRenderBuffer> FrameBuffer::GetColorAttachment(int32_t index) const
{
    if (index < 0 || index >= kMaxColorAttachments) {
        return nullptr;
    }
    return mColor[static_cast<size_t>(index)];
}

void FrameBuffer::SetColorAttachment(int32_t index, Ref<IRenderBuffer> attachment)
{
    if (!ZQ_ASSERT(index >= 0 && index < kMaxColorAttachments)) {
        return;
    }
    mColor[static_cast<size_t>(index)] = std::move(attachment);
    Changed();
}

void FrameBuffer::SetDepthFormat(ImageFormat format)
{
    mDepthFormat = format;
    mDepth = format != ImageFormat::UNKNOWN ? MakeBuffer(format) : nullptr;
    if (HasStencilPart(format)) {
        mStencil = mDepth;
        mStencilFormat = format;
    } else if (mStencilFormat != ImageFormat::UNKNOWN && HasDepthPart(mStencilFormat)) {
        // The combined buffer served both; the stencil part goes with it.
        mStencil = nullptr;
        mStencilFormat = ImageFormat::UNKNOWN;
    }
    Changed();
}

void FrameBuffer::SetStencilFormat(ImageFormat format)
{
    mStencilFormat = format;
    mStencil = format != ImageFormat::UNKNOWN ? MakeBuffer(format) : nullptr;
    if (HasDepthPart(format)) {
        mDepth = mStencil;
        mDepthFormat = format;
    } else if (mDepthFormat != ImageFormat::UNKNOWN && HasStencilPart(mDepthFormat)) {
        mDepth = nullptr;
        mDepthFormat = ImageFormat::UNKNOWN;
    }
    Changed();
}

Ref<FrameBuffer> CreateFrameBuffer(int32_t width, int32_t height, const char* name, int32_t samples)
{
    return MakeRef<FrameBuffer>(width, height, name, samples);
}

Ref<FrameBuffer> RendererAPI::CreateFrameBuffer(int32_t width, int32_t height, const char* name, int32_t samples)
{
    return vireo::CreateFrameBuffer(width, height, name, samples);
}

} // namespace zq::vireo
