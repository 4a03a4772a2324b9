// ViewVireoGLES: drawable properties, the context binder and the layer-backed screen render buffer.
#include "zq/ViewVireoGLES.h"

#include "zq/Display.h"
#include "zq/log/Channel.h"
#include "zq/vireo/gles/GLEntryPoints.h"

#include "eagl/EAGLContext.h"
#include "eagl/EAGLLayer.h"
#include "eagl/EAGLWindowPresenter.h"
#include "uikit/Video.h"
#include "uikit/Window.h"
#include "zq/ViewUIViewBridge.h"

#include <cmath>

namespace zq {
namespace {

using host::eagl::EAGLContext;
using host::eagl::EAGLLayer;

// Render thread: names the render buffer and gives it the layer's storage. Leaves the calling
// thread's current context as it found it, so that a caller that is not the render thread does
// not keep the one context the render thread needs.
void AttachLayerStorage(const Ref<vireo::IRenderBuffer>& renderBuffer, const std::shared_ptr<EAGLLayer>& layer)
{
    vireo::RenderBuffer* buffer = renderBuffer->AsRenderBuffer();
    if (buffer == nullptr) {
        return;
    }
    const std::shared_ptr<EAGLContext> context = ViewVireoContextBinder::GetContext();
    const bool wasCurrent = context && EAGLContext::CurrentContext() == context.get();
    if (!ViewVireoContextBinder::BindContext()) {
        log::gRenderChannel.Error("No GLES context for the screen render buffer");
        return;
    }
    GLuint name = 0;
    gles::GenRenderbuffers(1, &name);
    buffer->SetGLName(name);
    gles::BindRenderbuffer(GL_RENDERBUFFER, name);
    if (!EAGLContext::CurrentContext()->RenderbufferStorage(GL_RENDERBUFFER, layer)) {
        log::gRenderChannel.Error("The screen render buffer got no storage from the view's layer");
    }
    if (!wasCurrent) {
        EAGLContext::SetCurrentContext(nullptr);
    }
}

} // namespace

ViewVireoGLES::ViewVireoGLES(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId)
    : ViewVireo(config, listener, screenId), mpLayer(std::make_shared<EAGLLayer>())
{
    const host::uikit::Rect bounds = GetLayerBounds();
    const double scale = GetContentScaleFactor();
    mpLayer->SetContentScale(static_cast<float>(scale));
    mpLayer->SetPixelSize(static_cast<int32_t>(std::floor(bounds.size.width * scale)),
                          static_cast<int32_t>(std::floor(bounds.size.height * scale)));
    const bool deepColour =
        config.mRedBits > 5 || config.mGreenBits > 6 || config.mBlueBits > 5 || config.mAlphaBits > 0;
    mpLayer->SetRetainedBacking(false);
    mpLayer->SetColorFormat(deepColour ? host::eagl::EAGLColorFormat::RGBA8 : host::eagl::EAGLColorFormat::RGB565);
    // Reading every present back costs a full copy of the surface: only the window presenter needs
    // it by default. A screenshot or a test turns capture on through the layer.
    mpLayer->SetCaptureEnabled(!host::uikit::IsHeadlessVideo());
    mpBinder = std::make_unique<ViewVireoContextBinder>(config);
}

ViewVireoGLES::~ViewVireoGLES()
{
    mpBinder.reset();
}

void ViewVireoGLES::LayoutSubviews()
{
    mContextValid = true;
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
}

Ref<vireo::IRenderBuffer> ViewVireoGLES::CreateRenderBuffer()
{
    const DisplayMetrics& metrics = Display::GetMetrics();
    Ref<vireo::IRenderBuffer> buffer =
        vireo::CreateRenderBufferCall(vireo::ImageFormat::DEVICE, GetPixelWidth(metrics), GetPixelHeight(metrics), 1);
    // The command holds the render buffer and the layer, not the view: the view must not end on
    // the render thread.
    RunOnRenderThread([buffer, layer = mpLayer] { AttachLayerStorage(buffer, layer); });
    return buffer;
}

} // namespace zq

namespace zq {

void ViewVireoGLES::ShowPresentedFrame()
{
    // Headless runs render offscreen and never need the window's copy.
    if (host::uikit::IsHeadlessVideo())
        return;
    auto view = std::static_pointer_cast<ViewVireoGLES>(weak_from_this().lock());
    if (!view || mShowPending.exchange(true))
        return;
    PostToMainThread([view = std::move(view)] {
        view->mShowPending.store(false);
        view->ShowOnMainThread();
    });
}

void ViewVireoGLES::ShowOnMainThread()
{
    host::uikit::Window* window = GetWindow();
    SDL_Window* sdlWindow = window ? window->GetSDLWindow() : nullptr;
    if (sdlWindow == nullptr || !mpLayer)
        return;
    if (!mpPresenter || mpPresenterWindow != sdlWindow) {
        mpPresenter = std::make_unique<host::eagl::EAGLWindowPresenter>(sdlWindow);
        mpPresenterWindow = sdlWindow;
    }
    mpPresenter->Show(*mpLayer);
}

} // namespace zq
