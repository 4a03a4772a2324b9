// Recording and render-side execution of frame-buffer bindings and material-filter installation.
#include "zq/vireo/RenderCommand.h"

#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"

#include <utility>

namespace zq::vireo {

namespace {
// Render side only.
Ref<IMaterialFilter> gInstalledFilter;
Ref<FrameBuffer> gBoundFrameBuffer;
RenderFrameBuffer gBoundLevel;
} // namespace

void RenderCommand::PushFrameBuffer(const Ref<FrameBuffer>& frameBuffer, bool clearColour, bool clearDepth,
                                    bool clearStencil, const float colour[4], const Viewport* viewport)
{
    if (!frameBuffer) {
        return;
    }
    uint32_t flags = 0;
    flags |= clearColour ? RenderFrameBuffer::kClearColour : 0u;
    flags |= clearDepth ? RenderFrameBuffer::kClearDepth : 0u;
    flags |= clearStencil ? RenderFrameBuffer::kClearStencil : 0u;
    struct Binding
    {
        Ref<FrameBuffer> mFrameBuffer;
        uint32_t mFlags;
        float mColour[4];
        bool mHasViewport;
        Viewport mViewport;
    };
    Binding binding{frameBuffer, flags, {0.0f, 0.0f, 0.0f, 0.0f}, viewport != nullptr, {}};
    if (colour != nullptr) {
        for (int i = 0; i < 4; ++i) {
            binding.mColour[i] = colour[i];
        }
    }
    if (viewport != nullptr) {
        binding.mViewport = *viewport;
    }
    Renderer::EnqueueRenderCommand([binding = std::move(binding)]() mutable {
        BindFrameBuffer(binding.mFrameBuffer.Get(), binding.mFlags, binding.mColour,
                        binding.mHasViewport ? &binding.mViewport : nullptr);
        binding.mFrameBuffer = nullptr;
    });
}

void RenderCommand::InstallMaterialFilter(const Ref<IMaterialFilter>& filter)
{
    Renderer::EnqueueRenderCommand([held = filter]() mutable {
        gInstalledFilter = held;
        held = nullptr;
    });
}

void RenderCommand::BindFrameBuffer(FrameBuffer* frameBuffer, uint32_t clearFlags, const float colour[4],
                                    const Viewport* viewport)
{
    RendererAPI* device = RendererAPI::GetActive();
    if (frameBuffer == nullptr || device == nullptr) {
        return;
    }
    if (gBoundFrameBuffer) {
        device->EndRenderPass(gBoundLevel);
    }
    RenderFrameBuffer level;
    level.mDeviceFrameBuffer = device->PrepareFrameBuffer(frameBuffer);
    level.mWidth = frameBuffer->GetWidth();
    level.mHeight = frameBuffer->GetHeight();
    level.mClearFlags = clearFlags;
    if (colour != nullptr) {
        for (int i = 0; i < 4; ++i) {
            level.mClearColour[i] = colour[i];
        }
    }
    const Viewport area = viewport != nullptr ? *viewport : Viewport{0, 0, level.mWidth, level.mHeight};
    device->BeginRenderPass(level, area.mX, area.mY, area.mWidth, area.mHeight);
    gBoundFrameBuffer = frameBuffer;
    gBoundLevel = level;
}

IMaterialFilter* RenderCommand::GetInstalledMaterialFilter()
{
    return gInstalledFilter.Get();
}

FrameBuffer* RenderCommand::GetBoundFrameBuffer()
{
    return gBoundFrameBuffer.Get();
}

namespace detail {
void ResetRenderSideFrameState()
{
    if (gBoundFrameBuffer) {
        if (RendererAPI* device = RendererAPI::GetActive()) {
            device->EndRenderPass(gBoundLevel);
        }
    }
    gBoundFrameBuffer = nullptr;
    gBoundLevel = RenderFrameBuffer();
    gInstalledFilter = nullptr;
}
} // namespace detail

} // namespace zq::vireo
