// ViewVireoMetal: the Metal layer's set-up, its drawables with retries, and the drawable source of the Metal device.
#include "zq/ViewVireoMetal.h"

#include "platform/metal/MetalDrawableSource.h"
#include "zq/Display.h"

#include "foundation/Environment.h"
#include "metal/CAMetalLayer.h"
#include "metal/MTLDevice.h"

#include <chrono>
#include <thread>

namespace zq {
namespace {

constexpr int kDrawableRetries = 3;
constexpr auto kDrawableRetryDelay = std::chrono::milliseconds(10);

} // namespace

ViewVireoMetal::ViewVireoMetal(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId)
    : ViewVireo(config, listener, screenId), mpMetalLayer(host::metal::CAMetalLayer::Create())
{
    // The active Metal device is the system's default device.
    mpMetalLayer->SetDevice(host::metal::MTLCreateSystemDefaultDevice());
    mpMetalLayer->SetPixelFormat(host::metal::MTLPixelFormat::BGRA8Unorm);
    const DisplayMetrics& metrics = Display::GetMetrics();
    mpMetalLayer->SetDrawableSize(static_cast<host::metal::NSUInteger>(GetPixelWidth(metrics)),
                                  static_cast<host::metal::NSUInteger>(GetPixelHeight(metrics)));
}

ViewVireoMetal::~ViewVireoMetal() = default;

void ViewVireoMetal::LayoutSubviews()
{
    ViewInteractive::LayoutSubviews();
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    mLayerSizeDidUpdate = true;
}

std::shared_ptr<host::metal::CAMetalDrawable> ViewVireoMetal::NextDrawable() const
{
    return NextDrawable(*mpMetalLayer);
}

std::shared_ptr<host::metal::CAMetalDrawable> ViewVireoMetal::NextDrawable(host::metal::CAMetalLayer& layer)
{
    std::shared_ptr<host::metal::CAMetalDrawable> drawable = layer.NextDrawable();
    for (int retry = 0; !drawable && retry < kDrawableRetries; ++retry) {
        std::this_thread::sleep_for(kDrawableRetryDelay);
        drawable = layer.NextDrawable();
    }
    return drawable;
}

Ref<vireo::IRenderBuffer> ViewVireoMetal::CreateRenderBuffer()
{
    const DisplayMetrics& metrics = Display::GetMetrics();
    Ref<vireo::IRenderBuffer> buffer =
        vireo::CreateRenderBufferCall(vireo::ImageFormat::DEVICE, GetPixelWidth(metrics), GetPixelHeight(metrics), 1);
    // The source holds the layer rather than the view, so the view never ends on the render thread.
    vireo::MetalDrawableSource source = [layer = mpMetalLayer] { return NextDrawable(*layer); };
    RunOnRenderThread([source = std::move(source)]() mutable { vireo::SetMetalDrawableSource(std::move(source)); });
    return buffer;
}

std::string ViewVireoMetal::GetAccessibilityLabel() const
{
    host::foundation::Environment* environment = host::foundation::Environment::Current();
    return environment != nullptr ? environment->GetBundle().GetInfoString("CFBundleDisplayName") : std::string();
}

} // namespace zq
