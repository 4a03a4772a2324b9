// The display the engine draws to: logical size, content scale, frame-buffer size and safe rectangle, announced on
// change.
#pragma once

#include "zq/RefCounted.h"
#include "zq/future/Event.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>

namespace zq::vireo {
class FrameBuffer;
}

namespace zq {

struct Device;

// Integer rectangle: left, top, width, height.
struct Rectangle
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Rectangle&) const = default;
};

// Logical units are device pixels divided by the content scale.
struct DisplayMetrics
{
    int32_t width = 0;
    int32_t height = 0;
    float contentScale = 0.0f;
    // Explicit pixel size of the display frame buffer; 0 derives it from the logical size.
    int32_t frameBufferWidth = 0;
    int32_t frameBufferHeight = 0;
    // Input only: the caller supplies safeArea. Stored and delivered copies carry false.
    bool safeAreaSet = false;
    Rectangle safeArea;

    // The display frame buffer's pixel size: the explicit one, else the logical size times the
    // scale, rounded half away from zero and made even.
    int32_t GetFrameBufferPixelWidth() const;
    int32_t GetFrameBufferPixelHeight() const;
};

// Static state only. The metrics are written on the frame thread and read field by field from
// any thread.
//
// Renderer seam: the display's own frame buffer ("Display FB") and FrameBufferChanged join this
// class with the renderer's frame-buffer pool; until then the application hands its frame buffer
// in (SetFrameBuffer).
class Display
{
public:
    static const DisplayMetrics& GetMetrics();
    // Completes the safe rectangle from the device insets, then stores and announces the record
    // when anything changed.
    static void SetMetrics(DisplayMetrics metrics);
    static int32_t GetWidth() { return GetMetrics().width; }
    static int32_t GetHeight() { return GetMetrics().height; }
    static float GetContentScale() { return GetMetrics().contentScale; }
    static bool IsAspect4x3();
    // Appends "_4x3" on a 4:3 display.
    static void AppendAspectSuffix(quarrostl::string& name);

    // The application's default metrics for a device: the current record with the device's
    // scale and logical size and a safe rectangle left to be derived.
    static DisplayMetrics ComputeDefaultMetrics(const DisplayMetrics& current, const Device& device);

    // Handlers receive their own copy of the new metrics; bind with a thread index
    // (thalo::kThreadAny: at once on the raising thread). The glyph buffer subscribes here.
    static thalo::EventBase<DisplayMetrics>& MetricsChanged();

    // The frame buffer the application renders every frame into; null sets none. Frame thread
    // and the application's view set-up (which runs while the frame thread waits).
    static void SetFrameBuffer(const Ref<vireo::FrameBuffer>& frameBuffer);
    static Ref<vireo::FrameBuffer> GetFrameBuffer();

private:
    static DisplayMetrics& Current();
};

} // namespace zq
