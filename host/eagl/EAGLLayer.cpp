// The layer's state, guarded by one lock, and the hand-over of presented frames.
#include "eagl/EAGLLayer.h"

#include <utility>

namespace host::eagl {

void EAGLLayer::SetPixelSize(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> guard(mLock);
    mPixelWidth = width;
    mPixelHeight = height;
}

int32_t EAGLLayer::GetPixelWidth() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPixelWidth;
}

int32_t EAGLLayer::GetPixelHeight() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPixelHeight;
}

void EAGLLayer::SetContentScale(float scale)
{
    std::lock_guard<std::mutex> guard(mLock);
    mContentScale = scale;
}

float EAGLLayer::GetContentScale() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mContentScale;
}

void EAGLLayer::SetColorFormat(EAGLColorFormat format)
{
    std::lock_guard<std::mutex> guard(mLock);
    mColorFormat = format;
}

EAGLColorFormat EAGLLayer::GetColorFormat() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mColorFormat;
}

void EAGLLayer::SetRetainedBacking(bool retained)
{
    std::lock_guard<std::mutex> guard(mLock);
    mRetainedBacking = retained;
}

bool EAGLLayer::GetRetainedBacking() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mRetainedBacking;
}

void EAGLLayer::SetCaptureEnabled(bool enabled)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCaptureEnabled = enabled;
}

bool EAGLLayer::IsCaptureEnabled() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCaptureEnabled;
}

uint64_t EAGLLayer::GetPresentCount() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPresentCount;
}

bool EAGLLayer::CopyPresentedFrame(EAGLFrame& out) const
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mHasFrame) {
        return false;
    }
    out.width = mFrame.width;
    out.height = mFrame.height;
    out.presentNumber = mFrame.presentNumber;
    out.pixels.assign(mFrame.pixels.begin(), mFrame.pixels.end());
    return true;
}

void EAGLLayer::Attach(uint64_t contextId, uint32_t renderbuffer)
{
    std::lock_guard<std::mutex> guard(mLock);
    mAttachedContext = contextId;
    mAttachedRenderbuffer = renderbuffer;
}

bool EAGLLayer::IsAttachedTo(uint64_t contextId, uint32_t renderbuffer) const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mAttachedContext == contextId && mAttachedRenderbuffer == renderbuffer;
}

void EAGLLayer::Publish(EAGLFrame* frame)
{
    std::lock_guard<std::mutex> guard(mLock);
    ++mPresentCount;
    if (frame != nullptr) {
        frame->presentNumber = mPresentCount;
        std::swap(mFrame, *frame);
        mHasFrame = true;
    }
}

} // namespace host::eagl
