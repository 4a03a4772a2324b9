// ViewVireoBridge and CreateRenderView: the render view of the active API behind the engine's view interface.
#include "zq/ViewVireoBridge.h"

#include "zq/Display.h"
#include "zq/ViewVireoGLES.h"
#include "zq/ViewVireoMetal.h"
#include "zq/vireo/gles/ContextBinder.h"

#include <utility>

namespace zq {

ViewVireoBridge::ViewVireoBridge(std::shared_ptr<ViewVireo> view) : ViewUIViewBridge(std::move(view))
{
    const DisplayMetrics& metrics = Display::GetMetrics();
    mContentScale = metrics.contentScale;
    mWidth = metrics.width;
    mHeight = metrics.height;
}

ViewVireoBridge::~ViewVireoBridge()
{
    mRenderBuffer = nullptr;
}

void ViewVireoBridge::ClearInput()
{
    if (mpView) {
        PostToMainThread([view = mpView] { view->ClearInput(); });
    }
}

const Ref<vireo::IRenderBuffer>& ViewVireoBridge::GetRenderBufferSlot()
{
    std::lock_guard lock(mRenderBufferLock);
    if (!mRenderBuffer && mpView) {
        mRenderBuffer = mpView->CreateRenderBuffer();
    }
    return mRenderBuffer;
}

Ref<vireo::IRenderBuffer> ViewVireoBridge::GetRenderBuffer()
{
    return GetRenderBufferSlot();
}

void ViewVireoBridge::Present(vireo::IRenderBuffer* renderBuffer)
{
    if (gles::ContextBinder* binder = GetContextBinder()) {
        binder->Present(renderBuffer);
        if (auto* gles = dynamic_cast<ViewVireoGLES*>(mpView.get()))
            gles->ShowPresentedFrame();
    }
}

gles::ContextBinder* ViewVireoBridge::GetContextBinder() const
{
    return mpView ? mpView->GetContextBinder() : nullptr;
}

Ref<IViewVireo> CreateRenderView(const vireo::RenderDeviceConfig& config, IEventListener* listener, int32_t screenId)
{
    std::shared_ptr<ViewVireo> view;
    if (config.mAPIType == static_cast<int32_t>(vireo::RendererAPIType::Metal)) {
        view = std::make_shared<ViewVireoMetal>(config, listener, screenId);
    } else if (config.mAPIType == static_cast<int32_t>(vireo::RendererAPIType::GLES)) {
        view = std::make_shared<ViewVireoGLES>(config, listener, screenId);
    }
    return Ref<IViewVireo>(new ViewVireoBridge(std::move(view)));
}

} // namespace zq
