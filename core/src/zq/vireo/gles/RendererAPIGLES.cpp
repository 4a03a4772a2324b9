// The OpenGL ES device's frame, pass, viewport and state operations.
#include "zq/vireo/gles/RendererAPIGLES.h"

#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/ImageFormat.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/StateCache.h"

#include <cstring>
#include <vector>

namespace zq::vireo {

using gles::StateCache;

namespace detail {
RendererAPI* CreateMetalDevice();
// Installs the access policy and system-uniform runtime of the OpenGL ES device (GL140 when
// uniform blocks exist, GLGeneric otherwise). Defined with the runtime.
void InstallGLESUniformRuntime(bool uniformBlocks);
void ReleaseUniformRuntime();
} // namespace detail

RendererAPIGLES::~RendererAPIGLES()
{
    if (mInitialised) {
        detail::ReleaseUniformRuntime();
    }
}

RenderDeviceConfig RendererAPIGLES::GetDeviceConfig()
{
    RenderDeviceConfig config;
    config.mAPIType = static_cast<int32_t>(RendererAPIType::GLES);
    config.mRedBits = 8;
    config.mGreenBits = 8;
    config.mBlueBits = 8;
    config.mAlphaBits = 8;
    config.mDepthBits = 24;
    config.mStencilBits = 8;
    config.mAPIMajorVersion = 3;
    config.mSecondAPIMajorVersion = 2;
    return config;
}

void RendererAPIGLES::ReportCapabilities() {}

uint64_t RendererAPIGLES::GetDepthFormat(bool stencil)
{
    // Low word the depth format, high word a separate stencil format (none: it is packed).
    const ImageFormat depth = stencil ? ImageFormat::DEPTH24_STENCIL8 : ImageFormat::DEPTH24;
    return static_cast<uint64_t>(static_cast<uint32_t>(depth)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(ImageFormat::UNKNOWN)) << 32);
}

bool RendererAPIGLES::Init()
{
    BindContext();
    DetectCapabilitiesGLES(mCapabilities, mReversedDepth);
    DetectGLESDeviceCapabilities(mCapabilities);
    StateCache::Reset();
    StateCache::ForceApply();
    detail::InstallGLESUniformRuntime(gles::GetVersion() >= 30);
    mInitialised = true;
    return true;
}

void RendererAPIGLES::BeginFrame()
{
    BindContext();
    RendererAPI::BeginFrame();
}

void RendererAPIGLES::BeginResourceUpdates()
{
    RendererAPI::BeginResourceUpdates();
}

void RendererAPIGLES::EndResourceUpdates()
{
    RendererAPI::EndResourceUpdates();
}

void RendererAPIGLES::BeginRender()
{
    RendererAPI::BeginRender();
}

void RendererAPIGLES::EndFrame()
{
    RendererAPI::EndFrame();
    // The image reaches the screen through the recorded present, not here.
}

void RendererAPIGLES::Finish()
{
    gles::Finish();
}

void RendererAPIGLES::SetPresentTarget(GLuint framebuffer, int32_t width, int32_t height)
{
    mPresentFramebuffer = framebuffer;
    mPresentWidth = width;
    mPresentHeight = height;
}

namespace {

// The render-buffer storage format of an attachment format; 0 for formats a render buffer cannot
// hold.
GLenum RenderbufferFormat(ImageFormat format)
{
    switch (format) {
    case ImageFormat::RGBA:
    case ImageFormat::BGRA:
    case ImageFormat::DEVICE:
        return GL_RGBA8;
    case ImageFormat::RGB:
        return GL_RGB8;
    case ImageFormat::RGB565:
        return GL_RGB565;
    case ImageFormat::RGBA5551:
        return GL_RGB5_A1;
    case ImageFormat::F16x4:
        return GL_RGBA16F;
    case ImageFormat::DEPTH16:
        return GL_DEPTH_COMPONENT16;
    case ImageFormat::DEPTH24:
        return GL_DEPTH_COMPONENT24;
    case ImageFormat::DEPTH24_STENCIL8:
        return GL_DEPTH24_STENCIL8;
    case ImageFormat::DEPTH32F_STENCIL8:
        return GL_DEPTH32F_STENCIL8;
    case ImageFormat::DEPTH32F:
        return GL_DEPTH_COMPONENT32F;
    case ImageFormat::STENCIL8:
        return GL_STENCIL_INDEX8;
    default:
        return 0;
    }
}

} // namespace

uint32_t RendererAPIGLES::PrepareFrameBuffer(FrameBuffer* frameBuffer)
{
    if (frameBuffer == nullptr) {
        return 0;
    }
    FrameBufferObjects& objects = frameBuffer->GetDeviceObjects();
    const uint32_t generation = frameBuffer->GetGeneration();
    bool stale = objects.mFramebuffer == 0 || objects.mGeneration != generation;
    for (int32_t slot = 0; !stale && objects.mStandInColourMask != 0 && slot < FrameBuffer::kMaxColorAttachments;
         ++slot) {
        if ((objects.mStandInColourMask & (1u << slot)) != 0) {
            Ref<IRenderBuffer> colour = frameBuffer->GetColorAttachment(slot);
            RenderBuffer* buffer = colour ? colour->AsRenderBuffer() : nullptr;
            stale = buffer != nullptr && buffer->GetGLName() != 0;
        }
    }
    if (!stale) {
        return objects.mFramebuffer;
    }
    ReleaseFrameBufferObjects(&objects);
    objects = FrameBufferObjects();
    objects.mGeneration = generation;
    gles::GenFramebuffers(1, &objects.mFramebuffer);
    StateCache::BindFramebuffer(objects.mFramebuffer);

    int made = 0;
    const IRenderBuffer* madeFor[FrameBufferObjects::kMaxRenderbuffers] = {};
    // The GL name of an attachment. Storage for one without a name of its own (the depth and
    // stencil buffers) is made here and belongs to these objects; it is made once per build, so
    // a combined depth-stencil buffer serves both attachment points.
    auto nameOf = [&](IRenderBuffer* attachment) -> GLuint {
        RenderBuffer* buffer = attachment->AsRenderBuffer();
        if (buffer == nullptr) {
            return 0;
        }
        if (buffer->GetGLName() != 0) {
            return buffer->GetGLName();
        }
        for (int i = 0; i < made; ++i) {
            if (madeFor[i] == attachment) {
                return objects.mRenderbuffers[i];
            }
        }
        const GLenum format = RenderbufferFormat(buffer->GetFormat());
        if (format == 0 || made >= FrameBufferObjects::kMaxRenderbuffers) {
            return 0;
        }
        GLuint name = 0;
        gles::GenRenderbuffers(1, &name);
        gles::BindRenderbuffer(GL_RENDERBUFFER, name);
        if (buffer->GetSamples() > 1) {
            gles::RenderbufferStorageMultisample(GL_RENDERBUFFER, buffer->GetSamples(), format, buffer->GetWidth(),
                                                 buffer->GetHeight());
        } else {
            gles::RenderbufferStorage(GL_RENDERBUFFER, format, buffer->GetWidth(), buffer->GetHeight());
        }
        madeFor[made] = attachment;
        objects.mRenderbuffers[made++] = name;
        return name;
    };

    std::vector<GLenum> drawBuffers;
    for (int32_t slot = 0; slot < FrameBuffer::kMaxColorAttachments; ++slot) {
        Ref<IRenderBuffer> colour = frameBuffer->GetColorAttachment(slot);
        if (!colour) {
            continue;
        }
        RenderBuffer* buffer = colour->AsRenderBuffer();
        if (buffer != nullptr && buffer->GetGLName() == 0) {
            objects.mStandInColourMask |= 1u << slot;
        }
        const GLuint name = nameOf(colour.Get());
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(slot);
        gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
        drawBuffers.resize(static_cast<size_t>(slot) + 1, GL_NONE);
        drawBuffers[static_cast<size_t>(slot)] = attachment;
    }
    if (drawBuffers.size() > 1 && gles::GetVersion() >= 30) {
        gles::DrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    }
    if (IRenderBuffer* depth = frameBuffer->GetDepthAttachment().Get()) {
        gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, nameOf(depth));
    }
    if (IRenderBuffer* stencil = frameBuffer->GetStencilAttachment().Get()) {
        gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, nameOf(stencil));
    }
    return objects.mFramebuffer;
}

void RendererAPIGLES::ReleaseFrameBufferObjects(const FrameBufferObjects* objects)
{
    if (objects == nullptr) {
        return;
    }
    if (objects->mFramebuffer != 0) {
        // GL hands deleted names out again: the cache must not believe a new object is bound.
        if (StateCache::GetFramebuffer() == objects->mFramebuffer) {
            StateCache::BindFramebuffer(mPresentFramebuffer);
        }
        gles::DeleteFramebuffers(1, &objects->mFramebuffer);
    }
    for (GLuint name : objects->mRenderbuffers) {
        if (name != 0) {
            gles::DeleteRenderbuffers(1, &name);
        }
    }
}

bool RendererAPIGLES::ReadFrameBufferPixels(FrameBuffer* frameBuffer, uint8_t* rgba)
{
    if (frameBuffer == nullptr || rgba == nullptr || frameBuffer->GetWidth() <= 0 || frameBuffer->GetHeight() <= 0) {
        return false;
    }
    const GLuint name = PrepareFrameBuffer(frameBuffer);
    StateCache::BindFramebuffer(name);
    if (gles::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return false;
    }
    const int32_t width = frameBuffer->GetWidth();
    const int32_t height = frameBuffer->GetHeight();
    gles::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gles::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // GL rows run bottom up; callers get the top row first.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> swap(row);
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* top = rgba + static_cast<size_t>(y) * row;
        uint8_t* bottom = rgba + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(swap.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, swap.data(), row);
    }
    return true;
}

void RendererAPIGLES::BeginRenderPass(const RenderFrameBuffer& level, int32_t x, int32_t y, int32_t width,
                                      int32_t height)
{
    const bool present = level.mDeviceFrameBuffer == 0;
    StateCache::BindFramebuffer(present ? mPresentFramebuffer : level.mDeviceFrameBuffer);
    mTargetHeight = present ? mPresentHeight : level.mHeight;
    GLbitfield mask = 0;
    if ((level.mClearFlags & RenderFrameBuffer::kClearColour) != 0) {
        StateCache::ClearColor(level.mClearColour[0], level.mClearColour[1], level.mClearColour[2],
                               level.mClearColour[3]);
        StateCache::ColorMask(true, true, true, true);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((level.mClearFlags & RenderFrameBuffer::kClearDepth) != 0) {
        StateCache::ClearDepth(level.mClearDepth);
        StateCache::DepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((level.mClearFlags & RenderFrameBuffer::kClearStencil) != 0) {
        StateCache::ClearStencil(level.mClearStencil);
        StateCache::StencilMask(0xFFFFFFFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0) {
        // A clear covers the whole target: no scissor left over from the previous pass.
        StateCache::Disable(GL_SCISSOR_TEST);
        StateCache::Apply();
        StateCache::Clear(mask);
    }
    SetViewport(x, y, width, height);
}

void RendererAPIGLES::EndRenderPass(const RenderFrameBuffer&)
{
    // Resolves and discards join with the frame-buffer objects.
}

void RendererAPIGLES::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    StateCache::Viewport(x, FlipY(y, height), width, height);
}

void RendererAPIGLES::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height, bool enable)
{
    if (enable) {
        StateCache::Scissor(x, FlipY(y, height), width, height);
        StateCache::Enable(GL_SCISSOR_TEST);
    } else {
        StateCache::Disable(GL_SCISSOR_TEST);
    }
}

void RendererAPIGLES::ResetStateCache()
{
    RendererAPI::ResetStateCache();
    StateCache::Reset();
    StateCache::ForceApply();
}

void RendererAPIGLES::PurgeProgramCache()
{
    RendererAPI::PurgeProgramCache();
}

void RendererAPIGLES::ResetRenderState()
{
    RendererAPI::ResetRenderState();
    StateCache::Disable(GL_BLEND);
    StateCache::Disable(GL_SCISSOR_TEST);
    StateCache::Enable(GL_DEPTH_TEST);
    StateCache::DepthFunc(GL_LEQUAL);
    StateCache::DepthMask(true);
    StateCache::ColorMask(true, true, true, true);
    StateCache::Apply();
}

void RendererAPIGLES::BeginCompute()
{
    RendererAPI::BeginCompute();
}

void RendererAPIGLES::EndCompute()
{
    RendererAPI::EndCompute();
}

void RendererAPIGLES::InsertEventMarker(const char* text)
{
    RendererAPI::InsertEventMarker(text);
}

void RendererAPIGLES::PushGroupMarker(const char* text)
{
    RendererAPI::PushGroupMarker(text);
}

// Geometry reaches the null device's bookkeeping until this back end stores buffers itself.
void RendererAPIGLES::InitVertexDeclaration(VertexDeclaration* declaration)
{
    RendererAPI::InitVertexDeclaration(declaration);
}
VertexBufferData* RendererAPIGLES::CreateVertexBufferData(const VertexDeclaration* declaration, int32_t count,
                                                          const CompressedBuffer& bytes, VertexBuffer* owner)
{
    return RendererAPI::CreateVertexBufferData(declaration, count, bytes, owner);
}
void RendererAPIGLES::InitVertexBuffer(VertexBufferData* data, const int32_t* range, const uint8_t* source,
                                       uint32_t flags)
{
    RendererAPI::InitVertexBuffer(data, range, source, flags);
}
bool RendererAPIGLES::HasVertexBufferResource(VertexBufferData* data)
{
    return RendererAPI::HasVertexBufferResource(data);
}
uint64_t RendererAPIGLES::UploadVertexBuffer(uint32_t sequence, const void* memory, uint32_t bytes)
{
    return RendererAPI::UploadVertexBuffer(sequence, memory, bytes);
}
IndexBufferData* RendererAPIGLES::CreateIndexBufferData(int32_t count, int32_t indexType, const CompressedBuffer& bytes)
{
    return RendererAPI::CreateIndexBufferData(count, indexType, bytes);
}
void RendererAPIGLES::InitIndexBuffer(IndexBufferData* data, const int32_t* range, uint32_t flags)
{
    RendererAPI::InitIndexBuffer(data, range, flags);
}
uint64_t RendererAPIGLES::UploadIndexBuffer(uint32_t sequence, const void* memory, uint32_t bytes)
{
    return RendererAPI::UploadIndexBuffer(sequence, memory, bytes);
}

void RendererAPIGLES::CreateTextureResource(BaseTexture* texture)
{
    RendererAPI::CreateTextureResource(texture);
}
void RendererAPIGLES::UploadTexture(Texture* texture, const ImageRect* rects, int32_t count)
{
    RendererAPI::UploadTexture(texture, rects, count);
}

void RendererAPIGLES::PopGroupMarker()
{
    RendererAPI::PopGroupMarker();
}

uint64_t RendererAPIGLES::GetDefaultDepthFormat(bool stencil)
{
    return RendererAPI::GetDefaultDepthFormat(stencil);
}

void RendererAPIGLES::SetUserData(uint32_t index, void* pointer)
{
    RendererAPI::SetUserData(index, pointer);
}

bool RendererAPI::Create(int32_t type)
{
    RendererAPI* device = nullptr;
    if (type == static_cast<int32_t>(RendererAPIType::GLES)) {
        device = new RendererAPIGLES();
    } else if (type == static_cast<int32_t>(RendererAPIType::Metal)) {
        device = detail::CreateMetalDevice();
    }
    if (device == nullptr) {
        // Refused type or no Metal device: whatever was published goes.
        if (GetActive() != nullptr) {
            SetActive(nullptr, GetActiveType());
        }
        return false;
    }
    SetActive(device, type);
    return true;
}

} // namespace zq::vireo
