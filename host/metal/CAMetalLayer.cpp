// Drawables of the Metal layer stand-in: lent, presented on completion, returned when released unpresented.
#include "metal/CAMetalLayer.h"

#include "metal/MTLDevice.h"

namespace host::metal {

namespace {
constexpr int kMaximumDrawableCount = 3;
}

CAMetalDrawable::~CAMetalDrawable()
{
    if (!mPresented.load()) {
        if (auto layer = mLayer.lock()) {
            layer->OnReturned();
        }
    }
}

void CAMetalDrawable::Present()
{
    if (mPresented.exchange(true)) {
        return;
    }
    if (auto layer = mLayer.lock()) {
        layer->OnPresented(mpTexture);
    }
}

void CAMetalLayer::SetDevice(std::shared_ptr<MTLDevice> device)
{
    std::lock_guard lock(mLock);
    mpDevice = std::move(device);
}

void CAMetalLayer::SetPixelFormat(MTLPixelFormat format)
{
    std::lock_guard lock(mLock);
    mPixelFormat = format;
}

MTLPixelFormat CAMetalLayer::GetPixelFormat() const
{
    std::lock_guard lock(mLock);
    return mPixelFormat;
}

void CAMetalLayer::SetDrawableSize(NSUInteger width, NSUInteger height)
{
    std::lock_guard lock(mLock);
    mWidth = width;
    mHeight = height;
}

MTLSize CAMetalLayer::GetDrawableSize() const
{
    std::lock_guard lock(mLock);
    return {mWidth, mHeight, 1};
}

std::shared_ptr<CAMetalDrawable> CAMetalLayer::NextDrawable()
{
    std::shared_ptr<MTLDevice> device;
    MTLTextureDescriptor descriptor;
    {
        std::lock_guard lock(mLock);
        if (!mpDevice || mWidth == 0 || mHeight == 0 || !mAvailable || mOut >= kMaximumDrawableCount) {
            return nullptr;
        }
        device = mpDevice;
        descriptor.pixelFormat = mPixelFormat;
        descriptor.width = mWidth;
        descriptor.height = mHeight;
        descriptor.usage = MTLTextureUsageRenderTarget;
        ++mOut;
    }
    auto texture = device->NewTexture(descriptor);
    if (!texture) {
        OnReturned();
        return nullptr;
    }
    return std::make_shared<CAMetalDrawable>(weak_from_this(), std::move(texture));
}

void CAMetalLayer::SetDrawablesAvailable(bool available)
{
    std::lock_guard lock(mLock);
    mAvailable = available;
}

uint64_t CAMetalLayer::GetPresentCount() const
{
    std::lock_guard lock(mLock);
    return mPresentCount;
}

std::shared_ptr<MTLTexture> CAMetalLayer::GetLastPresentedTexture() const
{
    std::lock_guard lock(mLock);
    return mpLastPresented;
}

void CAMetalLayer::OnPresented(const std::shared_ptr<MTLTexture>& texture)
{
    std::lock_guard lock(mLock);
    ++mPresentCount;
    mpLastPresented = texture;
    --mOut;
}

void CAMetalLayer::OnReturned()
{
    std::lock_guard lock(mLock);
    --mOut;
}

} // namespace host::metal
