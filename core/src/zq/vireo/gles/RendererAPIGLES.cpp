// The OpenGL ES device's frame, pass, viewport and state operations.
#include "zq/vireo/gles/RendererAPIGLES.h"

#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/ImageFormat.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/StateCache.h"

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
