// The render view's common base: a touch view sized to the display frame buffer's pixels, the source of the screen's
// render buffer.
#pragma once

#include "zq/RefCounted.h"
#include "zq/ViewInteractive.h"
#include "zq/vireo/RenderBuffer.h"
#include "zq/vireo/RendererAPI.h"

#include "uikit/Geometry.h"

#include <cstdint>
#include <functional>

namespace zq {

struct DisplayMetrics;

namespace gles {
class ContextBinder;
}

// One object is the drawing surface, the screen's render buffer source and the receiver of
// touches. The layer's bounds are the pixel size over the content scale plus half a pixel, so
// that the layer's pixel size (bounds times scale, truncated) is exactly the pixel size.
// Created and changed on the main thread.
class ViewVireo : public ViewInteractive
{
public:
    ViewVireo(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId);
    ~ViewVireo() override;

    // The pixel size of the display frame buffer: the explicit size when set, else the logical
    // size times the content scale, rounded half away from zero and made even.
    static int32_t GetPixelWidth(const DisplayMetrics& metrics);
    static int32_t GetPixelHeight(const DisplayMetrics& metrics);

    // The screen's render buffer, of the device format and the current pixel size, whose
    // storage (OpenGL ES) or drawables (Metal) come from this view's layer. That part runs on
    // the render thread: at once when the caller is the render thread, otherwise as a resource
    // command of the renderer.
    virtual Ref<vireo::IRenderBuffer> CreateRenderBuffer() = 0;
    // The OpenGL ES binder; null for other views.
    virtual gles::ContextBinder* GetContextBinder() const { return nullptr; }
    virtual bool IsValid() const = 0;

    // The layer's geometry as the initialiser set it.
    host::uikit::Rect GetLayerBounds() const { return mLayerBounds; }
    bool IsLayerOpaque() const { return mLayerOpaque; }

protected:
    // Runs work on the render thread: at once on the render thread or without a started
    // renderer, else queued as a resource command under the resource lock.
    static void RunOnRenderThread(std::function<void()> work);

private:
    host::uikit::Rect mLayerBounds;
    bool mLayerOpaque = false;
};

} // namespace zq
