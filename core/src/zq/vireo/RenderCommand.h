// Render commands the application records each frame: frame-buffer binding with its clears, and the material filter.
#pragma once

#include "zq/RefCounted.h"
#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/MaterialFilter.h"

#include <cstdint>

namespace zq::vireo {

struct Viewport
{
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

class RenderCommand
{
public:
    // Update side, between BeginFrame and EndFrame: records the binding of frameBuffer on the
    // render side, clearing what the flags name (colour with the given colour, depth to 1,
    // stencil to 0). No viewport: the whole frame buffer. The command keeps frameBuffer alive
    // until it has executed.
    static void PushFrameBuffer(const Ref<FrameBuffer>& frameBuffer, bool clearColour, bool clearDepth,
                                bool clearStencil, const float colour[4], const Viewport* viewport = nullptr);
    // Update side: installs filter on the render side for the frame being recorded, then drops
    // the command's reference.
    static void InstallMaterialFilter(const Ref<IMaterialFilter>& filter);

    // Render side: binds frameBuffer through the active device at once and clears what
    // clearFlags (RenderFrameBuffer::kClear...) names. A null frame buffer is ignored.
    static void BindFrameBuffer(FrameBuffer* frameBuffer, uint32_t clearFlags, const float colour[4],
                                const Viewport* viewport);

    // Render side: what the executing frame installed and bound last; null when nothing. Both
    // are dropped when the frame has executed.
    static IMaterialFilter* GetInstalledMaterialFilter();
    static FrameBuffer* GetBoundFrameBuffer();
};

namespace detail {
// Render side, at the end of every executed frame and at shut-down.
void ResetRenderSideFrameState();
} // namespace detail

} // namespace zq::vireo
