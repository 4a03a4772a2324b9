// The display metrics: safe-rectangle derivation from the device insets, change detection and announcement.
#include "zq/Display.h"

#include "zq/Device.h"
#include "zq/vireo/FrameBuffer.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace zq {

namespace {

// Held through one reference, released at process exit; jobs delivering to other threads hold
// their own.
const Ref<thalo::EventBase<DisplayMetrics>>& MetricsChangedEvent()
{
    static const Ref<thalo::EventBase<DisplayMetrics>> sEvent = MakeRef<thalo::EventBase<DisplayMetrics>>();
    return sEvent;
}

int32_t DerivedPixels(int32_t logical, float scale)
{
    const int32_t pixels = static_cast<int32_t>(std::lround(static_cast<float>(logical) * scale));
    return pixels + std::abs(pixels % 2);
}

// inset / ratio truncated toward zero. A logical size of 0 (or a screen size that gives no
// usable ratio) would divide by zero: the inset then counts as 0.
int32_t LogicalInset(int32_t inset, float ratio)
{
    const float value = static_cast<float>(inset) / ratio;
    if (!std::isfinite(value) || std::fabs(value) > 2147483520.0f) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

} // namespace

int32_t DisplayMetrics::GetFrameBufferPixelWidth() const
{
    return frameBufferWidth != 0 ? frameBufferWidth : DerivedPixels(width, contentScale);
}

int32_t DisplayMetrics::GetFrameBufferPixelHeight() const
{
    return frameBufferHeight != 0 ? frameBufferHeight : DerivedPixels(height, contentScale);
}

namespace {
// Guards gDisplayFrameBuffer: set during view set-up on the main thread, read by the frame thread.
std::mutex gFrameBufferMutex;
Ref<vireo::FrameBuffer> gDisplayFrameBuffer;
} // namespace

void Display::SetFrameBuffer(const Ref<vireo::FrameBuffer>& frameBuffer)
{
    Ref<vireo::FrameBuffer> old;
    {
        std::lock_guard<std::mutex> hold(gFrameBufferMutex);
        old = std::move(gDisplayFrameBuffer);
        gDisplayFrameBuffer = frameBuffer;
    }
    // old is released outside the lock: a frame buffer's destruction may talk to the renderer.
}

Ref<vireo::FrameBuffer> Display::GetFrameBuffer()
{
    std::lock_guard<std::mutex> hold(gFrameBufferMutex);
    return gDisplayFrameBuffer;
}

DisplayMetrics& Display::Current()
{
    static DisplayMetrics sMetrics;
    return sMetrics;
}

const DisplayMetrics& Display::GetMetrics()
{
    return Current();
}

thalo::EventBase<DisplayMetrics>& Display::MetricsChanged()
{
    return *MetricsChangedEvent();
}

void Display::SetMetrics(DisplayMetrics metrics)
{
    if (!metrics.safeAreaSet || metrics.safeArea.width == 0 || metrics.safeArea.height == 0) {
        const Device& device = Device::Get();
        const float ratioX = static_cast<float>(device.screenWidth) / static_cast<float>(metrics.width);
        const float ratioY = static_cast<float>(device.screenHeight) / static_cast<float>(metrics.height);
        // An axis of logical size 0 has a safe extent of 0.
        Rectangle& safe = metrics.safeArea;
        safe.left = metrics.width != 0 ? LogicalInset(device.insetLeft, ratioX) : 0;
        safe.top = metrics.height != 0 ? LogicalInset(device.insetTop, ratioY) : 0;
        safe.width = metrics.width != 0 ? metrics.width - safe.left - LogicalInset(device.insetRight, ratioX) : 0;
        safe.height = metrics.height != 0 ? metrics.height - safe.top - LogicalInset(device.insetBottom, ratioY) : 0;
    }
    metrics.safeAreaSet = false;

    DisplayMetrics& current = Current();
    if (metrics.width == current.width && metrics.height == current.height &&
        metrics.contentScale == current.contentScale && metrics.frameBufferWidth == current.frameBufferWidth &&
        metrics.frameBufferHeight == current.frameBufferHeight && metrics.safeArea == current.safeArea) {
        return;
    }
    current = metrics;
    if (const Ref<thalo::EventBase<DisplayMetrics>>& event = MetricsChangedEvent()) {
        event->Raise(metrics);
    }
}

bool Display::IsAspect4x3()
{
    const DisplayMetrics& metrics = GetMetrics();
    const float aspect = static_cast<float>(metrics.width) / static_cast<float>(metrics.height);
    return std::fabs(aspect - 1.3333334f) <= 0.001f;
}

void Display::AppendAspectSuffix(quarrostl::string& name)
{
    if (IsAspect4x3()) {
        name += "_4x3";
    }
}

DisplayMetrics Display::ComputeDefaultMetrics(const DisplayMetrics& current, const Device& device)
{
    DisplayMetrics metrics = current;
    float scale = 1.0f;
    if (device.contentScale > 0.0f) {
        scale = device.contentScale;
    } else if (device.dpi > 0.0f) {
        scale = device.dpi > 200.0f ? 2.0f : 1.0f;
    }
    metrics.contentScale = scale;
    metrics.width = static_cast<int32_t>(static_cast<float>(device.screenWidth) / scale);
    metrics.height = static_cast<int32_t>(static_cast<float>(device.screenHeight) / scale);
    metrics.safeAreaSet = false;
    metrics.safeArea = {};
    return metrics;
}

} // namespace zq
