// The OpenGL ES render view: a GL layer whose storage backs the screen's render buffer, and the context binder.
#pragma once

#include "zq/ViewVireo.h"
#include "zq/ViewVireoContextBinder.h"

#include <atomic>
#include <memory>

struct SDL_Window;

namespace host::eagl {
class EAGLLayer;
class EAGLWindowPresenter;
}

namespace zq {

// The layer asks for 8-bit RGBA when the configuration wants more than 5/6/5 colour bits or any
// alpha, else RGB565, without retained backing. The view counts as valid from its first layout.
class ViewVireoGLES : public ViewVireo
{
public:
    ViewVireoGLES(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId);
    // Destroys the binder (and with it the process context) before the view goes.
    ~ViewVireoGLES() override;

    // Marks the context valid and turns multiple and exclusive touch on; the touch view's own
    // layout step does not run.
    void LayoutSubviews() override;
    bool IsValid() const override { return mContextValid; }
    gles::ContextBinder* GetContextBinder() const override { return mpBinder.get(); }
    Ref<vireo::IRenderBuffer> CreateRenderBuffer() override;

    const std::shared_ptr<host::eagl::EAGLLayer>& GetLayer() const { return mpLayer; }

    // Any thread, after a present: shows the layer's latest frame in the window the view is in,
    // on the main thread, when the host has a display. Presents that arrive while one is waiting
    // to be shown fold into it.
    void ShowPresentedFrame();

private:
    void ShowOnMainThread();

    std::unique_ptr<host::eagl::EAGLWindowPresenter> mpPresenter;
    SDL_Window* mpPresenterWindow = nullptr;
    std::atomic<bool> mShowPending{false};
    std::shared_ptr<host::eagl::EAGLLayer> mpLayer;
    std::unique_ptr<ViewVireoContextBinder> mpBinder;
    bool mContextValid = false;
};

} // namespace zq
