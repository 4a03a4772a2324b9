// The Metal render view: a Metal layer on the active device whose drawables the Metal device renders into.
#pragma once

#include "zq/ViewVireo.h"

#include <memory>
#include <string>

namespace host::metal {
class CAMetalDrawable;
class CAMetalLayer;
} // namespace host::metal

namespace zq {

// The layer takes the system's Metal device (none on the host), the 8-bit BGRA format and the
// display frame buffer's pixel size. Always valid.
class ViewVireoMetal : public ViewVireo
{
public:
    ViewVireoMetal(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId);
    ~ViewVireoMetal() override;

    // The touch view's layout, multiple and exclusive touch on, and the layer size noted as updated.
    void LayoutSubviews() override;
    bool IsValid() const override { return true; }
    // Installs this view's drawable source in the Metal device (on the render thread).
    Ref<vireo::IRenderBuffer> CreateRenderBuffer() override;

    // The layer's next drawable; when it has none, up to 3 more tries 10 ms apart, then null.
    std::shared_ptr<host::metal::CAMetalDrawable> NextDrawable() const;
    static std::shared_ptr<host::metal::CAMetalDrawable> NextDrawable(host::metal::CAMetalLayer& layer);

    bool IsAccessibilityElement() const { return true; }
    // The application's display name ("CFBundleDisplayName"); empty without a host environment.
    std::string GetAccessibilityLabel() const;

    const std::shared_ptr<host::metal::CAMetalLayer>& GetMetalLayer() const { return mpMetalLayer; }
    bool DidLayerSizeUpdate() const { return mLayerSizeDidUpdate; }

private:
    std::shared_ptr<host::metal::CAMetalLayer> mpMetalLayer;
    bool mLayerSizeDidUpdate = false;
};

} // namespace zq
