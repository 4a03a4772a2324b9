// The renderer's render target: named, sized, with colour, depth and stencil attachments the back end binds.
#pragma once

#include "zq/RefCounted.h"
#include "zq/stdc/basic_string.h"
#include "zq/vireo/ImageFormat.h"
#include "zq/vireo/RenderBuffer.h"
#include "zq/vireo/RendererAPI.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zq::vireo {

// The sample count a frame buffer gets for a request: the largest power of two not above it,
// capped at the device's maximum, at least 1.
int32_t ChooseSampleCount(int32_t requested, int32_t deviceMaximum);

// Whether a depth or stencil format carries the other part too.
bool HasDepthPart(ImageFormat format);
bool HasStencilPart(ImageFormat format);

// Built and changed on the update side; the back end reads the attachments on the render side
// when it binds the frame buffer, and rebuilds its own objects whenever the generation moved.
// Changing attachments while a recorded frame still binds the frame buffer is the caller's
// concern, as with any render resource.
class FrameBuffer : public RefCounted
{
public:
    static constexpr int32_t kMaxColorAttachments = 8;

    // samples: the request; the device's rule is applied (ChooseSampleCount).
    FrameBuffer(int32_t width, int32_t height, const char* name, int32_t samples = 1);
    // Hands the back end's objects to the render side for deletion.
    ~FrameBuffer() override;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    const quarrostl::string& GetName() const { return mName; }
    void SetName(const char* name) { mName = name != nullptr ? name : ""; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetSamples() const { return mSamples; }

    // Also remakes the depth and stencil buffers this frame buffer created, at the new size, so
    // every attachment keeps the frame buffer's size.
    void SetSize(int32_t width, int32_t height);

    // Null for an empty slot or an index out of range.
    Ref<IRenderBuffer> GetColorAttachment(int32_t index) const;
    // Out-of-range indices are refused with an assertion.
    void SetColorAttachment(int32_t index, Ref<IRenderBuffer> attachment);
    void SetColorTexture(Ref<IRenderBuffer> texture) { SetColorAttachment(0, std::move(texture)); }

    // A new render buffer of the frame buffer's size as the depth attachment, also the stencil
    // attachment when the format has a stencil part. UNKNOWN removes the depth attachment.
    void SetDepthFormat(ImageFormat format);
    // Likewise for the stencil attachment, also the depth attachment when the format has a depth
    // part.
    void SetStencilFormat(ImageFormat format);
    const Ref<IRenderBuffer>& GetDepthAttachment() const { return mDepth; }
    const Ref<IRenderBuffer>& GetStencilAttachment() const { return mStencil; }
    ImageFormat GetDepthFormat() const { return mDepthFormat; }
    ImageFormat GetStencilFormat() const { return mStencilFormat; }

    // Whether the pass keeps the depth and stencil contents (set together with the depth format
    // by the application's present frame buffer; read by back ends that discard).
    void SetKeepDepthStencil(bool depth, bool stencil)
    {
        mKeepDepth = depth;
        mKeepStencil = stencil;
    }
    bool KeepsDepth() const { return mKeepDepth; }
    bool KeepsStencil() const { return mKeepStencil; }

    // Moves on every change of size or attachments.
    uint32_t GetGeneration() const { return mGeneration.load(std::memory_order_acquire); }

    // Render side only.
    FrameBufferObjects& GetDeviceObjects() { return mDeviceObjects; }

private:
    void Changed() { mGeneration.fetch_add(1, std::memory_order_acq_rel); }
    Ref<IRenderBuffer> MakeBuffer(ImageFormat format) const;

    quarrostl::string mName;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mSamples;
    std::array<Ref<IRenderBuffer>, kMaxColorAttachments> mColor;
    Ref<IRenderBuffer> mDepth;
    Ref<IRenderBuffer> mStencil;
    ImageFormat mDepthFormat = ImageFormat::UNKNOWN;
    ImageFormat mStencilFormat = ImageFormat::UNKNOWN;
    bool mKeepDepth = false;
    bool mKeepStencil = false;
    std::atomic<uint32_t> mGeneration{1};
    FrameBufferObjects mDeviceObjects;
};

// A frame buffer made for the active device (its sample rule); any thread.
Ref<FrameBuffer> CreateFrameBuffer(int32_t width, int32_t height, const char* name, int32_t samples = 1);

} // namespace zq::vireo
