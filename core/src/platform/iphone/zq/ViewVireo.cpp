// ViewVireo: the render view's pixel size, layer geometry and the hand-over of layer work to the render thread.
#include "zq/ViewVireo.h"

#include "zq/Display.h"
#include "zq/vireo/Renderer.h"

#include <utility>

namespace zq {

ViewVireo::ViewVireo(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId)
    : ViewInteractive(listener, screenId)
{
    (void)config;
    const DisplayMetrics& metrics = Display::GetMetrics();
    const int32_t width = GetPixelWidth(metrics);
    const int32_t height = GetPixelHeight(metrics);
    // Metrics not yet set have no scale; 1 keeps the geometry finite.
    const double scale = metrics.contentScale > 0.0f ? metrics.contentScale : 1.0;
    mLayerBounds = host::uikit::Rect{{0.0, 0.0}, {(width + 0.5) / scale, (height + 0.5) / scale}};
    mLayerOpaque = true;
    // A view's bounds are its layer's.
    SetBoundsSize(mLayerBounds.size);
    SetContentScaleFactor(scale);
}

ViewVireo::~ViewVireo() = default;

int32_t ViewVireo::GetPixelWidth(const DisplayMetrics& metrics)
{
    return metrics.GetFrameBufferPixelWidth();
}

int32_t ViewVireo::GetPixelHeight(const DisplayMetrics& metrics)
{
    return metrics.GetFrameBufferPixelHeight();
}

void ViewVireo::RunOnRenderThread(std::function<void()> work)
{
    const vireo::RendererState* state = vireo::Renderer::GetState();
    if (vireo::Renderer::IsRenderThreadActive() || state == nullptr || !state->mResourceQueue) {
        work();
        return;
    }
    vireo::Renderer::EnqueueResourceCommand(std::move(work));
}

} // namespace zq
