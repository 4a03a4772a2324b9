// A display link: frame interval, refresh rate, pause and membership of the main run loop.
#include "uikit/DisplayLink.h"

#include "uikit/RunLoop.h"

#include <mutex>

namespace host::uikit {

DisplayLink::DisplayLink(std::function<void(DisplayLink&)> callback) : mCallback(std::move(callback)) {}

DisplayLink::~DisplayLink()
{
    Invalidate();
}

void DisplayLink::SetFrameInterval(int interval)
{
    if (mpLoop) {
        std::lock_guard lock(mpLoop->mLock);
        mFrameInterval = interval < 1 ? 1 : interval;
        RestartGridLocked();
        return;
    }
    mFrameInterval = interval < 1 ? 1 : interval;
}

void DisplayLink::SetRefreshRate(double hz)
{
    if (!(hz > 0.0)) {
        return;
    }
    if (mpLoop) {
        std::lock_guard lock(mpLoop->mLock);
        mRefreshRate = hz;
        RestartGridLocked();
        return;
    }
    mRefreshRate = hz;
}

void DisplayLink::RestartGridLocked()
{
    // The new period counts from the last tick (or the start), so no tick is skipped or doubled.
    double base = mTicks ? mTimestamp : mGridStart;
    mGridStart = base;
    mNextFire = base + mFrameInterval / mRefreshRate;
}

void DisplayLink::SetPaused(bool paused)
{
    mPaused.store(paused);
    if (!paused && mpLoop) {
        mpLoop->Wake();
    }
}

void DisplayLink::AddToRunLoop(MainRunLoop& loop)
{
    if (mpLoop && mpLoop != &loop) {
        mpLoop->RemoveDisplayLink(this);
    }
    mpLoop = &loop;
    loop.AddDisplayLink(this);
}

void DisplayLink::Invalidate()
{
    if (mpLoop) {
        mpLoop->RemoveDisplayLink(this);
        mpLoop = nullptr;
    }
}

} // namespace host::uikit
