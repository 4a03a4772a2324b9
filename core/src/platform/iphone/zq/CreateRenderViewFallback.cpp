// Temporary stand-in for the render-view factory until the render views are part of the engine: no view.
#include "zq/IViewVireo.h"

namespace zq {

// Delete this file when the render views' own CreateRenderView arrives.
Ref<IViewVireo> CreateRenderView(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId)
{
    (void)config;
    (void)listener;
    (void)screenId;
    return nullptr;
}

} // namespace zq
