// The Metal view's layer stand-in: drawables with in-memory textures, presented when their command buffer completes.
#pragma once

#include "metal/MTLResources.h"
#include "metal/MTLTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host::metal {

class CAMetalLayer;
class MTLDevice;

// One texture the layer lends for a frame. Presented at most once (by the completion of the
// command buffer that presents it); a drawable released without a present goes back to the layer.
class CAMetalDrawable
{
public:
    CAMetalDrawable(std::weak_ptr<CAMetalLayer> layer, std::shared_ptr<MTLTexture> texture)
        : mLayer(std::move(layer)), mpTexture(std::move(texture))
    {}
    ~CAMetalDrawable();
    CAMetalDrawable(const CAMetalDrawable&) = delete;
    CAMetalDrawable& operator=(const CAMetalDrawable&) = delete;

    const std::shared_ptr<MTLTexture>& GetTexture() const { return mpTexture; }

    // The completion thread's side of presentDrawable:. A second present does nothing.
    void Present();

private:
    std::weak_ptr<CAMetalLayer> mLayer;
    std::shared_ptr<MTLTexture> mpTexture;
    std::atomic<bool> mPresented{false};
};

// Set up by the view (any thread); nextDrawable is asked by the render thread. Every method
// is safe from any thread (one lock, mLock).
class CAMetalLayer : public std::enable_shared_from_this<CAMetalLayer>
{
public:
    static std::shared_ptr<CAMetalLayer> Create() { return std::shared_ptr<CAMetalLayer>(new CAMetalLayer()); }

    void SetDevice(std::shared_ptr<MTLDevice> device);
    void SetPixelFormat(MTLPixelFormat format);
    MTLPixelFormat GetPixelFormat() const;
    void SetDrawableSize(NSUInteger width, NSUInteger height);
    MTLSize GetDrawableSize() const;

    // nextDrawable. Failure: null when the layer has no device, its size is zero, or three
    // drawables are out (handed out and neither presented nor released), as the framework does
    // when the display holds them; tests also force it with SetDrawablesAvailable(false).
    std::shared_ptr<CAMetalDrawable> NextDrawable();
    void SetDrawablesAvailable(bool available);

    uint64_t GetPresentCount() const;
    // The texture of the drawable presented last; null before the first present.
    std::shared_ptr<MTLTexture> GetLastPresentedTexture() const;

private:
    friend class CAMetalDrawable;
    CAMetalLayer() = default;
    void OnPresented(const std::shared_ptr<MTLTexture>& texture);
    void OnReturned();

    mutable std::mutex mLock;
    std::shared_ptr<MTLDevice> mpDevice;
    MTLPixelFormat mPixelFormat = MTLPixelFormat::BGRA8Unorm;
    NSUInteger mWidth = 0;
    NSUInteger mHeight = 0;
    bool mAvailable = true;
    int mOut = 0;
    uint64_t mPresentCount = 0;
    std::shared_ptr<MTLTexture> mpLastPresented;
};

} // namespace host::metal
