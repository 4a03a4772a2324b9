// The render view's engine-side interface: the screen's render buffer and its presentation.
#pragma once

#include "zq/IView.h"
#include "zq/vireo/RenderBuffer.h"
#include "zq/vireo/RendererAPI.h"

#include <cstdint>

namespace zq {

namespace gles {
class ContextBinder;
}

class IViewVireo : public IView
{
public:
    ~IViewVireo() override = default;

    // The screen's render buffer, created on the first request (null when the view made none).
    virtual Ref<vireo::IRenderBuffer> GetRenderBuffer() = 0;
    virtual const Ref<vireo::IRenderBuffer>& GetRenderBufferSlot() = 0;
    // Shows the render buffer through the view's context binder; nothing without one.
    virtual void Present(vireo::IRenderBuffer* renderBuffer) = 0;
    // The OpenGL ES binder; null for Metal.
    virtual gles::ContextBinder* GetContextBinder() const = 0;
};

// The render view of the active API for a screen, or a bridge without a view for other API types.
Ref<IViewVireo> CreateRenderView(const vireo::RenderDeviceConfig& config, IEventListener* listener,
                                 int32_t screenId);

} // namespace zq
