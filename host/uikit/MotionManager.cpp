// The motion manager's accelerometer: interval, start and stop, and injected readings.
#include "uikit/MotionManager.h"

namespace host::uikit {

MotionManager& MotionManager::Shared()
{
    static MotionManager shared;
    return shared;
}

void MotionManager::SetAccelerometerUpdateInterval(double seconds)
{
    std::lock_guard lock(mLock);
    // The phone clamps very short intervals; the host only refuses meaningless ones.
    if (seconds > 0.0) {
        mInterval = seconds;
    }
}

double MotionManager::GetAccelerometerUpdateInterval() const
{
    std::lock_guard lock(mLock);
    return mInterval;
}

void MotionManager::StartAccelerometerUpdates(Handler handler)
{
    std::lock_guard lock(mLock);
    mHandler = std::move(handler);
    mActive = static_cast<bool>(mHandler);
}

void MotionManager::StopAccelerometerUpdates()
{
    std::lock_guard lock(mLock);
    mActive = false;
    mHandler = nullptr;
}

bool MotionManager::IsAccelerometerActive() const
{
    std::lock_guard lock(mLock);
    return mActive;
}

bool MotionManager::InjectAccelerometerData(const AccelerometerData& data)
{
    Handler handler;
    {
        std::lock_guard lock(mLock);
        if (!mActive) {
            return false;
        }
        handler = mHandler;
    }
    handler(data, nullptr);
    return true;
}

bool MotionManager::InjectAccelerometerError(const std::string& error)
{
    Handler handler;
    {
        std::lock_guard lock(mLock);
        if (!mActive) {
            return false;
        }
        handler = mHandler;
    }
    handler(AccelerometerData{}, &error);
    return true;
}

} // namespace host::uikit
