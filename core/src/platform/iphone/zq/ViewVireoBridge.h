// The render view's engine-side bridge: the screen's render buffer, presentation and the display snapshot.
#pragma once

#include "zq/IViewVireo.h"
#include "zq/ViewUIViewBridge.h"
#include "zq/ViewVireo.h"

#include <memory>
#include <mutex>

namespace zq {

// Width, height and content scale come from a snapshot of the display metrics taken at
// creation, not from the view. The screen render buffer is made by the view on the first
// request and kept for the bridge's life; a bridge without a view makes none.
class ViewVireoBridge : public ViewUIViewBridge<ViewVireo, IViewVireo>
{
public:
    explicit ViewVireoBridge(std::shared_ptr<ViewVireo> view);
    // Drops the render buffer, then releases the view on the main thread.
    ~ViewVireoBridge() override;

    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    float GetContentScale() const override { return mContentScale; }
    // Posts the view's ClearInput to the main thread without waiting.
    void ClearInput() override;

    Ref<vireo::IRenderBuffer> GetRenderBuffer() override;
    const Ref<vireo::IRenderBuffer>& GetRenderBufferSlot() override;
    void Present(vireo::IRenderBuffer* renderBuffer) override;
    gles::ContextBinder* GetContextBinder() const override;

private:
    std::mutex mRenderBufferLock;
    Ref<vireo::IRenderBuffer> mRenderBuffer; // set once, under mRenderBufferLock
    float mContentScale = 0.0f;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace zq
