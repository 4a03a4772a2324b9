// The drawable surface a view gives the OpenGL ES context: pixel size, scale and the last frame presented to it.
#pragma once

#include "eagl/EAGLFrame.h"

#include <cstdint>
#include <mutex>

namespace host::eagl {

// Colour storage a layer asks of the render buffer that backs it.
enum class EAGLColorFormat
{
    RGBA8,
    RGB565,
};

// Stands in for the view's GL layer. The view (main thread) sets its size, scale and drawable
// properties; the render thread gives a render buffer storage from it (EAGLContext::
// RenderbufferStorage) and presents into it; the host reads the presented frame back from any
// thread. Every method is safe to call from any thread (one lock, mLock, guards all state).
//
// The layer keeps a CPU copy of each presented frame (a glReadPixels of the whole render buffer
// per present) while capture is on, which is the default; a host that never reads frames back
// turns it off to save the copy.
//
// Owned by the view through std::shared_ptr; a context refers to it weakly, so destroying the
// layer makes presents of the render buffer it backed fail instead of writing into freed memory.
class EAGLLayer
{
public:
    EAGLLayer() = default;
    EAGLLayer(const EAGLLayer&) = delete;
    EAGLLayer& operator=(const EAGLLayer&) = delete;

    // Size in pixels of the storage a render buffer gets from this layer. Values are taken as
    // given; storage fails for sizes that are not positive (see RenderbufferStorage).
    void SetPixelSize(int32_t width, int32_t height);
    int32_t GetPixelWidth() const;
    int32_t GetPixelHeight() const;

    // Points-to-pixels factor of the view; reported only, the pixel size is what storage uses.
    void SetContentScale(float scale);
    float GetContentScale() const;

    // Drawable properties; take effect at the next RenderbufferStorage.
    void SetColorFormat(EAGLColorFormat format);
    EAGLColorFormat GetColorFormat() const;
    void SetRetainedBacking(bool retained);
    bool GetRetainedBacking() const;

    // Whether presents copy the frame into the layer (default true).
    void SetCaptureEnabled(bool enabled);
    bool IsCaptureEnabled() const;

    // Number of successful presents into this layer, captured or not.
    uint64_t GetPresentCount() const;

    // Copies the last captured frame into out (reusing its storage). Failure: false, with out
    // untouched, when nothing has been captured yet.
    bool CopyPresentedFrame(EAGLFrame& out) const;

private:
    friend class EAGLContext;

    // Render-thread side, called by EAGLContext.
    void Attach(uint64_t contextId, uint32_t renderbuffer);
    bool IsAttachedTo(uint64_t contextId, uint32_t renderbuffer) const;
    // Counts a present and, with a captured frame, swaps it in (frame gets the old storage back).
    void Publish(EAGLFrame* frame);

    mutable std::mutex mLock;
    int32_t mPixelWidth = 0;
    int32_t mPixelHeight = 0;
    float mContentScale = 1.0f;
    EAGLColorFormat mColorFormat = EAGLColorFormat::RGBA8;
    bool mRetainedBacking = false;
    bool mCaptureEnabled = true;
    uint64_t mAttachedContext = 0; // 0: backs no render buffer
    uint32_t mAttachedRenderbuffer = 0;
    uint64_t mPresentCount = 0;
    bool mHasFrame = false;
    EAGLFrame mFrame;
};

} // namespace host::eagl
